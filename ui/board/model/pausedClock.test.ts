// @vitest-environment node
// A paused table's clock stands still for its order alone: pushes that show
// the order over let it go, and a change carries the stand-still with the
// clock it moves.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { type Board, T0, flush, loaded, rowsA, rowsB, useBoardClock } from './test-support/boardHarness'

useBoardClock()

type Ctx = Awaited<ReturnType<typeof loaded>>

let current: Ctx | null = null
afterEach(() => current?.board.stop())

async function board(options: Parameters<typeof loaded>[0] = {}): Promise<Ctx> {
  current = await loaded({ start: true, ...options })
  return current
}

const tile = (b: Board, no: string) => b.allTiles.value.find((t) => t.no === no)!

/** Moves the clock to T0 + `ms`. */
const at = (ms: number) => vi.setSystemTime(T0 + ms)

/** Pauses or resumes the billing of `no` from the panel, the server agreeing. */
async function toggleHere({ board: b, server }: Ctx, no: string, call: 'pause' | 'resume'): Promise<void> {
  b.selectTable(tile(b, no))
  const toggling = b.toggleBilling()
  await server.answer(call, {}, null)
  await toggling
  expect(tile(b, no).billingPaused).toBe(call === 'pause')
}

const pauseHere = (ctx: Ctx, no: string) => toggleHere(ctx, no, 'pause')

async function pushTo({ push }: Ctx, id: number, ...patches: Record<string, unknown>[]): Promise<void> {
  for (const patch of patches) push({ type: 'table_status', data: { id, ...patch } })
  await flush()
}

function change({ board: b }: Ctx, from: string, to: string, mode: 'change' | 'merge' = 'change'): void {
  b.selectTable(tile(b, from))
  b.openTableAction(mode)
  b.applyTableOperation(tile(b, to))
}

/** The clock of `no` at 30 s and at 35 s after T0. */
function clocks({ board: b }: Ctx, no: string): (string | null)[] {
  return [30_000, 35_000].map((ms) => {
    at(ms)
    b.tick()
    return tile(b, no).time
  })
}

// A1 bills 60 s from T0 and is paused here at 10 s: its clock stands at
// 00:01:10. What is pushed for it at 20 s decides what it shows after.
describe('pushed updates and a paused clock', () => {
  const STILL = ['00:01:10', '00:01:10']
  // Closed: the clock went with the order, so a reopened table runs on the
  // billed seconds as an unpaused one does until its next list.
  const REOPENED = ['00:01:30', '00:01:35']
  // Another order: it goes on from where it stood.
  const GOES_ON = ['00:01:20', '00:01:25']
  it.each([
    ['pushed closed, then reopened', [{ status: 1 }, { status: 2 }], REOPENED],
    ['pushed out of use, then reopened', [{ status: 5 }, { status: 2 }], REOPENED],
    ['pushed with another order', [{ status: 2, order_id: 'oa9' }], GOES_ON],
    ['pushed holding no order', [{ order_id: '0' }], GOES_ON],
    ['pushed with its own order', [{ status: 2, order_id: ' oa1 ' }], STILL],
    ['pushed without a word of its order', [{ number: 'A1', dimmer_status: 1 }], STILL],
  ])('%s', async (_what, patches, shown) => {
    const ctx = await board()
    at(10_000)
    await pauseHere(ctx, 'A1')
    at(20_000)
    await pushTo(ctx, 1, ...patches)
    expect(clocks(ctx, 'A1')).toEqual(shown)
  })

  it('pushed closed, then opened here: a reply silent about the billing leaves the clock running', async () => {
    const ctx = await board()
    at(10_000)
    await pauseHere(ctx, 'A1')
    await pushTo(ctx, 1, { status: 1 })
    at(20_000)
    const opening = ctx.board.openIdleTable()
    await ctx.server.answer('open', {}, { id: 1, number: 'A1', status: 2, order_id: 'oa5', billing_id: 'ba5' })
    // The reload that follows is still out: the merged reply alone decides.
    expect(ctx.server.pending().map((c) => c.method)).toEqual(['tableList', 'tableList'])
    expect(clocks(ctx, 'A1')).toEqual(REOPENED)
    void opening
  })

  it('a table the server reports paused runs again once pushed closed and reopened', async () => {
    const paused = { ...rowsA[1], billing_id: 'ba2', billing: { id: 'ba2', status: 2 } }
    const ctx = await board({ rows: { a: [rowsA[0], paused, ...rowsA.slice(2)] } })
    at(10_000)
    ctx.board.tick()
    expect(tile(ctx.board, 'A2').time).toBe('00:01:00')
    at(20_000)
    await pushTo(ctx, 2, { status: 1 }, { status: 2 })
    expect(clocks(ctx, 'A2')).toEqual(REOPENED)
  })
})

