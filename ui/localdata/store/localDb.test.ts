// @vitest-environment node
import { describe, expect, it, onTestFinished, vi } from 'vitest'
import { freshDb, readRaw, seedRaw } from '../test-support/freshDb'
import { LocalDbBlockedError } from './connection'
import type { LocalRow, LocalRowRecord, LocalSnapshot, RowKey } from './types'

const snapshot = (tables: LocalSnapshot['tables'], sourceName = 'file.db'): LocalSnapshot => ({
  sourceName,
  importedAt: '2026-07-01T02:00:00.000Z',
  tables,
})

const rowsOf = (n: number, from = 0) => Array.from({ length: n }, (_, i) => ({ id: i + from, v: `r${i + from}` }))

describe('opening and upgrade', () => {
  it('a first opening creates the four stores and migrates nothing', async () => {
    const { db, factory } = freshDb()
    expect(await db.listLocalTables()).toEqual([])
    const raw = await readRaw(factory)
    expect(raw.version).toBe(5)
    expect(raw.stores.sort()).toEqual(['local_table_meta', 'local_table_rows', 'local_tables', 'sync_queue'])
  })

  it('a version-4 database with local_tables and http_cache is migrated and the cache store removed', async () => {
    const { db, factory, clock } = freshDb()
    await seedRaw(factory, 4, {
      local_tables: {
        keyPath: 'name',
        records: [
          {
            name: 'old',
            columns: ['v'],
            rows: [{ v: 'a' }, { v: 'b' }, { v: 'c' }],
            sourceName: 'x.db',
            importedAt: 'then',
            updatedAt: 5,
          },
          {
            name: 'bare',
            rows: [
              { id: 10, v: 1 },
              { id: null, ID: 'k', v: 2 },
            ],
          },
        ],
      },
      http_cache: { keyPath: 'url', records: [{ url: '/a' }] },
      sync_queue: { keyPath: 'id', records: [{ id: '1-a', status: 'pending' }] },
    })
    const tables = await db.listLocalTables()
    expect(tables).toEqual([
      { name: 'bare', columns: [], rowCount: 2, sourceName: 'unknown', importedAt: '', updatedAt: clock.now },
      { name: 'old', columns: ['v'], rowCount: 3, sourceName: 'x.db', importedAt: 'then', updatedAt: 5 },
    ])
    const old = await db.getLocalTable('old')
    expect(old?.rowKeys).toEqual([0, 1, 2])
    expect(old?.rows).toEqual([{ v: 'a' }, { v: 'b' }, { v: 'c' }])
    expect((await db.getLocalTable('bare'))?.rowKeys).toEqual([10, 'k'])
    expect(await db.listSyncQueue()).toEqual([{ id: '1-a', status: 'pending' }])
    const raw = await readRaw(factory, 'local_tables')
    expect(raw.stores).not.toContain('http_cache')
    expect(raw.records).toHaveLength(2) // the old records stay
  })

  it('an opening held up by an older connection fails at once and works after it lets go', async () => {
    const { db, factory } = freshDb()
    await seedRaw(factory, 4, { local_tables: { keyPath: 'name' } })
    const holder = await new Promise<IDBDatabase>((resolve) => {
      const r = factory.open('pluv-local-db', 4)
      r.onsuccess = () => resolve(r.result)
    })
    await expect(db.listLocalTables()).rejects.toBeInstanceOf(LocalDbBlockedError)
    await expect(db.listSyncQueue()).rejects.toBeInstanceOf(LocalDbBlockedError)
    holder.close()
    await expect.poll(() => db.listLocalTables().catch((e: Error) => e.name)).toEqual([])
  })

  it('gives its connection up when a newer version is asked for', async () => {
    const { db, factory } = freshDb()
    await db.listLocalTables()
    const newer = await new Promise<string>((resolve, reject) => {
      const r = factory.open('pluv-local-db', 6)
      r.onblocked = () => reject(new Error('blocked'))
      r.onsuccess = () => {
        r.result.close()
        resolve('opened')
      }
    })
    expect(newer).toBe('opened')
  })
})

