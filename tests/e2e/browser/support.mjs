// Shared pieces of the browser end-to-end specs: a stand-in back-end of
// their own on a free port (with a client for its control API), Debian's
// chromium through playwright-core, a login through the real form, and
// screenshots under out/screenshots/.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { request as httpsRequest, Agent } from 'node:https'
import { mkdirSync } from 'node:fs'
import { isDeepStrictEqual } from 'node:util'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { after, beforeEach } from 'node:test'
import { chromium } from 'playwright-core'
import { ACCOUNTS as DEMO_ACCOUNTS } from '../../server/data/accounts.mjs'

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..')
export const screenshotDir = join(repoRoot, 'out', 'screenshots')

// The UI build the specs drive: dist/ unless E2E_DIST names another.
export function distDir() {
  return process.env.E2E_DIST ? resolve(process.env.E2E_DIST) : join(repoRoot, 'dist')
}

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--ignore-certificate-errors',
]

// The stand-in's demo accounts by name, as the login form takes them.
export const ACCOUNTS = Object.fromEntries(
  DEMO_ACCOUNTS.map(({ account, password }) => [account, { username: account, password }]),
)

const insecureAgent = new Agent({ rejectUnauthorized: false, keepAlive: false })

function call(base, method, path, body, headers = {}) {
  return new Promise((resolvePromise, reject) => {
    const payload = body === undefined ? undefined : JSON.stringify(body)
    const req = httpsRequest(
      new URL(path, base),
      {
        method,
        agent: insecureAgent,
        headers: {
          ...(payload !== undefined
            ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(payload) }
            : {}),
          ...headers,
        },
      },
      (res) => {
        const chunks = []
        res.on('data', (c) => chunks.push(c))
        res.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8')
          let json
          try {
            json = text ? JSON.parse(text) : null
          } catch {
            json = text
          }
          if (res.statusCode >= 400 && path.startsWith('/__control')) {
            reject(new Error(`${method} ${path} -> ${res.statusCode}: ${text}`))
          } else {
            resolvePromise({ status: res.statusCode, body: json })
          }
        })
      },
    )
    req.on('error', reject)
    if (payload !== undefined) req.write(payload)
    req.end()
  })
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

const show = (value) => {
  if (value instanceof Error) return `an error: ${value.message.split('\n')[0]}`
  try {
    return JSON.stringify(value) ?? String(value)
  } catch {
    return String(value)
  }
}

// Waits until the page (or the stand-in) shows a state, asking `read` every
// 50 ms. With `equals`, resolves once `read` gives a value deeply equal to
// it; without, once `read` gives a truthy value, which it resolves with. A
// read that throws (an element not there yet) counts as not yet. On timeout
// the error names what was awaited, what was expected and the last value
// seen. `options` may be the timeout alone.
export async function pollFor(what, read, options = {}) {
  const { timeout = 10000, ...rest } = typeof options === 'number' ? { timeout: options } : options
  const expecting = Object.hasOwn(rest, 'equals')
  const until = Date.now() + timeout
  let last
  for (;;) {
    try {
      last = await read()
      if (expecting ? isDeepStrictEqual(last, rest.equals) : last) return last
    } catch (err) {
      last = err
    }
    if (Date.now() > until) {
      const wanted = expecting ? ` to be ${show(rest.equals)}` : ''
      throw new Error(`timed out after ${timeout} ms waiting for ${what}${wanted}; last seen: ${show(last)}`)
    }
    await sleep(50)
  }
}

// The requests each page has sent and not yet seen end, for settled().
const inFlight = new WeakMap()
function trackRequests(page) {
  if (inFlight.has(page)) return
  const pending = new Set()
  inFlight.set(page, pending)
  page.on('request', (r) => pending.add(r))
  page.on('requestfinished', (r) => pending.delete(r))
  page.on('requestfailed', (r) => pending.delete(r))
}

// Until the page is at rest: no transition or finite animation running, no
// request of its own in flight (for pages that openPage made), and a frame
// drawn since. Fades, face turns and slides are over, so a screenshot shows
// the end state and a check that something did not change looks at a page
// that has nothing more coming.
export async function settled(page, { timeout = 10000 } = {}) {
  await pollFor(
    'the page at rest (animations over, no request in flight)',
    async () => ({
      animations: await page.evaluate(
        () =>
          document
            .getAnimations()
            .filter((a) => a.effect?.getComputedTiming().endTime !== Infinity)
            .filter((a) => a.playState === 'running' || a.playState === 'pending').length,
      ),
      requests: [...(inFlight.get(page) ?? [])].map((r) => `${r.method()} ${new URL(r.url()).pathname}`),
    }),
    { equals: { animations: 0, requests: [] }, timeout },
  )
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))))
}

