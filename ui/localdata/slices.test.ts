// @vitest-environment node
// The sliced writes watch animation frames while they run; however their
// transaction ends, the watch ends with it and no frame is asked for after.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { IDBFactory } from 'fake-indexeddb'
import type { writeInChunks as WriteInChunks } from './slices'

let frames: FrameRequestCallback[]
let clock: number
// A fresh copy of the module for each case: its frame watch is module state.
let writeInChunks: typeof WriteInChunks

beforeEach(async () => {
  vi.resetModules()
  ;({ writeInChunks } = await import('./slices'))
  frames = []
  clock = 0
  vi.spyOn(performance, 'now').mockImplementation(() => clock)
  vi.stubGlobal('document', { hidden: false })
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback))
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

/** Runs the frames asked for until none is asked for again; the number of rounds it took. */
function settleFrames(limit = 20): number {
  for (let round = 0; round < limit; round++) {
    if (frames.length === 0) return round
    clock += 16
    for (const frame of frames.splice(0)) frame(clock)
  }
  return limit
}

interface Store {
  db: IDBDatabase
  count(): Promise<number>
}

async function openStore(): Promise<Store> {
  const factory = new IDBFactory()
  const db = await new Promise<IDBDatabase>((resolve) => {
    const r = factory.open('watch', 1)
    r.onupgradeneeded = () => r.result.createObjectStore('s', { keyPath: 'k' })
    r.onsuccess = () => resolve(r.result)
  })
  const count = () =>
    new Promise<number>((resolve) => {
      const q = db.transaction('s').objectStore('s').count()
      q.onsuccess = () => resolve(q.result)
    })
  return { db, count }
}

type Ending = (store: IDBObjectStore, tx: IDBTransaction, i: number) => IDBRequest | null

// Each writes 40 records a slice apart; the ending, where it is given, takes
// over the write at index 20.
const endings: [string, Ending | null, string, number][] = [
  ['every write done', null, 'complete', 40],
  ['a put that cannot be stored', (store, _tx, i) => store.put({ k: i, f: () => 0 }), 'aborted', 0],
  ['a write whose request fails', (store) => store.add({ k: 0 }), 'aborted', 0],
  [
    'the transaction aborted by other code',
    (store, tx, i) => {
      const request = store.put({ k: i })
      tx.abort()
      return request
    },
    'aborted',
    0,
  ],
  [
    'a write that throws',
    () => {
      throw new Error('no record')
    },
    'aborted',
    0,
  ],
]

describe('the frame watch of sliced writes', () => {
  it.each(endings)('ends with its transaction: %s', async (_what, ending, outcome, stored) => {
    const { db, count } = await openStore()
    const result = await new Promise<string>((resolve) => {
      const tx = db.transaction('s', 'readwrite')
      const store = tx.objectStore('s')
      const write = (i: number) => {
        // Slow enough that a frame is always overdue: every slice waits for one.
        clock += 100
        if (ending && i === 20) return ending(store, tx, i) ?? store.get(-1)
        return store.put({ k: i })
      }
      const guard = (step: () => void) => () => {
        try {
          step()
        } catch {
          tx.abort()
        }
      }
      // A frame comes with every keep-alive request, so the writes go on.
      const keepAlive = () => {
        settleFrames(1)
        return store.get(-1)
      }
      writeInChunks(40, write, guard, 0, keepAlive)
      tx.oncomplete = () => resolve('complete')
      tx.onabort = () => resolve('aborted')
    })
    expect([result, await count()]).toEqual([outcome, stored])
    // The one frame asked for before the end runs, and asks for no other.
    expect(settleFrames()).toBeLessThanOrEqual(1)
  })
})
