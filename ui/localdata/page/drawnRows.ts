// How many rows of a preview are drawn so far. Drawing all of a 100-row
// preview in one go stalls the page for most of a second, so a new page
// draws a first slice at once and a further slice each animation frame.

/** Rows drawn at once for a new page. */
export const FIRST_ROWS = 10
/** Rows added in each animation frame after that. */
export const ROWS_PER_FRAME = 10

/**
 * Rows to draw at once for a page of `total` rows. `shownBefore` rows of the
 * same table already on screen stay drawn, so re-reading it (after an edit,
 * say) neither shrinks the table nor moves its scroll position.
 */
export function rowsAtOnce(total: number, shownBefore = 0): number {
  return Math.min(total, Math.max(FIRST_ROWS, shownBefore))
}

/** Rows drawn after the next animation frame, when `drawn` of `total` are drawn now. */
export function rowsAfterFrame(drawn: number, total: number): number {
  return Math.min(total, drawn + ROWS_PER_FRAME)
}
