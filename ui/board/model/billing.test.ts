// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { applyBillingList, fenToYuan, formatClock, tickTimers } from './billing'
import { emptyTile, followBillingPause } from './tableTile'
import type { BillingRecord, TableTile } from './types'
import { useFixedZone } from './test-support/fixedZone'

useFixedZone('Asia/Shanghai')

const T0 = new Date(2026, 6, 1, 10, 0, 0).getTime()

/** Pauses or resumes the tile's billing at `now`, as the panel's answer does. */
function setPaused(tile: TableTile, paused: boolean, now: number): void {
  tile.billingPaused = paused
  followBillingPause(tile, now)
}

/** An active tile with an order, read at T0: paused from then when `extra` says so. */
function activeTile(extra: Partial<TableTile> = {}): TableTile {
  const tile = emptyTile({
    id: '1',
    no: '1',
    group: 'G',
    status: 'active',
    rawStatus: 2,
    orderId: 'o1',
    openedAt: T0 - 5000,
    ...extra,
  })
  setPaused(tile, tile.billingPaused, T0)
  return tile
}

describe('fenToYuan', () => {
  it.each([
    [1234 + 566, 18],
    [1 + 2, 0.03],
    [1.5, 0.01], // 0.015 as a double lies just below the half
    [0.5, 0.01], // 0.005 as a double lies just above it
    [12.5, 0.13], // 0.125 is exact: the tie goes away from zero
    [-12.5, -0.13],
    [-0.4, 0],
    [100, 1],
    [Number.NaN, 0],
  ])('%d fen -> %d yuan', (fen, yuan) => {
    expect(fenToYuan(fen)).toBe(yuan)
  })
})

describe('formatClock', () => {
  it.each([
    [0, '00:00:00'],
    [59, '00:00:59'],
    [3725, '01:02:05'],
    [359999, '99:59:59'],
    [360000, '100:00:00'],
    [3600000, '1000:00:00'],
  ])('%d s -> %s', (n, text) => {
    expect(formatClock(n)).toBe(text)
  })
})

interface ClockCase {
  name: string
  tile?: Partial<TableTile>
  rows?: BillingRecord[]
  /** ms after arrival at which the clock is read */
  at: number
  amount?: number
  time: string | null
  label: string | null
  fields?: Partial<TableTile>
}

const stop90 = new Date(T0 + 90_000)
const stopText = (d: Date) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')} ` +
  `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}:${String(d.getSeconds()).padStart(2, '0')}`