describe('paging', () => {
  it.each([
    ['text order of keys', [{ id: 1 }, { id: 10 }, { id: 2 }].reverse(), 0, 100, [1, 10, 2]],
    ['offset skips in one step', rowsOf(5), 2, 2, [2, 3]],
    ['offset past the end', rowsOf(3), 5, 10, []],
    ['limit 0 gives no rows', rowsOf(3), 0, 0, []],
    ['limit 0 with an offset', rowsOf(3), 1, 0, []],
    ['the end cuts a page short', rowsOf(3), 1, 10, [1, 2]],
  ])('%s', async (_what, rows, offset, limit, keys) => {
    const { db } = freshDb()
    await db.importSnapshot(snapshot([{ name: 't', columns: ['id'], rows }]))
    const page = await db.getLocalTable('t', offset, limit)
    expect(page?.rowKeys).toEqual(keys)
    expect(page?.rows.map((r) => r.id)).toEqual(keys)
    expect([page?.offset, page?.limit]).toEqual([offset, limit])
  })

  it('offset 100 answers the second hundred; the default page is the first hundred', async () => {
    const { db } = freshDb()
    const rows = Array.from({ length: 250 }, (_, i) => ({ id: `k${String(i).padStart(3, '0')}` }))
    await db.importSnapshot(snapshot([{ name: 't', columns: ['id'], rows }]))
    const first = await db.getLocalTable('t')
    expect(first?.rows).toHaveLength(100)
    expect(first?.rowCount).toBe(250)
    const second = await db.getLocalTable('t', 100)
    expect(second?.rowKeys[0]).toBe('k100')
    expect(second?.rowKeys.at(-1)).toBe('k199')
  })

  it('a table without a meta answers null', async () => {
    const { db } = freshDb()
    expect(await db.getLocalTable('none')).toBeNull()
    expect(await db.getLocalTableMeta('none')).toBeNull()
  })
})

