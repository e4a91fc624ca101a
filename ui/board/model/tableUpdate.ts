// Table updates pushed by the server: which messages count, and how a patch
// changes a tile. Billing notices only trigger a billing-list reload.
import { isRecord, textOf } from '@/core/values'
import { dropClockPause, keepPauseFor } from './clockPause'
import { isClosed, mapTableStatus, orderKey, parseServerTime } from './tableTile'
import type { TableTile } from './types'

export type TablePart = Record<string, unknown>

/** The table part of a table update, or null when the message is none. */
export function acceptTableUpdate(message: unknown): TablePart | null {
  if (!isRecord(message)) return null
  const { type, data } = message
  if (typeof type !== 'string' || !type.toLowerCase().includes('table')) return null
  if (!isRecord(data)) return null
  let part: unknown
  if (typeof data.table === 'object' && data.table !== null) part = data.table
  else if (typeof data.table_info === 'object' && data.table_info !== null) part = data.table_info
  else part = data
  if (!isRecord(part)) return null
  if (!('id' in part) && !('table_id' in part)) return null
  return part
}

export function updateTableId(part: TablePart): string {
  return part.id === undefined || part.id === null ? textOf(part.table_id) : String(part.id)
}

export function updateOrderId(part: TablePart): string {
  return orderKey(part.order_id)
}

export function isBillingNotice(part: TablePart): boolean {
  return 'table_id' in part && updateOrderId(part) !== '' && ('billing_id' in part || 'amount' in part)
}

/** Status code of a patch, or null when the patch carries none usable. */
function patchStatus(part: TablePart): number | null {
  if (!('status' in part) || part.status === undefined) return null
  const n = Number(part.status)
  return Number.isFinite(n) ? n : null
}

/**
 * Applies a patch in place. Never touches order, billing or timer fields;
 * only a paused clock's stand-still ends when the patch shows its order
 * over (the table closed, or another order on it).
 */
export function patchTile(tile: TableTile, part: TablePart, now: number): void {
  const number = typeof part.number === 'string' ? part.number : ''
  const name = typeof part.name === 'string' ? part.name : ''
  if (number !== '') tile.no = number
  else if (name !== '') tile.no = name
  const status = patchStatus(part)
  if (status !== null) {
    tile.rawStatus = status
    tile.status = mapTableStatus(status)
    if (tile.status === 'active') {
      if (tile.openedAt === null) tile.openedAt = now
    } else {
      tile.openedAt = null
      tile.time = null
      tile.timeLabel = null
    }
  }
  // Closed, or another order, ends the stand-still.
  if (status !== null && isClosed(tile.status)) dropClockPause(tile)
  else if ('order_id' in part) keepPauseFor(tile, orderKey(part.order_id), now)
  if (typeof part.clean_status === 'number') tile.cleanStatus = part.clean_status
  if (typeof part.clean_switch === 'number') tile.cleanSwitch = part.clean_switch
  if (typeof part.dimmer_id === 'string' || typeof part.dimmer_id === 'number') tile.dimmerId = String(part.dimmer_id)
  if (typeof part.dimmer_channel === 'number') tile.dimmerChannel = part.dimmer_channel
  if (typeof part.dimmer_status === 'number') tile.dimmerStatus = part.dimmer_status
  const openText =
    typeof part.open_time === 'string' ? part.open_time : typeof part.start_time === 'string' ? part.start_time : null
  const opened = parseServerTime(openText)
  if (opened !== null) tile.openedAt = opened
}
