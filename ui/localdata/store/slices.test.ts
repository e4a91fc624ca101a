// @vitest-environment node
// The sliced writes keep one transaction alive, a failing write aborts all
// of them, and they watch animation frames while they run: a slice waits
// for a frame the page has not drawn for a while, and however their
// transaction ends, the watch ends with it and no frame is asked for after.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { IDBFactory } from 'fake-indexeddb'
import type { writeInChunks as WriteInChunks } from './slices'
import { handFrames, type HandFrames } from '../test-support/handFrames'

let frames: HandFrames
let clock: number
// A fresh copy of the module for each case: its frame watch is module state.
let writeInChunks: typeof WriteInChunks

beforeEach(async () => {
  vi.resetModules()
  ;({ writeInChunks } = await import('./slices'))
  frames = handFrames()
  clock = 0
  vi.spyOn(performance, 'now').mockImplementation(() => clock)
  vi.stubGlobal('document', { hidden: false })
})
afterEach(() => {
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
})

/** Runs the frames asked for until none is asked for again; the number of rounds it took. */
function settleFrames(limit = 20): number {
  for (let round = 0; round < limit; round++) {
    if (frames.pending === 0) return round
    clock += 16
    frames.run(clock)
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

/** A guard that aborts the transaction when its step throws, as the store's does. */
const aborting = (tx: IDBTransaction) => (step: () => void) => () => {
  try {
    step()
  } catch {
    tx.abort()
  }
}

/** How the transaction of `writes` ends: "complete" or "aborted". */
function transactionEnd(db: IDBDatabase, writes: (store: IDBObjectStore, tx: IDBTransaction) => void): Promise<string> {
  return new Promise<string>((resolve) => {
    const tx = db.transaction('s', 'readwrite')
    writes(tx.objectStore('s'), tx)
    tx.oncomplete = () => resolve('complete')
    tx.onabort = () => resolve('aborted')
  })
}

describe('sliced writes', () => {
  it('keep one transaction alive, and a failing write aborts all of them', async () => {
    const { db, count } = await openStore()
    // A budget of 0: every write is a slice of its own.
    const run = (total: number, bad = -1) =>
      transactionEnd(db, (store, tx) =>
        writeInChunks(total, (i) => store.put(i === bad ? { k: i, f: () => 0 } : { k: i }), aborting(tx), 0),
      )
    expect(await run(50)).toBe('complete')
    expect(await count()).toBe(50)
    expect(await run(80, 70)).toBe('aborted')
    expect(await count()).toBe(50)
  })

  // A page that has drawn no frame for a while: every slice waits for one,
  // and frames come only after a few keep-alive requests each time.
  it('wait for a frame on keep-alive requests, and the one transaction keeps every write', async () => {
    const { db, count } = await openStore()
    let pings = 0
    const outcome = await transactionEnd(db, (store) => {
      const keepAlive = () => {
        if (++pings % 3 === 0) frames.run(clock)
        return store.get(-1)
      }
      // Each write takes long enough for the next frame to be overdue.
      const write = (i: number) => {
        clock += 100
        return store.put({ k: i })
      }
      writeInChunks(40, write, undefined, 0, keepAlive)
    })
    expect([outcome, await count()]).toEqual(['complete', 40])
    expect(pings).toBeGreaterThanOrEqual(3 * 39)
  })
})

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
  it.each(endings)('ends with its transaction: %s', async (_what, finish, outcome, stored) => {
    const { db, count } = await openStore()
    const result = await transactionEnd(db, (store, tx) => {
      const write = (i: number) => {
        // Slow enough that a frame is always overdue: every slice waits for one.
        clock += 100
        if (finish && i === 20) return finish(store, tx, i) ?? store.get(-1)
        return store.put({ k: i })
      }
      // A frame comes with every keep-alive request, so the writes go on.
      const keepAlive = () => {
        settleFrames(1)
        return store.get(-1)
      }
      writeInChunks(40, write, aborting(tx), 0, keepAlive)
    })
    expect([result, await count()]).toEqual([outcome, stored])
    // The one frame asked for before the end runs, and asks for no other.
    expect(settleFrames()).toBeLessThanOrEqual(1)
  })
})
