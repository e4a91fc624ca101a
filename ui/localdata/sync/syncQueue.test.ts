import { describe, expect, it, vi } from 'vitest'
import { AxiosError, AxiosHeaders, type AxiosResponse } from 'axios'
import { freshDb } from '../test-support/freshDb'
import { bindOnlineFlush, flush, QUEUE_LOCK, UploadDeferred, type UploadOperation } from './syncQueue'
import { createSyncUpload } from './syncUpload'
import type { SyncOperation, SyncStatus } from '../store/types'

async function queued(n: number) {
  const fresh = freshDb()
  await fresh.db.importSnapshot({ sourceName: 's', importedAt: '', tables: [{ name: 't', columns: [], rows: [] }] })
  for (let i = 1; i <= n; i++) await fresh.db.upsertLocalRow('t', { id: i })
  return fresh
}

const statuses = async (db: Awaited<ReturnType<typeof queued>>['db']) =>
  Object.fromEntries(
    (await Promise.all((['pending', 'synced', 'failed'] as const).map((s) => db.listSyncQueue(s)))).flatMap((ops, i) =>
      ops.map((o) => [o.rowKey, ['pending', 'synced', 'failed'][i]]),
    ),
  )

// An upload that records what it sends and holds the upload of `key` until released.
function gated(key: number) {
  let release!: () => void
  const gate = new Promise<void>((r) => (release = r))
  const sent: unknown[] = []
  const upload = async (op: SyncOperation) => {
    sent.push(op.rowKey)
    if (op.rowKey === key) await gate
  }
  return Object.assign(upload, { sent, release: () => release() })
}

// The store, counting its reads of the pending operations (one per pass).
function countReads(db: Awaited<ReturnType<typeof queued>>['db']) {
  const reads = {
    count: 0,
    store: {
      listSyncQueue: (status?: SyncStatus) => {
        reads.count++
        return db.listSyncQueue(status)
      },
      markSyncOperation: db.markSyncOperation,
    },
  }
  return reads
}

// Web Locks as the engine keeps them: callbacks under one name run one after another.
function fakeLocks() {
  const tails = new Map<string, Promise<unknown>>()
  const names: string[] = []
  return {
    names,
    request(name: string, callback: () => Promise<void>): Promise<void> {
      names.push(name)
      const run = (tails.get(name) ?? Promise.resolve()).then(callback)
      tails.set(
        name,
        run.catch(() => undefined),
      )
      return run
    },
  }
}

const refused = () => new Error('refused')
const deferred = () => new UploadDeferred('no reply')

