// A local store on an IndexedDB of its own, with a clock the test moves.
import 'fake-indexeddb/auto'
import { IDBFactory } from 'fake-indexeddb'
import { createLocalDb, type LocalDb } from '../store/localDb'
import { createIdGenerator } from '../store/ids'

export interface FreshDb {
  db: LocalDb
  factory: IDBFactory
  clock: { now: number }
}

export function freshDb(factory: IDBFactory = new IDBFactory(), start = Date.UTC(2026, 6, 1, 2, 0, 0)): FreshDb {
  const clock = { now: start }
  const ids = createIdGenerator({ now: () => clock.now, random: Math.random })
  const db = createLocalDb({ factory: () => factory, now: () => clock.now, newId: (f) => ids.next(f) })
  return { db, factory, clock }
}

/** Opens `name` at `version` with the given stores (and their records), then closes it. */
export function seedRaw(
  factory: IDBFactory,
  version: number,
  stores: Record<string, { keyPath: string; records?: unknown[] }>,
  name = 'pluv-local-db',
): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = factory.open(name, version)
    request.onupgradeneeded = () => {
      for (const [store, { keyPath, records = [] }] of Object.entries(stores)) {
        const os = request.result.createObjectStore(store, { keyPath })
        for (const r of records) os.put(r)
      }
    }
    request.onsuccess = () => {
      request.result.close()
      resolve()
    }
    request.onerror = () => reject(request.error!)
  })
}

/** The store names and a store's records, read straight from the database. */
export function readRaw(
  factory: IDBFactory,
  store?: string,
): Promise<{ stores: string[]; records: unknown[]; version: number }> {
  return new Promise((resolve, reject) => {
    const request = factory.open('pluv-local-db')
    request.onsuccess = () => {
      const db = request.result
      const stores = [...db.objectStoreNames]
      if (!store) {
        db.close()
        return resolve({ stores, records: [], version: db.version })
      }
      const all = db.transaction(store).objectStore(store).getAll()
      all.onsuccess = () => {
        db.close()
        resolve({ stores, records: all.result, version: db.version })
      }
      all.onerror = () => reject(all.error!)
    }
    request.onerror = () => reject(request.error!)
  })
}
