// Reads the ordinary tables of a SQLite file the user picked into a
// snapshot for the local store. The file is read, never written: it is
// opened from a copy in memory, and that copy is closed however the read
// ends. Rows are read in slices with a turn of the event loop between
// them, so a large file does not freeze the page.
import { loadSqlEngine, type SqlDatabase, type SqlEngine } from './sqlEngine'
import { setField } from '../store/rowKey'
import { slicer, yieldToPage } from '../store/slices'
import type { LocalRow, LocalSnapshot, LocalSnapshotTable } from '../store/types'

export const TABLE_LIST_SQL =
  "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name"
export const DEFAULT_SOURCE_NAME = 'local-sqlite'

export interface ReadOptions {
  engine?: () => Promise<SqlEngine>
  now?: () => number
}

/** A name as a quoted SQL identifier: inner double quotes doubled. */
export function quoteIdentifier(name: string): string {
  return `"${name.replaceAll('"', '""')}"`
}

// Integers read as BigInt are never rounded; those a number holds exactly
// stay numbers, the others become decimal text.
export function sqlValue(value: unknown): unknown {
  if (typeof value !== 'bigint') return value
  const n = Number(value)
  return Number.isSafeInteger(n) ? n : value.toString()
}

// A number read from the engine beyond Number's exact range may be an
// integer that was rounded on the way (any double that large is whole).
function mayBeRounded(values: unknown[]): boolean {
  for (const value of values) {
    if (typeof value === 'number' && Math.abs(value) > Number.MAX_SAFE_INTEGER) return true
  }
  return false
}

function toRow(columns: string[], values: unknown[]): LocalRow {
  const row: LocalRow = {}
  for (let i = 0; i < columns.length; i++) {
    const column = columns[i]
    if (column === '__proto__') setField(row, column, sqlValue(values[i]))
    else row[column] = sqlValue(values[i])
  }
  return row
}

// Rows are read with numbers, which is much faster than with BigInts; a row
// holding a number beyond Number's exact range is read again, the same row
// of the same step, with BigInts, so no integer is rounded.
async function readTable(db: SqlDatabase, name: string): Promise<LocalSnapshotTable> {
  const statement = db.prepare(`select * from ${quoteIdentifier(name)}`)
  const slice = slicer()
  try {
    const names = statement.getColumnNames()
    const rows: LocalRow[] = []
    const exact = { useBigInt: true }
    while (statement.step()) {
      const values = statement.get()
      rows.push(toRow(names, mayBeRounded(values) ? statement.get(null, exact) : values))
      if (slice.due()) await slice.next()
    }
    return { name, columns: rows.length > 0 ? names : [], rows }
  } finally {
    slice.done()
    statement.free()
  }
}

/** An opened file: the names of its tables, their rows read by `read`, and `close` for its copy. */
export interface SqliteSource {
  tableNames: string[]
  read(): Promise<LocalSnapshot>
  close(): void
}

/** Opens the file and lists its tables; the caller closes it, however the read ends. */
export async function openSqliteFile(
  file: Blob,
  sourceName = DEFAULT_SOURCE_NAME,
  options: ReadOptions = {},
): Promise<SqliteSource> {
  const engine = await (options.engine ?? loadSqlEngine)()
  const bytes = new Uint8Array(await file.arrayBuffer())
  const db = new engine.Database(bytes)
  try {
    // Opening the copy and the first statement each cost a long step on
    // the first import of a page (the engine warms up); each gets its own.
    await yieldToPage()
    const listed = db.exec(TABLE_LIST_SQL)[0]?.values ?? []
    await yieldToPage()
    const tableNames = listed.map(([name]) => String(name))
    return {
      tableNames,
      async read() {
        const tables: LocalSnapshotTable[] = []
        for (const name of tableNames) tables.push(await readTable(db, name))
        const now = options.now ?? (() => Date.now())
        return { sourceName, importedAt: new Date(now()).toISOString(), tables }
      },
      close: () => db.close(),
    }
  } catch (error) {
    db.close()
    throw error
  }
}

export async function readSqliteFile(
  file: Blob,
  sourceName = DEFAULT_SOURCE_NAME,
  options: ReadOptions = {},
): Promise<LocalSnapshot> {
  const source = await openSqliteFile(file, sourceName, options)
  try {
    return await source.read()
  } finally {
    source.close()
  }
}
