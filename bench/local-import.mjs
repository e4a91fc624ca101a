#!/usr/bin/env node
// Import of a 100,000-row SQLite file into the local store, in the test
// shell (WebKitGTK, under Xvfb) and in Chromium, against each engine's own
// floor:
//  - the import: the app's local database page, logged in, given the file
//    in its file control, timed from the pick to its "已导入" message;
//  - the floor: the same 100,000 records written by a plain IndexedDB put
//    loop in one transaction, in the same engine, in the same run;
//  - the re-import: the same file picked again in the same page, over the
//    table the import has just made, timed the same way;
//  - targets per engine: import <= 1.5 x floor (medians), re-import <=
//    1.2 x import (the median of each run's pair), and the longest
//    main-thread stall while the import runs <= 200 ms, from an animation
//    frame and timer gap probe (WebKitGTK has no long-task entries); a
//    figure over its target is printed as such;
//  - the verdict fails (exit 1) unless the store holds exactly the file's
//    rows and meta after the import and again after the re-import, each
//    record written by that import, and the floor's store its 100,000
//    records; a missing build or a run that does not end fails too.
// Every measurement is a fresh engine with a fresh profile on disk, as the
// app's: a new shell process with its own data folder, a new Chromium with
// its own user-data folder. The same page script (bench/lib/local-import-page.js)
// runs in both, through the page hook (bench/page_hook.cpp) in the shell and
// as an init script in Chromium.
//
//   STANDIN_PORT=<n> node bench/local-import.mjs
// BENCH_UI=<dist folder> measures another UI build in Chromium (default
// dist-standin/), BENCH_TEST_SHELL=<program> another test shell (default
// build-test/pluv-sass; it embeds its own UI); BENCH_RUNS (default 3);
// BENCH_ENGINES=shell,chromium (default both); BENCH_TARGET_SCALE scales
// the targets (bench/lib/targets.mjs).
import { execFileSync, spawnSync } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs'
import { createServer } from 'node:https'
import { tmpdir } from 'node:os'
import { createRequire } from 'node:module'
import { join, resolve } from 'node:path'
import { pathToFileURL } from 'node:url'
import { CHROMIUM_ARGS } from '../tests/e2e/browser/support.mjs'
import { loadCertificate } from '../tests/server/lib/cert.mjs'
import { REPO, median, machineLoad, startDisplay, startStandin, waitFor } from './lib/desktop.mjs'
import { HOOK, hookedRun } from './lib/board-runs.mjs'
import { target } from './lib/targets.mjs'

// playwright-core is installed for the end-to-end tests; take theirs.
const playwright = await import(
  pathToFileURL(createRequire(join(REPO, 'tests', 'e2e', 'browser', 'support.mjs')).resolve('playwright-core')).href
)
const chromium = playwright.chromium ?? playwright.default.chromium

const ROWS = 100_000
const RUNS = Number(process.env.BENCH_RUNS) || 3
const RATIO_TARGET = target(1.5)
const REIMPORT_TARGET = target(1.2)
const STALL_TARGET_MS = target(200)
const PORT = Number(process.env.STANDIN_PORT) || 8443
const DIST = resolve(process.env.BENCH_UI || join(REPO, 'dist-standin'))
const SHELL = resolve(process.env.BENCH_TEST_SHELL || join(REPO, 'build-test', 'pluv-sass'))
const ENGINES = (process.env.BENCH_ENGINES || 'shell,chromium').split(',')
const SOURCE = 'bench.db'
// The import and the re-import in one run.
const RUN_TIMEOUT_MS = 480_000

// A members table of the kind a club would hold: ids, names, phones,
// levels, balances, times. The page script knows the same formula.
function makeFile(path) {
  execFileSync('sqlite3', [path], {
    input: `
      CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT, phone TEXT, level TEXT, balance REAL, created_at TEXT);
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${ROWS})
      INSERT INTO members SELECT i, 'member ' || i, '139' || printf('%08d', i), CASE i % 3 WHEN 0 THEN 'VIP' WHEN 1 THEN 'Normal' ELSE 'Trial' END,
        (i % 1000) * 1.5, datetime(1780000000 + i * 60, 'unixepoch') FROM n;`,
  })
}

// The file over https with the stand-in's certificate, which both engines
// accept from 127.0.0.1, open to the pages' origins.
function serveFile(path) {
  const body = readFileSync(path)
  const server = createServer(loadCertificate(join(REPO, 'tests', 'server', '.cert')), (req, res) => {
    res.writeHead(200, {
      'content-type': 'application/octet-stream',
      'access-control-allow-origin': '*',
      'content-length': body.length,
    })
    res.end(body)
  })
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)))
}