describe('a pass', () => {
  // What the upload does for the operations 1, 2 and 3, and where they end.
  it.each([
    ['every upload succeeds', [null, null, null], { 1: 'synced', 2: 'synced', 3: 'synced' }, [1, 2, 3]],
    [
      'a refusal marks "failed" and the pass goes on',
      [null, refused, null],
      { 1: 'synced', 2: 'failed', 3: 'synced' },
      [1, 2, 3],
    ],
    [
      'a deferred upload stops the pass, it and the later ones stay pending',
      [null, deferred, null],
      { 1: 'synced', 2: 'pending', 3: 'pending' },
      [1, 2],
    ],
    ['deferred from the first', [deferred, null, null], { 1: 'pending', 2: 'pending', 3: 'pending' }, [1]],
  ] as const)('%s', async (_what, outcomes, expected, sent) => {
    const { db } = await queued(3)
    const calls: unknown[] = []
    const upload: UploadOperation = async (op) => {
      calls.push(op.rowKey)
      const outcome = outcomes[Number(op.rowKey) - 1]
      if (outcome) throw outcome()
    }
    await flush(upload, { store: db })
    expect(calls).toEqual(sent)
    expect(await statuses(db)).toEqual(expected)
  })

  it('a later pass sends only what is still pending, in order', async () => {
    const { db } = await queued(3)
    await flush(
      async (op) => {
        if (op.rowKey === 1) throw refused()
        if (op.rowKey === 2) throw deferred()
      },
      { store: db },
    )
    const sent: unknown[] = []
    await flush(async (op) => void sent.push(op.rowKey), { store: db })
    expect(sent).toEqual([2, 3])
    expect(await statuses(db)).toEqual({ 1: 'failed', 2: 'synced', 3: 'synced' })
  })

  it('uploads the operation record unchanged', async () => {
    const { db } = await queued(1)
    const [op] = await db.listSyncQueue()
    let sent: SyncOperation | null = null
    await flush(async (o) => void (sent = o), { store: db })
    expect(sent).toEqual(op)
  })

  it('a flush asked for during a pass runs one more pass after it; several asks make one', async () => {
    const { db } = await queued(2)
    const upload = gated(1)
    const reads = countReads(db)
    const first = flush(upload, { store: reads.store })
    await expect.poll(() => upload.sent).toEqual([1])
    const asks = [flush(upload, { store: reads.store }), flush(upload, { store: reads.store })]
    await db.upsertLocalRow('t', { id: 3 })
    upload.release()
    await Promise.all([first, ...asks])
    expect(upload.sent).toEqual([1, 2, 3])
    expect(reads.count).toBe(2)
    expect(await statuses(db)).toEqual({ 1: 'synced', 2: 'synced', 3: 'synced' })
  })

  it('without an ask, what is queued during a pass waits for the next', async () => {
    const { db } = await queued(1)
    const upload = gated(1)
    const first = flush(upload, { store: db })
    await expect.poll(() => upload.sent).toEqual([1])
    await db.upsertLocalRow('t', { id: 2 })
    upload.release()
    await first
    expect(upload.sent).toEqual([1])
    expect(await statuses(db)).toEqual({ 1: 'synced', 2: 'pending' })
  })

  it('pages that share the queue take turns under its lock: every operation goes up once, in order', async () => {
    const { db } = await queued(3)
    const locks = fakeLocks()
    // A second page: the module loaded again, with its own one-pass guard.
    vi.resetModules()
    const otherPage = await import('./syncQueue')
    expect(otherPage.flush).not.toBe(flush)
    const upload = gated(1)
    const passes = [flush(upload, { store: db, locks }), otherPage.flush(upload, { store: db, locks })]
    await expect.poll(() => upload.sent).toEqual([1])
    upload.release()
    await Promise.all(passes)
    expect(upload.sent).toEqual([1, 2, 3])
    expect(locks.names).toEqual([QUEUE_LOCK, QUEUE_LOCK])
  })

  it('a failure to mark "failed" ends the pass with the rest pending', async () => {
    const { db } = await queued(2)
    const store = {
      listSyncQueue: db.listSyncQueue,
      markSyncOperation: async () => {
        throw new Error('disk full')
      },
    }
    const sent: unknown[] = []
    await expect(flush(async (op) => void sent.push(op.rowKey), { store })).rejects.toThrow('disk full')
    expect(sent).toEqual([1])
    expect(await statuses(db)).toEqual({ 1: 'pending', 2: 'pending' })
  })
})