// Moves at 20 s; A1 paused at 10 s, A2 and B1 running on 60 s from T0.
describe('a change or merge carries the pause with the clock', () => {
  it.each([
    [
      'a paused table changed to an idle one stands still there',
      ['A1'],
      [['A1', 'A4']],
      'A4',
      ['00:01:10', '00:01:10'],
    ],
    ['a running table changed to an idle one runs there', [], [['A2', 'A4']], 'A4', ['00:01:30', '00:01:35']],
    [
      'a running table changed onto the tile a paused one left runs there',
      ['A1'],
      [
        ['A1', 'A4'],
        ['A2', 'A1'],
      ],
      'A1',
      ['00:01:30', '00:01:35'],
    ],
    [
      'a paused table merged into a running one leaves its clock running',
      ['A1'],
      [['A1', 'B1', 'merge']],
      'B1',
      ['00:01:30', '00:01:35'],
    ],
    [
      'a running table merged into a paused one leaves its clock still',
      ['A1'],
      [['A2', 'A1', 'merge']],
      'A1',
      ['00:01:10', '00:01:10'],
    ],
  ] as const)('%s', async (_what, pauses, moves, read, shown) => {
    const ctx = await board()
    at(10_000)
    for (const no of pauses) await pauseHere(ctx, no)
    at(20_000)
    for (const [from, to, mode] of moves) change(ctx, from, to, mode)
    expect(clocks(ctx, read)).toEqual(shown)
  })

  it('a running table changed onto a tile left paused by a pushed close runs there', async () => {
    const ctx = await board()
    at(10_000)
    await pauseHere(ctx, 'A1')
    await pushTo(ctx, 1, { status: 1 })
    at(20_000)
    change(ctx, 'A2', 'A1')
    expect(clocks(ctx, 'A1')).toEqual(['00:01:30', '00:01:35'])
  })
})

// What happens to a paused clock is counted from the moment it happens,
// whether the table is in use then or not: A1 and B2 bill 60 s from T0, B2
// stands "soon" and has a billing of its own.
describe('a pause, a resume or a reply counts from its own moment', () => {
  type Step = 'pause' | 'resume' | { push: Record<string, unknown> } | { reply: Record<string, unknown> }
  const soonWithBilling = { b: [rowsB[0], { ...rowsB[1], billing_id: 'bb2' }, rowsB[2]] }
  // Still from the pause at 10 s; or going on after 10 s paused.
  const STILL = ['00:01:10', '00:01:10']
  const GOES_ON = ['00:01:20', '00:01:25']
  const inUse = { push: { status: 2 } }
  const soon = { push: { status: 4 } }
  const reply = (part: Record<string, unknown>) => ({ reply: { id: 1, number: 'A1', ...part } })
  // The steps by ms after T0, in that order.
  it.each<[string, string, Record<number, Step>, string[]]>([
    ['a soon table paused, then pushed in use', 'B2', { 10_000: 'pause', 25_000: inUse }, STILL],
    [
      'a soon table paused and resumed, then pushed in use',
      'B2',
      { 10_000: 'pause', 20_000: 'resume', 25_000: inUse },
      GOES_ON,
    ],
    [
      'paused, pushed soon, resumed there, pushed in use',
      'A1',
      { 10_000: 'pause', 15_000: soon, 20_000: 'resume', 25_000: inUse },
      GOES_ON,
    ],
    ['paused, pushed soon, pushed in use', 'A1', { 10_000: 'pause', 15_000: soon, 25_000: inUse }, STILL],
    [
      'paused, a reply with another order silent about the billing',
      'A1',
      { 10_000: 'pause', 20_000: reply({ order_id: 'oa9' }) },
      GOES_ON,
    ],
    [
      'paused, a reply with its own order silent about the billing',
      'A1',
      { 10_000: 'pause', 20_000: reply({ order_id: ' oa1 ' }) },
      STILL,
    ],
    [
      'paused, a reply that says the billing runs',
      'A1',
      { 10_000: 'pause', 20_000: reply({ billing: { status: 1 } }) },
      GOES_ON,
    ],
  ])('%s (%s)', async (_what, no, steps, shown) => {
    const ctx = await board({ rows: soonWithBilling })
    for (const [ms, step] of Object.entries(steps)) {
      at(Number(ms))
      if (step === 'pause' || step === 'resume') await toggleHere(ctx, no, step)
      else if ('push' in step) await pushTo(ctx, Number(tile(ctx.board, no).id), step.push)
      else ctx.board.mergeTableReply(step.reply, null, 'active')
    }
    expect(clocks(ctx, no)).toEqual(shown)
  })
})
