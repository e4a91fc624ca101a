// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { FTS5_TABLE_SQL, sqliteFile } from '../test-support/sqliteFixture'
import { localTables } from '../test-support/localTables'

describe('local table service', () => {
  it('seeds the demonstration tables, not queued; seeding again puts the five rows back', async () => {
    const { service, repo, db, clock } = localTables()
    const tables = await service.seedDemoData()
    expect(tables.map((t) => [t.name, t.rowCount, t.sourceName, t.importedAt])).toEqual([
      ['demo_members', 3, 'demo-local-data', new Date(clock.now).toISOString()],
      ['demo_orders', 2, 'demo-local-data', new Date(clock.now).toISOString()],
    ])
    expect(await service.listPendingSync()).toEqual([])
    await repo.createDemoOrder({ memberName: 'x', phone: '1', level: 'L', amount: 1 })
    const again = await service.seedDemoData()
    expect(again.map((t) => t.rowCount)).toEqual([3, 2])
    expect((await db.getLocalTable('demo_orders'))?.rowKeys).toEqual([1001, 1002])
    expect(await service.listPendingSync()).toHaveLength(2) // queued operations stay
  })

  it('imports a SQLite file under its own name and summarises what it read', async () => {
    const { service } = localTables()
    const file = await sqliteFile(
      "CREATE TABLE members (id, name); INSERT INTO members VALUES (1, 'a'), (1, 'b'), (2, 'c'); CREATE TABLE empty_one (x);",
      'club.db',
    )
    const summaries = await service.importSqliteFile(file)
    expect(summaries).toEqual([
      { name: 'empty_one', columns: [], rowCount: 0, sourceName: 'club.db', importedAt: expect.any(String) as unknown },
      {
        name: 'members',
        columns: ['id', 'name'],
        rowCount: 2,
        sourceName: 'club.db',
        importedAt: expect.any(String) as unknown,
      },
    ])
    expect(await service.listTables()).toEqual(summaries)
    expect((await service.getTable('members'))?.rows).toEqual([
      { id: 1, name: 'b' },
      { id: 2, name: 'c' },
    ])
    expect(await service.listPendingSync()).toEqual([])
  })

  it.each([
    ['a table the engine cannot read', `CREATE TABLE members (id); INSERT INTO members VALUES (9);` + FTS5_TABLE_SQL],
  ])('a failed import (%s) writes nothing and leaves the old rows', async (_what, sql) => {
    const { service } = localTables()
    await service.seedDemoData()
    await service.importSqliteFile(await sqliteFile('CREATE TABLE members (id); INSERT INTO members VALUES (1), (2);'))
    const before = [await service.listTables(), await service.getTable('members')]
    await expect(service.importSqliteFile(await sqliteFile(sql))).rejects.toThrow(/fts5/)
    await expect(service.importSqliteFile(new File(['not sqlite'.repeat(100)], 'x.db'))).rejects.toThrow()
    expect([await service.listTables(), await service.getTable('members')]).toEqual(before)
  })

  it('saves and deletes queued; an unknown source name shows as "unknown"', async () => {
    const { service, db } = localTables()
    await db.importSnapshot({
      sourceName: '',
      importedAt: '',
      tables: [{ name: 't', columns: ['id'], rows: [{ id: 1 }] }],
    })
    expect((await service.listTables())[0]).toMatchObject({ sourceName: 'unknown', importedAt: '' })
    await service.saveRow('t', { id: '1', v: 'x' }, 1)
    await service.deleteRow('t', 1)
    expect((await service.listPendingSync()).map((o) => o.action)).toEqual(['update', 'delete'])
  })
})
