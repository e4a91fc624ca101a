// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { mapTableRecord } from './tableTile'
import { acceptTableUpdate, isBillingNotice, patchTile, updateTableId } from './tableUpdate'
import type { TableTile } from './types'
import { useFixedZone } from './test-support/fixedZone'

useFixedZone('Asia/Shanghai')

describe('acceptTableUpdate: notice, patch or ignored', () => {
  const cases: [string, unknown, 'notice' | 'patch' | null, string?][] = [
    ['capital type', { type: 'TABLE_STATUS', data: { id: 1, status: 2 } }, 'patch', '1'],
    ['type containing tables', { type: 'sync_tables', data: { id: 1 } }, 'patch', '1'],
    ['dimmer message', { type: 'dimmer', data: { id: 1 } }, null],
    ['plain message', { type: 'message', data: { id: 1 } }, null],
    ['not an object', 'table', null],
    ['data is a list', { type: 'table', data: [{ id: 1 }] }, null],
    ['table field is a list: no fallback', { type: 'table', data: { table: [], table_info: { id: 2 }, id: 3 } }, null],
    ['table field wins', { type: 'table', data: { table: { id: 2 }, id: 3 } }, 'patch', '2'],
    [
      'null table falls back to table_info',
      { type: 'table', data: { table: null, table_info: { id: 4 } } },
      'patch',
      '4',
    ],
    ['then to data itself', { type: 'table', data: { table: null, table_info: 'x', id: 5 } }, 'patch', '5'],
    ['neither id nor table_id', { type: 'table', data: { status: 2 } }, null],
    ['null id uses table_id', { type: 'table', data: { id: null, table_id: 6, status: 1 } }, 'patch', '6'],
    [
      'billing notice with amount',
      { type: 'table', data: { id: 7, table_id: 7, order_id: ' o9 ', amount: 100 } },
      'notice',
      '7',
    ],
    [
      'billing notice with null billing_id',
      { type: 'table_billing', data: { table_id: 7, order_id: 'o9', billing_id: null } },
      'notice',
      '7',
    ],
    ['without table_id it is a patch', { type: 'table', data: { id: 7, order_id: 'o9', amount: 100 } }, 'patch', '7'],
    ['blank order id is a patch', { type: 'table', data: { table_id: 7, order_id: '  ', amount: 100 } }, 'patch', '7'],
  ]
  it.each(cases)('%s', (_name, message, kind, id) => {
    const part = acceptTableUpdate(message)
    if (kind === null) {
      expect(part).toBeNull()
      return
    }
    expect(part).not.toBeNull()
    expect(isBillingNotice(part!) ? 'notice' : 'patch').toBe(kind)
    expect(updateTableId(part!)).toBe(id)
  })
})

describe('patchTile', () => {
  const NOW = new Date(2026, 7, 1, 12, 0, 0).getTime()
  const idle = () =>
    mapTableRecord(
      { id: 1, number: '8', status: 1, order_id: 'o1', billing_id: 'b1', clean_status: 0, dimmer_id: 'd' },
      'G',
      NOW,
    )
  const active = (): TableTile => ({
    ...idle(),
    status: 'active',
    rawStatus: 2,
    openedAt: NOW - 1000,
    time: '00:00:01',
    timeLabel: '',
  })

  it.each<[string, () => TableTile, Record<string, unknown>, Partial<TableTile>]>([
    ['status 2 starts the clock now', idle, { status: 2 }, { status: 'active', rawStatus: 2, openedAt: NOW }],
    [
      'status 2 with open_time',
      idle,
      { status: 2, open_time: '2026-08-01 11:00:00' },
      { status: 'active', openedAt: NOW - 3600_000 },
    ],
    ['active keeps its opening time', active, { status: '2' }, { status: 'active', openedAt: NOW - 1000 }],
    [
      'status 1 clears the clock',
      active,
      { status: 1 },
      { status: 'idle', openedAt: null, time: null, timeLabel: null },
    ],
    ['null status counts 0', active, { status: null }, { status: 'idle', rawStatus: 0, openedAt: null, time: null }],
    ['empty status counts 0', active, { status: '' }, { status: 'idle', rawStatus: 0 }],
    ['status that is no number is ignored', active, { status: 'busy' }, { status: 'active', rawStatus: 2 }],
    [
      'open_time wins over clearing',
      active,
      { status: 1, start_time: '2026-08-01 11:00:00' },
      { status: 'idle', openedAt: NOW - 3600_000 },
    ],
    ['text number', idle, { number: 'A8' }, { no: 'A8' }],
    ['empty number, name used', idle, { number: '', name: 'VIP' }, { no: 'VIP' }],
    ['numeric number ignored', idle, { number: 8 }, { no: '8' }],
    ['empty texts keep the number', idle, { number: '', name: '' }, { no: '8' }],
    ['dimmer id as text', idle, { dimmer_id: 5 }, { dimmerId: '5' }],
    ['text clean status ignored', idle, { clean_status: '1', clean_switch: 1 }, { cleanStatus: 0, cleanSwitch: 1 }],
    [
      'order and billing untouched',
      idle,
      { order_id: 'o2', billing_id: 'b2', amount: 5 },
      { orderId: 'o1', billingId: 'b1', amount: 0 },
    ],
  ])('%s', (_name, make, part, expected) => {
    const tile = make()
    patchTile(tile, { id: 1, ...part }, NOW)
    expect(tile).toMatchObject(expected)
  })
})
