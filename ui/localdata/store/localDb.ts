// The local store: named local tables (a meta record and row records each)
// and the queue of row changes waiting to go up to the server, kept in the
// page's IndexedDB so they are there without the network.
//
// A row change and its queue entry are written in one transaction, and an
// import deletes its tables' old records (oldRecords.ts) and writes the new
// ones in one transaction, so a failure at any point leaves the store as it
// was. Every write answers once its
// transaction has completed.
import { createConnection, type LocalDbConnection } from './connection'
import { generateId } from './ids'
import { deleteOldRecords } from './oldRecords'
import { resolveRowKey, rowKeyText, rowRecordId, setField } from './rowKey'
import { SLICE_MS, slicer, writeInChunks } from './slices'
import { META_STORE, QUEUE_STORE, ROW_STORE, TABLE_NAME_INDEX } from './schema'
import { runTransaction, type TransactionScope } from './transaction'
import type {
  LocalRow,
  LocalRowRecord,
  LocalSnapshot,
  LocalSnapshotTable,
  LocalTableMeta,
  LocalTablePage,
  RowKey,
  SyncAction,
  SyncOperation,
  SyncStatus,
} from './types'

export const MISSING_TABLE_TEXT = 'Local table does not exist: '
export const DEFAULT_PAGE_LIMIT = 100

export interface LocalDb {
  /** Answers with the meta of each table it wrote. */
  importSnapshot(snapshot: LocalSnapshot): Promise<LocalTableMeta[]>
  /**
   * Imports the tables that `read` answers, all of them among `tableNames`:
   * their old records are deleted while it reads, in the one transaction
   * that writes the new ones, so a failed read leaves the store as it was.
   */
  importTables(tableNames: string[], read: () => Promise<LocalSnapshot>): Promise<LocalTableMeta[]>
  getLocalTable(tableName: string, offset?: number, limit?: number): Promise<LocalTablePage | null>
  getLocalTableMeta(tableName: string): Promise<LocalTableMeta | null>
  listLocalTables(): Promise<LocalTableMeta[]>
  getLocalRow(tableName: string, rowKey: RowKey): Promise<LocalRow | null>
  getLocalRowsByKeys(tableName: string, rowKeys: RowKey[]): Promise<Map<string, LocalRow>>
  upsertLocalRow(tableName: string, row: LocalRow, rowKey?: RowKey, queue?: boolean): Promise<LocalTablePage>
  deleteLocalRow(tableName: string, rowKey: RowKey, queue?: boolean): Promise<LocalTablePage>
  listSyncQueue(status?: SyncStatus): Promise<SyncOperation[]>
  markSyncOperation(id: string, status: SyncStatus): Promise<SyncOperation | null>
}

export interface LocalDbOptions {
  factory?: () => IDBFactory
  now?: () => number
  /** A new id sorting after `floor` and after every id made before. */
  newId?: (floor?: string) => string
}

/** An offset or a limit as given: a whole count of 0 or more, or `fallback` when it is missing or not finite. */
function clampCount(value: number | undefined, fallback: number): number {
  if (value === undefined || !Number.isFinite(value)) return fallback
  return Math.max(0, Math.floor(value))
}

function missingTable(tableName: string): Error {
  return new Error(`${MISSING_TABLE_TEXT}${tableName}`)
}

function checkSnapshot(snapshot: LocalSnapshot): void {
  if (!snapshot || !Array.isArray(snapshot.tables)) throw new TypeError('a snapshot needs a list of tables')
  for (const table of snapshot.tables) {
    if (!table || typeof table.name !== 'string' || !Array.isArray(table.columns) || !Array.isArray(table.rows)) {
      throw new TypeError('every table of a snapshot needs a name, columns and rows')
    }
  }
}

