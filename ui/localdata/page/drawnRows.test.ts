import { describe, expect, it } from 'vitest'
import { FIRST_ROWS, ROWS_PER_FRAME, rowsAfterFrame, rowsAtOnce } from './drawnRows'

describe('rows drawn so far', () => {
  it.each([
    ['an empty page', 0, 0, 0],
    ['a page shorter than the first slice, all of it', 3, 0, 3],
    ['a long page, the first slice', 100, 0, FIRST_ROWS],
    ['the same table re-read, what was on screen', 100, 70, 70],
    ['the same table re-read shorter, no more than it has', 40, 70, 40],
    ['fewer shown before than a slice, the first slice', 100, 2, FIRST_ROWS],
  ])('at once: %s', (_, total, shownBefore, expected) => {
    expect(rowsAtOnce(total, shownBefore)).toBe(expected)
  })

  it.each([
    ['one slice more', FIRST_ROWS, 100, FIRST_ROWS + ROWS_PER_FRAME],
    ['never past the end', 95, 100, 100],
    ['done stays done', 100, 100, 100],
  ])('after a frame: %s', (_, drawn, total, expected) => {
    expect(rowsAfterFrame(drawn, total)).toBe(expected)
  })

  it('reaches every row of a 100-row page, a slice per frame', () => {
    const counts = [rowsAtOnce(100)]
    while (counts[counts.length - 1] < 100) counts.push(rowsAfterFrame(counts[counts.length - 1], 100))
    expect(counts).toEqual([10, 20, 30, 40, 50, 60, 70, 80, 90, 100])
  })
})
