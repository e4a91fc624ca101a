// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { quoteIdentifier, readSqliteFile } from './sqliteReader'
import { FTS5_TABLE_SQL, nodeEngine, sqliteFile } from '../test-support/sqliteFixture'

const read = (file: File, source?: string) =>
  readSqliteFile(file, source, { engine: nodeEngine, now: () => Date.UTC(2026, 6, 1, 2) })

// One file with most of what a real database holds.
const MIXED = `
  CREATE TABLE orders (id INTEGER PRIMARY KEY, amount REAL, note TEXT);
  INSERT INTO orders VALUES (2, 12.5, 'b'), (1, 3, NULL);
  CREATE TABLE members (id INTEGER, name TEXT, photo BLOB, "__proto__" TEXT, big INTEGER);
  INSERT INTO members VALUES
    (NULL, 'no id', x'00ff10', 'p', 9007199254740993),
    (7, 'max', NULL, NULL, 9223372036854775807),
    (8, 'min', x'', NULL, -9223372036854775808),
    (9, 'safe', NULL, NULL, 9007199254740991);
  CREATE TABLE empty_one (a TEXT, b INTEGER);
  CREATE TABLE "say ""hi""" (v TEXT);
  INSERT INTO "say ""hi""" VALUES ('quoted');
  CREATE TABLE counters (id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER);
  INSERT INTO counters (n) VALUES (1);
  CREATE TABLE sqlite1 (v TEXT);
  CREATE TABLE SQLitex (v TEXT);
  CREATE VIEW member_names AS SELECT name FROM members;
  CREATE INDEX members_name ON members (name);
`

describe('reading a SQLite file', () => {
  it('answers the ordinary tables in name order with their rows as the engine gives them', async () => {
    const snapshot = await read(await sqliteFile(MIXED), 'mixed.db')
    expect(snapshot.sourceName).toBe('mixed.db')
    expect(snapshot.importedAt).toBe('2026-07-01T02:00:00.000Z')
    // No view, no sqlite_sequence, no sqlite1 or SQLitex (the pattern is case-blind).
    expect(snapshot.tables.map((t) => t.name)).toEqual(['counters', 'empty_one', 'members', 'orders', 'say "hi"'])
    const byName = Object.fromEntries(snapshot.tables.map((t) => [t.name, t]))
    expect(byName.orders).toEqual({
      name: 'orders',
      columns: ['id', 'amount', 'note'],
      rows: [
        { id: 1, amount: 3, note: null },
        { id: 2, amount: 12.5, note: 'b' },
      ],
    })
    expect(byName.empty_one).toEqual({ name: 'empty_one', columns: [], rows: [] })
    expect(byName['say "hi"'].rows).toEqual([{ v: 'quoted' }])
  })

  it('keeps big integers exact, BLOBs as bytes, null ids and a __proto__ column', async () => {
    const { tables } = await read(await sqliteFile(MIXED))
    const members = tables.find((t) => t.name === 'members')!
    expect(members.columns).toEqual(['id', 'name', 'photo', '__proto__', 'big'])
    const [noId, max, min, safe] = members.rows
    expect(noId.id).toBeNull()
    expect(noId.photo).toEqual(new Uint8Array([0, 255, 16]))
    expect(Object.getOwnPropertyDescriptor(noId, '__proto__')?.value).toBe('p')
    expect(Object.getPrototypeOf(noId)).toBe(Object.prototype)
    expect([noId.big, max.big, min.big, safe.big]).toEqual([
      '9007199254740993',
      '9223372036854775807',
      '-9223372036854775808',
      9007199254740991,
    ])
    expect(min.photo).toEqual(new Uint8Array([]))
    expect(max.id).toBe(7)
  })

  it.each([
    ['a database holding only a view', 'CREATE TABLE t (a); CREATE VIEW v AS SELECT 1; DROP TABLE t;', []],
    ['an empty database', '', []],
  ])('%s answers no tables', async (_what, sql, names) => {
    expect((await read(await sqliteFile(sql))).tables.map((t) => t.name)).toEqual(names)
  })

  it('defaults the source name to "local-sqlite"', async () => {
    expect((await read(await sqliteFile(''))).sourceName).toBe('local-sqlite')
  })

  it.each([
    [
      'a table of a module the engine lacks',
      'CREATE TABLE a (v); INSERT INTO a VALUES (1);' + FTS5_TABLE_SQL,
      /no such module: fts5/,
    ],
  ])('%s fails the whole read with the engine error', async (_what, sql, message) => {
    await expect(read(await sqliteFile(sql))).rejects.toThrow(message)
  })

  it('a file that is not a database fails with the engine error', async () => {
    await expect(read(new File(['just some text, not a database file at all'.repeat(20)], 'x.db'))).rejects.toThrow(
      /not a database/,
    )
  })

  it('closes the database after a success and after a failure', async () => {
    const closed: string[] = []
    const counting = async () => {
      const real = await nodeEngine()
      return {
        Database: class {
          constructor(bytes: Uint8Array) {
            const db = new real.Database(bytes)
            return Object.assign(Object.create(db) as typeof db, { close: () => (closed.push('closed'), db.close()) })
          }
        } as unknown as typeof real.Database,
      }
    }
    await readSqliteFile(await sqliteFile(MIXED), undefined, { engine: counting })
    await expect(readSqliteFile(await sqliteFile(FTS5_TABLE_SQL), undefined, { engine: counting })).rejects.toThrow()
    await expect(readSqliteFile(new File(['x'.repeat(600)], 'x.db'), undefined, { engine: counting })).rejects.toThrow()
    expect(closed).toEqual(['closed', 'closed', 'closed'])
  })

  it('leaves the file as it was', async () => {
    const file = await sqliteFile(MIXED)
    const before = new Uint8Array(await file.arrayBuffer())
    await read(file)
    expect(new Uint8Array(await file.arrayBuffer())).toEqual(before)
  })

  it('quotes identifiers with inner quotes doubled', () => {
    expect(quoteIdentifier('a"b')).toBe('"a""b"')
    expect(quoteIdentifier('x; drop table y')).toBe('"x; drop table y"')
  })
})
