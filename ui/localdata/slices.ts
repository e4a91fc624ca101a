// Long loops cut into slices of a few milliseconds, with a turn of the
// event loop between them, so the page keeps drawing and taking input.

export const SLICE_MS = 12

/** Resolves on a later turn of the event loop, without a timer's clamping. */
export function yieldToPage(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel()
    channel.port1.onmessage = () => {
      channel.port1.close()
      resolve()
    }
    channel.port2.postMessage(null)
  })
}

/** A clock for one loop: `due()` is true once the current slice is used up; `next()` yields and starts a new one. */
export function slicer(budgetMs = SLICE_MS) {
  let start = performance.now()
  return {
    due: () => performance.now() - start >= budgetMs,
    async next() {
      await yieldToPage()
      start = performance.now()
    },
  }
}
