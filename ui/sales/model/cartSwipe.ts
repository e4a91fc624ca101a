// Swipe-to-delete of the cart's lines. Unlike a fee line, the cart keeps
// one swipe state for all its lines: at most one line stands open, and a
// press on another line takes over the drag (and closes the open one on
// release). Offsets are 0 or negative: how far the dragged line is slid
// to the left. Free of the DOM so the thresholds can be checked alone.

/** Width of the delete button behind a line. */
export const CART_SWIPE_WIDTH = 82

export interface CartSwipeState {
  openId: number | null
  draggedId: number | null
  startX: number
  offset: number
}

export interface CartSwipePointer {
  /** the pointer's button; 0 is the main one (and every touch or pen) */
  button: number
  clientX: number
  /** the press landed on one of the line's own buttons */
  onButton?: boolean
}

export function createCartSwipe(): CartSwipeState {
  return { openId: null, draggedId: null, startX: 0, offset: 0 }
}

export function closeCartSwipe(state: CartSwipeState): void {
  state.openId = null
  state.draggedId = null
  state.offset = 0
}

function baseOffset(state: CartSwipeState, id: number | null): number {
  return id !== null && id === state.openId ? -CART_SWIPE_WIDTH : 0
}

/** Answers whether a drag began, so the line should capture the pointer. */
export function cartSwipeDown(state: CartSwipeState, id: number, e: CartSwipePointer): boolean {
  if (e.button !== 0 || e.onButton) return false
  state.draggedId = id
  state.startX = e.clientX
  state.offset = baseOffset(state, id)
  return true
}

export function cartSwipeMove(state: CartSwipeState, e: Pick<CartSwipePointer, 'clientX'>): void {
  if (state.draggedId === null) return
  const offset = baseOffset(state, state.draggedId) + (e.clientX - state.startX)
  state.offset = Math.min(0, Math.max(-CART_SWIPE_WIDTH, offset))
}

/** Release, cancel or leave. Answers whether a drag ended. */
export function cartSwipeEnd(state: CartSwipeState): boolean {
  if (state.draggedId === null) return false
  state.openId = state.offset < -CART_SWIPE_WIDTH / 2 ? state.draggedId : null
  state.draggedId = null
  state.offset = 0
  return true
}

/** How far a line stands slid to the left, 0 to the full width. */
export function cartLineShift(state: CartSwipeState, id: number): number {
  if (id === state.draggedId) return 0 - state.offset
  return id === state.openId ? CART_SWIPE_WIDTH : 0
}

/** A line that leaves the cart takes the swipe with it when it held it. */
export function forgetCartLine(state: CartSwipeState, id: number): void {
  if (id === state.openId || id === state.draggedId) closeCartSwipe(state)
}
