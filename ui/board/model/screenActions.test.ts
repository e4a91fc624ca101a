// @vitest-environment node
import { describe, expect, it, vi } from 'vitest'
import { demoOrderGroups } from './orders'
import { T0, loaded, rowsA, useBoardClock } from './test-support/boardHarness'

useBoardClock()

const find = (board: Awaited<ReturnType<typeof loaded>>['board'], group: string, no: string) =>
  board.allTiles.value.find((t) => t.group === group && t.no === no)!

// 斯诺克 has a table A1 of its own, beside 中式 A1.
const SAME_NUMBER = { b: [{ id: 11, number: 'A1', status: 1 }, { id: 12, number: 'B2', status: 2, order_id: 'ob2' }] }

describe('change and merge', () => {
  it('a change moves amount and clock to the idle table; the source is idle and keeps its order', async () => {
    const { board, server, toasts } = await loaded()
    const source = find(board, '中式', 'A1')
    const target = find(board, '中式', 'A4')
    source.amount = 26.5
    board.selectTable(source)
    board.openTableAction('change')
    expect([board.operationDialogOpen.value, board.operationMode.value]).toEqual([true, 'change'])
    const calls = server.calls.length
    board.applyTableOperation(target)
    expect(target).toMatchObject({ status: 'active', amount: 26.5, openedAt: T0 - 60_000, orderId: null, id: '4', no: 'A4' })
    expect(source).toMatchObject({ status: 'idle', amount: 0, time: null, openedAt: null, orderId: 'oa1', billingId: 'ba1' })
    expect(board.selectedTable.value).toBe(target)
    expect(toasts).toEqual(['success:已换至 中式A4 号桌'])
    // The next tick carries the clock on from the source's opening.
    vi.advanceTimersByTime(5000)
    board.tick()
    expect(target.time).toBe('00:01:05')
    expect(server.calls.length).toBe(calls)
  })

  it('a merge adds the amount in cents and keeps the target\'s status and clock', async () => {
    const { board, toasts } = await loaded()
    const source = find(board, '中式', 'A2')
    const target = find(board, '斯诺克', 'B2')
    source.amount = 0.1
    target.amount = 0.2
    const { status, openedAt } = target
    board.selectTable(source)
    board.openTableAction('merge')
    board.applyTableOperation(target)
    expect([target.amount, target.status, target.openedAt]).toEqual([0.3, status, openedAt])
    expect([source.status, source.amount]).toEqual(['idle', 0])
    expect(board.selectedTable.value).toBe(target)
    expect(toasts).toEqual(['success:已并入 斯诺克B2 号桌'])
  })

  it('without a selection nothing opens and nothing changes', async () => {
    const { board, toasts } = await loaded()
    board.openTableAction('merge')
    board.applyTableOperation(find(board, '中式', 'A4'))
    expect([board.operationDialogOpen.value, board.operationMode.value, toasts]).toEqual([false, 'change', []])
  })

  it('a table is never changed onto itself, even reached as another object of the same key', async () => {
    const { board, toasts } = await loaded()
    const tile = find(board, '中式', 'A1')
    board.selectTable(tile)
    board.applyTableOperation({ ...tile, status: 'idle' })
    expect([tile.status, tile.amount, toasts]).toEqual(['active', 10, []])
  })

  it('the next reload brings the server\'s state back', async () => {
    const { board, server } = await loaded()
    board.selectTable(find(board, '中式', 'A1'))
    board.openTableAction('change')
    board.applyTableOperation(find(board, '中式', 'A4'))
    const reload = board.reloadBoard()
    await server.answer('tableList', { type_code: 'a' }, rowsA)
    await server.answer('tableList', { type_code: 'b' }, [])
    while (server.pending().length) await server.answer('billingList', {}, [{ seconds: 60, amount: 1000 }])
    await reload
    expect(board.allTiles.value.map((t) => [t.no, t.status, t.amount])).toEqual([
      ['A1', 'active', 10],
      ['A2', 'active', 10],
      ['A3', 'active', 10],
      ['A4', 'idle', 0],
    ])
  })

  it('two types\' tables with the same number are two tables', async () => {
    const { board, toasts } = await loaded({ rows: SAME_NUMBER })
    const zs = find(board, '中式', 'A1')
    const snk = find(board, '斯诺克', 'A1')
    board.selectTable(zs)
    expect(board.selectedTableKey.value).toBe('1')
    board.openTableAction('change')
    board.applyTableOperation(snk)
    expect([snk.status, zs.status]).toEqual(['active', 'idle'])
    expect(board.selectedTable.value).toBe(snk)
    expect(toasts).toEqual(['success:已换至 斯诺克A1 号桌'])
  })
})

describe('the light switch', () => {
  it('switches the selected table\'s light off and on again, by table, not by number', async () => {
    const { board, server, toasts } = await loaded({ rows: SAME_NUMBER })
    const calls = server.calls.length
    board.toggleTableLight()
    expect(toasts).toEqual([])
    expect(board.lightOn.value).toBe(true)
    board.selectTable(find(board, '中式', 'A1'))
    board.toggleTableLight()
    expect(board.lightOn.value).toBe(false)
    board.selectTable(find(board, '斯诺克', 'A1'))
    expect(board.lightOn.value).toBe(true)
    board.selectTable(find(board, '中式', 'A1'))
    board.toggleTableLight()
    expect(board.lightOn.value).toBe(true)
    expect(toasts).toEqual(['success:已关闭桌台灯光', 'success:已开启桌台灯光'])
    expect(board.lightOffTables.value).toEqual([])
    expect(server.calls.length).toBe(calls)
  })
})

describe('side panel order groups, fee lines and the two choice dialogs', () => {
  it('ticks, folds and resets them when another table is selected', async () => {
    const { board } = await loaded()
    board.selectTable(find(board, '中式', 'A1'))
    board.setCheckedOrderIds(['extra-1', 'extra-2'])
    board.toggleOrder('main')
    expect([board.checkedAmount.value, board.expandedOrderIds.value]).toEqual([84, ['extra-1', 'extra-2']])
    board.setCheckedOrderIds([])
    expect(board.checkedAmount.value).toBe(0)
    board.selectTable(find(board, '中式', 'A2'))
    expect([board.checkedOrderIds.value, board.expandedOrderIds.value]).toEqual([['main'], demoOrderGroups.map((g) => g.id)])
  })

  it('a fee action toasts its line and label; the two dialogs only open', async () => {
    const { board, server, toasts } = await loaded()
    const calls = server.calls.length
    board.feeItemAction('inquiry', demoOrderGroups[0].items[1])
    board.feeItemAction('details', demoOrderGroups[2].items[0])
    board.openGroupPurchase()
    board.openMemberBinding()
    expect(toasts).toEqual(['success:已选择陪打助教的询问操作', 'success:已选择临时加时的详情操作'])
    expect([board.groupPurchaseOpen.value, board.memberBindingOpen.value]).toEqual([true, true])
    expect(server.calls.length).toBe(calls)
  })
})
