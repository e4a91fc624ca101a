#!/usr/bin/env node
// A table action on a busy board: 50 tables open with their bills and one
// idle, from pressing "直接开台" on the idle one to every tile redrawn from
// the lists the board reloads after it (the open call, each type's table
// list, then the 51 billing lists one after another). The shell (the test
// shell under Xvfb) against two references, alternately, with one stand-in:
//  - the floor: a bare WebKitGTK window with the same UI build from disk,
//    the same kind of origin (what the engine costs); target shell / floor
//    <= 1.1;
//  - Chromium with the page from another origin; target shell / Chromium
//    <= 1.3.
// Before each press the bench raises every bill on the stand-in (the page
// waits for it, bench/lib/table-action-page.js), so the press is done only
// when every money line shows its new amount. A side whose page never gets
// there fails the bench.
//
//   STANDIN_PORT=<n> node bench/table-action.mjs
// BENCH_ROUNDS rounds (default 9); BENCH_TEST_SHELL / BENCH_TEST_DIST run
// another build; BENCH_TARGET_SCALE scales the targets (bench/lib/targets.mjs);
// BENCH_DETAIL=1 also prints where the time goes, as
// bench/login-board.mjs does, for the calls since the press.
import { largeBoardFixture } from '../tests/server/fixtures/board.mjs'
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
  postedOrFailed,
  serveDist,
  shellSide,
} from './lib/board-runs.mjs'
import { callSteps, pageSteps, ratioOf, stepMedians, verdictLine } from './lib/board-report.mjs'
import { target } from './lib/targets.mjs'

const ROUNDS = Number(process.env.BENCH_ROUNDS) || 9
const FLOOR_TARGET = target(1.1)
const PEER_TARGET = target(1.3)
const SHAPE = { name: 'large', tables: 51, active: 50, types: 5 }

const fixture = largeBoardFixture(SHAPE)
const money = fixture.tables.filter((t) => t.order_id).map((t) => t.number)
const idle = fixture.tables.find((t) => !t.order_id).number
// The same board with every bill one yuan higher.
const raised = {
  types: fixture.types,
  tables: fixture.tables.map((t) => ({ ...t, rows: t.rows?.map((r) => ({ ...r, amount: r.amount + 100 })) })),
}

async function main() {
  const missing = missingBuilds()
  if (missing.length) {
    console.log(`table-action: not built: ${missing.join(', ')} (make native-test)`)
    process.exitCode = 1
    return
  }
  const script = pageScript('table-action-page.js', [
    fixture.tables.length,
    JSON.stringify(money),
    JSON.stringify(idle),
    500,
  ])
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
      await control.call('POST', '/board/fixture', SHAPE)
      let since = 0
      let seen = []
      const done = postedOrFailed('action')
      const ms = await side(script, {
        until: (messages) => {
          seen = messages
          return done(messages)
        },
        onWait: async () => {
          await control.call('POST', '/board/fixture', raised)
          since = (await control.requests({ kind: 'api' })).at(-1)?.seq ?? 0
          return 'raised'
        },
      })
      const list = await control.requests({ kind: 'api', since })
      const opened = list.filter((r) => r.path === '/api/table/open' && r.status === 200).length
      const lists = list.filter((r) => r.path === '/api/billing/list').length
      if (opened !== 1 || lists < money.length + 1)
        throw new Error(`the press made ${opened} open calls and ${lists} billing lists, not 1 and ${money.length + 1}`)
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
  const board = `${SHAPE.tables} tables, ${SHAPE.active} open, ${SHAPE.types} types`
  console.log(
    `table action (直接开台 on ${board}), ${ROUNDS} alternating rounds (${loadBefore} before, ${machineLoad()} after)`,
  )
  if (failure) {
    console.log(`  FAILED: ${failure.message}`)
    process.exitCode = 1
    return
  }
  for (const [name, xs] of Object.entries(times)) {
    console.log(
      `  ${name} pressed -> every tile redrawn: median ${median(xs).toFixed(0)} ms ` +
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
