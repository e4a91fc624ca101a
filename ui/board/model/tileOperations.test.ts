// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { emptyTile } from './tableTile'
import { addAmounts, changeToast, copyTileState, mergeToast, resetTile } from './tileOperations'
import type { TableTile } from './types'

/** A tile whose every field holds a value of its own, told apart by `mark`. */
function markedTile(mark: number): TableTile {
  return emptyTile({
    id: String(mark),
    no: `N${mark}`,
    group: `G${mark}`,
    amount: mark + 0.5,
    status: mark % 2 ? 'active' : 'soon',
    rawStatus: mark,
    typeId: `t${mark}`,
    cleanStatus: mark,
    cleanSwitch: mark,
    dimmerId: `d${mark}`,
    dimmerChannel: mark,
    dimmerStatus: mark,
    orderId: `o${mark}`,
    billingId: `b${mark}`,
    billingPaused: mark % 2 === 1,
    billings: [{ seconds: mark }],
    openedAt: mark * 1000,
    billingDuration: mark * 10,
    billingTimerSyncedAt: mark * 2000,
    billingCountdownDuration: mark * 3,
    stopAt: mark * 4000,
    time: `0${mark}:00:00`,
    timeLabel: `L${mark}`,
    tag: `tag${mark}`,
    people: mark,
    clockPause: { order: `o${mark}`, since: mark * 5000, leftOutMs: mark * 6 },
  })
}

const FIELDS = Object.keys(markedTile(1)) as (keyof TableTile)[]

describe('copyTileState', () => {
  const COPIED = new Set<keyof TableTile>([
    'amount',
    'status',
    'time',
    'timeLabel',
    'openedAt',
    'billings',
    'billingDuration',
    'billingTimerSyncedAt',
    'billingCountdownDuration',
    'stopAt',
    'tag',
    'people',
    'clockPause',
  ])
  const source = markedTile(1)
  const target = markedTile(2)
  const before = { ...target }
  copyTileState(source, target)

  it.each(FIELDS.map((field) => [field, COPIED.has(field)] as const))('%s copied: %s', (field, copied) => {
    expect(target[field]).toEqual(copied ? source[field] : before[field])
  })

  it('leaves the source as it was', () => expect(source).toEqual(markedTile(1)))

  // One record on two tiles would stop or start both clocks at once.
  it("carries the stand-still as the target's own", () => expect(target.clockPause).not.toBe(source.clockPause))
})

describe('resetTile', () => {
  const CLEARED: Partial<Record<keyof TableTile, unknown>> = {
    amount: 0,
    status: 'idle',
    time: null,
    timeLabel: null,
    openedAt: null,
    billings: null,
    billingDuration: null,
    billingTimerSyncedAt: null,
    billingCountdownDuration: null,
    stopAt: null,
    tag: null,
    people: null,
    clockPause: { order: null, since: null, leftOutMs: 0 },
  }
  const tile = markedTile(3)
  resetTile(tile)

  it.each(FIELDS.map((field) => [field, field in CLEARED] as const))('%s cleared: %s', (field, cleared) => {
    expect(tile[field]).toEqual(cleared ? CLEARED[field] : markedTile(3)[field])
  })
})

describe('merged amounts and toasts', () => {
  it.each([
    [10, 5.5, 15.5],
    [26.5, 0, 26.5],
    [0.1, 0.2, 0.3],
    [17.99, 0.02, 18.01],
    [18, 0.009999999999998, 18.01],
    [-1.1, 2.2, 1.1],
  ])('%d + %d = %d', (a, b, sum) => {
    expect(addAmounts(a, b)).toBe(sum)
  })

  it('name the target with its type and number', () => {
    expect(changeToast({ group: '中式八球', no: 'A03' })).toBe('已换至 中式八球A03 号桌')
    expect(mergeToast({ group: '斯诺克', no: '8' })).toBe('已并入 斯诺克8 号桌')
  })
})
