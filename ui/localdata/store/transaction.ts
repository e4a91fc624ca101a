// One IndexedDB transaction as a promise of its result. The promise settles
// when the transaction has completed, so a write is reported only once it
// is durable, and an exception thrown in any step aborts the whole
// transaction, so nothing of it is written.

export interface TransactionScope<T> {
  tx: IDBTransaction
  /** Wraps a request callback: a throw inside aborts the transaction with that error. */
  guard: <A extends unknown[]>(step: (...args: A) => void) => (...args: A) => void
  /** The value the promise resolves with on completion. */
  answer: (value: T) => void
  /** Aborts the transaction; the promise rejects with `error`. */
  fail: (error: unknown) => void
}

export function runTransaction<T>(
  db: IDBDatabase,
  stores: string[],
  mode: IDBTransactionMode,
  start: (scope: TransactionScope<T>) => void,
): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const tx = db.transaction(stores, mode)
    let result: T
    let failure: { error: unknown } | null = null

    const fail = (error: unknown) => {
      if (!failure) failure = { error }
      try {
        tx.abort()
      } catch {
        // Already finished or aborting.
      }
    }
    const guard =
      <A extends unknown[]>(step: (...args: A) => void) =>
      (...args: A) => {
        try {
          step(...args)
        } catch (error) {
          fail(error)
        }
      }

    tx.oncomplete = () => resolve(result)
    tx.onabort = () =>
      reject(failure ? failure.error : (tx.error ?? new DOMException('The transaction was aborted', 'AbortError')))
    guard(() => start({ tx, guard, answer: (value) => void (result = value), fail }))()
  })
}
