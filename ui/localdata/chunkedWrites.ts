// Large batches of IndexedDB writes that leave the page responsive.

import { SLICE_MS } from './slices'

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
    let lastRequest: IDBRequest | null = null
    do lastRequest = write(next++)
    while (next < count && performance.now() - start < budgetMs)
    if (next < count) lastRequest.onsuccess = issue
  })
  if (count > 0) issue()
}
