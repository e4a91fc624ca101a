import { describe, expect, it } from 'vitest'
import { AxiosError, AxiosHeaders, type AxiosResponse } from 'axios'
import { freshDb } from './test-support/freshDb'
import { bindOnlineFlush, flush, UploadDeferred, type UploadOperation } from './syncQueue'
import { createSyncUpload } from './syncUpload'
import type { SyncOperation } from './types'

async function queued(n: number) {
  const fresh = freshDb()
  await fresh.db.importSnapshot({ sourceName: 's', importedAt: '', tables: [{ name: 't', columns: [], rows: [] }] })
  for (let i = 1; i <= n; i++) await fresh.db.upsertLocalRow('t', { id: i })
  return fresh
}

const statuses = async (db: Awaited<ReturnType<typeof queued>>['db']) =>
  Object.fromEntries(
    (await Promise.all((['pending', 'synced', 'failed'] as const).map((s) => db.listSyncQueue(s))))
      .flatMap((ops, i) => ops.map((o) => [o.rowKey, ['pending', 'synced', 'failed'][i]])),
  )

const refused = () => new Error('refused')
const deferred = () => new UploadDeferred('no reply')

describe('a pass', () => {
  // What the upload does for the operations 1, 2 and 3, and where they end.
  it.each([
    ['every upload succeeds', [null, null, null], { 1: 'synced', 2: 'synced', 3: 'synced' }, [1, 2, 3]],
    ['a refusal marks "failed" and the pass goes on', [null, refused, null], { 1: 'synced', 2: 'failed', 3: 'synced' }, [1, 2, 3]],
    ['a deferred upload stops the pass, it and the later ones stay pending', [null, deferred, null], { 1: 'synced', 2: 'pending', 3: 'pending' }, [1, 2]],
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
    await flush(async (op) => {
      if (op.rowKey === 1) throw refused()
      if (op.rowKey === 2) throw deferred()
    }, { store: db })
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

  it('runs one pass at a time; what is queued during a pass waits for the next', async () => {
    const { db } = await queued(2)
    let release!: () => void
    const gate = new Promise<void>((r) => (release = r))
    const sent: unknown[] = []
    const upload: UploadOperation = async (op) => {
      sent.push(op.rowKey)
      if (op.rowKey === 1) await gate
    }
    const first = flush(upload, { store: db })
    await expect.poll(() => sent).toEqual([1])
    await flush(upload, { store: db }) // answers at once, sends nothing
    await db.upsertLocalRow('t', { id: 3 })
    release()
    await first
    expect(sent).toEqual([1, 2])
    expect((await db.listSyncQueue()).map((o) => o.rowKey)).toEqual([3])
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
    const unbind = bindOnlineFlush(async (op) => void sent.push(op.rowKey), { store: db, target: win, isOnline: () => false })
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

  it('online it starts at once; unbinding mid-pass stops after the current upload', async () => {
    const { db } = await queued(3)
    let release!: () => void
    const gate = new Promise<void>((r) => (release = r))
    const sent: unknown[] = []
    const unbind = bindOnlineFlush(
      async (op) => {
        sent.push(op.rowKey)
        await gate
      },
      { store: db, target: target(), isOnline: () => true },
    )
    await expect.poll(() => sent).toEqual([1])
    unbind()
    release()
    await expect.poll(() => statuses(db)).toEqual({ 1: 'synced', 2: 'pending', 3: 'pending' })
    expect(sent).toEqual([1])
  })
})

describe('the sync upload', () => {
  const config = { headers: new AxiosHeaders() }
  const httpError = (status?: number, code?: string) =>
    new AxiosError('failed', code, config, null, status === undefined ? undefined : ({ status, data: {}, config } as AxiosResponse))

  it.each([
    ['a success envelope', async () => ({ code: 1, msg: '', data: {} }), 'ok'],
    ['an envelope with another code is a refusal', async () => ({ code: 0, msg: '同步数据无效' }), '同步数据无效'],
    ['code "1" as text is a refusal', async () => ({ code: '1', msg: '' }), '接口请求失败'],
    ['no reply defers', async () => Promise.reject(httpError(undefined, 'ERR_NETWORK')), 'deferred'],
    ['a time-out defers', async () => Promise.reject(httpError(undefined, 'ECONNABORTED')), 'deferred'],
    ['503 after the retries defers', async () => Promise.reject(httpError(503)), 'deferred'],
    ['an HTTP 401 defers', async () => Promise.reject(httpError(401)), 'deferred'],
    ['an expired-login envelope defers', async () => Promise.reject(httpError(200, '401')), 'deferred'],
    ['400 is a refusal', async () => Promise.reject(httpError(400)), 'failed'],
    ['404 is a refusal', async () => Promise.reject(httpError(404)), 'failed'],
  ])('%s', async (_what, call, expected) => {
    const upload = createSyncUpload(call)
    const outcome = await upload({} as SyncOperation).then(
      () => 'ok',
      (e: Error) => (e instanceof UploadDeferred ? 'deferred' : e instanceof AxiosError ? 'failed' : e.message),
    )
    expect(outcome).toBe(expected)
  })
})
