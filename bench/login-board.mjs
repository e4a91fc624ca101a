#!/usr/bin/env node
// Login to a drawn board: from pressing "登录" to every tile of the board
// drawn with its money line, in the test shell (under Xvfb) and in Chromium,
// alternately, against one stand-in and one board fixture. Target: the
// shell's median at most 1.5 times Chromium's.
//
// The same script runs inside every page (in the shell through the page hook,
// bench/page_hook.cpp; in Chromium as an init script): once the login form is
// drawn and has sat still for a moment, it fills the form and presses the
// button, and it reports the time from that press to the second animation
// frame after the last tile with an order shows its "¥" line. Every page is
// the same build (dist-standin/). Chromium loads it from the stand-in, as a
// browser would from the server, so its API calls are same-origin; the
// shell's page has an origin of its own, so each of its calls with the token
// headers is preceded by a CORS preflight. A third run, Chromium loading the
// page from another origin, makes the same calls as the shell and shows how
// much of the difference is the engine and how much the preflights.
//
//   STANDIN_PORT=<n> node bench/login-board.mjs
// BENCH_ROUNDS rounds (default 9); BENCH_TEST_SHELL runs another test shell; BENCH_BOARD=large for the 500-table board;
// BENCH_DETAIL=1 also prints each side's API calls of its last run, in ms
// after the first (where the time goes between the press and the board).
import { spawn } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { boardFixture, largeBoardFixture } from '../tests/server/fixtures/board.mjs'
import { serveStatic } from '../tests/server/lib/static.mjs'
import { controlClient, launchBrowser } from '../tests/e2e/browser/support.mjs'
import {
  REPO,
  median,
  machineLoad,
  startDisplay,
  startStandin,
  stopGroup,
  waitFor,
  WEBKIT_ENV,
} from './lib/desktop.mjs'

const ROUNDS = Number(process.env.BENCH_ROUNDS) || 9
const TARGET = 1.5
const PORT = Number(process.env.STANDIN_PORT) || 8443
const DIST = join(REPO, 'dist-standin')
const SHELL = process.env.BENCH_TEST_SHELL || join(REPO, 'build-test', 'pluv-sass')
const HOOK = join(REPO, 'build-test', 'bench', 'libpluv_page_hook.so')
const LARGE = process.env.BENCH_BOARD === 'large'
const FIXTURE = LARGE ? { name: 'large', tables: 500, active: 300, types: 5 } : { name: 'board' }

// What "every tile drawn with its money line" means for the fixture.
function expectedBoard() {
  const f = LARGE ? largeBoardFixture(FIXTURE) : boardFixture()
  const money = f.tables
    .filter((t) => t.order_id && (t.rows ?? []).reduce((s, r) => s + (r.amount ?? 0), 0) !== 0)
    .map((t) => t.number)
  return { tiles: f.tables.length, money }
}

// The page script with this fixture's board; no node counts here.
function pageScript({ tiles, money }) {
  const template = readFileSync(join(REPO, 'bench', 'lib', 'board-page.js'), 'utf8')
  return template.replace('/*ARGS*/', [tiles, JSON.stringify(money), 0, 500].join(', '))
}

function serveDist() {
  const server = createServer((req, res) => {
    const reply = serveStatic(DIST, new URL(req.url, 'http://x').pathname, req.method)
    res.writeHead(reply.status, reply.headers).end(reply.body)
  })
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)))
}

async function shellRun(display, script) {
  const tmp = mkdtempSync(join(tmpdir(), 'bench-login-'))
  const scriptFile = join(tmp, 'hook.js')
  const out = join(tmp, 'messages')
  writeFileSync(scriptFile, script)
  writeFileSync(out, '')
  const child = spawn(SHELL, [], {
    detached: true,
    stdio: 'ignore',
    env: {
      ...process.env,
      ...display.env,
      ...WEBKIT_ENV,
      XDG_DATA_HOME: join(tmp, 'data'),
      SHELL_TEST_IGNORE_TLS_ERRORS: '1',
      LD_PRELOAD: HOOK,
      PLUV_PAGE_HOOK_SCRIPT: scriptFile,
      PLUV_PAGE_HOOK_OUT: out,
    },
  })
  try {
    const line = await waitFor(
      'the board in the shell',
      () =>
        readFileSync(out, 'utf8')
          .split('\n')
          .find((l) => l.split(' ')[1] === 'board'),
      60000,
    )
    return Number(line.split(' ')[2])
  } finally {
    await stopGroup(child)
    rmSync(tmp, { recursive: true, force: true })
  }
}

