// @vitest-environment node
import { describe, expect, it } from 'vitest'
import {
  CART_SWIPE_WIDTH as W,
  cartLineShift,
  cartSwipeDown,
  cartSwipeEnd,
  cartSwipeMove,
  closeCartSwipe,
  createCartSwipe,
  forgetCartLine,
  type CartSwipeState,
} from './cartSwipe'

const press = (clientX: number, button = 0, onButton = false) => ({ clientX, button, onButton })

/** Drags line `id` from x=300 through `moves` and releases. */
function drag(state: CartSwipeState, id: number, moves: number[]): void {
  cartSwipeDown(state, id, press(300))
  for (const x of moves) cartSwipeMove(state, { clientX: x })
  cartSwipeEnd(state)
}

describe('cart line swipe (W = 82)', () => {
  it.each([
    ['41 px left springs back', null, [259], null],
    ['42 px left stays open', null, [258], 1],
    ['beyond 82 px stops at 82 and stays open', null, [100], 1],
    ['to the right a closed line does not open', null, [400], null],
    ['an open line dragged 41 px right closes', 1, [341], null],
    ['an open line dragged 40 px right stays open', 1, [340], 1],
    ['a tap on the open line leaves it open', 1, [], 1],
    ['a tap on a closed line opens nothing', null, [], null],
  ])('%s', (_name, openBefore, moves, openAfter) => {
    const s = createCartSwipe()
    s.openId = openBefore
    drag(s, 1, moves)
    expect(s.openId).toBe(openAfter)
    expect(s.draggedId).toBeNull()
    expect(s.offset).toBe(0)
  })

  it.each([
    ['closed line, 30 px left', null, 270, 30],
    ['closed line, 200 px left', null, 100, W],
    ['closed line, 30 px right', null, 330, 0],
    ['open line, 20 px right', 1, 320, W - 20],
    ['open line, 20 px left', 1, 280, W],
    ['open line, 200 px right', 1, 500, 0],
  ])('while dragging, %s shifts the line %d px', (_name, openBefore, x, shift) => {
    const s = createCartSwipe()
    s.openId = openBefore
    cartSwipeDown(s, 1, press(300))
    cartSwipeMove(s, { clientX: x })
    expect(cartLineShift(s, 1)).toBe(shift)
  })

  it('pressing another line closes the open one on release and opens none', () => {
    const s = createCartSwipe()
    drag(s, 1, [200])
    expect(s.openId).toBe(1)
    cartSwipeDown(s, 2, press(300))
    // Until the release the open line stays where it stood.
    expect([cartLineShift(s, 1), cartLineShift(s, 2)]).toEqual([W, 0])
    cartSwipeEnd(s)
    expect(s.openId).toBeNull()
    expect([cartLineShift(s, 1), cartLineShift(s, 2)]).toEqual([0, 0])
  })

  it.each([
    ['a right-button press', press(300, 2)],
    ['a middle-button press', press(300, 1)],
    ['a press on one of the line buttons', press(300, 0, true)],
  ])('%s starts no drag', (_name, pointer) => {
    const s = createCartSwipe()
    s.openId = 1
    expect(cartSwipeDown(s, 1, pointer)).toBe(false)
    cartSwipeMove(s, { clientX: 500 })
    expect(cartSwipeEnd(s)).toBe(false)
    expect(s.openId).toBe(1)
    expect(cartLineShift(s, 1)).toBe(W)
  })

  it('removing the open line closes the swipe; removing another keeps it open', () => {
    const s = createCartSwipe()
    drag(s, 1, [200])
    forgetCartLine(s, 2)
    expect(s.openId).toBe(1)
    forgetCartLine(s, 1)
    expect(s.openId).toBeNull()
    drag(s, 1, [200])
    closeCartSwipe(s)
    expect(s).toEqual({ ...s, openId: null, draggedId: null, offset: 0 })
  })
})
