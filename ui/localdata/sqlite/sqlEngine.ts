// The SQLite engine, a WebAssembly module, loaded on the first import of a
// file and shared by every later one. Neither its script nor its module is
// part of the start-up bundle. A loading that failed (the network was down,
// say) is started afresh by the next import.
import wasmUrl from 'sql.js/dist/sql-wasm.wasm?url'

/** The part of the engine the import uses. */
export interface SqlStatement {
  getColumnNames(): string[]
  step(): boolean
  get(params?: null, config?: { useBigInt: boolean }): unknown[]
  free(): boolean
}

export interface SqlDatabase {
  exec(sql: string): { columns: string[]; values: unknown[][] }[]
  prepare(sql: string): SqlStatement
  close(): void
}

export interface SqlEngine {
  Database: new (data: Uint8Array) => SqlDatabase
}

type InitSqlJs = (config: { locateFile: (file: string) => string }) => Promise<SqlEngine>

let loading: Promise<SqlEngine> | null = null

export function loadSqlEngine(): Promise<SqlEngine> {
  if (!loading) {
    const current = import('sql.js').then((module) => {
      const init = ((module as { default?: unknown }).default ?? module) as InitSqlJs
      // Every file the loader asks for is the one module built with the app.
      return init({ locateFile: () => wasmUrl })
    })
    loading = current
    current.catch(() => {
      if (loading === current) loading = null
    })
  }
  return loading
}
