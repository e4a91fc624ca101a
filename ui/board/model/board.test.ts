// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createTableBoard, type BoardDeps } from './board'
import { useFixedZone } from './fixedZone'

useFixedZone('Asia/Shanghai')

interface Call {
  method: string
  arg: Record<string, unknown>
  resolve: (data: unknown) => void
  reject: (error: unknown) => void
}

/** A server whose every answer the test gives by hand, in any order. */
function fakeServer() {
  const calls: Call[] = []
  const pending = () => calls.filter((c) => !(c as Call & { done?: boolean }).done)
  const method =
    (name: string) =>
    (arg: any): Promise<unknown> =>
      new Promise((resolve, reject) => {
        const call: Call & { done?: boolean } = {
          method: name,
          arg,
          resolve: (d) => {
            call.done = true
            resolve(d)
          },
          reject: (e) => {
            call.done = true
            reject(e)
          },
        }
        calls.push(call)
      })
  const find = (name: string, match: Record<string, unknown> = {}) => {
    const call = pending().find((c) => c.method === name && Object.entries(match).every(([k, v]) => c.arg[k] === v))
    if (!call) throw new Error(`no pending ${name} ${JSON.stringify(match)}; pending: ${JSON.stringify(pending().map((c) => [c.method, c.arg]))}`)
    return call
  }
  return {
    calls,
    pending,
    names: () => calls.map((c) => `${c.method} ${Object.values(c.arg).join(',')}`),
    answer: async (name: string, match: Record<string, unknown>, data: unknown) => {
      find(name, match).resolve(data)
      await flush()
    },
    fail: async (name: string, match: Record<string, unknown>, message: string) => {
      find(name, match).reject(new Error(message))
      await flush()
    },
    tableApi: { typeList: method('typeList'), list: method('tableList'), open: method('open'), close: method('close') },
    billingApi: { list: method('billingList'), stop: method('stop'), pause: method('pause'), resume: method('resume') },
    orderApi: { settle: method('settle') },
  }
}

async function flush() {
  for (let i = 0; i < 20; i++) await Promise.resolve()
}

const T0 = new Date(2026, 6, 1, 10, 0, 0).getTime()

type Board = ReturnType<typeof setup>['board']

function setup(options: { stadiumId?: string; confirm?: boolean | (() => Promise<boolean>) } = {}) {
  const server = fakeServer()
  const toasts: string[] = []
  const warnings: [string, Record<string, unknown>][] = []
  let listener: ((m: unknown) => void) | null = null
  const now = vi.fn(() => Date.now())
  const box = options.confirm
  const confirm = vi.fn(typeof box === 'function' ? box : async () => box ?? true)
  const deps: BoardDeps = {
    tableApi: server.tableApi,
    billingApi: server.billingApi,
    orderApi: server.orderApi,
    stadiumId: () => options.stadiumId ?? 's1',
    now,
    notify: {
      success: (m) => toasts.push(`success:${m}`),
      warning: (m) => toasts.push(`warning:${m}`),
      error: (m) => toasts.push(`error:${m}`),
    },
    confirm,
    logWarning: (text, detail) => warnings.push([text, detail]),
    subscribe: (l) => {
      listener = l
      return () => {
        listener = null
      }
    },
  }
  const board = createTableBoard(deps)
  return { server, board, toasts, warnings, now, confirm, push: (m: unknown) => listener?.(m), hasListener: () => listener !== null }
}

const TYPES = [
  { id: 1, code: 'a', name: '中式', sort: 2 },
  { id: 2, code: 'b', name: '斯诺克', sort: 1 },
]
const rowsA = [
  { id: 1, number: 'A1', status: 2, order_id: 'oa1', billing_id: 'ba1' },
  { id: 2, number: 'A2', status: 2, order_id: 'oa2' },
  { id: 3, number: 'A3', status: 2, order_id: 'oa3' },
  { id: 4, number: 'A4', status: 1 },
]
const rowsB = [
  { id: 11, number: 'B1', status: 2, order_id: 'ob1' },
  { id: 12, number: 'B2', status: 4, order_id: 'ob2' },
  { id: 13, number: 'B3', status: 3, order_id: 'ob3' },
]

