// Amounts and clocks of the tiles. The server sends billed seconds, end
// times and amounts once per billing list; every clock is then worked out
// from the current time on each tick, so a late tick never makes it drift.
import { isRecord } from '@/core/values'
import { clockMoment, countPauseFrom } from './clockPause'
import { hasOrder, parseServerTime } from './tableTile'
import type { BillingRecord, TableTile } from './types'

/**
 * Fen to yuan with two decimals. The quotient is rounded on its exact
 * double value (toFixed works on that value and sends ties away from zero),
 * so 1.5 fen, whose quotient lies just below 0.015, gives 0.01.
 */
export function fenToYuan(fen: number): number {
  const quotient = fen / 100
  if (!Number.isFinite(quotient)) return 0
  const sign = quotient < 0 ? -1 : 1
  const rounded = sign * Number(Math.abs(quotient).toFixed(2))
  return rounded === 0 ? 0 : rounded
}

function pad2(n: number): string {
  return n < 10 ? `0${n}` : String(n)
}

/** Whole seconds as HH:MM:SS; hours have no upper bound. */
export function formatClock(seconds: number): string {
  const n = Math.max(0, Math.floor(seconds))
  const hours = Math.floor(n / 3600)
  const minutes = Math.floor((n % 3600) / 60)
  return `${pad2(hours)}:${pad2(minutes)}:${pad2(n % 60)}`
}

export function clearBillingTimer(tile: TableTile): void {
  tile.billingDuration = null
  tile.billingTimerSyncedAt = null
  tile.billingCountdownDuration = null
  tile.stopAt = null
}

function sumFen(rows: readonly unknown[]): number {
  let sum = 0
  for (const row of rows) {
    if (!isRecord(row)) continue
    const fen = Number(row.amount)
    if (Number.isFinite(fen)) sum += fen
  }
  return sum
}

/** Puts a billing list on a tile. The caller runs the tick after it. */
export function applyBillingList(tile: TableTile, rows: BillingRecord[], now: number): void {
  tile.billings = rows
  if (!hasOrder(tile)) return
  countPauseFrom(tile, now)
  const first = rows.length > 0 && isRecord(rows[0]) ? rows[0] : null
  const seconds = first ? Number(first.seconds) : Number.NaN
  if (!first || !Number.isFinite(seconds) || seconds < 0) {
    tile.amount = 0
    clearBillingTimer(tile)
    return
  }
  tile.amount = fenToYuan(sumFen(rows))
  const stop = parseServerTime(first.stop_time)
  tile.billingDuration = seconds
  tile.billingTimerSyncedAt = now
  if (stop !== null) {
    const start = parseServerTime(first.start_time)
    const d = Number(first.duration)
    const taken = Number.isFinite(d) && d >= 0 ? Math.floor(d) : 0
    tile.billingCountdownDuration = Math.max(0, Math.floor((stop - now) / 1000) - taken)
    tile.stopAt = stop
    tile.openedAt = start !== null ? start : now - Math.floor(seconds * 1000)
  } else {
    tile.billingCountdownDuration = null
    tile.stopAt = null
    tile.openedAt = now - Math.floor(seconds * 1000)
  }
}

function hasBillingData(tile: TableTile): boolean {
  return tile.billingTimerSyncedAt !== null && hasOrder(tile)
}

function setClock(tile: TableTile, time: string, label: string): void {
  // Assign only on change: each assignment wakes the tile's view.
  if (tile.time !== time) tile.time = time
  if (tile.timeLabel !== label) tile.timeLabel = label
}

/**
 * One pass over the tiles with one `now`. Only active tiles with an opening
 * time get a clock; the others are left as they are. A clock is read at the
 * moment its stand-still gives, which the tick never changes.
 */
export function tickTimers(tiles: readonly TableTile[], now: number): void {
  for (const tile of tiles) {
    if (tile.status !== 'active' || tile.openedAt === null) continue
    const at = clockMoment(tile, now)
    if (hasBillingData(tile)) {
      const synced = tile.billingTimerSyncedAt as number
      if (tile.billingCountdownDuration !== null) {
        const elapsed = Math.max(0, Math.floor((at - synced) / 1000))
        setClock(tile, formatClock(Math.max(0, tile.billingCountdownDuration - elapsed)), '剩')
      } else {
        const billed = tile.billingDuration ?? 0
        setClock(tile, formatClock(Math.max(0, Math.floor((at - (synced - billed * 1000)) / 1000))), '')
      }
    } else if (tile.stopAt !== null) {
      setClock(tile, formatClock(Math.max(0, Math.ceil((tile.stopAt - at) / 1000))), '剩')
    } else {
      setClock(tile, formatClock(Math.max(0, Math.floor((at - tile.openedAt) / 1000))), '')
    }
  }
}
