// The member centre's demonstration member, cards and records, the
// quarter selector's text and the records' paging.
import { pageCount, pageSlice } from './paging'

export interface MemberProfile {
  name: string
  phone: string
  points: number
  growth: number
  totalBalance: number
  cardBalance: number
}

export interface MemberCardTab {
  id: string
  name: string
}

export interface MemberCardRecord {
  id: number
  cardId: string
  store: string
  time: string
  type: string
  amount: number
  operator: string
}

export type MemberSearchMode = 'member' | 'card'

export const SEARCH_MODES: readonly { key: MemberSearchMode; label: string; placeholder: string }[] = [
  { key: 'member', label: '手机号或会员名称', placeholder: '请输入手机号或会员昵称' },
  { key: 'card', label: '实体卡号', placeholder: '请输入实体卡号' },
]

export function searchPlaceholder(mode: MemberSearchMode): string {
  return SEARCH_MODES.find((m) => m.key === mode)?.placeholder ?? ''
}

export const MEMBER_TOOLS: readonly string[] = ['会员商城', '积分兑换核销', '注册新会员']

export const DEMO_MEMBER: Readonly<MemberProfile> = {
  name: '林晓雨',
  phone: '139 0571 2468',
  points: 132570.74,
  growth: 0,
  totalBalance: 163391.13,
  cardBalance: 14288.35,
}

const CLUB = 'Brenvik'

export const MEMBER_CARDS: readonly MemberCardTab[] = [
  { id: 'super', name: `${CLUB}超级一卡通` },
  { id: 'recharge', name: '充值会员' },
  { id: 'fee', name: `${CLUB}台费卡` },
  { id: 'discount', name: '三折套餐怎么折都有面' },
  { id: 'gift', name: '赠送卡' },
  { id: 'pass', name: '开一卡通测试' },
]

const CASHIER = '收银员：周'
const MEMBER = '会员：小鱼'

export const MEMBER_RECORDS: readonly MemberCardRecord[] = (
  [
    ['super', '2026-05-28 13:43:40', '结账', -650.11, CASHIER],
    ['super', '2026-05-28 13:41:52', '结账', -822.05, CASHIER],
    ['super', '2026-05-07 16:39:20', '赠送', 500, CASHIER],
    ['super', '2026-05-06 15:59:53', '活动赠送', 500, CASHIER],
    ['super', '2026-04-22 17:37:42', '结账', -0.03, MEMBER],
    ['super', '2026-04-16 17:32:07', '结账', -0.02, MEMBER],
    ['recharge', '2026-04-10 11:25:19', '充值', 2000, CASHIER],
    ['fee', '2026-04-06 20:18:11', '结账', -128, CASHIER],
    ['discount', '2026-03-29 16:21:03', '套餐购买', -399, CASHIER],
    ['gift', '2026-03-20 10:06:43', '赠送', 100, CASHIER],
    ['pass', '2026-03-12 19:30:18', '开卡', 300, CASHIER],
  ] as const
).map(([cardId, time, type, amount, operator], i) => ({ id: i + 1, cardId, store: '测试9527', time, type, amount, operator }))

export const RECORDS_PAGE_SIZE = 6

export function cardRecords(records: readonly MemberCardRecord[], cardId: string): MemberCardRecord[] {
  return records.filter((r) => r.cardId === cardId)
}

export function recordsPage(records: readonly MemberCardRecord[], page: number): MemberCardRecord[] {
  return pageSlice(records, page, RECORDS_PAGE_SIZE)
}

export function recordsPageCount(records: readonly MemberCardRecord[]): number {
  return pageCount(records.length, RECORDS_PAGE_SIZE)
}

function pad2(n: number): string {
  return String(n).padStart(2, '0')
}

function localDate(d: Date): string {
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`
}

/**
 * The quarter `offset` quarters from the one that starts in April 2026, as
 * "YYYY-MM-DD至YYYY-MM-DD". Worked out on local calendar dates, so the days
 * are those of the staff's own calendar whatever the zone.
 */
export function quarterText(offset: number): string {
  const from = new Date(2026, 3 + 3 * offset, 1)
  // Day 0 of the month after the quarter is the quarter's last day.
  const to = new Date(from.getFullYear(), from.getMonth() + 3, 0)
  return `${localDate(from)}至${localDate(to)}`
}