/** Loads the board with both types and answers every billing list. */
async function loaded(options: Parameters<typeof setup>[0] & { start?: boolean } = {}) {
  const ctx = setup(options)
  let done: Promise<void> = Promise.resolve()
  if (options.start) ctx.board.start()
  else done = ctx.board.loadBoard()
  await ctx.server.answer('typeList', {}, TYPES)
  await ctx.server.answer('tableList', { type_code: 'a' }, rowsA)
  await ctx.server.answer('tableList', { type_code: 'b' }, rowsB)
  while (ctx.server.pending().some((c) => c.method === 'billingList')) {
    const call = ctx.server.pending().find((c) => c.method === 'billingList')!
    await ctx.server.answer('billingList', { order_id: call.arg.order_id }, [{ seconds: 60, amount: 1000 }])
  }
  await done
  return ctx
}

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(T0)
})
afterEach(() => {
  vi.useRealTimers()
})

describe('loading', () => {
  it('asks for nothing without a store and warns', async () => {
    const { board, server, toasts } = setup({ stadiumId: '' })
    await board.loadBoard()
    expect(server.calls).toEqual([])
    expect(toasts).toEqual(['warning:未获取到当前登录店铺，请重新登录后再查看房台'])
    expect(board.boardTabs.value).toEqual([{ id: 'all', name: '全部', count: '0/0', active: true }])
  })

  it('requests both table lists together, then six billing lists strictly one after another', async () => {
    const { board, server } = setup()
    const done = board.loadBoard()
    await server.answer('typeList', {}, TYPES)
    expect(server.pending().map((c) => c.arg.type_code)).toEqual(['b', 'a'])
    await server.answer('tableList', { type_code: 'b' }, rowsB)
    await server.answer('tableList', { type_code: 'a' }, rowsA)
    const order: unknown[] = []
    for (let i = 0; i < 6; i++) {
      const inFlight = server.pending().filter((c) => c.method === 'billingList')
      expect(inFlight).toHaveLength(1)
      order.push(inFlight[0].arg.order_id)
      // A failed step lets the chain go on.
      if (i === 1) await server.fail('billingList', {}, 'boom')
      else await server.answer('billingList', {}, [{ seconds: 5, amount: 250 }])
    }
    await done
    expect(order).toEqual(['ob1', 'ob2', 'ob3', 'oa1', 'oa2', 'oa3'])
    expect(board.boardTabs.value.map((t) => `${t.name}(${t.count})`)).toEqual(['全部(6/7)', '斯诺克(3/3)', '中式(3/4)'])
    expect(board.allTiles.value.map((t) => t.amount)).toEqual([2.5, 0, 2.5, 2.5, 2.5, 2.5, 0])
  })

  it('warns about a failed billing list with the message only', async () => {
    const { board, server, warnings } = setup()
    void board.loadBoard()
    await server.answer('typeList', {}, [TYPES[0]])
    await server.answer('tableList', { type_code: 'a' }, [rowsA[0]])
    await server.fail('billingList', {}, 'Network Error')
    expect(warnings).toEqual([['[billing/list] 桌台计费内容加载失败', { tableId: '1', orderId: 'oa1', error: 'Network Error' }]])
  })

  it('a failed type shows one toast and loads again when its tab is chosen', async () => {
    const { board, server, toasts } = setup()
    const done = board.loadBoard()
    await server.answer('typeList', {}, TYPES)
    await server.fail('tableList', { type_code: 'a' }, '')
    await server.answer('tableList', { type_code: 'b' }, [])
    await done
    expect(toasts).toEqual(['error:房台列表加载失败'])
    const again = board.chooseTab({ id: 'a' })
    await server.answer('tableList', { type_code: 'a' }, [rowsA[3]])
    await again
    expect(board.visibleTiles.value.map((t) => t.no)).toEqual(['A4'])
    void board.chooseTab({ id: 'b' })
    void board.chooseTab({ id: 'all' })
    await flush()
    expect(server.pending()).toEqual([])
  })
})

