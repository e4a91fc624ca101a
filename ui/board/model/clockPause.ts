// A table's clock stands still while the billing of its order is paused,
// and for that order alone: the stand-still is held under the order's id,
// so whatever shows the order over (a closing, a pushed close, another
// order) lets the clock go, and a change to another tile moves it with the
// clock. The tick reads only this hold; the paused flag stays the board's
// record of the tile's order for the panel and the pause and resume calls.
import { isClosed, orderKey, pausedOrderOf } from './tableTile'
import type { TableTile } from './types'

export function clockStandsStill(tile: Pick<TableTile, 'clockPausedOrder'>): boolean {
  return tile.clockPausedOrder !== null
}

/** After the paused flag changed: the clock stands still for the tile's own order while paused. */
export function followBillingPause(tile: TableTile): void {
  tile.clockPausedOrder = pausedOrderOf(tile)
}

/** The table closed: its clock goes with the order, and the pause's reckoning with it. */
export function dropClockPause(tile: TableTile): void {
  tile.clockPausedOrder = null
  tile.clockPausedAt = null
  tile.clockPausedMs = 0
}

/**
 * The table holds `orderId` now: a stand-still held for another order ends,
 * and the clock goes on from where it stood (at the next tick).
 */
export function keepPauseFor(tile: TableTile, orderId: unknown): void {
  if (tile.clockPausedOrder !== null && tile.clockPausedOrder !== orderKey(orderId)) tile.clockPausedOrder = null
}

/** What a pushed patch says of the order: closed, or another order, ends the stand-still. */
export function followPatchedOrder(tile: TableTile, part: Record<string, unknown>, statusGiven: boolean): void {
  if (statusGiven && isClosed(tile.status)) dropClockPause(tile)
  else if ('order_id' in part) keepPauseFor(tile, part.order_id)
}