describe('the online binding', () => {
  const target = () => {
    const t = new EventTarget()
    return Object.assign(t, { fire: () => t.dispatchEvent(new Event('online')) })
  }

  it('offline it waits for the first "online" event; after the binding ends nothing starts', async () => {
    const { db } = await queued(1)
    const win = target()
    const sent: unknown[] = []
    const unbind = bindOnlineFlush(async (op) => void sent.push(op.rowKey), {
      store: db,
      target: win,
      isOnline: () => false,
    })
    await new Promise((r) => setTimeout(r, 20))
    expect(sent).toEqual([])
    win.fire()
    await expect.poll(() => sent).toEqual([1])
    unbind()
    await db.upsertLocalRow('t', { id: 2 })
    win.fire()
    await new Promise((r) => setTimeout(r, 20))
    expect(sent).toEqual([1])
  })

  it('a rebinding during a pass still sends every operation of that session, each once', async () => {
    const { db } = await queued(3)
    const win = target()
    const upload = gated(1)
    const bind = () => bindOnlineFlush(upload, { store: db, target: win, isOnline: () => true })
    const unbind = bind()
    await expect.poll(() => upload.sent).toEqual([1])
    // Logged out, or off to a page outside the shell, and back; an edit in between.
    unbind()
    await db.upsertLocalRow('t', { id: 4 })
    const unbindAgain = bind()
    upload.release()
    await expect.poll(() => statuses(db)).toEqual({ 1: 'synced', 2: 'synced', 3: 'synced', 4: 'synced' })
    expect(upload.sent).toEqual([1, 2, 3, 4])
    unbindAgain()
  })

  it('a pass asked for by a binding that has ended since is dropped; the running one ends', async () => {
    const { db } = await queued(2)
    const win = target()
    const upload = gated(1)
    const reads = countReads(db)
    const unbind = bindOnlineFlush(upload, { store: reads.store, target: win, isOnline: () => true })
    await expect.poll(() => upload.sent).toEqual([1])
    win.fire()
    unbind()
    upload.release()
    await expect.poll(() => statuses(db)).toEqual({ 1: 'synced', 2: 'synced' })
    // The last pass has ended once a new one can start and read the queue.
    await flush(upload, { store: reads.store })
    expect(reads.count).toBe(2)
    expect(upload.sent).toEqual([1, 2])
  })
})

describe('the sync upload', () => {
  const config = { headers: new AxiosHeaders() }
  const httpError = (status?: number, code?: string) =>
    new AxiosError(
      'failed',
      code,
      config,
      null,
      status === undefined ? undefined : ({ status, data: {}, config } as AxiosResponse),
    )
  const answer = (body: unknown) => async () => body
  const reject = (error: unknown) => async () => Promise.reject(error)

  // What the call answers for the first of two operations (the second one
  // succeeds), and where the two stand after one pass: a refusal fails only
  // its own operation, a deferral leaves it and the ones after it pending.
  it.each([
    ['a success envelope', 'synced', 'synced', answer({ code: 1, msg: '', data: {} })],
    ['an envelope with another code is a refusal', 'failed', 'synced', answer({ code: 0, msg: '同步数据无效' })],
    [
      'an HTML page from a portal or a proxy',
      'pending',
      'pending',
      answer('<!doctype html><html><body>Sign in</body></html>'),
    ],
    ['an empty body', 'pending', 'pending', answer('')],
    ['plain text', 'pending', 'pending', answer('OK')],
    ['JSON null', 'pending', 'pending', answer(null)],
    ['an object without a code', 'pending', 'pending', answer({ msg: 'ok' })],
    ['code "1" as text', 'pending', 'pending', answer({ code: '1', msg: '' })],
    ['a list', 'pending', 'pending', answer([{ code: 0 }])],
    ['no reply', 'pending', 'pending', reject(httpError(undefined, 'ERR_NETWORK'))],
    ['a time-out', 'pending', 'pending', reject(httpError(undefined, 'ECONNABORTED'))],
    ['503 after the retries', 'pending', 'pending', reject(httpError(503))],
    ['an HTTP 401', 'pending', 'pending', reject(httpError(401))],
    ['an expired-login envelope', 'pending', 'pending', reject(httpError(200, '401'))],
    ['400 is a refusal', 'failed', 'synced', reject(httpError(400))],
    ['404 is a refusal', 'failed', 'synced', reject(httpError(404))],
  ])('%s: %s, then %s', async (_what, firstStatus, secondStatus, first) => {
    const { db } = await queued(2)
    const upload = createSyncUpload((op) =>
      (op as SyncOperation).rowKey === 1 ? first() : answer({ code: 1, msg: '', data: {} })(),
    )
    await flush(upload, { store: db })
    expect(await statuses(db)).toEqual({ 1: firstStatus, 2: secondStatus })
  })

  it("a refusal carries the server's message", async () => {
    const upload = createSyncUpload(answer({ code: 0, msg: '同步数据无效' }))
    await expect(upload({} as SyncOperation)).rejects.toThrow(new Error('同步数据无效'))
  })
})
