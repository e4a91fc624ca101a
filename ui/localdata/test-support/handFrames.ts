// Animation frames that run only when a test says: requestAnimationFrame
// and cancelAnimationFrame stubbed (vi.unstubAllGlobals takes them back).
import { vi } from 'vitest'

export interface HandFrames {
  /** How many frames are asked for and neither run nor cancelled. */
  readonly pending: number
  /** Runs the frames asked for so far, at `time`; those they ask for wait for the next call. */
  run(time?: number): void
}

export function handFrames(): HandFrames {
  const frames = new Map<number, FrameRequestCallback>()
  let last = 0
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => {
    frames.set(++last, callback)
    return last
  })
  vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id))
  return {
    get pending() {
      return frames.size
    },
    run(time = 0) {
      const due = [...frames.values()]
      frames.clear()
      due.forEach((callback) => callback(time))
    },
  }
}