function pageScript(mode, fileUrl) {
  const template = readFileSync(join(REPO, 'bench', 'lib', 'local-import-page.js'), 'utf8')
  return template.replace('/*ARGS*/', [mode, fileUrl, ROWS, SOURCE].map((v) => JSON.stringify(v)).join(', '))
}

// One timed line ("import <ms> <stall> <storing stall> <stored at>") with
// its "gaps <tag> ..." detail and the check after it ("stored <n> <verdict>").
function timedResult(lines, tag, checked) {
  const timed = lines.find((l) => l.startsWith(`${tag} `))
  const stored = lines.find((l) => l.startsWith(`${checked} `))
  if (!timed || !stored) return null
  const [, ms, stall, storingStall, storedAt] = timed.split(' ')
  const [, rows, ...verdict] = stored.split(' ')
  const gaps = lines.find((l) => l.startsWith(`gaps ${tag} `))?.slice(`gaps ${tag} `.length) ?? ''
  return {
    ms: Number(ms),
    stall: stall === undefined ? null : Number(stall),
    storingStall: storingStall === undefined ? null : Number(storingStall),
    storedAt: storedAt === undefined ? null : Number(storedAt),
    gaps,
    rows: Number(rows),
    verdict: verdict.join(' '),
  }
}

// A floor run answers { floor }, an import run { fresh, again } (the
// import and the re-import), once the page has posted all of it.
function readResult(lines) {
  const failed = lines.find((l) => l.startsWith('failed '))
  if (failed) throw new Error(`the page reported: ${failed}`)
  const floor = timedResult(lines, 'floor', 'stored')
  if (floor) return { floor }
  const fresh = timedResult(lines, 'import', 'stored')
  const again = timedResult(lines, 'reimport', 'restored')
  return fresh && again ? { fresh, again } : null
}

function shellRun(display, mode, fileUrl) {
  const env = { SHELL_TEST_IGNORE_TLS_ERRORS: '1', SHELL_TEST_START_PATH: '/data' }
  return hookedRun(SHELL, [], env, display, pageScript(mode, fileUrl), {
    until: readResult,
    timeout: RUN_TIMEOUT_MS,
    interval: 100,
  })
}

async function chromiumRun(mode, fileUrl) {
  const profile = mkdtempSync(join(tmpdir(), 'bench-import-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    ignoreHTTPSErrors: true,
    viewport: { width: 1440, height: 900 },
    locale: 'zh-CN',
  })
  try {
    const messages = []
    await context.exposeFunction('pluvPageHook', (m) => messages.push(m))
    await context.addInitScript(pageScript(mode, fileUrl))
    const page = context.pages()[0] ?? (await context.newPage())
    await page.goto(`https://127.0.0.1:${PORT}/data`)
    return await waitFor(`the ${mode} in Chromium`, () => readResult(messages), RUN_TIMEOUT_MS, 100)
  } finally {
    await context.close()
    rmSync(profile, { recursive: true, force: true })
  }
}

const list = (runs, pick) => runs.map((r) => pick(r).toFixed(0)).join(', ')

