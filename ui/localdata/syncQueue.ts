// Uploads the row changes the local store has queued, one at a time and in
// the order they were made, whenever the browser is or comes back online.
// How an operation travels is the caller's: it hands in an upload function.
//
// An upload either goes through (the operation is "synced"), is refused for
// good (it is "failed" and never sent again), or could not be made now
// (`UploadDeferred`: no reply, a server that stays unavailable, an expired
// login). A deferred upload ends the pass and leaves that operation and the
// ones after it pending, so they go up, still in order, in a later pass.
import { localDb as defaultDb, type LocalDb } from './localDb'
import type { SyncOperation } from './types'

export type UploadOperation = (operation: SyncOperation) => Promise<void>

/** An upload that could not be made now; the operation stays pending. */
export class UploadDeferred extends Error {
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options)
    this.name = 'UploadDeferred'
  }
}

type QueueStore = Pick<LocalDb, 'listSyncQueue' | 'markSyncOperation'>

export interface FlushOptions {
  /** Once aborted, the pass ends after the upload in progress. */
  signal?: AbortSignal
  store?: QueueStore
}

// One pass at a time per page, whoever starts it.
let passRunning = false

export async function flush(upload: UploadOperation, options: FlushOptions = {}): Promise<void> {
  if (passRunning) return
  passRunning = true
  const store = options.store ?? defaultDb
  try {
    const pending = await store.listSyncQueue('pending')
    for (const operation of pending) {
      if (options.signal?.aborted) return
      try {
        await upload(operation)
      } catch (error) {
        if (error instanceof UploadDeferred) return
        // A failure to mark it "failed" ends the pass: it stays pending.
        await store.markSyncOperation(operation.id, 'failed')
        continue
      }
      try {
        await store.markSyncOperation(operation.id, 'synced')
      } catch {
        await store.markSyncOperation(operation.id, 'failed')
      }
    }
  } finally {
    passRunning = false
  }
}

export interface BindOptions {
  store?: QueueStore
  target?: Pick<Window, 'addEventListener' | 'removeEventListener'>
  isOnline?: () => boolean
}

/**
 * Starts a pass at once when the browser is online and again on every
 * "online" event. The answer ends the binding: no pass starts after it, and
 * a running pass stops after its current upload.
 */
export function bindOnlineFlush(upload: UploadOperation, options: BindOptions = {}): () => void {
  const target = options.target ?? window
  const isOnline = options.isOnline ?? (() => navigator.onLine)
  const binding = new AbortController()
  // A failed pass has already left its operations pending; nothing to show.
  const start = () => void flush(upload, { signal: binding.signal, store: options.store }).catch(() => undefined)
  target.addEventListener('online', start)
  if (isOnline()) start()
  return () => {
    target.removeEventListener('online', start)
    binding.abort()
  }
}
