// @vitest-environment node
import { expect, it, vi } from 'vitest'

const init = vi.hoisted(() => vi.fn<(config: { locateFile: (file: string) => string }) => Promise<unknown>>())
vi.mock('sql.js', () => ({ default: init }))
vi.mock('sql.js/dist/sql-wasm.wasm?url', () => ({ default: '/assets/sql-wasm-test.wasm' }))

import { loadSqlEngine } from './sqlEngine'

it('loads once, shares the engine, and starts afresh after a failed loading', async () => {
  const engine = { Database: class {} }
  init.mockRejectedValueOnce(new Error('offline')).mockResolvedValue(engine)
  await expect(loadSqlEngine()).rejects.toThrow('offline')
  await expect(loadSqlEngine()).resolves.toBe(engine)
  await expect(loadSqlEngine()).resolves.toBe(engine)
  expect(init).toHaveBeenCalledTimes(2)
  const { locateFile } = init.mock.calls[1][0]
  expect(['sql-wasm.wasm', 'sql-wasm-browser.wasm'].map(locateFile)).toEqual([
    '/assets/sql-wasm-test.wasm',
    '/assets/sql-wasm-test.wasm',
  ])
})
