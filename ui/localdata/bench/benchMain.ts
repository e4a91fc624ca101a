// Page of the import benchmark (bench/local-import.mjs): the real SQLite
// reader and local store, timed on a file the bench serves, with the long
// tasks of the main thread recorded while the rows are read and written.
import { createLocalDb } from '../localDb'
import { loadSqlEngine } from '../sqlEngine'
import { readSqliteFile } from '../sqliteReader'
import { DB_NAME } from '../schema'

export interface ImportTiming {
  rows: number
  /** ms to read the file into a snapshot */
  read: number
  /** ms to write the snapshot into IndexedDB */
  write: number
  /** the longest main-thread task (ms) while reading, and while writing; 0 = none over 50 ms */
  longestRead: number
  longestWrite: number
}

function deleteDatabase(): Promise<void> {
  return new Promise((resolve, reject) => {
    const request = indexedDB.deleteDatabase(DB_NAME)
    request.onsuccess = () => resolve()
    request.onerror = () => reject(request.error)
    request.onblocked = () => reject(new Error('the bench database is still open'))
  })
}

async function run(url: string): Promise<ImportTiming> {
  await deleteDatabase()
  const db = createLocalDb()
  await db.listLocalTables() // opened before the clock starts
  await loadSqlEngine()
  const file = new File([await (await fetch(url)).blob()], 'bench.db')

  const tasks: PerformanceEntry[] = []
  const observer = new PerformanceObserver((list) => void tasks.push(...list.getEntries()))
  observer.observe({ type: 'longtask' })
  const t0 = performance.now()
  const snapshot = await readSqliteFile(file, 'bench.db')
  const t1 = performance.now()
  await db.importSnapshot(snapshot)
  const t2 = performance.now()
  // Entries arrive after their task; give the observer its turn.
  await new Promise((resolve) => setTimeout(resolve, 200))
  observer.disconnect()

  const longest = (from: number, to: number) =>
    tasks.filter((t) => t.startTime < to && t.startTime + t.duration > from).reduce((m, t) => Math.max(m, t.duration), 0)
  const rows = (await db.getLocalTableMeta(snapshot.tables[0]?.name ?? ''))?.rowCount ?? 0
  return { rows, read: t1 - t0, write: t2 - t1, longestRead: longest(t0, t1), longestWrite: longest(t1, t2) }
}

declare global {
  interface Window {
    localImportBench: { run: (url: string) => Promise<ImportTiming> }
  }
}
window.localImportBench = { run }