describe('reload generations', () => {
  it('a load started before a reload never stores into the new board, and the type is loaded afresh', async () => {
    const { board, server } = setup()
    void board.loadBoard()
    await server.answer('typeList', {}, [TYPES[0]])
    const reload = board.reloadBoard()
    // The first load's request is still out; the reload asks again.
    const lists = server.pending().filter((c) => c.method === 'tableList')
    expect(lists).toHaveLength(2)
    lists[1].resolve([{ id: 1, number: 'new', status: 1 }])
    await flush()
    lists[0].resolve([{ id: 1, number: 'old', status: 1 }])
    await flush()
    await reload
    expect(board.allTiles.value.map((t) => t.no)).toEqual(['new'])
  })

  it('a reload while a type waits for its billing lists ends with that type shown', async () => {
    const { board, server } = setup()
    void board.loadBoard()
    await server.answer('typeList', {}, [TYPES[0]])
    await server.answer('tableList', { type_code: 'a' }, [rowsA[0]])
    expect(server.pending().map((c) => c.method)).toEqual(['billingList'])
    const reload = board.reloadBoard()
    await server.answer('tableList', { type_code: 'a' }, [rowsA[0], rowsA[3]])
    await server.answer('billingList', {}, [{ seconds: 1, amount: 100 }])
    await server.answer('billingList', {}, [{ seconds: 1, amount: 300 }])
    await reload
    expect(board.allTiles.value.map((t) => [t.no, t.amount])).toEqual([
      ['A1', 3],
      ['A4', 0],
    ])
  })

  it('a billing list is applied only while the tile still holds the order it was asked for', async () => {
    const { board, server } = setup()
    void board.loadBoard()
    await server.answer('typeList', {}, [TYPES[0]])
    await server.answer('tableList', { type_code: 'a' }, [rowsA[0]])
    const reload = board.reloadBoard()
    await server.answer('tableList', { type_code: 'a' }, [{ ...rowsA[0], order_id: ' oa9 ' }])
    // The old answer for oa1 arrives for a table that now holds oa9.
    await server.answer('billingList', { order_id: 'oa1' }, [{ seconds: 1, amount: 5000 }])
    expect(board.allTiles.value[0].amount).toBe(0)
    await server.answer('billingList', { order_id: ' oa9 ' }, [{ seconds: 1, amount: 700 }])
    await reload
    expect(board.allTiles.value[0].amount).toBe(7)
  })
})

describe('ticking and the push subscription', () => {
  it('ticks every second with one clock reading per pass, only while started', async () => {
    const { board, now, hasListener } = await loaded({ start: true })
    expect(hasListener()).toBe(true)
    const tile = board.allTiles.value[0]
    const before = tile.time
    now.mockClear()
    vi.advanceTimersByTime(1000)
    expect(now).toHaveBeenCalledTimes(1)
    expect(tile.time).not.toBe(before)
    board.stop()
    expect(hasListener()).toBe(false)
    const stopped = tile.time
    vi.advanceTimersByTime(5000)
    expect(tile.time).toBe(stopped)
  })
})

