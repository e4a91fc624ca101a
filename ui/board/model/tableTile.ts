// From the server's table rows to the board's tiles, and the lists and tabs
// derived from them.
import { isRecord, textOf } from '@/core/values'
import { holdClockFor, runningClock } from './clockPause'
import type { BoardTab, TableRecord, TableTile, TableType, TileStatus } from './types'

export function mapTableStatus(value: unknown): TileStatus {
  switch (Number(value)) {
    case 2:
      return 'active'
    case 3:
      return 'member'
    case 4:
      return 'soon'
    case 5:
    case 6:
      return 'unavailable'
    default:
      return 'idle'
  }
}

/** A table that holds no order in use: closed, or out of use. */
export function isClosed(status: TileStatus): boolean {
  return status === 'idle' || status === 'unavailable'
}

const LOCAL_TIME = /^(\d{4})-(\d{1,2})-(\d{1,2})(?:T(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3}))?)?)?$/

/**
 * Server times are local-time text such as "2026-07-01 10:00:00", read in
 * the computer's time zone. Only that form (with an optional fraction, or
 * without seconds or time) is accepted: the engine's own date parser reads
 * other forms differently from one engine to the next.
 */
export function parseServerTime(value: unknown): number | null {
  if (typeof value !== 'string' || value === '') return null
  const text = value.trim().replace(' ', 'T')
  const m = LOCAL_TIME.exec(text)
  if (!m) return null
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])]
  const hour = m[4] === undefined ? 0 : Number(m[4])
  const minute = m[5] === undefined ? 0 : Number(m[5])
  const second = m[6] === undefined ? 0 : Number(m[6])
  const ms = m[7] === undefined ? 0 : Number(m[7].padEnd(3, '0'))
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return null
  const date = new Date(year, month - 1, day, hour, minute, second, ms)
  // Reject days the month does not have instead of rolling over.
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day) return null
  const t = date.getTime()
  return Number.isFinite(t) ? t : null
}

/** Trimmed order id; '' when there is none. */
export function orderKey(orderId: unknown): string {
  return textOf(orderId).trim()
}

export function hasOrder(tile: Pick<TableTile, 'orderId'>): boolean {
  const id = orderKey(tile.orderId)
  return id !== '' && id !== '0'
}

/**
 * The order a tile's clock stands still for: its own order while the
 * paused flag says so and the table is in use; else none.
 */
function pausedOrderOf(tile: Pick<TableTile, 'billingPaused' | 'status' | 'orderId'>): string | null {
  return tile.billingPaused && !isClosed(tile.status) ? orderKey(tile.orderId) : null
}

/** After the paused flag changed at `now`: the clock stands still for the tile's own order while paused. */
export function followBillingPause(tile: TableTile, now: number): void {
  holdClockFor(tile, pausedOrderOf(tile), now)
}

/**
 * A tile with nothing on it: idle, no order, no billing, no clock, each
 * field of `fields` put over that. Every tile starts here, so a field added
 * to the tile gets its empty value in one place.
 */
export function emptyTile(fields: Partial<TableTile> = {}): TableTile {
  return {
    id: '',
    no: '',
    group: '',
    amount: 0,
    status: 'idle',
    rawStatus: 1,
    typeId: '',
    cleanStatus: null,
    cleanSwitch: null,
    dimmerId: '',
    dimmerChannel: null,
    dimmerStatus: null,
    orderId: null,
    billingId: null,
    billingPaused: false,
    billings: null,
    openedAt: null,
    billingDuration: null,
    billingTimerSyncedAt: null,
    billingCountdownDuration: null,
    stopAt: null,
    time: null,
    timeLabel: null,
    tag: null,
    people: null,
    clockPause: runningClock(),
    ...fields,
  }
}

