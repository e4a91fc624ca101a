// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { createIdGenerator } from './ids'
import { resolveRowKey, rowRecordId, setField } from './rowKey'

describe('row key rule', () => {
  const generated = () => 'gen-1'
  it.each([
    ['id wins over ID and fallback', { id: 7, ID: 8 }, 3, 7],
    ['a text id stays text', { id: 'a1' }, 3, 'a1'],
    ['ID when there is no id', { ID: 'x' }, 3, 'x'],
    ['a null id counts as absent', { id: null, ID: 9 }, 3, 9],
    ['null id and ID fall back', { id: null, ID: null }, 3, 3],
    ['an empty text id is an id', { id: '' }, 3, ''],
    ['no id, no fallback: generated', { name: 'n' }, undefined, 'gen-1'],
    ['a BigInt-free text of a big id stays text', { id: '9007199254740993' }, 0, '9007199254740993'],
  ])('%s', (_what, row, fallback, expected) => {
    expect(resolveRowKey(row as Record<string, unknown>, fallback, generated)).toStrictEqual(expected)
  })

  it('record ids put the key as text after the table name and a NUL', () => {
    expect(rowRecordId('t', 1001)).toBe('t\u00001001')
    expect(rowRecordId('t', '1001')).toBe(rowRecordId('t', 1001))
  })

  it('a field named __proto__ is kept as a value', () => {
    const row: Record<string, unknown> = {}
    setField(row, '__proto__', 'kept')
    expect(Object.getPrototypeOf(row)).toBe(Object.prototype)
    expect(Object.keys(row)).toEqual(['__proto__'])
    expect(structuredClone(row)['__proto__']).toBe('kept')
  })
})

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
