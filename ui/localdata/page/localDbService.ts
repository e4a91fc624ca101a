// The local database page's service for local tables. Imports (the
// demonstration data or a SQLite file) replace whole tables and are not
// queued; saves and deletes of single rows are.
import { localDb as defaultDb, type LocalDb } from '../store/localDb'
import { demoSnapshot } from '../demo/demoData'
import { openSqliteFile, type SqliteSource } from '../sqlite/sqliteReader'
import type { LocalRow, LocalTableMeta, LocalTablePage, LocalTableSummary, RowKey, SyncOperation } from '../store/types'

export type SqliteOpener = (file: File, sourceName?: string) => Promise<SqliteSource>

export interface LocalDbService {
  seedDemoData(): Promise<LocalTableSummary[]>
  importSqliteFile(file: File): Promise<LocalTableSummary[]>
  listTables(): Promise<LocalTableSummary[]>
  getTable(name: string, offset?: number, limit?: number): Promise<LocalTablePage | null>
  saveRow(tableName: string, row: LocalRow, rowKey: RowKey): Promise<LocalTablePage>
  deleteRow(tableName: string, rowKey: RowKey): Promise<LocalTablePage>
  listPendingSync(): Promise<SyncOperation[]>
}

export function summaryOf(
  meta: Pick<LocalTableMeta, 'name' | 'columns' | 'rowCount' | 'sourceName' | 'importedAt'>,
): LocalTableSummary {
  return {
    name: meta.name,
    columns: meta.columns,
    rowCount: Number.isFinite(meta.rowCount) ? meta.rowCount : 0,
    sourceName: meta.sourceName || 'unknown',
    importedAt: meta.importedAt || '',
  }
}

export function createLocalDbService(
  db: LocalDb = defaultDb,
  openSqlite: SqliteOpener = openSqliteFile,
  now: () => number = () => Date.now(),
): LocalDbService {
  const listTables = async () => (await db.listLocalTables()).map(summaryOf)
  return {
    async seedDemoData() {
      await db.importSnapshot(demoSnapshot(new Date(now()).toISOString()))
      return listTables()
    },
    async importSqliteFile(file) {
      // The rows are read inside the import's transaction, while it deletes
      // the listed tables' old records, so a bad file changes nothing.
      const source = await openSqlite(file, file.name)
      try {
        const written = await db.importTables(source.tableNames, () => source.read())
        // The store counted each table's distinct keys as it wrote them.
        return written.map(summaryOf)
      } finally {
        source.close()
      }
    },
    listTables,
    getTable: (name, offset = 0, limit = 100) => db.getLocalTable(name, offset, limit),
    saveRow: (tableName, row, rowKey) => db.upsertLocalRow(tableName, row, rowKey, true),
    deleteRow: (tableName, rowKey) => db.deleteLocalRow(tableName, rowKey, true),
    listPendingSync: () => db.listSyncQueue('pending'),
  }
}

export const localDbService: LocalDbService = createLocalDbService()