describe('applyBillingList then tickTimers', () => {
  const cases: ClockCase[] = [
    {
      name: 'running: billed seconds at arrival',
      rows: [{ seconds: 3725, amount: 1234 }, { amount: 566 }],
      at: 0,
      amount: 18,
      time: '01:02:05',
      label: '',
      fields: {
        billingDuration: 3725,
        billingTimerSyncedAt: T0,
        billingCountdownDuration: null,
        stopAt: null,
        openedAt: T0 - 3725_000,
      },
    },
    { name: 'running: ten seconds later', rows: [{ seconds: 3725 }], at: 10_000, time: '01:02:15', label: '' },
    { name: 'running: part seconds are cut', rows: [{ seconds: 3725 }], at: 10_999, time: '01:02:15', label: '' },
    { name: 'running past 99 hours', rows: [{ seconds: 359_990 }], at: 10_000, time: '100:00:00', label: '' },
    {
      name: 'countdown: stop in 90 s, 30 s taken off',
      rows: [{ seconds: 10, duration: 30, stop_time: stopText(stop90) }],
      at: 0,
      time: '00:01:00',
      label: '剩',
      fields: { billingCountdownDuration: 60, stopAt: stop90.getTime(), openedAt: T0 - 10_000 },
    },
    {
      name: 'countdown never goes below zero',
      rows: [{ seconds: 10, duration: 30, stop_time: stopText(stop90) }],
      at: 75_000,
      time: '00:00:00',
      label: '剩',
    },
    {
      name: 'countdown: negative duration counts 0',
      rows: [{ seconds: 0, duration: -5, stop_time: stopText(stop90) }],
      at: 0,
      time: '00:01:30',
      label: '剩',
    },
    {
      name: 'countdown: duration that is no number',
      rows: [{ seconds: 0, duration: 'x', stop_time: stopText(stop90) }],
      at: 0,
      time: '00:01:30',
      label: '剩',
    },
    {
      name: 'countdown: fractional duration',
      rows: [{ seconds: 0, duration: 12.9, stop_time: stopText(stop90) }],
      at: 0,
      time: '00:01:18',
      label: '剩',
    },
    {
      name: 'countdown: stop in the past',
      rows: [{ seconds: 0, stop_time: '2026-06-30 10:00:00' }],
      at: 0,
      time: '00:00:00',
      label: '剩',
    },
    {
      name: 'countdown with start_time opens at that time',
      rows: [{ seconds: 10, start_time: '2026-07-01 09:00:00', stop_time: stopText(stop90) }],
      at: 0,
      time: '00:01:30',
      label: '剩',
      fields: { openedAt: new Date(2026, 6, 1, 9).getTime() },
    },
    {
      name: 'start_time is ignored without stop_time',
      rows: [{ seconds: 10, start_time: '2026-07-01 09:00:00' }],
      at: 0,
      time: '00:00:10',
      label: '',
      fields: { openedAt: T0 - 10_000 },
    },
    {
      name: 'amounts that are no numbers add nothing',
      rows: [{ seconds: 1, amount: 'abc' }, { amount: null }, { amount: '250' }, null as unknown as BillingRecord],
      at: 0,
      amount: 2.5,
      time: '00:00:01',
      label: '',
    },
    {
      name: 'invalid first seconds: amount 0, clock from openedAt',
      tile: { stopAt: T0 + 1000 },
      rows: [{ seconds: -1, amount: 500 }],
      at: 0,
      amount: 0,
      time: '00:00:05',
      label: '',
      fields: { billingTimerSyncedAt: null, stopAt: null, billingDuration: null },
    },
    { name: 'missing seconds: amount 0', rows: [{ amount: 500 }], at: 0, amount: 0, time: '00:00:05', label: '' },
    {
      name: 'empty list: amount 0',
      tile: { amount: 9 },
      rows: [],
      at: 0,
      amount: 0,
      time: '00:00:05',
      label: '',
      fields: { billings: [] },
    },
  ]

  it.each(cases)('$name', (c) => {
    const tile = activeTile(c.tile)
    applyBillingList(tile, c.rows ?? [], T0)
    tickTimers([tile], T0 + c.at)
    if (c.amount !== undefined) expect(tile.amount).toBe(c.amount)
    expect([tile.time, tile.timeLabel]).toEqual([c.time, c.label])
    if (c.fields) expect(tile).toMatchObject(c.fields)
  })
})

describe('tickTimers without billing data', () => {
  it.each([
    ['countdown to stopAt, part second counts whole', { stopAt: T0 + 1_800_500 }, '00:30:01', '剩'],
    ['running from openedAt', { openedAt: T0 - 3_600_000 }, '01:00:00', ''],
    ['opened in the future shows zero', { openedAt: T0 + 5000 }, '00:00:00', ''],
  ])('%s', (_name, extra, time, label) => {
    const tile = activeTile(extra)
    tickTimers([tile], T0)
    expect([tile.time, tile.timeLabel]).toEqual([time, label])
  })

  it('leaves tiles that are not active, or have no opening time, alone', () => {
    const tiles = (['soon', 'member', 'idle', 'unavailable'] as const).map((status) =>
      activeTile({ status, time: 'old', timeLabel: 'x' }),
    )
    const unopened = activeTile({ openedAt: null, time: null })
    tickTimers([...tiles, unopened], T0)
    expect(tiles.map((t) => t.time)).toEqual(['old', 'old', 'old', 'old'])
    expect(unopened.time).toBeNull()
  })

  it('a soon tile with an order gets its amount but no clock', () => {
    const tile = activeTile({ status: 'soon' })
    applyBillingList(tile, [{ seconds: 60, amount: 990 }], T0)
    tickTimers([tile], T0)
    expect([tile.amount, tile.time]).toEqual([9.9, null])
  })

  it('a tile without an order only takes the list', () => {
    const tile = activeTile({ orderId: '0', amount: 3 })
    const rows = [{ seconds: 60, amount: 990 }]
    applyBillingList(tile, rows, T0)
    expect([tile.billings, tile.amount, tile.billingTimerSyncedAt]).toEqual([rows, 3, null])
  })
})