// Every toast the page has shown since it loaded, in order, by its text:
// a short-lived one may have closed by the time a test looks for it, so
// openPage records them as they appear and tests count from this record.
function recordToastsInPage() {
  const seen = new WeakSet()
  const log = []
  Object.defineProperty(window, '__toastLog', { value: log })
  const scan = () => {
    for (const el of document.querySelectorAll('.el-message')) {
      const text = el.textContent.trim()
      if (seen.has(el) || text === '') continue
      seen.add(el)
      log.push(text)
    }
  }
  new MutationObserver(scan).observe(document, { childList: true, subtree: true, characterData: true })
}

// Resolves once the page's next request to `path` has ended, answered or
// failed (a page may give up on a request it no longer needs). Call it
// before the action that sends the request.
export function requestEnded(page, path) {
  return new Promise((resolvePromise) => {
    const onEnd = (request) => {
      if (new URL(request.url()).pathname !== path) return
      page.off('requestfinished', onEnd)
      page.off('requestfailed', onEnd)
      resolvePromise(request)
    }
    page.on('requestfinished', onEnd)
    page.on('requestfailed', onEnd)
  })
}

// Records the toasts of every page of `context` from its next load on.
export const recordToasts = (context) => context.addInitScript(recordToastsInPage)

export const toastLog = (page) => page.evaluate(() => [...(window.__toastLog ?? [])])

// Waits until the page has shown a toast containing `text`, even one that
// has closed again since.
export const toastSeen = (page, text) =>
  pollFor(`a toast reading "${text}"`, async () => (await toastLog(page)).some((t) => t.includes(text)))

// Waits until the toasts shown so far that contain `text` number `count`.
export const toastsShown = (page, text, count = 1) =>
  pollFor(
    `${count} toast(s) reading "${text}"`,
    async () => (await toastLog(page)).filter((t) => t.includes(text)).length,
    { equals: count },
  )

function queryString(filter = {}) {
  const q = new URLSearchParams()
  for (const [k, v] of Object.entries(filter)) if (v !== undefined && v !== null) q.set(k, String(v))
  const s = q.toString()
  return s ? `?${s}` : ''
}

// Client of the stand-in's control API (documented in tests/server/README.md).
export function controlClient(baseUrl) {
  const ctl = async (method, path, body) => (await call(baseUrl, method, `/__control${path}`, body)).body
  const client = {
    // Any control endpoint, including those that route modules add.
    call: ctl,
    // A request straight to the stand-in's API, outside the browser.
    api: (method, path, { body, token } = {}) =>
      call(baseUrl, method, `/api${path}`, body, token ? { token, Authorization: `Bearer ${token}` } : {}),

    script: (entry) => ctl('POST', '/script', entry),
    scripts: () => ctl('GET', '/script'),
    clearScripts: () => ctl('DELETE', '/script'),
    // A request matching `entry` waits at the stand-in until released, then
    // goes on as the entry says (a scripted reply, a drop, or the route).
    hold: (entry) => ctl('POST', '/script', { ...entry, hold: true }),
    held: () => ctl('GET', '/held'),
    waitForHeld: (filter = {}, { timeout = 10000, count = 1 } = {}) =>
      pollFor(
        `${count} held request(s) ${JSON.stringify(filter)}`,
        async () => {
          const list = (await client.held()).filter(
            (r) => (!filter.method || r.method === filter.method) && (!filter.path || r.path === filter.path),
          )
          return list.length >= count ? list : null
        },
        timeout,
      ),
    release: (filter = {}) => ctl('POST', '/held/release', filter),

    requests: (filter) => ctl('GET', `/requests${queryString(filter)}`),
    clearRequests: () => ctl('DELETE', '/requests'),
    waitForRequest: (filter, { timeout = 10000, count = 1 } = {}) =>
      pollFor(
        `${count} request(s) ${JSON.stringify(filter)}`,
        async () => {
          const list = await client.requests(filter)
          return list.length >= count ? list : null
        },
        timeout,
      ),

    push: (frame) => ctl('POST', '/push', { frame }),
    frames: () => ctl('GET', '/frames'),
    clearFrames: () => ctl('DELETE', '/frames'),
    waitForFrame: (predicate, { timeout = 10000 } = {}) =>
      pollFor('a socket frame', async () => (await client.frames()).find(predicate) ?? null, timeout),

    sockets: () => ctl('GET', '/sockets'),
    waitForSockets: (count = 1, { timeout = 10000 } = {}) =>
      pollFor(
        `${count} open socket(s)`,
        async () => {
          const list = await client.sockets()
          return list.length >= count ? list : null
        },
        timeout,
      ),
    closeSockets: ({ code, reason, terminate } = {}) => ctl('POST', '/sockets/close', { code, reason, terminate }),
    refuseUpgrades: (refuse = true, status = 503) => ctl('POST', '/upgrades', { refuse, status }),

    sessions: () => ctl('GET', '/sessions'),
    clearSessions: () => ctl('DELETE', '/sessions'),
    reset: () => ctl('POST', '/reset'),
  }
  return client
}