/** A server row as the tile it is at `now`: a paused billing holds the clock from then. */
export function mapTableRecord(row: TableRecord, group: string, now: number): TableTile {
  const billing = isRecord(row.billing) ? row.billing : null
  let billingId: string | null = null
  if (row.billing_id !== undefined && row.billing_id !== null) billingId = String(row.billing_id)
  else if (billing && billing.id !== undefined && billing.id !== null) billingId = String(billing.id)
  const openText = textOf(row.open_time) !== '' ? row.open_time : row.start_time
  const tile = emptyTile({
    id: textOf(row.id),
    no: textOf(row.number) || textOf(row.name),
    group,
    amount: 0,
    status: mapTableStatus(row.status),
    rawStatus: Number(row.status),
    typeId: textOf(row.type_code),
    cleanStatus: row.clean_status,
    cleanSwitch: row.clean_switch,
    dimmerId: textOf(row.dimmer_id),
    dimmerChannel: row.dimmer_channel,
    dimmerStatus: row.dimmer_status,
    orderId: row.order_id === undefined || row.order_id === null ? null : String(row.order_id),
    billingId,
    billingPaused: billing !== null && Number(billing.status) === 2,
    billings: Array.isArray(row.billings) ? row.billings : null,
    openedAt: parseServerTime(openText),
  })
  followBillingPause(tile, now)
  return tile
}

/** A type's key: the text of `code`, or of `id` when `code` is absent. */
export function typeKey(type: TableType): string {
  return type.code === undefined || type.code === null ? textOf(type.id) : String(type.code)
}

export function typeName(type: TableType): string {
  return textOf(type.name) || '未命名类型'
}

function sortValue(row: { sort?: unknown }): number {
  const n = Number(row.sort ?? 0)
  return Number.isFinite(n) ? n : 0
}

/** Ascending by `sort` (absent counts as 0); equal values keep their order. */
function sortBySort<T extends { sort?: unknown }>(rows: readonly T[]): T[] {
  // Array sort is stable, which keeps the server's order among equals.
  return [...rows].sort((a, b) => sortValue(a) - sortValue(b))
}

/** The first item of each key, in order. */
function firstOfEachKey<T>(items: readonly T[], keyOf: (item: T) => string): T[] {
  const seen = new Set<string>()
  return items.filter((item) => {
    const key = keyOf(item)
    if (seen.has(key)) return false
    seen.add(key)
    return true
  })
}

/** Sorted table types, each key kept once (the first after sorting). */
export function prepareTableTypes(types: readonly TableType[]): TableType[] {
  return firstOfEachKey(sortBySort(types.filter(isRecord) as TableType[]), typeKey)
}

export function tileKey(tile: Pick<TableTile, 'id' | 'no'>): string {
  return tile.id !== '' ? tile.id : tile.no
}

/** One type's table list as tiles at `now`: sorted, mapped, each table once. */
export function buildTypeTiles(rows: readonly TableRecord[], group: string, now: number): TableTile[] {
  const valid = rows.filter(isRecord) as TableRecord[]
  return firstOfEachKey(
    sortBySort(valid).map((row) => mapTableRecord(row, group, now)),
    tileKey,
  )
}

export function buildAllTiles(types: readonly TableType[], tilesByType: ReadonlyMap<string, TableTile[]>): TableTile[] {
  return firstOfEachKey(
    types.flatMap((type) => tilesByType.get(typeKey(type)) ?? []),
    tileKey,
  )
}

function countOf(tiles: readonly TableTile[] | undefined): string {
  if (!tiles) return '0/0'
  let busy = 0
  for (const tile of tiles) if (tile.status !== 'idle') busy++
  return `${busy}/${tiles.length}`
}

export function buildBoardTabs(
  types: readonly TableType[],
  tilesByType: ReadonlyMap<string, TableTile[]>,
  allTiles: readonly TableTile[],
  activeTab: string,
): BoardTab[] {
  const tabs: BoardTab[] = [{ id: 'all', name: '全部', count: countOf(allTiles), active: activeTab === 'all' }]
  for (const type of types) {
    const key = typeKey(type)
    tabs.push({ id: key, name: typeName(type), count: countOf(tilesByType.get(key)), active: key === activeTab })
  }
  return tabs
}
