// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { createIdGenerator } from './ids'

describe('generated ids', () => {
  // Each step: the clock, the random number, an optional floor.
  const run = (steps: [number, number, string?][]) => {
    let i = 0
    const gen = createIdGenerator({ now: () => steps[i][0], random: () => steps[i][1] })
    return steps.map(([, , floor]) => {
      const id = gen.next(floor)
      i++
      return id
    })
  }

  it.each([
    [
      'later milliseconds sort later',
      [
        [1719800000000, 0.5],
        [1719800000001, 0.1],
      ],
    ],
    [
      'same millisecond, smaller random part',
      [
        [1719800000000, 0.9],
        [1719800000000, 0.1],
        [1719800000000, 0.05],
      ],
    ],
    [
      'the clock steps back',
      [
        [1719800000005, 0.5],
        [1719800000001, 0.99],
        [1719800000000, 0.1],
      ],
    ],
    [
      'the last fraction is all f',
      [
        [1719800000000, 0.9999999999999999],
        [1719800000000, 0.1],
      ],
    ],
    [
      'a floor from the stored queue',
      [
        [1719800000000, 0.1, '1719800009999-3'],
        [1719800000000, 0.2],
      ],
    ],
  ] as [string, [number, number, string?][]][])('%s: every id sorts after the one before', (_what, steps) => {
    const ids = run(steps)
    for (const id of ids) expect(id).toMatch(/^\d{13}-[0-9a-f]{13}$/)
    for (let i = 1; i < ids.length; i++) expect(ids[i] > ids[i - 1], `${ids[i]} > ${ids[i - 1]}`).toBe(true)
    const floor = steps[0][2]
    if (floor) expect(ids[0] > floor).toBe(true)
  })

  it('keeps the random digits when they already sort later, filled to thirteen', () => {
    expect(run([[1719800000000, 0.5]])).toEqual(['1719800000000-8000000000000'])
  })

  it('with the clock behind the last id, 10,000 ids keep one length and their order', () => {
    const behind = 1719800000000
    let random = 0
    // Fractions that mostly fall below the last one, the worst case.
    const gen = createIdGenerator({ now: () => behind, random: () => (random = (random + 0.618034) % 1) })
    let last = `${behind + 60_000}-${'0'.repeat(13)}`
    const lengths = new Set<number>()
    for (let i = 0; i < 10_000; i++) {
      // The store hands in its last queued id as the floor.
      const id = gen.next(last)
      expect(id > last, `${id} > ${last}`).toBe(true)
      lengths.add(id.length)
      last = id
    }
    expect([...lengths]).toEqual([27])
    // The time part moved on by at most one millisecond an id.
    expect(Number(last.split('-')[0])).toBeLessThanOrEqual(behind + 60_000 + 10_000)
  })
})