describe('table actions', () => {
  it('opens plainly: one request for two presses, merged, reloaded, selection kept', async () => {
    const { board, server, toasts } = await loaded()
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A4')!)
    const first = board.openIdleTable()
    expect(await board.openIdleTable()).toBe(false)
    expect(server.pending().filter((c) => c.method === 'open')).toHaveLength(1)
    expect(server.pending()[0].arg).toEqual({ id: '4' })
    await server.answer('open', {}, { id: 4, number: 'A4', status: 1, order_id: 'oa4', billing_id: 'ba4' })
    const merged = board.selectedTable.value!
    expect([merged.status, merged.amount, merged.time, merged.timeLabel]).toEqual(['active', 0, '00:00:00', ''])
    await server.answer('tableList', { type_code: 'a' }, [...rowsA.slice(0, 3), { ...rowsA[3], status: 2, order_id: 'oa4', billing_id: 'ba4' }])
    await server.answer('tableList', { type_code: 'b' }, [])
    while (server.pending().length) await server.answer('billingList', {}, [{ seconds: 0 }])
    expect(await first).toBe(true)
    expect(toasts).toEqual(['success:开台成功'])
    expect(board.selectedTable.value).toBe(board.allTiles.value.find((t) => t.id === '4'))
    expect(board.selectedTable.value!.billingId).toBe('ba4')
  })

  it('a timed opening counts down to the end moment; a busy table is turned down', async () => {
    const { board, server, toasts } = await loaded()
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A1')!)
    await board.confirmTimer({ minutes: 30 })
    expect(toasts).toEqual(['warning:当前桌台已开始计费，暂不支持修改定时截止时间'])
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A4')!)
    void board.confirmTimer({ minutes: 1.5 })
    expect(server.pending()[0].arg).toEqual({ id: '4', minutes: 1.5 })
    vi.advanceTimersByTime(400)
    await server.answer('open', {}, { id: 4, number: 'A4', status: 2 })
    const tile = board.selectedTable.value!
    expect([tile.stopAt, tile.time, tile.timeLabel]).toEqual([T0 + 90_000, '00:01:30', '剩'])
  })

  it('an opening whose reply holds no object still toasts and reloads', async () => {
    const { board, server, toasts } = await loaded()
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A4')!)
    const done = board.openIdleTable()
    await server.answer('open', {}, null)
    expect(server.pending().map((c) => c.method)).toEqual(['tableList', 'tableList'])
    await server.answer('tableList', { type_code: 'a' }, [])
    await server.answer('tableList', { type_code: 'b' }, [])
    expect(await done).toBe(true)
    expect(toasts).toEqual(['success:开台成功'])
    expect(board.selectedTable.value).toBeNull()
  })

  it('closes, then stops the billing with the ids noted before the close', async () => {
    const { board, server, toasts } = await loaded()
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A1')!)
    const done = board.closeTable()
    // The reply names another billing; the stop still uses the noted one.
    await server.answer('close', {}, { id: 1, number: 'A1', status: 1, order_id: '0', billing_id: 'other' })
    expect(server.pending().map((c) => [c.method, c.arg])).toEqual([['stop', { id: 'ba1', order_id: 'oa1' }]])
    expect(board.selectedTable.value!.status).toBe('idle')
    await server.answer('stop', {}, null)
    expect(board.selectedTable.value).toMatchObject({ billingId: null, billingPaused: false, billings: null, billingTimerSyncedAt: null })
    await server.answer('tableList', { type_code: 'a' }, rowsA.slice(1))
    await server.answer('tableList', { type_code: 'b' }, [])
    while (server.pending().length) await server.answer('billingList', {}, [])
    expect(await done).toBe(true)
    expect(toasts).toEqual(['success:关台成功'])
    expect(board.selectedTable.value).toBeNull()
  })

  it('a failed billing stop shows its message, no success and no reload', async () => {
    const { board, server, toasts } = await loaded()
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A1')!)
    const done = board.closeTable()
    await server.answer('close', {}, { id: 1, status: 1 })
    await server.fail('stop', {}, '计费单不存在')
    expect(await done).toBe(false)
    expect(toasts).toEqual(['error:计费单不存在'])
    expect(server.pending()).toEqual([])
  })

  it('a table picked while an action runs stays selected after the reload', async () => {
    const { board, server } = await loaded()
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A4')!)
    const done = board.openIdleTable()
    board.selectTable(board.allTiles.value.find((t) => t.no === 'B1')!)
    await server.answer('open', {}, { id: 4, status: 2 })
    await server.answer('tableList', { type_code: 'a' }, rowsA)
    await server.answer('tableList', { type_code: 'b' }, rowsB)
    while (server.pending().length) await server.answer('billingList', {}, [])
    await done
    expect(board.selectedTable.value).toBe(board.allTiles.value.find((t) => t.no === 'B1'))
  })

  it('settles behind the box, then warns when the reload fails', async () => {
    const { board, server, toasts, confirm } = await loaded()
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A2')!)
    const done = board.settleOrder()
    await flush()
    expect(confirm).toHaveBeenCalledWith('确认结算中式 A2的当前订单吗？', '确认结账', {
      type: 'warning',
      confirmButtonText: '确认结账',
      cancelButtonText: '取消',
    })
    expect(server.pending().map((c) => [c.method, c.arg])).toEqual([['settle', { id: 'oa2' }]])
    await server.answer('settle', {}, null)
    await server.answer('tableList', { type_code: 'a' }, rowsA)
    await server.fail('tableList', { type_code: 'b' }, '服务器忙')
    await done
    expect(toasts).toEqual(['success:结账成功', 'warning:结账成功，但列表刷新失败：服务器忙'])
  })

  it('settles nothing when the table took another order while the box was open', async () => {
    let answerBox: (ok: boolean) => void = () => {}
    const { board, server, toasts } = await loaded({ confirm: () => new Promise<boolean>((r) => (answerBox = r)) })
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A2')!)
    const done = board.settleOrder()
    const reload = board.reloadBoard()
    await server.answer('tableList', { type_code: 'a' }, [{ ...rowsA[1], order_id: 'oa2-next' }])
    await server.answer('tableList', { type_code: 'b' }, [])
    await server.answer('billingList', {}, [])
    await reload
    answerBox(true)
    await done
    expect(server.pending()).toEqual([])
    expect(server.calls.some((c) => c.method === 'settle')).toBe(false)
    expect(toasts).toEqual(['warning:当前桌台没有可结账的订单'])
  })

  it('settling without an order, or cancelled, sends nothing', async () => {
    const { board, server, toasts, confirm } = await loaded({ confirm: false })
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A4')!)
    await board.settleOrder()
    expect(confirm).not.toHaveBeenCalled()
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A2')!)
    await board.settleOrder()
    expect(confirm).toHaveBeenCalledTimes(1)
    expect(toasts).toEqual(['warning:当前桌台没有可结账的订单'])
    expect(server.pending()).toEqual([])
  })

  it('pauses and resumes, flipping only the paused flag', async () => {
    const { board, server, toasts } = await loaded()
    const tile = board.allTiles.value.find((t) => t.no === 'A1')!
    board.selectTable(tile)
    const pausing = board.toggleBilling()
    await board.toggleBilling()
    await server.answer('pause', { id: 'ba1', order_id: 'oa1' }, null)
    await pausing
    expect(tile.billingPaused).toBe(true)
    const resuming = board.toggleBilling()
    await server.fail('resume', {}, '')
    await resuming
    expect(tile.billingPaused).toBe(true)
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A2')!)
    await board.toggleBilling()
    expect(toasts).toEqual([
      'warning:当前桌台没有可操作的计费记录',
      'success:计费已暂停',
      'error:恢复计费失败',
      'warning:当前桌台没有可操作的计费记录',
    ])
  })
})

