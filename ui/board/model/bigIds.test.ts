// Ids beyond 2^53 from the server reach the board's tiles and patches with
// every digit, so a close or settle goes out for the right table and order.
import { describe, expect, it } from 'vitest'
import { parseServerJson } from '@/core/http/json'
import { unwrapEnvelope } from '@/core/http/envelope'
import { parseMessage } from '@/push/socketClient'
import { mapTableRecord } from './tableTile'
import { acceptTableUpdate, updateOrderId, updateTableId } from './tableUpdate'
import type { TableRecord } from './types'

const BIG = '1234567890123456789'

describe('ids beyond 2^53', () => {
  it('a table-list reply gives tiles with the exact table, order and billing ids', () => {
    const reply = `{"code":1,"msg":"","data":[{"id":${BIG},"number":"A01","status":2,"type_code":7,"order_id":${BIG}1,"billing":{"id":${BIG}2,"status":1}}]}`
    const [row] = unwrapEnvelope<TableRecord[]>(parseServerJson(reply))
    const tile = mapTableRecord(row, '中式八球', 0)
    expect([tile.id, tile.orderId, tile.billingId, tile.typeId, tile.status]).toEqual([
      BIG,
      `${BIG}1`,
      `${BIG}2`,
      '7',
      'active',
    ])
  })

  it.each([
    ['a status patch', `{"type":"table_update","data":{"id":${BIG},"status":1}}`, BIG, ''],
    [
      'a billing notice',
      `{"type":"TABLE_BILLING","data":{"table_id":${BIG},"order_id":${BIG}9,"amount":1200}}`,
      BIG,
      `${BIG}9`,
    ],
  ])('%s pushed over the socket names the exact table and order', (_name, frame, table, order) => {
    const part = acceptTableUpdate(parseMessage(frame))
    expect(part).not.toBeNull()
    expect([updateTableId(part!), updateOrderId(part!)]).toEqual([table, order])
  })
})
