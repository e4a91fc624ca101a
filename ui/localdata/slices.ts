// Long loops cut into slices of a few milliseconds, with a turn of the
// event loop between them, so the page keeps drawing and taking input:
// loops of the page's own work, and large batches of IndexedDB writes.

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

/**
 * Issues `count` writes inside one transaction, a few milliseconds' worth
 * at a time. The next slice is issued from the success of the previous
 * slice's last request, which keeps the transaction alive while the page's
 * other tasks run in between, so a large import never holds the main
 * thread for long.
 */
export function writeInChunks(
  count: number,
  write: (index: number) => IDBRequest,
  guard: (step: () => void) => () => void = (step) => step,
  budgetMs = SLICE_MS,
): void {
  let next = 0
  const issue = guard(() => {
    const start = performance.now()
    let lastRequest: IDBRequest
    do lastRequest = write(next++)
    while (next < count && performance.now() - start < budgetMs)
    if (next < count) lastRequest.onsuccess = issue
  })
  if (count > 0) issue()
}
