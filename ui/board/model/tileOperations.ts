// Changing a table's occupancy to another table, and merging its amount
// into another one. Both act on the screen only; the next reload brings the
// server's state back.
import { clearBillingTimer } from './billing'
import { carryClockPause, dropClockPause } from './clockPause'
import type { TableTile } from './types'

/**
 * The occupancy and clock of `source` onto `target`. What names the table,
 * its order and its billing stays with each tile: a moved table keeps its
 * order on the source, and the target carries none.
 */
export function copyTileState(source: TableTile, target: TableTile): void {
  target.amount = source.amount
  target.status = source.status
  target.time = source.time
  target.timeLabel = source.timeLabel
  target.openedAt = source.openedAt
  target.billings = source.billings
  target.billingDuration = source.billingDuration
  target.billingTimerSyncedAt = source.billingTimerSyncedAt
  target.billingCountdownDuration = source.billingCountdownDuration
  target.stopAt = source.stopAt
  target.tag = source.tag
  target.people = source.people
  // The clock goes on from where the source's stood, and stands still
  // there exactly while the moved order's billing is paused.
  carryClockPause(source, target)
}

/** Idle and empty: no amount, no clock, no billing list. */
export function resetTile(tile: TableTile): void {
  tile.amount = 0
  tile.status = 'idle'
  tile.time = null
  tile.timeLabel = null
  tile.openedAt = null
  tile.billings = null
  clearBillingTimer(tile)
  dropClockPause(tile)
  tile.tag = null
  tile.people = null
}

/** Two amounts in yuan added in whole cents, so 0.1 + 0.2 is 0.3. */
export function addAmounts(a: number, b: number): number {
  return (Math.round(a * 100) + Math.round(b * 100)) / 100
}

export function changeToast(target: Pick<TableTile, 'group' | 'no'>): string {
  return `已换至 ${target.group}${target.no} 号桌`
}

export function mergeToast(target: Pick<TableTile, 'group' | 'no'>): string {
  return `已并入 ${target.group}${target.no} 号桌`
}
