// The drag of a fee line: the content slides left over its action block.
// Kept free of the DOM so the rules can be checked on their own; the
// component feeds it pointer positions and reads the offset.

export const FEE_ACTION_WIDTH = 44
export const DRAG_THRESHOLD = 4

export interface SwipeState {
  offset: number
  startX: number
  startOffset: number
  dragging: boolean
  pointerId: number | null
}

export function createSwipeState(): SwipeState {
  return { offset: 0, startX: 0, startOffset: 0, dragging: false, pointerId: null }
}

export interface SwipePointer {
  pointerId: number
  isPrimary: boolean
  clientX: number
}

/** Answers whether the component should capture the pointer. */
export function swipeDown(state: SwipeState, e: SwipePointer, width: number): boolean {
  if (!e.isPrimary || width <= 0) return false
  state.pointerId = e.pointerId
  state.startX = e.clientX
  state.startOffset = state.offset
  state.dragging = false
  return true
}

export function swipeMove(state: SwipeState, e: SwipePointer, width: number): void {
  if (!e.isPrimary || state.pointerId !== e.pointerId) return
  const distance = state.startX - e.clientX
  if (Math.abs(distance) > DRAG_THRESHOLD) state.dragging = true
  state.offset = Math.min(width, Math.max(0, state.startOffset + distance))
}

/** Answers whether a gesture ended (the component then releases capture). */
export function swipeUp(state: SwipeState, e: SwipePointer, width: number): boolean {
  if (!e.isPrimary || state.pointerId !== e.pointerId) return false
  state.pointerId = null
  state.offset = state.offset >= width / 2 ? width : 0
  return true
}

/** A click on the content that ends no drag closes the line. */
export function swipeClick(state: SwipeState): void {
  if (!state.dragging) state.offset = 0
}

/** Called on the next turn of the event loop after a gesture ended. */
export function swipeSettle(state: SwipeState): void {
  state.dragging = false
}
