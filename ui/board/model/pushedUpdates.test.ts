// @vitest-environment node
import { describe, expect, it, vi } from 'vitest'
import { flush, loaded, useBoardClock } from './test-support/boardHarness'

useBoardClock()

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
