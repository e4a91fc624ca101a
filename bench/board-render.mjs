#!/usr/bin/env node
// Cost of the table board with 500 tables, 300 of them in use, in Chromium:
//  - one pass of the one-second tick plus the redraw (median of 60 ticks),
//    target under 4 ms;
//  - from the last billing reply of a load to the board drawn with it
//    (median of 9 loads), target under 50 ms.
// Builds a page of its own (ui/board/bench) with Vite into a temp dir, serves
// it on loopback and drives Debian's chromium. A board not drawn whole
// fails; a figure over its target (BENCH_TARGET_SCALE scales them,
// bench/lib/targets.mjs) is printed as such.
import { createServer } from 'node:http'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { launchBrowser } from '../tests/e2e/browser/support.mjs'
import { largeBoardFixture } from '../tests/server/fixtures/board.mjs'
import { serveStatic } from '../tests/server/lib/static.mjs'
import { target } from './lib/targets.mjs'

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..')
const ui = join(repo, 'ui')
const TICKS = 60
const LOADS = 9
const TICK_TARGET_MS = target(4)
const LOAD_TARGET_MS = target(50)

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}

async function buildPage(outDir) {
  const { build } = await import(pathToFileURL(join(ui, 'node_modules/vite/dist/node/index.js')).href)
  const vue = (await import(pathToFileURL(join(ui, 'node_modules/@vitejs/plugin-vue/dist/index.mjs')).href)).default
  await build({
    root: join(ui, 'board/bench'),
    configFile: false,
    base: './',
    logLevel: 'warn',
    plugins: [vue()],
    resolve: { alias: { '@': ui } },
    build: { outDir, emptyOutDir: true },
  })
}

function serve(dir) {
  const server = createServer((req, res) => {
    const reply = serveStatic(dir, new URL(req.url, 'http://x').pathname, req.method)
    res.writeHead(reply.status, reply.headers).end(reply.body)
  })
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)))
}

const outDir = mkdtempSync(join(tmpdir(), 'board-bench-'))
let server
let browser
try {
  await buildPage(outDir)
  server = await serve(outDir)
  browser = await launchBrowser()
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 } })
  page.on('pageerror', (e) => console.error('page error:', e.message))
  await page.goto(`http://127.0.0.1:${server.address().port}/`)
  await page.waitForFunction(() => window.boardBench)

  const fixture = largeBoardFixture({ tables: 500, active: 300, types: 5 })
  const loads = []
  let shape
  for (let i = 0; i < LOADS; i++) {
    const r = await page.evaluate((f) => window.boardBench.load(f), fixture)
    loads.push(r)
    shape = r
  }
  // Warm up, then time the ticks.
  for (let i = 0; i < 10; i++) await page.evaluate(() => window.boardBench.tick())
  const ticks = []
  for (let i = 0; i < TICKS; i++) ticks.push(await page.evaluate(() => window.boardBench.tick()))

  const tick = median(ticks)
  const laidOut = median(loads.map((r) => r.laidOut))
  const frame = median(loads.map((r) => r.frame))
  console.log(`board: ${shape.tiles} tiles drawn, ${shape.active} with a clock`)
  // Timings of a board that was not drawn whole say nothing.
  if (shape.tiles !== 500 || shape.active !== 300) {
    console.log('  FAILED: the board did not draw its 500 tiles, 300 with a clock')
    process.exitCode = 1
  }
  console.log(
    `tick + redraw: ${tick.toFixed(2)} ms per tick (median of ${TICKS}), target < ${TICK_TARGET_MS} ms, ratio ${(tick / TICK_TARGET_MS).toFixed(2)} ${tick < TICK_TARGET_MS ? 'ok' : 'over target'}`,
  )
  console.log(
    `last billing reply -> board drawn: ${frame.toFixed(2)} ms to the next frame (${laidOut.toFixed(2)} ms to layout; median of ${LOADS} loads), target < ${LOAD_TARGET_MS} ms, ratio ${(frame / LOAD_TARGET_MS).toFixed(2)} ${frame < LOAD_TARGET_MS ? 'ok' : 'over target'}`,
  )
} finally {
  await browser?.close()
  server?.close()
  rmSync(outDir, { recursive: true, force: true })
}
