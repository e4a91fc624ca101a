// The on-account page's demonstration data and its paging. The list is
// built in; nothing is loaded or stored.
import { emptyTile } from '@/board/model/tableTile'
import type { OrderGroup, TableTile } from '@/board/model/types'
import { clampPage, pageCount, pageSlice } from './paging'

export type HangStatus = 'open' | 'hang' | 'settled'

export interface HangOrderRow {
  id: string
  table: string
  type: '商城单' | '台桌单'
  quantity: number
  createdAt: string
  duration: string
  reason: string
  operator: string
  amount: number
  status: HangStatus
}

export interface HangStatusTab {
  key: HangStatus
  label: string
}

export const HANG_TABS: readonly HangStatusTab[] = [
  { key: 'open', label: '开台中订单' },
  { key: 'hang', label: '已挂账订单' },
  { key: 'settled', label: '已结账订单' },
]

export const HANG_PAGE_SIZE = 7

const CASHIER = '收银员：周'
const BRAND = '澜桥'
export const HANG_TABLE_TYPE = '银腿中式台球'

export function createHangRows(): HangOrderRow[] {
  const row = (
    id: string,
    table: string,
    type: HangOrderRow['type'],
    quantity: number,
    createdAt: string,
    duration: string,
    reason: string,
    operator: string,
    amount: number,
    status: HangStatus,
  ): HangOrderRow => ({ id, table, type, quantity, createdAt, duration, reason, operator, amount, status })
  return [
    row('cashier', '收银台', '商城单', 1, '2026-06-23 14:44:51', '0天0小时', '顾客稍后支付', CASHIER, 1888, 'open'),
    row(
      'nine-ball-10',
      '九球 10',
      '台桌单',
      1,
      '2026-06-22 15:31:26',
      '0天23小时',
      '顾客稍后支付',
      CASHIER,
      20,
      'open',
    ),
    row(
      'snooker-s2',
      '斯诺克 S2',
      '台桌单',
      1,
      '2026-06-11 17:38:10',
      '11天21小时',
      '撤销结账',
      CASHIER,
      333.54,
      'hang',
    ),
    row(
      'brand-4-a',
      `${BRAND} 4`,
      '台桌单',
      3,
      '2026-06-09 00:26:37',
      '14天14小时',
      '撤销结账',
      CASHIER,
      183.5,
      'hang',
    ),
    row(
      'brand-4-b',
      `${BRAND} 4`,
      '台桌单',
      1,
      '2026-05-15 14:47:42',
      '38天23小时',
      '撤销结账',
      CASHIER,
      483.5,
      'hang',
    ),
    row('brand-1', `${BRAND} 1`, '台桌单', 4, '2026-04-27 15:01:53', '56天23小时', '撤销结账', CASHIER, 621.77, 'hang'),
    row(
      'chess-666',
      '棋牌室 666',
      '台桌单',
      1,
      '2026-04-25 16:00:02',
      '58天22小时',
      '系统自动挂单',
      '系统',
      2164.89,
      'hang',
    ),
    row('cashier-settled', '收银台', '商城单', 2, '2026-06-20 20:11:34', '已结账', '正常结账', CASHIER, 268, 'settled'),
  ]
}

export function rowsOfTab(rows: readonly HangOrderRow[], tab: HangStatus): HangOrderRow[] {
  return rows.filter((r) => r.status === tab)
}

export interface HangPage {
  page: number
  pageCount: number
  rows: HangOrderRow[]
}

/** The page shown for a tab's rows, the page number kept within its pages. */
export function hangPage(tabRows: readonly HangOrderRow[], page: number): HangPage {
  const count = pageCount(tabRows.length, HANG_PAGE_SIZE)
  const current = clampPage(page, count)
  return { page: current, pageCount: count, rows: pageSlice(tabRows, current, HANG_PAGE_SIZE) }
}

/** The side panel's demonstration table: a member table without an order. */
export function createHangTable(): TableTile {
  return emptyTile({
    id: 'hang-demo-12',
    no: '12',
    group: HANG_TABLE_TYPE,
    amount: 326,
    status: 'member',
    rawStatus: 3,
    time: '01:39',
    timeLabel: '',
    people: 18,
  })
}

export function createHangOrderGroups(): OrderGroup[] {
  return [
    {
      id: 'main',
      name: '主单',
      amount: 0,
      items: [
        { type: 'table', tag: '台', name: HANG_TABLE_TYPE, desc: '59.00/小时', time: '0秒', amount: '0.00' },
        { type: 'assistant', tag: '助', name: '陪打助教', desc: '88.00/小时', time: '0秒', amount: '0.00' },
      ],
    },
    {
      id: 'extra-1',
      name: '单子2',
      amount: 176,
      items: [
        { type: 'assistant', tag: '助', name: '助教 A', desc: '88.00/小时', time: '1小时', amount: '88.00' },
        { type: 'assistant', tag: '助', name: '助教 B', desc: '88.00/小时', time: '1小时', amount: '88.00' },
      ],
    },
    {
      id: 'extra-2',
      name: '单子3',
      amount: 58,
      items: [{ type: 'table', tag: '台', name: '临时加时', desc: '桌台加时', time: '30分钟', amount: '58.00' }],
    },
  ]
}