describe('import', () => {
  it('keys rows by the key rule with the position as fallback and counts distinct rows', async () => {
    const { db } = freshDb()
    await db.importSnapshot(
      snapshot([
        {
          name: 't',
          columns: ['id', 'v'],
          rows: [{ id: null, v: 'a' }, { v: 'b' }, { id: 1, v: 'c' }, { ID: 1, v: 'd' }],
        },
      ]),
    )
    const page = await db.getLocalTable('t')
    // Position 1 and the ID 1 name one row: the later one stays.
    expect(page?.rowKeys).toEqual([0, 1])
    expect(page?.rows).toEqual([
      { id: null, v: 'a' },
      { ID: 1, v: 'd' },
    ])
    expect(page?.rowCount).toBe(2)
    expect(await db.listSyncQueue()).toEqual([])
  })

  it('replaces the rows of the tables it names and leaves the others', async () => {
    const { db } = freshDb()
    await db.importSnapshot(
      snapshot([
        { name: 'a', columns: ['id'], rows: rowsOf(3) },
        { name: 'b', columns: ['id'], rows: rowsOf(2) },
      ]),
    )
    await db.importSnapshot(snapshot([{ name: 'a', columns: ['id', 'v'], rows: rowsOf(2, 5) }], 'second.db'))
    expect((await db.getLocalTable('a'))?.rowKeys).toEqual([5, 6])
    expect((await db.getLocalTableMeta('a'))?.sourceName).toBe('second.db')
    expect((await db.getLocalTable('b'))?.rowKeys).toEqual([0, 1])
  })

  // Each way of deleting the old records (the whole store, a table's key
  // range, key by key) deletes those and spares every other table's.
  const keyed = (...ids: string[]) => ids.map((id) => ({ id }))
  type Tables = Record<string, LocalRow[]>
  it.each<[string, Tables, Tables]>([
    ['the sole table', { a: rowsOf(3) }, { a: rowsOf(2, 5) }],
    ['both tables of two', { a: rowsOf(3), b: rowsOf(2) }, { a: rowsOf(1, 7), b: rowsOf(3, 5) }],
    ['one table of two', { a: rowsOf(3), b: rowsOf(2) }, { a: rowsOf(2, 5) }],
    // The ids of "a\u0000b" ("a\u0000b\u0000x") lie among those of "a".
    ['a table beside one named after it and a NUL', { a: rowsOf(2), 'a\u0000b': keyed('x', 'y') }, { a: rowsOf(1, 5) }],
    [
      'a table named after another and a NUL',
      { a: keyed('b\u0000x', 'z'), 'a\u0000b': keyed('y') },
      { 'a\u0000b': keyed('w') },
    ],
  ])('a re-import of %s stores exactly its new rows and leaves the others', async (_what, first, again) => {
    const { db, factory, clock } = freshDb()
    const tables = (rows: Tables) => Object.entries(rows).map(([name, list]) => ({ name, columns: ['id'], rows: list }))
    await db.importSnapshot(snapshot(tables(first)))
    const records = async () => (await readRaw(factory, 'local_table_rows')).records as LocalRowRecord[]
    const before = await records()
    clock.now += 1000
    await db.importSnapshot(snapshot(tables(again)))
    const written = Object.entries(again).flatMap(([name, list]) =>
      list.map((row) => ({
        id: `${name}\u0000${String(row.id)}`,
        tableName: name,
        rowKey: row.id as RowKey,
        row,
        updatedAt: clock.now,
      })),
    )
    const kept = before.filter((r) => !(r.tableName in again))
    const byId = (a: LocalRowRecord, b: LocalRowRecord) => (a.id < b.id ? -1 : 1)
    expect((await records()).sort(byId)).toEqual([...kept, ...written].sort(byId))
  })

  it('a failed import leaves the old rows and metas of every table', async () => {
    const { db } = freshDb()
    await db.importSnapshot(
      snapshot([
        { name: 'a', columns: ['id'], rows: rowsOf(3) },
        { name: 'b', columns: ['id'], rows: rowsOf(2) },
      ]),
    )
    const before = [await db.getLocalTable('a'), await db.getLocalTable('b'), await db.listLocalTables()]
    const bad = snapshot([
      { name: 'a', columns: ['id'], rows: rowsOf(1500, 10) },
      // A value that cannot be stored, after a few thousand rows were written.
      { name: 'b', columns: ['id'], rows: [{ id: 1 }, { id: 2, f: () => 0 }] },
    ])
    await expect(db.importSnapshot(bad)).rejects.toThrow()
    expect([await db.getLocalTable('a'), await db.getLocalTable('b'), await db.listLocalTables()]).toEqual(before)
  })

  // Over a table of 1,000 rows, each re-import fails at its 800th row, many
  // slices after its writes began: a clock that moves a millisecond at each
  // look makes each slice a dozen writes, and the next slice starts only once
  // a request of the one before has been carried out.
  it.each([
    ['the same keys', rowsOf(1000)],
    ['fewer rows', rowsOf(900)],
    ['other keys', rowsOf(1000, 10000)],
  ])('a re-import with %s that fails midway leaves exactly the old rows and table record', async (_what, rows) => {
    let ms = 0
    vi.spyOn(performance, 'now').mockImplementation(() => ++ms)
    onTestFinished(() => void vi.restoreAllMocks())
    const { db, factory, clock } = freshDb()
    await db.importSnapshot(snapshot([{ name: 't', columns: ['id', 'v'], rows: rowsOf(1000) }]))
    const raw = async () => [
      (await readRaw(factory, 'local_table_meta')).records,
      (await readRaw(factory, 'local_table_rows')).records,
    ]
    const before = await raw()
    clock.now += 1000
    const bad = rows.map((row, i) => (i === 800 ? { ...row, f: () => 0 } : row))
    await expect(
      db.importSnapshot(snapshot([{ name: 't', columns: ['id', 'v'], rows: bad }], 'again.db')),
    ).rejects.toThrow()
    expect(await raw()).toEqual(before)
  })

  // The rows are read inside the import's transaction, while it deletes the
  // old records: it stays open for a slow read, and a read that fails or
  // answers a table it did not name changes nothing.
  const later = <T>(value: () => T) => new Promise<T>((resolve) => setTimeout(resolve, 50)).then(value)
  it.each([
    ['a slow read', () => later(() => snapshot([{ name: 't', columns: ['id'], rows: rowsOf(2, 5) }])), [5, 6]],
    [
      'a read that fails',
      () =>
        later(() => {
          throw new Error('not a database')
        }),
      'not a database',
    ],
    [
      'a read of a table it did not name',
      () => later(() => snapshot([{ name: 'other', columns: ['id'], rows: rowsOf(1) }])),
      'the import did not name the table other',
    ],
  ])('importing tables while they are read: %s', async (_what, read, outcome) => {
    const { db, factory } = freshDb()
    await db.importSnapshot(snapshot([{ name: 't', columns: ['id'], rows: rowsOf(3) }]))
    const raw = async () => [
      (await readRaw(factory, 'local_table_meta')).records,
      (await readRaw(factory, 'local_table_rows')).records,
    ]
    const before = await raw()
    const imported = db.importTables(['t'], read)
    if (typeof outcome === 'string') {
      await expect(imported).rejects.toThrow(outcome)
      expect(await raw()).toEqual(before)
    } else {
      expect((await imported).map((m) => m.name)).toEqual(['t'])
      expect((await db.getLocalTable('t'))?.rowKeys).toEqual(outcome)
    }
  })

  it('refuses a snapshot without tables', async () => {
    const { db } = freshDb()
    await expect(db.importSnapshot({ sourceName: 'x', importedAt: '' } as unknown as LocalSnapshot)).rejects.toThrow(
      TypeError,
    )
  })
})

