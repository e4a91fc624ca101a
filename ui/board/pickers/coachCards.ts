// The coach picker's cards: one per row of the server's coach list, with the
// status the front desk sorts them by, the tab counts and the search.
import { isRecord, textOf } from '@/core/values'
import { normaliseSearch } from './search'

/** One row of the coach list, with the server's field names. */
export interface CoachRecord {
  coach?: unknown
  id?: unknown
  avatar?: unknown
  name?: unknown
  number?: unknown
  user_num?: unknown
  disable?: unknown
  status?: unknown
  work_status?: unknown
  service_status?: unknown
  busy?: unknown
  price?: unknown
  hour_price?: unknown
  coach_price?: unknown
  hours?: unknown
  service_minutes?: unknown
  [field: string]: unknown
}

export type CoachStatus = '空闲' | '忙碌' | '不在店'

export interface CoachCard {
  /** '' when the row carries no id at all */
  id: string
  name: string
  no: string
  status: CoachStatus
  /** yuan per hour; NaN when the server's field holds no number */
  price: number
  hours: string
  /** avatar address, '' when the coach has none */
  cover: string
}

export const ALL_COACHES_TAB = '全部'
export const COACH_TAB_NAMES = [ALL_COACHES_TAB, '空闲', '忙碌', '不在店'] as const
export type CoachTabName = (typeof COACH_TAB_NAMES)[number]

export const UNNAMED_COACH = '未命名助教'
export const COACH_LIST_FAILED = '助教列表加载失败'
export const COACH_LIST_SHAPE_FAILED = '助教列表数据格式错误'

const isAbsent = (value: unknown) => value === undefined || value === null
const isEmpty = (value: unknown) => isAbsent(value) || value === '' || value === 0 || value === false

function firstNotAbsent(...values: unknown[]): unknown {
  return values.find((value) => !isAbsent(value))
}

function firstNotEmpty(...values: unknown[]): unknown {
  return values.find((value) => !isEmpty(value))
}

/** The status fields are the row's own; a nested coach object never holds them. */
export function coachStatus(row: CoachRecord): CoachStatus {
  // A null status reads as 0 here: only a status that is missing altogether
  // leaves the coach in the store.
  if (Number(row.disable) === 1 || (row.status !== undefined && Number(row.status) === 0)) return '不在店'
  const work = firstNotAbsent(row.work_status, row.service_status, row.busy)
  if ((!isAbsent(work) && Number(work) === 2) || row.busy === true) return '忙碌'
  return '空闲'
}

export function mapCoachRecord(row: CoachRecord): CoachCard {
  const coach = isRecord(row.coach) ? row.coach : {}
  const id = textOf(firstNotAbsent(coach.id, row.id))
  const name = firstNotEmpty(coach.name, row.name)
  const no = firstNotAbsent(coach.number, row.number, row.user_num)
  const hours = firstNotAbsent(row.hours, row.service_minutes)
  return {
    id,
    name: isAbsent(name) ? UNNAMED_COACH : String(name),
    no: isAbsent(no) ? id : String(no),
    status: coachStatus(row),
    price: Number(firstNotAbsent(row.price, row.hour_price, row.coach_price) ?? 0),
    hours: isAbsent(hours) ? '0.0' : String(hours),
    cover: textOf(firstNotEmpty(coach.avatar, row.avatar)),
  }
}

/** The rows of a reply: the data itself when it is a list, else its `list`. */
export function readCoachRows(data: unknown): unknown[] {
  if (Array.isArray(data)) return data
  if (isRecord(data) && Array.isArray(data.list)) return data.list
  throw new Error(COACH_LIST_SHAPE_FAILED)
}

/**
 * The cards of a reply, in the server's order, one per coach id. A row that
 * is not an object describes no coach and is left out; rows without any id
 * cannot be told apart, so they are never merged.
 */
export function buildCoachCards(data: unknown): CoachCard[] {
  const seen = new Set<string>()
  const cards: CoachCard[] = []
  for (const row of readCoachRows(data)) {
    if (!isRecord(row)) continue
    const card = mapCoachRecord(row)
    if (card.id !== '') {
      if (seen.has(card.id)) continue
      seen.add(card.id)
    }
    cards.push(card)
  }
  return cards
}

export interface CoachTab {
  key: CoachTabName
  label: string
  count: number
}

/** Counted over the whole list, whatever the search holds. */
export function buildCoachTabs(cards: readonly CoachCard[]): CoachTab[] {
  return COACH_TAB_NAMES.map((key) => {
    const count = key === ALL_COACHES_TAB ? cards.length : cards.filter((card) => card.status === key).length
    return { key, label: `${key}(${count})`, count }
  })
}

export function filterCoachCards(cards: readonly CoachCard[], tab: string, search: string): CoachCard[] {
  const query = normaliseSearch(search)
  return cards.filter(
    (card) =>
      (tab === ALL_COACHES_TAB || card.status === tab) &&
      (query === '' || card.name.toLowerCase().includes(query) || card.no.toLowerCase().includes(query)),
  )
}

/** The hourly price in its shortest decimal form: 88.00 reads 88, 88.5 reads 88.5. */
export function formatCoachPrice(price: number): string {
  return Number.isFinite(price) ? String(price) : '--'
}