export function createLocalDb(options: LocalDbOptions = {}): LocalDb {
  const now = options.now ?? (() => Date.now())
  const newId = options.newId ?? generateId
  const connection: LocalDbConnection = createConnection(options.factory ?? (() => indexedDB), now)
  const iso = () => new Date(now()).toISOString()

  async function readPage(tableName: string, offset: number, limit: number): Promise<LocalTablePage | null> {
    const db = await connection.get()
    return runTransaction<LocalTablePage | null>(db, [META_STORE, ROW_STORE], 'readonly', ({ tx, guard, answer }) => {
      const metaRequest = tx.objectStore(META_STORE).get(tableName)
      metaRequest.onsuccess = guard(() => {
        const meta = metaRequest.result as LocalTableMeta | undefined
        if (!meta) return answer(null)
        const page: LocalTablePage = { ...meta, rows: [], rowKeys: [], offset, limit }
        answer(page)
        if (limit === 0) return
        // The index yields one table's rows in the text order of their keys.
        const cursorRequest = tx.objectStore(ROW_STORE).index(TABLE_NAME_INDEX).openCursor(IDBKeyRange.only(tableName))
        let skipped = offset === 0
        cursorRequest.onsuccess = guard(() => {
          const cursor = cursorRequest.result
          if (!cursor) return
          if (!skipped) {
            skipped = true
            cursor.advance(offset)
            return
          }
          const record = cursor.value as LocalRowRecord
          page.rows.push(record.row)
          page.rowKeys.push(record.rowKey)
          if (page.rows.length < limit) cursor.continue()
        })
      })
    })
  }

  async function rowsByKeys(tableName: string, rowKeys: RowKey[]): Promise<Map<string, LocalRow>> {
    const keys = [...new Set(rowKeys.map(rowKeyText))]
    const db = await connection.get()
    return runTransaction<Map<string, LocalRow>>(db, [ROW_STORE], 'readonly', ({ tx, guard, answer }) => {
      const found = new Map<string, LocalRow>()
      answer(found)
      const rows = tx.objectStore(ROW_STORE)
      for (const key of keys) {
        const request = rows.get(rowRecordId(tableName, key))
        request.onsuccess = guard(() => {
          const record = request.result as LocalRowRecord | undefined
          if (record) found.set(key, record.row)
        })
      }
    })
  }

  async function firstPage(tableName: string): Promise<LocalTablePage> {
    const page = await readPage(tableName, 0, DEFAULT_PAGE_LIMIT)
    if (!page) throw missingTable(tableName)
    return page
  }

  // Queues one operation inside the row change's own transaction, with an
  // id after every id already queued.
  interface RowChange {
    scope: TransactionScope<void>
    metas: IDBObjectStore
    rows: IDBObjectStore
    /** The row record's id. */
    id: string
    meta: LocalTableMeta
    existed: boolean
  }

  // A row change reads the table's meta and the row's record, then `apply`
  // writes, all in the one transaction that also takes its queue entry. It
  // answers with the table's first page once that transaction has completed.
  async function changeRow(
    tableName: string,
    key: RowKey,
    apply: (change: RowChange) => void,
  ): Promise<LocalTablePage> {
    const db = await connection.get()
    await runTransaction<void>(db, [META_STORE, ROW_STORE, QUEUE_STORE], 'readwrite', (scope) => {
      const { tx, guard, fail } = scope
      const metas = tx.objectStore(META_STORE)
      const rows = tx.objectStore(ROW_STORE)
      const id = rowRecordId(tableName, key)
      const metaRequest = metas.get(tableName)
      const rowRequest = rows.get(id)
      rowRequest.onsuccess = guard(() => {
        const meta = metaRequest.result as LocalTableMeta | undefined
        if (!meta) return fail(missingTable(tableName))
        apply({ scope, metas, rows, id, meta, existed: rowRequest.result !== undefined })
      })
    })
    return firstPage(tableName)
  }

  function queueOperation(
    { tx, guard }: TransactionScope<void>,
    operation: Omit<SyncOperation, 'id' | 'status' | 'createdAt' | 'updatedAt'>,
  ): void {
    const queue = tx.objectStore(QUEUE_STORE)
    const last = queue.openKeyCursor(null, 'prev')
    last.onsuccess = guard(() => {
      const floor = last.result ? String(last.result.key) : undefined
      const at = iso()
      const record: SyncOperation = { id: newId(floor), ...operation, status: 'pending', createdAt: at, updatedAt: at }
      queue.put(record)
    })
  }

  interface PreparedTable {
    meta: LocalTableMeta
    table: LocalSnapshotTable
    keys: RowKey[]
    ids: string[]
  }

  // Only the keys are worked out before the writes, a slice at a time (a row
  // without one gets a new id, kept for its write); each record is made as
  // it is written.
  async function prepare(snapshot: LocalSnapshot, tableNames: string[]): Promise<PreparedTable[]> {
    checkSnapshot(snapshot)
    // One entry per name; a later entry of the same name wins.
    const tables = new Map(snapshot.tables.map((t) => [t.name, t]))
    for (const name of tables.keys()) {
      if (!tableNames.includes(name)) throw new TypeError(`the import did not name the table ${name}`)
    }
    const updatedAt = now()
    const prepared: PreparedTable[] = []
    const slice = slicer()
    try {
      for (const table of tables.values()) {
        const count = table.rows.length
        const keys = new Array<RowKey>(count)
        const ids = new Array<string>(count)
        const live = new Set<string>()
        for (let position = 0; position < count; position++) {
          const key = resolveRowKey(table.rows[position], position, () => newId())
          keys[position] = key
          ids[position] = rowRecordId(table.name, key)
          // A later row with the same key replaces the earlier one.
          live.add(ids[position])
          if (slice.due()) await slice.next()
        }
        const meta: LocalTableMeta = {
          name: table.name,
          columns: [...table.columns],
          rowCount: live.size,
          sourceName: snapshot.sourceName,
          importedAt: snapshot.importedAt,
          updatedAt,
        }
        prepared.push({ meta, table, keys, ids })
      }
    } finally {
      slice.done()
    }
    return prepared
  }

  // The old records' deletes go first: where they are one request per
  // table or fewer, at once, so the database deletes while the page reads
  // and keys the new rows; else with the writes. Then each table's rows, the
  // tables one after the other, and the metas.
  async function importTables(tableNames: string[], read: () => Promise<LocalSnapshot>): Promise<LocalTableMeta[]> {
    const db = await connection.get()
    let reading: Promise<void> = Promise.resolve()
    try {
      return await runTransaction<LocalTableMeta[]>(db, [META_STORE, ROW_STORE], 'readwrite', (scope) => {
        const { tx, guard, answer, fail } = scope
        const metas = tx.objectStore(META_STORE)
        const rows = tx.objectStore(ROW_STORE)
        let ready: PreparedTable[] | null = null
        let failure: { error: unknown } | null = null
        reading = read()
          .then((snapshot) => prepare(snapshot, tableNames))
          .then(
            (prepared) => void (ready = prepared),
            (error: unknown) => void (failure = { error }),
          )
        deleteOldRecords(scope, tableNames, (deletes, remove, atOnce) => {
          const early = atOnce ? deletes : 0
          for (let i = 0; i < early; i++) remove(i)
          // Until the rows are ready, a request always pending keeps the
          // transaction from committing.
          const wait = guard(() => {
            if (failure) return fail(failure.error)
            if (!ready) {
              metas.count().onsuccess = wait
              return
            }
            const prepared: PreparedTable[] = ready
            answer(prepared.map((p) => p.meta))
            const later = deletes - early
            let current = 0
            let base = later
            const total = prepared.reduce((n, p) => n + p.keys.length, later)
            writeInChunks(
              total,
              (i) => {
                if (i < later) return remove(early + i)
                while (i - base >= prepared[current].keys.length) base += prepared[current++].keys.length
                const { table, keys, ids, meta } = prepared[current]
                const position = i - base
                const record: LocalRowRecord = {
                  id: ids[position],
                  tableName: table.name,
                  rowKey: keys[position],
                  row: table.rows[position],
                  updatedAt: meta.updatedAt,
                }
                return rows.put(record)
              },
              guard,
              SLICE_MS,
              () => metas.count(),
            )
            for (const { meta } of prepared) metas.put(meta)
          })
          wait()
        })
      })
    } finally {
      // The read has stopped using its source (which the caller closes then).
      await reading
    }
  }

  return {
    importSnapshot(snapshot) {
      try {
        checkSnapshot(snapshot)
      } catch (error) {
        return Promise.reject(error)
      }
      return importTables(
        snapshot.tables.map((t) => t.name),
        async () => snapshot,
      )
    },

    importTables,

    getLocalTable(tableName, offset, limit) {
      return readPage(tableName, clampCount(offset, 0), clampCount(limit, DEFAULT_PAGE_LIMIT))
    },

    async getLocalTableMeta(tableName) {
      const db = await connection.get()
      return runTransaction<LocalTableMeta | null>(db, [META_STORE], 'readonly', ({ tx, guard, answer }) => {
        const request = tx.objectStore(META_STORE).get(tableName)
        request.onsuccess = guard(() => answer((request.result as LocalTableMeta | undefined) ?? null))
      })
    },

    async listLocalTables() {
      const db = await connection.get()
      return runTransaction<LocalTableMeta[]>(db, [META_STORE], 'readonly', ({ tx, guard, answer }) => {
        const request = tx.objectStore(META_STORE).getAll()
        request.onsuccess = guard(() => answer(request.result as LocalTableMeta[]))
      })
    },

    async getLocalRow(tableName, rowKey) {
      const found = await rowsByKeys(tableName, [rowKey])
      return found.get(rowKeyText(rowKey)) ?? null
    },

    getLocalRowsByKeys: rowsByKeys,

    async upsertLocalRow(tableName, row, rowKey, queue = true) {
      const key = rowKey ?? resolveRowKey(row, undefined, () => newId())
      return changeRow(tableName, key, ({ scope, metas, rows, id, meta, existed }) => {
        const stored: LocalRow = { ...row }
        setField(stored, 'id', row.id === undefined || row.id === null ? key : row.id)
        const columns = [...meta.columns]
        for (const field of Object.keys(stored)) if (!columns.includes(field)) columns.push(field)
        const updatedAt = now()
        metas.put({
          ...meta,
          columns,
          rowCount: meta.rowCount + (existed ? 0 : 1),
          updatedAt,
        } satisfies LocalTableMeta)
        rows.put({ id, tableName, rowKey: key, row: stored, updatedAt } satisfies LocalRowRecord)
        const action: SyncAction = existed ? 'update' : 'create'
        if (queue) queueOperation(scope, { tableName, action, rowKey: key, row: stored })
      })
    },

    async deleteLocalRow(tableName, rowKey, queue = true) {
      return changeRow(tableName, rowKey, ({ scope, metas, rows, id, meta, existed }) => {
        const rowCount = existed ? Math.max(0, meta.rowCount - 1) : meta.rowCount
        metas.put({ ...meta, rowCount, updatedAt: now() } satisfies LocalTableMeta)
        rows.delete(id)
        if (queue) queueOperation(scope, { tableName, action: 'delete', rowKey, row: null })
      })
    },

    async listSyncQueue(status = 'pending') {
      const db = await connection.get()
      return runTransaction<SyncOperation[]>(db, [QUEUE_STORE], 'readonly', ({ tx, guard, answer }) => {
        const request = tx.objectStore(QUEUE_STORE).getAll()
        request.onsuccess = guard(() =>
          answer((request.result as SyncOperation[]).filter((op) => op.status === status)),
        )
      })
    },

    async markSyncOperation(id, status) {
      const db = await connection.get()
      return runTransaction<SyncOperation | null>(db, [QUEUE_STORE], 'readwrite', ({ tx, guard, answer }) => {
        const queue = tx.objectStore(QUEUE_STORE)
        const request = queue.get(id)
        request.onsuccess = guard(() => {
          const found = request.result as SyncOperation | undefined
          if (!found) return answer(null)
          const changed: SyncOperation = { ...found, status, updatedAt: iso() }
          queue.put(changed)
          answer(changed)
        })
      })
    },
  }
}

// The page's store: opened on first use, in the page's own IndexedDB.
export const localDb: LocalDb = createLocalDb()
