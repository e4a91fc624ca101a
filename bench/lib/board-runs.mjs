// The three sides the board benches hold against each other, each running
// one page script and reporting what the page posts:
//  - the test shell, watched through the page hook (bench/page_hook.cpp);
//  - the floor: the bare WebKitGTK window (bench/bare_webview.cpp) showing
//    the same build of the UI from disk over a custom scheme registered
//    secure and CORS-enabled, trusting the stand-in's certificate: what the
//    engine itself costs;
//  - Chromium with the page from another origin, as the shell's page is.
//
// A page script posts text messages ("board 812.3") and may wait for the
// bench ("wait swap"): the side calls the bench's onWait(name) and resolves
// the page's promise with its answer.
import { spawn } from 'node:child_process'
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { serveStatic } from '../../tests/server/lib/static.mjs'
import { postedCalls } from './board-report.mjs'
import { REPO, stopGroup, waitFor, WEBKIT_ENV } from './desktop.mjs'

export const PORT = Number(process.env.STANDIN_PORT) || 8443
export const DETAIL = process.env.BENCH_DETAIL === '1'
// BENCH_TEST_SHELL / BENCH_TEST_DIST measure another build (e.g. an earlier
// commit's, for a before-and-after); the floor and Chromium show that
// build's UI then.
export const TEST_SHELL = process.env.BENCH_TEST_SHELL || join(REPO, 'build-test', 'pluv-sass')
export const TEST_DIST = process.env.BENCH_TEST_DIST || join(REPO, 'dist-standin')
export const HOOK = join(REPO, 'build-test', 'bench', 'libpluv_page_hook.so')
export const BARE = join(REPO, 'build-test', 'bench', 'bench_bare_webview')
export const CERT = join(REPO, 'tests', 'server', '.cert', 'standin.pem')

// Missing builds, named for the bench's message.
export function missingBuilds() {
  return [TEST_SHELL, HOOK, BARE, join(TEST_DIST, 'index.html')].filter((f) => !existsSync(f))
}

// The page script from a template under bench/lib with its argument line.
export function pageScript(template, args) {
  return readFileSync(join(REPO, 'bench', 'lib', template), 'utf8').replace('/*ARGS*/', args.join(', '))
}

// The page's messages so far, each once, in the order they came.
function parseMessages(text) {
  return text
    .split('\n')
    .filter(Boolean)
    .map((l) => l.slice(l.indexOf(' ') + 1))
}

// One run of a WebKitGTK program with the page hook: resolves with what
// until(messages) returns once it returns something.
export async function hookedRun(
  binary,
  args,
  extraEnv,
  display,
  script,
  { until, onWait = async () => '', timeout = 90000, interval = 5 },
) {
  const tmp = mkdtempSync(join(tmpdir(), 'bench-hooked-'))
  const scriptFile = join(tmp, 'hook.js')
  const out = join(tmp, 'messages')
  writeFileSync(scriptFile, script)
  writeFileSync(out, '')
  const child = spawn(binary, args, {
    detached: true,
    stdio: 'ignore',
    env: {
      ...process.env,
      ...display.env,
      ...WEBKIT_ENV,
      XDG_DATA_HOME: join(tmp, 'data'),
      LD_PRELOAD: HOOK,
      PLUV_PAGE_HOOK_SCRIPT: scriptFile,
      PLUV_PAGE_HOOK_OUT: out,
      // Where the program's own serving of the page's files goes.
      ...(DETAIL ? { PLUV_PAGE_HOOK_SCHEME_TIMES: '1' } : {}),
      ...extraEnv,
    },
  })
  const answered = new Set()
  let ended = null
  child.once('exit', (code, signal) => (ended = `${binary} ended (${code ?? signal})`))
  try {
    return await waitFor(
      `the page in ${binary}`,
      async () => {
        if (ended) throw new Error(ended)
        const messages = parseMessages(readFileSync(out, 'utf8'))
        for (const m of messages) {
          if (!m.startsWith('wait ') || answered.has(m)) continue
          answered.add(m)
          const name = m.slice(5)
          writeFileSync(`${out}.${name}`, String(await onWait(name)))
        }
        return until(messages)
      },
      timeout,
      interval,
    )
  } finally {
    await stopGroup(child)
    rmSync(tmp, { recursive: true, force: true })
  }
}