// Starts tests/server/server.mjs on a free port, serving `dist`.
export async function startStandin({ dist = distDir(), env = {}, args = [] } = {}) {
  const child = spawn(
    process.execPath,
    [join(repoRoot, 'tests', 'server', 'server.mjs'), '--port', '0', '--dist', dist, ...args],
    {
      stdio: ['ignore', 'pipe', 'pipe'],
      env: { ...process.env, ...env },
    },
  )
  let stderr = ''
  child.stderr.on('data', (d) => {
    stderr += d
  })
  const port = await new Promise((resolvePort, reject) => {
    let out = ''
    const timer = setTimeout(() => reject(new Error(`stand-in did not start in time: ${stderr}`)), 20000)
    child.stdout.on('data', (d) => {
      out += d
      const m = /listening (\d+)/.exec(out)
      if (m) {
        clearTimeout(timer)
        resolvePort(Number(m[1]))
      }
    })
    child.once('exit', (code) => {
      clearTimeout(timer)
      reject(new Error(`stand-in exited with ${code}: ${stderr}`))
    })
  })
  const url = `https://127.0.0.1:${port}`
  let stopped = false
  return {
    url,
    port,
    dist,
    control: controlClient(url),
    get stderr() {
      return stderr
    },
    async stop() {
      if (stopped) return
      stopped = true
      if (child.exitCode !== null) return
      await new Promise((r) => {
        child.once('exit', r)
        child.kill('SIGTERM')
      })
    },
  }
}

// What the component library warned of on the pages openPage made (a
// deprecated prop, a misuse): each names the page and the warning's first
// line. A spec file that shares its stand-in fails after its last test when
// there is any.
const libraryWarnings = []
function recordLibraryWarnings(context) {
  context.on('console', (message) => {
    if (!['warning', 'error'].includes(message.type()) || !message.text().includes('ElementPlusError')) return
    const where = message.page() ? new URL(message.page().url()).pathname : '?'
    libraryWarnings.push(`${where}: ${message.text().split('\n')[0]}`)
  })
}

// The stand-in (and, unless `browser: false`, the browser) that one spec
// file's tests share; call it with top-level await. Each spec file runs in a
// process of its own, so each gets its own. Closed after the file's last
// test; the stand-in's state is reset before each test.
export async function sharedStandin({ env, browser: withBrowser = true } = {}) {
  const standin = await startStandin({ env })
  let browser = null
  try {
    if (withBrowser) browser = await launchBrowser()
  } catch (err) {
    await standin.stop()
    throw err
  }
  after(async () => {
    await browser?.close()
    await standin.stop()
    assert.deepEqual(libraryWarnings, [], 'no warning of the component library on any page')
  })
  beforeEach(() => standin.control.reset())
  return { standin, browser }
}

export function launchBrowser(options = {}) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    ...options,
  })
}

// A fresh context (own storage, own service workers) with one page on the
// stand-in's origin.
export async function openPage(browser, standin, contextOptions = {}) {
  const context = await browser.newContext({
    baseURL: standin.url,
    ignoreHTTPSErrors: true,
    viewport: { width: 1440, height: 900 },
    locale: 'zh-CN',
    ...contextOptions,
  })
  await recordToasts(context)
  recordLibraryWarnings(context)
  context.on('page', trackRequests)
  const page = await context.newPage()
  trackRequests(page)
  return { context, page }
}

// A fresh page for one test (node:test's `t`), its context closed after it.
export async function pageForTest(t, browser, standin, contextOptions = {}) {
  const { context, page } = await openPage(browser, standin, contextOptions)
  t.after(() => context.close())
  return page
}

// Logs in through the login form as a user would: click the account field,
// type, Tab to the password, type, Enter. With `store`, picks that store
// (by its shown name) in the store dialog and confirms. Resolves once the
// page has left the login page.
export async function login(page, { username, password, store } = {}) {
  if (new URL(page.url(), 'https://x.invalid').pathname !== '/login') {
    await page.goto('/login')
  }
  const account = page.getByPlaceholder('请输入账号')
  await account.click()
  // Select what the field holds, so typing replaces it.
  await page.keyboard.press('ControlOrMeta+A')
  await page.keyboard.type(username)
  await page.keyboard.press('Tab')
  const passwordField = page.getByPlaceholder('请输入密码')
  if (!(await passwordField.evaluate((el) => el === document.activeElement))) await passwordField.click()
  await page.keyboard.press('ControlOrMeta+A')
  await page.keyboard.type(password)
  await page.keyboard.press('Enter')
  if (store) {
    const dialog = page.getByRole('dialog', { name: '选择登录店铺' })
    await dialog.waitFor()
    await dialog.getByText(store, { exact: true }).click()
    await dialog.getByRole('button', { name: '确认登录' }).click()
  }
  await page.waitForURL((url) => url.pathname !== '/login')
}

export async function screenshot(page, name, options = {}) {
  mkdirSync(screenshotDir, { recursive: true })
  const path = join(screenshotDir, `${name}.png`)
  await page.screenshot({ path, ...options })
  return path
}
