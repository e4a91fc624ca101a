#!/usr/bin/env node
// Import of a 100,000-row SQLite file into the local store, in Chromium:
//  - the time from the picked file to every row written in IndexedDB, as a
//    ratio to the time the sqlite3 command line takes to .dump the same
//    file (median of 3 each);
//  - the longest task on the page's main thread while the rows are read
//    and while they are written, target none over 200 ms.
// Builds a page of its own (ui/localdata/bench) with Vite into a temp dir,
// serves it and the file on loopback and drives Debian's chromium.
import { execFileSync, spawnSync } from 'node:child_process'
import { createServer } from 'node:http'
import { mkdtempSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { launchBrowser } from '../tests/e2e/browser/support.mjs'
import { serveStatic } from '../tests/server/lib/static.mjs'

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..')
const ui = join(repo, 'ui')
const ROWS = 100_000
const RUNS = 3
const LONG_TASK_TARGET_MS = 200

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}

if (spawnSync('sqlite3', ['-version']).status !== 0) {
  console.log('local-import: the sqlite3 command line is not installed (scripts/install-deps.sh)')
  process.exit(0)
}

async function buildPage(outDir) {
  const { build } = await import(pathToFileURL(join(ui, 'node_modules/vite/dist/node/index.js')).href)
  await build({
    root: join(ui, 'localdata/bench'),
    configFile: false,
    base: './',
    logLevel: 'warn',
    resolve: { alias: { '@': ui } },
    build: { outDir, emptyOutDir: true },
  })
}

// A members table of the kind a club would hold: ids, names, phones,
// levels, balances, times.
function makeFile(path) {
  execFileSync('sqlite3', [path], {
    input: `
      CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT, phone TEXT, level TEXT, balance REAL, created_at TEXT);
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ROWS})
      INSERT INTO members SELECT i, 'member ' || i, '139' || printf('%08d', i), CASE i % 3 WHEN 0 THEN 'VIP' WHEN 1 THEN 'Normal' ELSE 'Trial' END,
        (i % 1000) * 1.5, datetime(1780000000 + i * 60, 'unixepoch') FROM n;`,
  })
}

function timeDump(path) {
  const start = process.hrtime.bigint()
  execFileSync('sqlite3', [path, '.dump'], { stdio: ['ignore', 'ignore', 'inherit'], maxBuffer: 1 << 30 })
  return Number(process.hrtime.bigint() - start) / 1e6
}

function serve(dir) {
  const server = createServer((req, res) => {
    const reply = serveStatic(dir, new URL(req.url, 'http://x').pathname, req.method)
    res.writeHead(reply.status, reply.headers).end(reply.body)
  })
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)))
}

const outDir = mkdtempSync(join(tmpdir(), 'local-import-bench-'))
let server
let browser
try {
  await buildPage(outDir)
  const file = join(outDir, 'bench.db')
  makeFile(file)
  server = await serve(outDir)
  browser = await launchBrowser()
  const page = await browser.newPage()
  page.on('pageerror', (e) => console.error('page error:', e.message))
  await page.goto(`http://127.0.0.1:${server.address().port}/`)
  await page.waitForFunction(() => window.localImportBench)

  const dumps = []
  const imports = []
  for (let i = 0; i < RUNS; i++) {
    dumps.push(timeDump(file))
    imports.push(await page.evaluate(() => window.localImportBench.run('./bench.db')))
  }
  const rows = imports[0].rows
  const dump = median(dumps)
  const read = median(imports.map((r) => r.read))
  const write = median(imports.map((r) => r.write))
  const total = median(imports.map((r) => r.read + r.write))
  const longestRead = Math.max(...imports.map((r) => r.longestRead))
  const longestWrite = Math.max(...imports.map((r) => r.longestWrite))
  const longText = (ms) => (ms === 0 ? 'none over 50 ms' : `${ms.toFixed(0)} ms`)
  console.log(`local import: ${rows} rows, ${(statSync(file).size / 1048576).toFixed(1)} MiB file, median of ${RUNS}`)
  console.log(`import (read ${read.toFixed(0)} ms + write ${write.toFixed(0)} ms) ${total.toFixed(0)} ms / sqlite3 .dump ${dump.toFixed(0)} ms = ratio ${(total / dump).toFixed(2)}`)
  for (const [what, ms] of [['reading', longestRead], ['writing', longestWrite]]) {
    const ratio = ms / LONG_TASK_TARGET_MS
    console.log(`longest main-thread task while ${what}: ${longText(ms)}, target <= ${LONG_TASK_TARGET_MS} ms, ratio ${ratio.toFixed(2)} ${ratio <= 1 ? 'ok' : 'OVER'}`)
  }
} finally {
  await browser?.close()
  server?.close()
  rmSync(outDir, { recursive: true, force: true })
}
