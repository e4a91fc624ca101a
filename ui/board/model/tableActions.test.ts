// @vitest-environment node
import { describe, expect, it, vi } from 'vitest'
import { type Board, flush, loaded, rowsA, rowsB, setup, T0, useBoardClock } from './test-support/boardHarness'

useBoardClock()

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
    const before = board.allTiles.value.filter((t) => t.group === '斯诺克')
    await server.answer('tableList', { type_code: 'a' }, rowsA)
    await server.fail('tableList', { type_code: 'b' }, '服务器忙')
    while (server.pending().length) await server.answer('billingList', {}, [])
    await done
    expect(toasts).toEqual(['success:结账成功', 'warning:结账成功，但列表刷新失败：服务器忙'])
    // The failed type keeps the tiles it had.
    expect(board.allTiles.value.filter((t) => t.group === '斯诺克')).toEqual(before)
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

  it('the clock stands at the moment of the pause and goes on from there after the resume', async () => {
    const { board, server } = await loaded()
    const tile = board.allTiles.value.find((t) => t.no === 'A1')!
    board.selectTable(tile)
    vi.advanceTimersByTime(10_000)
    const pausing = board.toggleBilling()
    vi.advanceTimersByTime(2_000)
    await server.answer('pause', {}, null)
    await pausing
    expect(tile.time).toBe('00:01:12')
    vi.advanceTimersByTime(30_000)
    board.tick()
    expect(tile.time).toBe('00:01:12')
    const resuming = board.toggleBilling()
    await server.answer('resume', {}, null)
    await resuming
    vi.advanceTimersByTime(3_000)
    board.tick()
    expect([tile.time, tile.amount]).toEqual(['00:01:15', 10])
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

