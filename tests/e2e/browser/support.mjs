// Shared pieces of the browser end-to-end specs: a stand-in back-end of
// their own on a free port (with a client for its control API), Debian's
// chromium through playwright-core, a login through the real form, and
// screenshots under out/screenshots/.
import { spawn } from 'node:child_process'
import { request as httpsRequest, Agent } from 'node:https'
import { mkdirSync } from 'node:fs'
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
    const req = httpsRequest(new URL(path, base), {
      method,
      agent: insecureAgent,
      headers: {
        ...(payload !== undefined ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(payload) } : {}),
        ...headers,
      },
    }, (res) => {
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
    })
    req.on('error', reject)
    if (payload !== undefined) req.write(payload)
    req.end()
  })
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// Resolves with the first truthy value `read` gives, asked every 50 ms.
export async function pollFor(what, read, timeout = 5000) {
  const until = Date.now() + timeout
  for (;;) {
    const found = await read()
    if (found) return found
    if (Date.now() > until) throw new Error(`timed out after ${timeout} ms waiting for ${what}`)
    await sleep(50)
  }
}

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

    requests: (filter) => ctl('GET', `/requests${queryString(filter)}`),
    clearRequests: () => ctl('DELETE', '/requests'),
    waitForRequest: (filter, { timeout = 5000, count = 1 } = {}) =>
      pollFor(`${count} request(s) ${JSON.stringify(filter)}`, async () => {
        const list = await client.requests(filter)
        return list.length >= count ? list : null
      }, timeout),

    push: (frame) => ctl('POST', '/push', { frame }),
    frames: () => ctl('GET', '/frames'),
    clearFrames: () => ctl('DELETE', '/frames'),
    waitForFrame: (predicate, { timeout = 5000 } = {}) =>
      pollFor('a socket frame', async () => (await client.frames()).find(predicate) ?? null, timeout),

    sockets: () => ctl('GET', '/sockets'),
    waitForSockets: (count = 1, { timeout = 5000 } = {}) =>
      pollFor(`${count} open socket(s)`, async () => {
        const list = await client.sockets()
        return list.length >= count ? list : null
      }, timeout),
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
  const child = spawn(process.execPath, [join(repoRoot, 'tests', 'server', 'server.mjs'), '--port', '0', '--dist', dist, ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...env },
  })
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
  const page = await context.newPage()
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