describe('row changes and the queue', () => {
  const seeded = async () => {
    const fresh = freshDb()
    await fresh.db.importSnapshot(
      snapshot([
        {
          name: 't',
          columns: ['id', 'v'],
          rows: [
            { id: 1, v: 'a' },
            { id: 2, v: 'b' },
          ],
        },
      ]),
    )
    return fresh
  }

  it('a new row adds its new fields to the columns, counts one more and queues "create"', async () => {
    const { db, clock } = await seeded()
    clock.now += 1000
    const page = await db.upsertLocalRow('t', { v: 'c', extra: true }, 3)
    expect(page.columns).toEqual(['id', 'v', 'extra'])
    expect(page.rowCount).toBe(3)
    expect(page.updatedAt).toBe(clock.now)
    expect(await db.getLocalRow('t', '3')).toEqual({ v: 'c', extra: true, id: 3 })
    const [op] = await db.listSyncQueue()
    expect(op).toMatchObject({
      tableName: 't',
      action: 'create',
      rowKey: 3,
      row: { v: 'c', extra: true, id: 3 },
      status: 'pending',
    })
    expect(op.createdAt).toBe(new Date(clock.now).toISOString())
    expect(op.updatedAt).toBe(op.createdAt)
  })

  it.each([
    ['an existing row: "update", count unchanged', { id: 1, v: 'z' }, undefined, 'update', 2, 1],
    ['the number key and its text name one row', { v: 'z' }, '1', 'update', 2, '1'],
    ['a null id takes the key', { id: null, v: 'z' }, 9, 'create', 3, 9],
  ] as const)('%s', async (_what, row, key, action, rowCount, storedId) => {
    const { db } = await seeded()
    const page = await db.upsertLocalRow('t', { ...row }, key)
    expect(page.rowCount).toBe(rowCount)
    const [op] = await db.listSyncQueue()
    expect(op.action).toBe(action)
    expect(op.row?.id).toBe(storedId)
  })

  it('a row without id, ID or key gets a generated key as its id', async () => {
    const { db } = await seeded()
    await db.upsertLocalRow('t', { v: 'new' })
    const [op] = await db.listSyncQueue()
    expect(op.rowKey).toMatch(/^\d{13}-[0-9a-f]+$/)
    expect(op.row?.id).toBe(op.rowKey)
    expect(await db.getLocalRow('t', op.rowKey)).toEqual({ v: 'new', id: op.rowKey })
  })

  it('without the queue flag nothing is queued', async () => {
    const { db } = await seeded()
    await db.upsertLocalRow('t', { id: 5 }, undefined, false)
    await db.deleteLocalRow('t', 5, false)
    expect(await db.listSyncQueue()).toEqual([])
  })

  it('deleting a missing key leaves the count and still queues "delete" with row null', async () => {
    const { db } = await seeded()
    const page = await db.deleteLocalRow('t', 42)
    expect(page.rowCount).toBe(2)
    const [op] = await db.listSyncQueue()
    expect(op).toMatchObject({ action: 'delete', rowKey: 42, row: null })
    await db.deleteLocalRow('t', '1')
    expect((await db.getLocalTable('t'))?.rowKeys).toEqual([2])
    expect((await db.getLocalTableMeta('t'))?.rowCount).toBe(1)
  })

  it('a missing table fails the save and the delete with its text and writes nothing', async () => {
    const { db } = await seeded()
    await expect(db.upsertLocalRow('nope', { id: 1 })).rejects.toThrow('Local table does not exist: nope')
    await expect(db.deleteLocalRow('nope', 1)).rejects.toThrow('Local table does not exist: nope')
    expect(await db.listSyncQueue()).toEqual([])
    expect(await db.getLocalRow('nope', 1)).toBeNull()
  })

  it('a row that cannot be stored queues nothing', async () => {
    const { db } = await seeded()
    await expect(db.upsertLocalRow('t', { id: 1, f: () => 0 })).rejects.toThrow()
    expect(await db.listSyncQueue()).toEqual([])
    expect(await db.getLocalRow('t', 1)).toEqual({ id: 1, v: 'a' })
  })

  it('two saves at once lose no count; operations are queued in creation order, also with a stalled clock', async () => {
    const { db } = await seeded()
    await Promise.all([
      db.upsertLocalRow('t', { id: 10 }),
      db.upsertLocalRow('t', { id: 11 }),
      db.deleteLocalRow('t', 1),
    ])
    expect((await db.getLocalTableMeta('t'))?.rowCount).toBe(3)
    const ops = await db.listSyncQueue()
    expect(ops.map((o) => o.rowKey)).toEqual([10, 11, 1])
  })

  it('new ids sort after ids already queued, even from a later clock', async () => {
    const { db, factory } = await seeded()
    await db.upsertLocalRow('t', { id: 1 })
    const [first] = await db.listSyncQueue()
    // Another page load with its clock set back a day.
    const later = freshDb(factory, Date.UTC(2026, 5, 30))
    await later.db.upsertLocalRow('t', { id: 2 })
    const ops = await later.db.listSyncQueue()
    expect(ops.map((o) => o.rowKey)).toEqual([1, 2])
    expect(ops[1].id > first.id).toBe(true)
  })

  it('marks an operation and lists by status; an unknown id answers null', async () => {
    const { db, clock } = await seeded()
    await db.upsertLocalRow('t', { id: 1 })
    await db.upsertLocalRow('t', { id: 2 })
    const [a, b] = await db.listSyncQueue()
    clock.now += 5000
    const marked = await db.markSyncOperation(a.id, 'synced')
    expect(marked).toEqual({ ...a, status: 'synced', updatedAt: new Date(clock.now).toISOString() })
    expect(await db.markSyncOperation('missing', 'failed')).toBeNull()
    expect((await db.listSyncQueue()).map((o) => o.id)).toEqual([b.id])
    expect((await db.listSyncQueue('synced')).map((o) => o.id)).toEqual([a.id])
    expect(await db.listSyncQueue('failed')).toEqual([])
  })

  it('reads several rows at once by key text, dropping repeats and missing keys', async () => {
    const { db } = await seeded()
    const found = await db.getLocalRowsByKeys('t', [1, '1', 2, 99])
    expect([...found.entries()]).toEqual([
      ['1', { id: 1, v: 'a' }],
      ['2', { id: 2, v: 'b' }],
    ])
  })

  it('keeps a column named __proto__ as a value', async () => {
    const { db } = await seeded()
    const row = JSON.parse('{"id": 7, "__proto__": "p"}') as Record<string, unknown>
    const page = await db.upsertLocalRow('t', row)
    expect(page.columns).toContain('__proto__')
    const stored = await db.getLocalRow('t', 7)
    expect(Object.getOwnPropertyDescriptor(stored, '__proto__')?.value).toBe('p')
    expect(JSON.stringify((await db.listSyncQueue())[0].row)).toBe('{"id":7,"__proto__":"p"}')
  })
})