describe('mergeTableReply', () => {
  const STOP = T0 + 600_000
  const OPEN_9 = new Date(2026, 6, 1, 9, 0, 0).getTime()
  it.each([
    ['a row silent about billing and time keeps the tile\'s', 1, { id: 1, status: 1 }, null, 'active',
      { status: 'active', rawStatus: 1, billingId: 'ba1', billingPaused: true, openedAt: T0 - 60_000 }],
    ['a null billing_id counts as given', 1, { id: 1, billing_id: null }, null, 'active', { billingId: null, billingPaused: true }],
    ['a billing with id and status gives both', 1, { id: 1, billing: { id: 'bx', status: 1 } }, null, 'active', { billingId: 'bx', billingPaused: false }],
    ['a billing with a status only keeps the id', 1, { id: 1, billing: { status: 1 } }, null, 'active', { billingId: 'ba1', billingPaused: false }],
    ['the given moment wins over the row\'s time', 1, { id: 1, open_time: '2026-07-01 09:00:00' }, T0 + 5, 'active', { openedAt: T0 + 5 }],
    ['the row\'s time wins over the tile\'s', 1, { id: 1, open_time: '2026-07-01 09:00:00' }, null, 'active', { openedAt: OPEN_9 }],
    ['a forced idle clears the opening', 1, { id: 1, status: 2, open_time: '2026-07-01 09:00:00' }, T0 + 5, 'idle', { status: 'idle', rawStatus: 2, openedAt: null }],
    ['an active tile with no time at all opens now', 4, { id: 4 }, null, 'active', { status: 'active', openedAt: T0 }],
  ] as const)('%s', async (_name, id, row, moment, status, expected) => {
    const { board } = await loaded()
    const tile = board.allTiles.value.find((t) => t.id === String(id))!
    tile.billingPaused = true
    tile.stopAt = STOP
    const { billingTimerSyncedAt, billingDuration } = tile
    board.mergeTableReply(row, moment, status)
    // The same object, its end moment and billing timer untouched.
    expect(board.allTiles.value.find((t) => t.id === String(id))).toBe(tile)
    expect(tile).toMatchObject({ ...expected, stopAt: STOP, billingTimerSyncedAt, billingDuration })
  })
})