describe('a paused billing stands the clock still', () => {
  // Each step: ms after T0, the paused flag from then on, the clock shown.
  type Step = [at: number, paused: boolean, time: string]
  const stopIn90 = stopText(new Date(T0 + 90_000))
  const cases: { name: string; tile?: Partial<TableTile>; rows?: BillingRecord[]; steps: Step[] }[] = [
    {
      name: "a list that arrives paused shows the server's seconds and stays",
      tile: { billingPaused: true },
      rows: [{ seconds: 90, amount: 150 }],
      steps: [
        [0, true, '00:01:30'],
        [1000, true, '00:01:30'],
        [30_000, true, '00:01:30'],
      ],
    },
    {
      name: 'paused, then resumed: it goes on from where it stood',
      rows: [{ seconds: 60 }],
      steps: [
        [10_000, true, '00:01:10'],
        [40_000, true, '00:01:10'],
        [40_000, false, '00:01:10'],
        [45_000, false, '00:01:15'],
      ],
    },
    {
      name: 'paused twice: both pauses are left out',
      rows: [{ seconds: 0 }],
      steps: [
        [5_000, true, '00:00:05'],
        [9_000, false, '00:00:05'],
        [10_000, true, '00:00:06'],
        [20_000, false, '00:00:06'],
        [21_000, false, '00:00:07'],
      ],
    },
    {
      name: 'a countdown stands still too',
      rows: [{ seconds: 0, stop_time: stopIn90 }],
      steps: [
        [0, true, '00:01:30'],
        [20_000, true, '00:01:30'],
        [20_000, false, '00:01:30'],
        [30_000, false, '00:01:20'],
      ],
    },
    {
      name: 'without billing data the clock from the opening stands at the pause',
      tile: { billingPaused: true, openedAt: T0 - 5000 },
      steps: [
        [0, true, '00:00:05'],
        [10_000, true, '00:00:05'],
        [10_000, false, '00:00:05'],
        [12_000, false, '00:00:07'],
      ],
    },
    {
      name: 'without billing data a countdown to stopAt stands still',
      tile: { stopAt: T0 + 60_000 },
      steps: [
        [10_000, true, '00:00:50'],
        [30_000, true, '00:00:50'],
        [30_000, false, '00:00:50'],
        [40_000, false, '00:00:40'],
      ],
    },
  ]

  it.each(cases)('$name', (c) => {
    const tile = activeTile(c.tile)
    if (c.rows) applyBillingList(tile, c.rows, T0)
    const amount = tile.amount
    const shown = c.steps.map(([at, paused]) => {
      setPaused(tile, paused, T0 + at)
      tickTimers([tile], T0 + at)
      return tile.time
    })
    expect(shown).toEqual(c.steps.map((s) => s[2]))
    expect(tile.amount).toBe(amount)
  })

  it('a new list while paused stands at its own seconds', () => {
    const tile = activeTile({ billingPaused: true })
    applyBillingList(tile, [{ seconds: 60 }], T0)
    tickTimers([tile], T0 + 30_000)
    applyBillingList(tile, [{ seconds: 100 }], T0 + 60_000)
    tickTimers([tile], T0 + 90_000)
    expect(tile.time).toBe('00:01:40')
    setPaused(tile, false, T0 + 90_000)
    tickTimers([tile], T0 + 90_000)
    tickTimers([tile], T0 + 95_000)
    expect(tile.time).toBe('00:01:45')
  })
})