async function chromiumRun(browser, origin, script) {
  const context = await browser.newContext({
    ignoreHTTPSErrors: true,
    viewport: { width: 1440, height: 900 },
    locale: 'zh-CN',
  })
  try {
    const messages = []
    await context.exposeFunction('pluvPageHook', (m) => messages.push(m))
    await context.addInitScript(script)
    const page = await context.newPage()
    await page.goto(`${origin}/`)
    const line = await waitFor('the board in Chromium', () => messages.find((m) => m.startsWith('board ')), 60000)
    return Number(line.split(' ')[1])
  } finally {
    await context.close()
  }
}

async function main() {
  for (const need of [SHELL, HOOK, join(DIST, 'index.html')]) {
    if (!existsSync(need)) {
      console.log(`login-board: ${need} is not built (make native-test)`)
      return
    }
  }
  const script = pageScript(expectedBoard())
  const loadBefore = machineLoad()
  const display = await startDisplay('1440x900')
  const standin = await startStandin(PORT, DIST)
  const control = controlClient(`https://127.0.0.1:${PORT}`)
  const server = await serveDist()
  const origin = `http://127.0.0.1:${server.address().port}`
  const browser = await launchBrowser()
  const times = { shell: [], chromium: [], 'chromium, page from another origin': [] }
  const calls = {}
  try {
    const runs = {
      shell: () => shellRun(display, script),
      chromium: () => chromiumRun(browser, `https://127.0.0.1:${PORT}`, script),
      'chromium, page from another origin': () => chromiumRun(browser, origin, script),
    }
    const fresh = async () => {
      await control.reset()
      await control.call('POST', '/board/fixture', FIXTURE)
    }
    // One of each first, not counted: caches, certificate, JIT.
    for (const run of Object.values(runs)) {
      await fresh()
      await run()
    }
    const names = Object.keys(runs)
    for (let n = 0; n < ROUNDS; n++) {
      const order = [...names.slice(n % names.length), ...names.slice(0, n % names.length)]
      for (const name of order) {
        await fresh()
        times[name].push(await runs[name]())
        calls[name] = await control.requests({ kind: 'api' })
      }
    }
  } finally {
    await browser.close()
    server.close()
    await standin.stop()
    await display.stop()
  }
  const ratioTo = (name) => median(times.shell.map((s, i) => s / times[name][i]))
  const ratio = ratioTo('chromium')
  const board = LARGE ? '500 tables, 300 with an order' : 'the default board, 10 tables, 5 with an order'
  console.log(`login to board (${board}), ${ROUNDS} alternating rounds (${loadBefore} before, ${machineLoad()} after)`)
  for (const [name, xs] of Object.entries(times)) {
    console.log(
      `  ${name} pressed -> every tile drawn: median ${median(xs).toFixed(0)} ms ` +
        `(min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)})`,
    )
  }
  if (process.env.BENCH_DETAIL === '1') {
    for (const [name, list] of Object.entries(calls)) {
      const t0 = list[0]?.time ?? 0
      console.log(
        `  ${name} API calls (ms after the first): ` +
          list.map((r) => `${r.time - t0} ${r.method} ${r.path}`).join(', '),
      )
    }
  }
  console.log(
    `  (shell / chromium with the page from another origin: median ${ratioTo('chromium, page from another origin').toFixed(2)})`,
  )
  console.log(
    `  ratio shell / chromium: median ${ratio.toFixed(2)} (target <= ${TARGET}) ${ratio <= TARGET ? 'ok' : 'over target'}`,
  )
}

await main()