export function shellSide(display) {
  return (script, handlers) =>
    hookedRun(TEST_SHELL, [], { SHELL_TEST_IGNORE_TLS_ERRORS: '1' }, display, script, handlers)
}

export function floorSide(display) {
  const args = ['--dist', TEST_DIST, '--trust-cert', CERT, '--trust-host', '127.0.0.1']
  return (script, handlers) => hookedRun(BARE, args, {}, display, script, handlers)
}

// The UI build served over plain http on a port of its own: another origin
// than the stand-in's.
export function serveDist(dir = TEST_DIST) {
  const server = createServer((req, res) => {
    const reply = serveStatic(dir, new URL(req.url, 'http://x').pathname, req.method)
    res.writeHead(reply.status, reply.headers).end(reply.body)
  })
  return new Promise((r) => server.listen(0, '127.0.0.1', () => r(server)))
}

export function chromiumSide(browser, origin) {
  return async (script, { until, onWait = async () => '' }) => {
    const context = await browser.newContext({
      ignoreHTTPSErrors: true,
      viewport: { width: 1440, height: 900 },
      locale: 'zh-CN',
    })
    try {
      const messages = []
      await context.exposeFunction('pluvPageHook', (m) => messages.push(m))
      await context.exposeFunction('pluvPageHookWait', async (name) => {
        messages.push(`wait ${name}`)
        return String(await onWait(name))
      })
      await context.addInitScript(script)
      const page = await context.newPage()
      await page.goto(`${origin}/`)
      return await waitFor(`the page in Chromium (${origin})`, () => until(messages), 90000)
    } finally {
      await context.close()
    }
  }
}

// The number a page posted after `name` ("board 812.3" -> 812.3), if it did.
export function posted(name) {
  return (messages) => {
    const line = messages.find((m) => m.startsWith(`${name} `))
    return line === undefined ? undefined : Number(line.split(' ')[1])
  }
}

// A page that reports "fail <why>" ends its run with that error.
export function postedOrFailed(name) {
  const value = posted(name)
  return (messages) => {
    const failed = messages.find((m) => m.startsWith('fail '))
    if (failed) throw new Error(`the page says: ${failed.slice(5)}`)
    return value(messages)
  }
}

// The program's answers to its page's requests, from the hook's "native
// served <ms> <path>" lines: how many, their sum and the longest.
export function servedSummary(messages) {
  const served = messages
    .filter((m) => m.startsWith('native served '))
    .map((m) => {
      const [, , ms, path] = m.split(' ')
      return { ms: Number(ms), path }
    })
  if (served.length === 0) return 'no scheme answers seen'
  const total = served.reduce((sum, s) => sum + s.ms, 0)
  const longest = served.reduce((a, b) => (b.ms > a.ms ? b : a))
  return (
    `${served.length} scheme answers, ${total.toFixed(1)} ms in all, ` +
    `longest ${longest.ms.toFixed(1)} ms (${longest.path})`
  )
}

// Runs `one(side)` once for each side without counting it (caches, the
// certificate, the JIT), then `count` rounds with the sides' order turned by
// one each round, so no side always runs first on a machine that has just
// done something else. `one` answers { ms, list, seen }: the time, the
// stand-in's API calls and the page's messages. An error ends the runs and is
// answered, not thrown, so the caller still stops what it started and reports.
export async function alternateRounds(sides, count, one) {
  const names = Object.keys(sides)
  const each = () => Object.fromEntries(names.map((n) => [n, []]))
  const runs = { times: each(), calls: {}, rounds: each(), pageCalls: each(), served: {}, failure: null }
  try {
    for (const side of Object.values(sides)) await one(side)
    for (let n = 0; n < count; n++) {
      const order = [...names.slice(n % names.length), ...names.slice(0, n % names.length)]
      for (const name of order) {
        const { ms, list, seen } = await one(sides[name])
        runs.times[name].push(ms)
        runs.calls[name] = list
        runs.rounds[name].push(list)
        runs.pageCalls[name].push(postedCalls(seen))
        runs.served[name] = servedSummary(seen)
      }
    }
  } catch (error) {
    runs.failure = error
  }
  return runs
}
