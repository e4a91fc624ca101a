// The page's one opening of the local database. Every operation waits for
// the same opening; a failed opening fails them all until the page is
// loaded again. The connection closes itself when another page asks for a
// newer version, so that page is never kept waiting by this one. When this
// page's own opening is held up by another page that keeps an older version
// open, the operations waiting for it fail with `LocalDbBlockedError`
// instead of waiting without end; the opening itself carries on, and once
// the other page lets go, later operations work.
import { DB_NAME, DB_VERSION, upgradeLocalDb } from './schema'

export const BLOCKED_TEXT = '本地库正被其他页面以旧版本占用，请关闭其他页面后重试'

export class LocalDbBlockedError extends Error {
  constructor() {
    super(BLOCKED_TEXT)
    this.name = 'LocalDbBlockedError'
  }
}

export interface LocalDbConnection {
  /** The open database, or the opening's failure. */
  get(): Promise<IDBDatabase>
}

export function createConnection(factory: () => IDBFactory, now: () => number = () => Date.now()): LocalDbConnection {
  let opening: Promise<IDBDatabase> | null = null
  let blocked = false
  const waiting = new Set<(error: Error) => void>()

  function open(): Promise<IDBDatabase> {
    return new Promise((resolve, reject) => {
      const request = factory().open(DB_NAME, DB_VERSION)
      request.onupgradeneeded = (event) => {
        upgradeLocalDb(request.result, request.transaction!, event.oldVersion, now)
      }
      request.onblocked = () => {
        blocked = true
        for (const fail of waiting) fail(new LocalDbBlockedError())
        waiting.clear()
      }
      request.onsuccess = () => {
        blocked = false
        const db = request.result
        db.onversionchange = () => db.close()
        resolve(db)
      }
      request.onerror = () => {
        blocked = false
        // An error event always comes with the request's error set.
        reject(request.error!)
      }
    })
  }

  return {
    get() {
      if (!opening) {
        opening = open()
        // Waiters see the failure; this copy only keeps it from being unhandled.
        opening.catch(() => undefined)
      }
      if (blocked) return Promise.reject(new LocalDbBlockedError())
      const current = opening
      return new Promise((resolve, reject) => {
        waiting.add(reject)
        current.then(
          (db) => {
            waiting.delete(reject)
            resolve(db)
          },
          (error) => {
            waiting.delete(reject)
            reject(error)
          },
        )
      })
    },
  }
}
