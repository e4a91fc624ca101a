// The local database page's two services on one fresh store, with the
// SQLite reader on the Node engine and the store's own clock.
import { freshDb } from './freshDb'
import { nodeEngine } from './sqliteFixture'
import { createLocalDbService } from '../page/localDbService'
import { createDemoOrderRepository } from '../demo/demoOrderRepository'
import { openSqliteFile } from '../sqlite/sqliteReader'

export function localTables({ random = (): number => 0.5 } = {}) {
  const fresh = freshDb()
  const now = () => fresh.clock.now
  const service = createLocalDbService(
    fresh.db,
    (file, name) => openSqliteFile(file, name, { engine: nodeEngine, now }),
    now,
  )
  const repo = createDemoOrderRepository({ db: fresh.db, now, random })
  return { ...fresh, service, repo }
}
