// The layout of the local database and the steps that bring an older one
// up to it. Everything here runs inside the versionchange transaction, so
// an upgrade that fails leaves the database as it was.
import { isRecord } from '@/core/values'
import { resolveRowKey, rowRecordId } from './rowKey'
import type { LocalRowRecord, LocalTableMeta } from './types'

export const DB_NAME = 'pluv-local-db'
export const DB_VERSION = 5

export const LEGACY_STORE = 'local_tables'
export const META_STORE = 'local_table_meta'
export const ROW_STORE = 'local_table_rows'
export const QUEUE_STORE = 'sync_queue'
export const TABLE_NAME_INDEX = 'tableName'
const HTTP_CACHE_STORE = 'http_cache'

const STORES: [string, string][] = [
  [LEGACY_STORE, 'name'],
  [META_STORE, 'name'],
  [ROW_STORE, 'id'],
  [QUEUE_STORE, 'id'],
]

const textOr = (v: unknown, fallback: string) => (typeof v === 'string' && v !== '' ? v : fallback)

/** The meta and row records of one table of the earlier layout. */
export function migrateLegacyTable(
  record: Record<string, unknown>,
  now: number,
): { meta: LocalTableMeta; rows: LocalRowRecord[] } {
  const name = String(record.name)
  const updatedAt = typeof record.updatedAt === 'number' && Number.isFinite(record.updatedAt) ? record.updatedAt : now
  const byId = new Map<string, LocalRowRecord>()
  const rows = Array.isArray(record.rows) ? record.rows : []
  rows.forEach((row: unknown, position) => {
    if (!isRecord(row)) return
    const rowKey = resolveRowKey(row, position, () => String(position))
    const id = rowRecordId(name, rowKey)
    byId.set(id, { id, tableName: name, rowKey, row, updatedAt })
  })
  const meta: LocalTableMeta = {
    name,
    columns: Array.isArray(record.columns) ? record.columns.map(String) : [],
    rowCount: byId.size,
    sourceName: textOr(record.sourceName, 'unknown'),
    importedAt: typeof record.importedAt === 'string' ? record.importedAt : '',
    updatedAt,
  }
  return { meta, rows: [...byId.values()] }
}

export function upgradeLocalDb(db: IDBDatabase, tx: IDBTransaction, oldVersion: number, now: () => number): void {
  for (const [name, keyPath] of STORES) {
    if (!db.objectStoreNames.contains(name)) db.createObjectStore(name, { keyPath })
  }
  const rows = tx.objectStore(ROW_STORE)
  if (!rows.indexNames.contains(TABLE_NAME_INDEX)) rows.createIndex(TABLE_NAME_INDEX, 'tableName', { unique: false })

  // A database made at version 5 or later never had the old layout.
  if (oldVersion > 0 && oldVersion < 5) {
    const legacy = tx.objectStore(LEGACY_STORE).getAll()
    legacy.onsuccess = () => {
      const metas = tx.objectStore(META_STORE)
      const at = now()
      for (const record of legacy.result as unknown[]) {
        if (!isRecord(record)) continue
        const { meta, rows: records } = migrateLegacyTable(record, at)
        metas.put(meta)
        for (const r of records) rows.put(r)
      }
    }
  }

  if (db.objectStoreNames.contains(HTTP_CACHE_STORE)) db.deleteObjectStore(HTTP_CACHE_STORE)
}
