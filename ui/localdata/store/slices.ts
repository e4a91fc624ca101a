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

// WebKitGTK draws at a lower priority than it runs tasks, so a chain of
// slices, each one a task, can keep it from drawing for seconds. The loops
// watch for animation frames while they run; once none has come for
// FRAME_WAIT_MS, the next slice waits for one. A hidden page draws no
// frames and is not waited for.
export const FRAME_WAIT_MS = 50

const frames = {
  watchers: 0,
  last: 0,
  waiting: [] as (() => void)[],
}

function onFrame(): void {
  frames.last = performance.now()
  const waiting = frames.waiting.splice(0)
  for (const resume of waiting) resume()
  if (frames.watchers > 0) requestAnimationFrame(onFrame)
}

function canWatchFrames(): boolean {
  return typeof requestAnimationFrame === 'function' && typeof document !== 'undefined' && !document.hidden
}

/** Watches frames until the returned stop is called; loops call it around their run. */
export function watchFrames(): () => void {
  if (!canWatchFrames()) return () => undefined
  if (frames.watchers++ === 0) {
    frames.last = performance.now()
    requestAnimationFrame(onFrame)
  }
  let stopped = false
  return () => {
    if (!stopped && --frames.watchers === 0) for (const resume of frames.waiting.splice(0)) resume()
    stopped = true
  }
}

/** True when frames are watched and none has come for FRAME_WAIT_MS. */
export function frameOverdue(): boolean {
  return frames.watchers > 0 && canWatchFrames() && performance.now() - frames.last > FRAME_WAIT_MS
}

/** Resolves at the next animation frame (at once when frames are not watched). */
export function nextFrame(): Promise<void> {
  if (frames.watchers === 0) return Promise.resolve()
  return new Promise((resolve) => frames.waiting.push(resolve))
}

/**
 * A clock for one loop: `due()` is true once the current slice is used up;
 * `next()` yields (letting a frame through when one is overdue) and starts
 * a new one; `done()` ends its watch of the frames.
 */
export function slicer(budgetMs = SLICE_MS) {
  const stop = watchFrames()
  let start = performance.now()
  return {
    due: () => performance.now() - start >= budgetMs,
    async next() {
      await (frameOverdue() ? nextFrame() : yieldToPage())
      start = performance.now()
    },
    done: stop,
  }
}

/**
 * Issues `count` writes inside one transaction, a few milliseconds' worth
 * at a time, so a large import never holds the main thread for long.
 *
 * The next slice is issued from the success of the current slice's first
 * request: the rest of the slice is still queued then, so the database
 * always has work and never waits for the page, and the transaction stays
 * alive while the page's other tasks run in between.
 *
 * When a frame is overdue, the next slice waits for one. Requests can only
 * be made from a request's own success, so it waits for the success of the
 * slice's last request, and while still no frame has come, for that of
 * `keepAlive` requests, one at a time: the page is idle meanwhile, so it
 * draws, and the transaction always has a request pending, so it does not
 * commit early. Without `keepAlive` the slice goes on at the last success.
 */
export function writeInChunks(
  count: number,
  write: (index: number) => IDBRequest,
  guard: (step: () => void) => () => void = (step) => step,
  budgetMs = SLICE_MS,
  keepAlive?: () => IDBRequest,
): void {
  if (count <= 0) return
  const stopWatching = watchFrames()
  let next = 0
  const issue = () => {
    const start = performance.now()
    const first = write(next++)
    // However the transaction ends (committed, a failed request, an abort
    // from elsewhere), nothing calls back here after it, so the watch ends
    // with it and no frame callback outlives the import.
    if (next === 1) {
      first.transaction?.addEventListener('complete', stopWatching)
      first.transaction?.addEventListener('abort', stopWatching)
    }
    let last = first
    while (next < count && performance.now() - start < budgetMs) last = write(next++)
    if (next >= count) return stopWatching()
    let issued = false
    const issueOnce = () => {
      if (issued) return
      issued = true
      slice()
    }
    const waitForFrame = guard(() => {
      if (issued) return
      if (!keepAlive || !frameOverdue()) return issueOnce()
      keepAlive().onsuccess = waitForFrame
    })
    first.onsuccess = guard(() => {
      if (!frameOverdue()) issueOnce()
    })
    if (last !== first) last.onsuccess = waitForFrame
    else first.onsuccess = waitForFrame
  }
  // A write that throws ends the run; the guard or the database aborts.
  const slice = () => {
    try {
      issue()
    } catch (error) {
      stopWatching()
      throw error
    }
  }
  guard(slice)()
}
