// @vitest-environment node
import { describe, expect, it } from 'vitest'
import {
  checkedAmount,
  choosePanelFace,
  demoOrderGroups,
  feeActionToast,
  feeActionsFor,
  toggleChecked,
  toggleExpanded,
} from './orders'
import { createSwipeState, swipeClick, swipeDown, swipeMove, swipeSettle, swipeUp } from './swipe'
import { mapTableRecord } from './tableTile'

describe('choosePanelFace', () => {
  const tile = (status: number, order_id?: string) => mapTableRecord({ id: 1, number: '1', status, order_id }, 'G', 0)
  it.each([
    ['idle without order', tile(1), 'open-table'],
    ['idle with order "0"', tile(1, '0'), 'open-table'],
    ['idle with blank order', tile(1, '  '), 'open-table'],
    ['idle with an order', tile(1, 'o1'), 'order'],
    ['repair without order', tile(5), 'unavailable'],
    ['disabled with an order', tile(6, 'o1'), 'order'],
    ['active without order', tile(2), 'order'],
    ['member', tile(3), 'order'],
    ['soon', tile(4), 'order'],
  ])('%s', (_name, t, face) => {
    expect(choosePanelFace(t)).toBe(face)
  })
  it('no table: venue', () => expect(choosePanelFace(null)).toBe('venue'))
})

describe('order groups', () => {
  const groups = demoOrderGroups
  it.each([
    [['extra-1'], '26.00'],
    [['main', 'extra-1', 'extra-2'], '84.00'],
    [[], '0.00'],
  ])('ticked %j -> %s', (ids, total) => {
    expect(checkedAmount(groups, ids).toFixed(2)).toBe(total)
  })
  it('ticking appends, clearing removes; toggling flips', () => {
    expect(toggleChecked(['main'], 'extra-2', true)).toEqual(['main', 'extra-2'])
    expect(toggleChecked(['main', 'extra-2'], 'main', false)).toEqual(['extra-2'])
    expect(toggleExpanded(['main', 'extra-1'], 'main')).toEqual(['extra-1'])
    expect(toggleExpanded(['extra-1'], 'main')).toEqual(['extra-1', 'main'])
  })
  it('fee actions follow the line type', () => {
    expect(feeActionsFor({ type: 'assistant' }).map((a) => a.label)).toEqual(['询问', '换教', '打折', '定时'])
    expect(feeActionsFor({ type: 'table' }).map((a) => a.label)).toEqual(['补时', '打折', '业绩关联', '详情'])
    expect(feeActionsFor({ type: 'other' })).toEqual([])
    expect(feeActionToast('inquiry', { name: '陪打助教' })).toBe('已选择陪打助教的询问操作')
  })
})

describe('fee line drag (W = 176)', () => {
  const W = 176
  const p = (clientX: number, extra: Partial<{ pointerId: number; isPrimary: boolean }> = {}) => ({
    pointerId: 1,
    isPrimary: true,
    clientX,
    ...extra,
  })
  function drag(startOffset: number, moves: number[]) {
    const s = createSwipeState()
    s.offset = startOffset
    swipeDown(s, p(300), W)
    for (const x of moves) swipeMove(s, p(x), W)
    swipeUp(s, p(moves.at(-1) ?? 300), W)
    return s
  }
  it.each([
    ['3 px snaps back', 0, [297], 0, false],
    ['100 px left snaps open', 0, [250, 200], W, true],
    ['87 px left snaps shut', 0, [213], 0, true],
    ['88 px left snaps open', 0, [212], W, true],
    ['open line dragged 100 px right snaps shut', W, [400], 0, true],
    ['never beyond W', 0, [0], W, true],
    ['never below 0', 0, [600], 0, true],
  ])('%s', (_name, start, moves, offset, dragged) => {
    const s = drag(start, moves)
    expect(s.offset).toBe(offset)
    expect(s.dragging).toBe(dragged)
  })
  it('follows the pointer from the first pixel', () => {
    const s = createSwipeState()
    swipeDown(s, p(300), W)
    swipeMove(s, p(298), W)
    expect([s.offset, s.dragging]).toEqual([2, false])
  })
  it('the click ending a drag keeps the line open; a later tap closes it', () => {
    const s = drag(0, [150])
    swipeClick(s)
    expect(s.offset).toBe(W)
    swipeSettle(s)
    swipeDown(s, p(100), W)
    swipeUp(s, p(100), W)
    swipeClick(s)
    expect(s.offset).toBe(0)
  })
  it('ignores a second finger', () => {
    const s = createSwipeState()
    swipeDown(s, p(300), W)
    expect(swipeDown({ ...s }, p(100, { pointerId: 2, isPrimary: false }), W)).toBe(false)
    swipeMove(s, p(100, { pointerId: 2, isPrimary: false }), W)
    expect(swipeUp(s, p(100, { pointerId: 2, isPrimary: false }), W)).toBe(false)
    expect(s.offset).toBe(0)
  })
})
