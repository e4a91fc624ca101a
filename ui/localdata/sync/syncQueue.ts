// Uploads the row changes the local store has queued, one at a time and in
// the order they were made, whenever the browser is or comes back online.
// How an operation travels is the caller's: it hands in an upload function.
//
// An upload either goes through (the operation is "synced"), is refused for
// good (it is "failed" and never sent again), or could not be made now
// (`UploadDeferred`: no reply, a server that stays unavailable, an expired
// login). A deferred upload ends the pass and leaves that operation and the
// ones after it pending, so they go up, still in order, in a later pass.
//
// One pass runs at a time: per page, and across the origin's pages (tabs)
// under a Web Lock named for the queue, so no operation goes up twice or
// out of order. A pass always runs to its end; a flush asked for while one
// runs is remembered and runs as one more pass when it ends.
import { localDb as defaultDb, type LocalDb } from '../store/localDb'
import { DB_NAME, QUEUE_STORE } from '../store/schema'
import type { SyncOperation } from '../store/types'

export type UploadOperation = (operation: SyncOperation) => Promise<void>

/** An upload that could not be made now; the operation stays pending. */
export class UploadDeferred extends Error {
  constructor(message: string, options?: { cause?: unknown }) {
    super(message, options)
    this.name = 'UploadDeferred'
  }
}

type QueueStore = Pick<LocalDb, 'listSyncQueue' | 'markSyncOperation'>

/** What a pass needs of the Web Locks API. */
export interface PassLocks {
  request(name: string, callback: () => Promise<void>): Promise<void>
}

export const QUEUE_LOCK = `${DB_NAME}/${QUEUE_STORE}`

export interface FlushOptions {
  store?: QueueStore
  /** The origin's locks; null passes hold none. Default: the engine's, where it has them. */
  locks?: PassLocks | null
}

interface PassRequest {
  upload: UploadOperation
  store: QueueStore
  locks: PassLocks | null
  /** The binding that asked for it, if any. */
  binding?: object
}

function engineLocks(): PassLocks | null {
  const locks = typeof navigator === 'undefined' ? undefined : navigator.locks
  return locks && typeof locks.request === 'function' ? locks : null
}

async function pass({ upload, store }: PassRequest): Promise<void> {
  const pending = await store.listSyncQueue('pending')
  for (const operation of pending) {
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
}

// The passes of this page: the one running (or waiting for the lock), and
// the one asked for meanwhile. A later ask replaces that one, so the next
// pass uses the upload function handed in last.
let running: Promise<void> | null = null
let wanted: PassRequest | null = null

async function drain(): Promise<void> {
  let failure: { error: unknown } | null = null
  try {
    while (wanted) {
      const request = wanted
      wanted = null
      try {
        await (request.locks ? request.locks.request(QUEUE_LOCK, () => pass(request)) : pass(request))
        failure = null
      } catch (error) {
        failure = { error }
      }
    }
  } finally {
    // In the same step as the last look at `wanted`, so no ask falls between.
    running = null
  }
  if (failure) throw failure.error
}

function ask(request: PassRequest): Promise<void> {
  wanted = request
  running ??= drain()
  return running
}

/**
 * Runs a pass, or, while one runs, one more pass after it. Answers when
 * that pass has ended; fails when the last pass it waited for failed.
 */
export function flush(upload: UploadOperation, options: FlushOptions = {}): Promise<void> {
  return ask({
    upload,
    store: options.store ?? defaultDb,
    locks: options.locks === undefined ? engineLocks() : options.locks,
  })
}

export interface BindOptions extends FlushOptions {
  target?: Pick<Window, 'addEventListener' | 'removeEventListener'>
  isOnline?: () => boolean
}

/**
 * Starts a pass at once when the browser is online and again on every
 * "online" event. The answer ends the binding: no pass starts for it after
 * that (one it asked for and that has not started is dropped), and a pass
 * that is running goes on to its end.
 */
export function bindOnlineFlush(upload: UploadOperation, options: BindOptions = {}): () => void {
  const target = options.target ?? window
  const isOnline = options.isOnline ?? (() => navigator.onLine)
  const binding = {}
  const request: PassRequest = {
    upload,
    store: options.store ?? defaultDb,
    locks: options.locks === undefined ? engineLocks() : options.locks,
    binding,
  }
  // A failed pass has already left its operations pending; nothing to show.
  const start = () => void ask(request).catch(() => undefined)
  target.addEventListener('online', start)
  if (isOnline()) start()
  return () => {
    target.removeEventListener('online', start)
    if (wanted?.binding === binding) wanted = null
  }
}
