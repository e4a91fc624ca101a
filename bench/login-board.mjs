#!/usr/bin/env node
// Login to a drawn board: from pressing "登录" to every tile of the board
// drawn with its money line. The shell (the test shell under Xvfb) against
// two references, alternately, with one stand-in and one board fixture:
//  - the floor: a bare WebKitGTK window (bench/bare_webview.cpp) with the
//    same UI build from disk over the same kind of origin (a custom scheme
//    registered secure and CORS-enabled), against the same stand-in: what
//    the engine costs; target shell / floor <= 1.1;
//  - the peer: Chromium with the page from another origin; target
//    shell / Chromium <= 1.3.
//
// The same script runs inside every page (in the shell and the floor through
// the page hook, bench/page_hook.cpp; in Chromium as an init script): once
// the login form is drawn and has sat still for a moment, it fills the form
// and presses the button, and it reports the time from that press to the
// second animation frame after the last tile with an order shows its "¥"
// line. Every side's page is of another origin than the stand-in, so each
// sends a preflight before a call with the token headers to a URL it has
// not asked about.
//
//   STANDIN_PORT=<n> node bench/login-board.mjs
// BENCH_ROUNDS rounds (default 9); BENCH_TEST_SHELL / BENCH_TEST_DIST run
// another build; BENCH_TARGET_SCALE scales the targets (bench/lib/targets.mjs);
// BENCH_BOARD=large for the 500-table board; BENCH_DETAIL=1
// also prints where the time goes between the press and the board: each
// side's API calls of its last run, in ms after the first, the steps between
// them as medians over the rounds, the billing lists as the page saw them
// (the way to the reply apart from the page's work after it), and the time
// the shell and the floor took to answer their pages' requests.
import { boardFixture, largeBoardFixture } from '../tests/server/fixtures/board.mjs'
import { controlClient, launchBrowser } from '../tests/e2e/browser/support.mjs'
import { median, machineLoad, startDisplay, startStandin } from './lib/desktop.mjs'
import {
  alternateRounds,
  DETAIL,
  PORT,
  TEST_DIST,
  chromiumSide,
  floorSide,
  missingBuilds,
  pageScript,
  posted,
  serveDist,
  shellSide,
} from './lib/board-runs.mjs'
import { callSteps, pageSteps, ratioOf, stepMedians, verdictLine } from './lib/board-report.mjs'
import { target } from './lib/targets.mjs'

const ROUNDS = Number(process.env.BENCH_ROUNDS) || 9
const FLOOR_TARGET = target(1.1)
const PEER_TARGET = target(1.3)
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

async function main() {
  const missing = missingBuilds()
  if (missing.length) {
    console.log(`login-board: not built: ${missing.join(', ')} (make native-test)`)
    process.exitCode = 1
    return
  }
  const { tiles, money } = expectedBoard()
  // No node counts here.
  const script = pageScript('board-page.js', [tiles, JSON.stringify(money), 0, 500, DETAIL])
  const loadBefore = machineLoad()
  const display = await startDisplay('1440x900')
  const standin = await startStandin(PORT, TEST_DIST)
  const control = controlClient(`https://127.0.0.1:${PORT}`)
  const server = await serveDist()
  const browser = await launchBrowser()
  const sides = {
    shell: shellSide(display),
    floor: floorSide(display),
    chromium: chromiumSide(browser, `http://127.0.0.1:${server.address().port}`),
  }
  let result
  try {
    const one = async (side) => {
      await control.reset()
      await control.call('POST', '/board/fixture', FIXTURE)
      let seen = []
      const drawn = posted('board')
      const ms = await side(script, {
        until: (messages) => {
          seen = messages
          return drawn(messages)
        },
      })
      const list = await control.requests({ kind: 'api' })
      const lists = list.filter((r) => r.path === '/api/billing/list').length
      if (lists < money.length) throw new Error(`the board was drawn after ${lists} billing lists, not ${money.length}`)
      return { ms, list, seen }
    }
    result = await alternateRounds(sides, ROUNDS, one)
  } finally {
    await browser.close()
    server.close()
    await standin.stop()
    await display.stop()
  }
  const { times, calls, rounds, pageCalls, served, failure } = result
  const board = LARGE ? '500 tables, 300 with an order' : 'the default board, 10 tables, 5 with an order'
  console.log(`login to board (${board}), ${ROUNDS} alternating rounds (${loadBefore} before, ${machineLoad()} after)`)
  if (failure) {
    console.log(`  FAILED: ${failure.message}`)
    process.exitCode = 1
    return
  }
  for (const [name, xs] of Object.entries(times)) {
    console.log(
      `  ${name} pressed -> every tile drawn: median ${median(xs).toFixed(0)} ms ` +
        `(min ${Math.min(...xs).toFixed(0)}, max ${Math.max(...xs).toFixed(0)})`,
    )
  }
  if (DETAIL) {
    for (const [name, list] of Object.entries(calls)) console.log(callSteps(name, list))
    for (const [name, runs] of Object.entries(rounds)) console.log(stepMedians(name, runs))
    for (const [name, runs] of Object.entries(pageCalls)) console.log(pageSteps(name, runs, times[name]))
    for (const [name, text] of Object.entries(served)) console.log(`  ${name}, its last run: ${text}`)
  }
  console.log(verdictLine(times, 'floor', FLOOR_TARGET))
  // What of the peer's lead the engine itself accounts for.
  console.log(`  (floor / chromium: median ${ratioOf(times, 'floor', 'chromium').toFixed(2)})`)
  console.log(verdictLine(times, 'chromium', PEER_TARGET))
}

await main()
