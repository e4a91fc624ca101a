// SQLite files made at test time with the engine itself, run by Node.
import initSqlJs from 'sql.js'
import type { SqlEngine } from '../sqlite/sqlEngine'

interface WritableEngine {
  Database: new () => { run(s: string): void; export(): Uint8Array<ArrayBuffer>; close(): void }
}

// One instance of the engine for every test of a file.
let engine: ReturnType<typeof initSqlJs> | null = null
const shared = () => (engine ??= initSqlJs())
export const nodeEngine = (): Promise<SqlEngine> => shared()

/** Runs `sql` (several statements) in a new database and answers its file. */
export async function sqliteFile(sql: string, name = 'fixture.db'): Promise<File> {
  const SQL = (await shared()) as unknown as WritableEngine
  const db = new SQL.Database()
  try {
    db.run(sql)
    return new File([db.export()], name)
  } finally {
    db.close()
  }
}

// A virtual table of a module the engine lacks, written into the schema the
// way a database made elsewhere with that module would hold it.
export const FTS5_TABLE_SQL = `
  PRAGMA writable_schema = ON;
  INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql)
    VALUES ('table', 'notes_fts', 'notes_fts', 0, 'CREATE VIRTUAL TABLE notes_fts USING fts5(body)');
  PRAGMA writable_schema = OFF;
`
