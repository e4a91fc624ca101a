// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { quarterText } from './member'

// Each zone is set for real (Node re-reads TZ on assignment); the offset
// check proves local dates moved, so a reading through UTC would show.
describe.each([
  ['UTC', 0],
  ['Asia/Shanghai', -480],
])('quarter text in %s', (zone, offsetMinutes) => {
  const previous = process.env.TZ
  beforeAll(() => {
    process.env.TZ = zone
  })
  afterAll(() => {
    if (previous === undefined) delete process.env.TZ
    else process.env.TZ = previous
  })

  it('the zone is in force', () => {
    expect(new Date(2026, 3, 1).getTimezoneOffset()).toBe(offsetMinutes)
  })

  it.each([
    [0, '2026-04-01至2026-06-30'],
    [-1, '2026-01-01至2026-03-31'],
    [-2, '2025-10-01至2025-12-31'],
    [1, '2026-07-01至2026-09-30'],
    [3, '2027-01-01至2027-03-31'],
    [-6, '2024-10-01至2024-12-31'],
    [-9, '2024-01-01至2024-03-31'],
  ])('offset %d -> %s', (offset, text) => {
    expect(quarterText(offset)).toBe(text)
  })
})
