// Records of the local store and of its import, as kept in IndexedDB and
// as sent up by the sync upload (which passes a `SyncOperation` unchanged).

/** A row of a local table: column name to value. */
export type LocalRow = Record<string, unknown>

/** A row key in the caller's form: a number stays a number. */
export type RowKey = number | string

export type SyncAction = 'create' | 'update' | 'delete'
export type SyncStatus = 'pending' | 'synced' | 'failed'

export interface SyncOperation {
  id: string
  tableName: string
  action: SyncAction
  rowKey: RowKey
  /** The row as stored; null for a delete. */
  row: LocalRow | null
  status: SyncStatus
  /** ISO 8601, UTC, with milliseconds. */
  createdAt: string
  updatedAt: string
}

export interface LocalTableMeta {
  name: string
  columns: string[]
  /** The number of distinct rows stored. */
  rowCount: number
  sourceName: string
  /** ISO 8601 time of the import that made it, or "". */
  importedAt: string
  /** ms since the epoch of the last change. */
  updatedAt: number
}

export interface LocalRowRecord {
  /** Table name, one NUL, the row key as text. */
  id: string
  tableName: string
  rowKey: RowKey
  row: LocalRow
  updatedAt: number
}

export interface LocalTablePage extends LocalTableMeta {
  rows: LocalRow[]
  /** The stored key of each row of `rows`, in the same order. */
  rowKeys: RowKey[]
  offset: number
  limit: number
}

export interface LocalSnapshotTable {
  name: string
  columns: string[]
  rows: LocalRow[]
}

export interface LocalSnapshot {
  sourceName: string
  importedAt: string
  tables: LocalSnapshotTable[]
}

/** What the page's service tells about a local table. */
export interface LocalTableSummary {
  name: string
  columns: string[]
  rowCount: number
  sourceName: string
  importedAt: string
}

/** One demonstration order joined with its member. */
export interface DemoOrderRow {
  orderId: string
  memberId: string
  memberName: string
  phone: string
  level: string
  amount: number
  status: string
  createdAt: string
}