describe('failure toasts', () => {
  it.each([
    ['plain opening', 'A4', (b: Board) => b.openIdleTable(), 'open', '开台失败'],
    ['closing', 'A1', (b: Board) => b.closeTable(), 'close', '关台失败'],
    ['settling', 'A2', (b: Board) => b.settleOrder(), 'settle', '结账失败'],
    ['pausing', 'A1', (b: Board) => b.toggleBilling(), 'pause', '暂停计费失败'],
  ])('%s without a message shows its own text; with one, the message', async (_name, no, run, method, fallback) => {
    for (const [message, shown] of [['', fallback], ['桌台已被占用', '桌台已被占用']]) {
      const { board, server, toasts } = await loaded()
      board.selectTable(board.allTiles.value.find((t) => t.no === no)!)
      const done = run(board)
      await flush()
      await server.fail(method, {}, message)
      await done
      expect(toasts).toEqual([`error:${shown}`])
      expect(server.pending()).toEqual([])
    }
  })

  it('an opening whose picker follows stays on the tiles when it fails', async () => {
    const { board, server } = await loaded()
    board.selectTable(board.allTiles.value.find((t) => t.no === 'A4')!)
    const done = board.openWithAssistants()
    await server.fail('open', {}, '')
    await done
    expect(board.workspace.value).toBe('tables')
  })
})

describe('pushed updates', () => {
  it('patches the tile of a status message and keeps the selection on it', async () => {
    const { board, push } = await loaded({ start: true })
    const tile = board.allTiles.value.find((t) => t.no === 'A4')!
    board.selectTable(tile)
    push({ type: 'TABLE_STATUS', data: { id: 4, status: 2 } })
    await flush()
    expect([tile.status, tile.time]).toEqual(['active', '00:00:00'])
    expect(board.boardTabs.value[0].count).toBe('7/7')
    board.stop()
  })

  it('reloads the billing of a notice once per table and order; other orders do nothing', async () => {
    const { board, server, push } = await loaded({ start: true })
    const notice = { type: 'table_billing', data: { id: 1, table_id: 1, order_id: 'oa1', amount: 1, status: 1 } }
    push(notice)
    push(notice)
    push({ type: 'table', data: { table_id: 1, order_id: 'zz', amount: 1, status: 1 } })
    push({ type: 'table', data: { table_id: 1, order_id: '0', billing_id: 1, status: 1 } })
    await flush()
    expect(server.pending().map((c) => [c.method, c.arg])).toEqual([['billingList', { order_id: 'oa1' }]])
    await server.answer('billingList', {}, [{ seconds: 7200, amount: 12345 }])
    const tile = board.allTiles.value.find((t) => t.no === 'A1')!
    expect([tile.status, tile.amount, tile.time]).toEqual(['active', 123.45, '02:00:00'])
    push(notice)
    await flush()
    expect(server.pending()).toHaveLength(1)
    board.stop()
  })
})
