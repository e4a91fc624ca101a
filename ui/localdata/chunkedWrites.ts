// Large batches of IndexedDB writes that leave the page responsive.

/**
 * Issues `count` writes in chunks inside one transaction. The next chunk is
 * issued from the success of the previous chunk's last request, which keeps
 * the transaction alive while the page's other tasks run in between, so a
 * large import never holds the main thread for long.
 */
export function writeInChunks(
  count: number,
  chunkSize: number,
  write: (index: number) => IDBRequest,
  guard: (step: () => void) => () => void = (step) => step,
): void {
  let next = 0
  const issue = guard(() => {
    const end = Math.min(count, next + chunkSize)
    let lastRequest: IDBRequest | null = null
    for (; next < end; next++) lastRequest = write(next)
    if (next < count && lastRequest) lastRequest.onsuccess = issue
  })
  issue()
}