// Prints one engine's figures; answers "FAILED" when a run did not store
// what it should, else "ok" or "over target".
function report(engine, floors, runs) {
  const imports = runs.map((r) => r.fresh)
  const agains = runs.map((r) => r.again)
  const floor = median(floors.map((r) => r.ms))
  const time = median(imports.map((r) => r.ms))
  const again = median(agains.map((r) => r.ms))
  const stall = Math.max(...imports.map((r) => r.stall))
  const ratio = time / floor
  // Each re-import against the import before it in the same page.
  const againRatio = median(runs.map((r) => r.again.ms / r.fresh.ms))
  const wrong = [...floors, ...imports, ...agains].filter((r) => r.verdict !== 'ok' || r.rows !== ROWS)
  const stored = wrong.length === 0
  const within = ratio <= RATIO_TARGET && againRatio <= REIMPORT_TARGET && stall <= STALL_TARGET_MS
  const verdict = !stored ? 'FAILED' : within ? 'ok' : 'over target'
  console.log(
    `  ${engine}: import ${time.toFixed(0)} ms / floor ${floor.toFixed(0)} ms = ratio ${ratio.toFixed(2)} ` +
      `(target <= ${RATIO_TARGET}); re-import ${again.toFixed(0)} ms beside import ${time.toFixed(0)} ms = ` +
      `ratio ${againRatio.toFixed(2)} (target <= ${REIMPORT_TARGET}); longest stall ${stall.toFixed(0)} ms ` +
      `(target <= ${STALL_TARGET_MS}); rows stored ` +
      `${stored ? `${ROWS} of ${ROWS} after each, each as in the file` : 'WRONG'} -> ${verdict}`,
  )
  console.log(
    `    imports ${list(imports, (r) => r.ms)} ms (stalls ${list(imports, (r) => r.stall)}); ` +
      `re-imports ${list(agains, (r) => r.ms)} ms (stalls ${list(agains, (r) => r.stall)}); ` +
      `floors ${list(floors, (r) => r.ms)} ms`,
  )
  // Where the stall was: up to the moment every row was stored (reading
  // the file and writing it), or after, while the page shows the table.
  const storing = Math.max(...imports.map((r) => r.storingStall))
  console.log(
    `    longest stall while the rows are read and stored: ${storing.toFixed(0)} ms; ` +
      `all rows stored at ${list(imports, (r) => r.storedAt)} ms of the imports, ` +
      `${list(agains, (r) => r.storedAt)} ms of the re-imports`,
  )
  for (const r of wrong) console.log(`    stored ${r.rows}: ${r.verdict}`)
  return verdict
}

async function main() {
  if (spawnSync('sqlite3', ['-version']).status !== 0) {
    console.log('local-import: FAILED: the sqlite3 command line is not installed (scripts/install-deps.sh)')
    return false
  }
  const needs = [join(DIST, 'index.html')]
  if (ENGINES.includes('shell')) needs.push(SHELL, HOOK)
  const missing = needs.filter((need) => !existsSync(need))
  if (missing.length) {
    console.log(`local-import: FAILED: not built: ${missing.join(', ')} (make native-test)`)
    return false
  }
  const tmp = mkdtempSync(join(tmpdir(), 'local-import-bench-'))
  const file = join(tmp, SOURCE)
  makeFile(file)
  const fileMiB = (statSync(file).size / 1048576).toFixed(1)
  const loadBefore = machineLoad()
  const display = ENGINES.includes('shell') ? await startDisplay('1440x900') : null
  const standin = await startStandin(PORT, DIST)
  const server = await serveFile(file)
  const fileUrl = `https://127.0.0.1:${server.address().port}/${SOURCE}`
  const runs = {
    shell: (mode) => shellRun(display, mode, fileUrl),
    chromium: (mode) => chromiumRun(mode, fileUrl),
  }
  const results = {}
  try {
    for (const engine of ENGINES) {
      const floors = []
      const imports = []
      // Side by side, the order turned each round.
      for (let n = 0; n < RUNS; n++) {
        for (const mode of n % 2 ? ['import', 'floor'] : ['floor', 'import']) {
          const result = await runs[engine](mode)
          if (result.floor) floors.push(result.floor)
          else imports.push(result)
          for (const [what, r] of Object.entries(result)) {
            console.error(
              `  (${engine} ${what} ${n + 1}: ${r.ms.toFixed(0)} ms, ${r.rows} rows stored` +
                `${r.gaps ? `; longest gaps: ${r.gaps}` : ''})`,
            )
          }
        }
      }
      results[engine] = { floors, imports }
    }
  } finally {
    server.close()
    await standin.stop()
    await display?.stop()
    rmSync(tmp, { recursive: true, force: true })
  }
  console.log(
    `local import: ${ROWS} rows, a ${fileMiB} MiB file; UI ${DIST}` +
      (ENGINES.includes('shell') ? `, shell ${SHELL}` : '') +
      `; median of ${RUNS} each (${loadBefore} before, ${machineLoad()} after)`,
  )
  const verdicts = Object.entries(results).map(([engine, { floors, imports }]) => report(engine, floors, imports))
  const verdict = ['FAILED', 'over target', 'ok'].find((v) => verdicts.includes(v)) ?? 'ok'
  console.log(`  verdict: ${verdict}`)
  return verdict !== 'FAILED'
}

// A run that fails (a page that never reports, a program that ends) is
// work that did not happen, as are rows not all there.
const ok = await main().catch((error) => {
  console.log(`local-import: FAILED: ${error.message}`)
  return false
})
process.exitCode = ok ? 0 : 1
