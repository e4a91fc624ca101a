// A table's clock stands still while the billing of its order is paused,
// and for that order alone: the stand-still is held under the order's id,
// so whatever shows the order over (a closing, a pushed close, another
// order) lets the clock go, and a change to another tile moves it with the
// clock. Every change to the stand-still is stamped with the moment it
// happens, whatever the table's status then, so a pause or resume made
// while the tile shows no clock counts from when it was made, not from the
// next tick that draws it. This module alone writes the record; the tick
// only reads it, and the paused flag stays the board's record of the
// tile's order for the panel and the pause and resume calls.
import type { ClockPause, TableTile } from './types'

type Paused = Pick<TableTile, 'clockPause'>

/** A clock that runs and has left nothing out. */
export function runningClock(): ClockPause {
  return { order: null, since: null, leftOutMs: 0 }
}

/**
 * The moment a tile's clock reads at `now`: the start of its stand-still
 * while it stands, and always less the paused time already left out.
 */
export function clockMoment(tile: Paused, now: number): number {
  const pause = tile.clockPause
  return (pause.since ?? now) - pause.leftOutMs
}

/**
 * From `now` on, the clock stands still for `order`, or, with none, runs:
 * a stand-still that ends adds its span to the time left out, and one
 * that passes to another order goes on from where it began.
 */
export function holdClockFor(tile: Paused, order: string | null, now: number): void {
  const pause = tile.clockPause
  if (order !== null && pause.since === null) pause.since = now
  else if (order === null && pause.since !== null) {
    pause.leftOutMs += Math.max(0, now - pause.since)
    pause.since = null
  }
  pause.order = order
}

/**
 * The table holds `order` (a trimmed id) now: a stand-still held for
 * another order ends here, and the clock goes on from where it stood.
 */
export function keepPauseFor(tile: Paused, order: string, now: number): void {
  if (tile.clockPause.order !== null && tile.clockPause.order !== order) holdClockFor(tile, null, now)
}

/** The table closed: its clock goes with the order, and the pause's reckoning with it. */
export function dropClockPause(tile: Paused): void {
  tile.clockPause = runningClock()
}

/**
 * A billing list arrived at `now`. The server's seconds leave paused time
 * out already, and a list that arrives while paused is the time at the
 * pause, so the reckoning starts again there: still from `now` while the
 * stand-still holds.
 */
export function countPauseFrom(tile: Paused, now: number): void {
  const order = tile.clockPause.order
  tile.clockPause = { order, since: order === null ? null : now, leftOutMs: 0 }
}

/** A change moved the clock of `source` onto `target`: the stand-still goes with it. */
export function carryClockPause(source: Paused, target: Paused): void {
  target.clockPause = { ...source.clockPause }
}
