// The stand-in back-end: HTTPS on loopback, the built UI with history
// fallback, the "/api" routes that route modules register, a WebSocket at
// "/socket" and a control API under "/__control/" for tests.
import { createServer } from 'node:https'
import { randomBytes } from 'node:crypto'
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { pathToFileURL } from 'node:url'
import { WebSocketServer } from 'ws'
import { loadCertificate } from './cert.mjs'
import { RouteTable } from './routes.mjs'
import { serveStatic } from './static.mjs'

const ALLOWED_METHODS = 'GET, POST, PUT, PATCH, DELETE, OPTIONS'
const DEFAULT_ALLOWED_HEADERS = 'Content-Type, token, Authorization'
const MAX_BODY = 4 * 1024 * 1024
const MAX_LOG = 5000

export const EXPIRED_TEXT = '登录已过期，请重新登录'

export function envelope(code, msg, data = null) {
  return { status: 200, body: { code, msg, data } }
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms))
}

function queryObject(searchParams) {
  const out = {}
  for (const [k, v] of searchParams) {
    if (k in out) out[k] = [].concat(out[k], v)
    else out[k] = v
  }
  return out
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = []
    let size = 0
    req.on('data', (c) => {
      size += c.length
      if (size > MAX_BODY) {
        reject(Object.assign(new Error('body too large'), { status: 413 }))
        req.destroy()
        return
      }
      chunks.push(c)
    })
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')))
    req.on('error', reject)
  })
}

function parseJson(text) {
  if (!text) return undefined
  try {
    return JSON.parse(text)
  } catch {
    return undefined
  }
}

function tokenOf(headers) {
  const direct = typeof headers.token === 'string' ? headers.token.trim() : ''
  if (direct) return direct
  const auth = typeof headers.authorization === 'string' ? headers.authorization : ''
  const m = /^Bearer\s+(.+)$/i.exec(auth)
  return m ? m[1].trim() : ''
}

function corsHeaders(req) {
  const origin = req.headers.origin
  const h = { Vary: 'Origin' }
  if (origin) {
    h['Access-Control-Allow-Origin'] = origin
    h['Access-Control-Allow-Credentials'] = 'true'
  } else {
    h['Access-Control-Allow-Origin'] = '*'
  }
  return h
}

function send(res, status, body, headers = {}) {
  let payload
  const h = { 'Cache-Control': 'no-store', ...headers }
  if (body === undefined || body === null) {
    payload = ''
  } else if (typeof body === 'string' || Buffer.isBuffer(body)) {
    payload = body
    if (!Object.keys(h).some((k) => k.toLowerCase() === 'content-type')) h['Content-Type'] = 'text/plain; charset=utf-8'
  } else {
    payload = JSON.stringify(body)
    if (!Object.keys(h).some((k) => k.toLowerCase() === 'content-type'))
      h['Content-Type'] = 'application/json; charset=utf-8'
  }
  res.writeHead(status, h)
  res.end(payload)
}

export async function createStandin({
  dist,
  certDir,
  routesDir,
  sessionsFile = null,
  host = '127.0.0.1',
  port = 0,
  quiet = false,
} = {}) {
  const table = new RouteTable()
  const controlTable = new RouteTable()
  const resetHooks = []

  // Everything a test may look at or change; reset() puts it back.
  const control = {
    scripts: [],
    log: [],
    frames: [],
    seq: 0,
    refuseUpgrades: null, // null, or the HTTP status that upgrades get
    held: [], // requests a script holds: { seq, method, path, release }
  }
  const sessions = new Map() // token -> { token, account, stadiumId, createdAt }
  // With a sessions file, logins outlive a restart of the stand-in, as they
  // outlive one of a real server: the app keeps its token across restarts.
  if (sessionsFile && existsSync(sessionsFile)) {
    try {
      for (const s of JSON.parse(readFileSync(sessionsFile, 'utf8'))) sessions.set(s.token, s)
    } catch {
      // An unreadable file only means that everybody logs in again.
    }
  }
  function saveSessions() {
    if (!sessionsFile) return
    mkdirSync(dirname(sessionsFile), { recursive: true })
    writeFileSync(sessionsFile, JSON.stringify([...sessions.values()]), { mode: 0o600 })
  }
  const sockets = new Map() // id -> { id, ws, token, account, url, openedAt }
  let socketSeq = 0

  const wss = new WebSocketServer({ noServer: true })

  function push(frame) {
    const text = typeof frame === 'string' ? frame : JSON.stringify(frame)
    let sent = 0
    for (const s of sockets.values()) {
      if (s.ws.readyState === s.ws.OPEN) {
        s.ws.send(text)
        sent++
      }
    }
    return sent
  }

  function closeSockets(code = 1000, reason = '') {
    let closed = 0
    for (const s of sockets.values()) {
      if (code === 'terminate') s.ws.terminate()
      else s.ws.close(code, reason)
      closed++
    }
    return closed
  }

  function createSession(account, stadiumId) {
    const token = randomBytes(16).toString('hex')
    const session = { token, account, stadiumId: String(stadiumId ?? ''), createdAt: Date.now() }
    sessions.set(token, session)
    saveSessions()
    return session
  }

  // Lets held requests go on; with a filter only those it matches.
  function releaseHeld({ method, path } = {}) {
    const matches = (h) => (!method || h.method === String(method).toUpperCase()) && (!path || h.path === path)
    const released = control.held.filter(matches)
    control.held = control.held.filter((h) => !matches(h))
    for (const h of released) h.release()
    return released.length
  }

  function reset() {
    releaseHeld()
    control.scripts = []
    control.log = []
    control.frames = []
    control.refuseUpgrades = null
    sessions.clear()
    saveSessions()
    closeSockets(1001, 'reset')
    for (const hook of resetHooks) hook()
  }

  // What a route module sees.
  function apiFor(owner) {
    const api = {
      route: (method, path, handler, options) => table.add(method, path, handler, options, owner),
      get: (path, handler, options) => api.route('GET', path, handler, options),
      post: (path, handler, options) => api.route('POST', path, handler, options),
      put: (path, handler, options) => api.route('PUT', path, handler, options),
      patch: (path, handler, options) => api.route('PATCH', path, handler, options),
      delete: (path, handler, options) => api.route('DELETE', path, handler, options),
      // Extra control endpoints, mounted under "/__control/".
      control: (method, path, handler) => controlTable.add(method, path, handler, {}, owner),
      onReset: (hook) => {
        resetHooks.push(hook)
        hook()
      },
      push,
      sessions: {
        create: createSession,
        get: (token) => sessions.get(token) ?? null,
        delete: (token) => {
          const deleted = sessions.delete(token)
          saveSessions()
          return deleted
        },
        all: () => [...sessions.values()],
      },
      envelope,
      ok: (data = null, msg = 'success') => envelope(1, msg, data),
      fail: (msg, code = 0, data = null) => envelope(code, msg, data),
      reply: (status, body, headers) => ({ status, body, headers }),
    }
    return api
  }

  // Core control endpoints.
  const core = (method, path, handler) => controlTable.add(method, path, handler, {}, 'control')
  core('GET', '/script', () => ({ status: 200, body: control.scripts }))
  core('POST', '/script', ({ body }) => {
    const list = Array.isArray(body) ? body : [body]
    for (const entry of list) {
      if (!entry || typeof entry.path !== 'string' || !entry.path.startsWith('/')) {
        return { status: 400, body: { error: 'each script needs a path starting with "/"' } }
      }
    }
    for (const entry of list) {
      control.scripts.push({
        method: (entry.method || '*').toUpperCase(),
        path: entry.path,
        status: entry.status,
        body: entry.body,
        headers: entry.headers ?? {},
        delay: Number(entry.delay) || 0,
        drop: entry.drop === true,
        hold: entry.hold === true,
        times: entry.times === undefined ? 1 : Number(entry.times),
        used: 0,
      })
    }
    return { status: 200, body: { scripts: control.scripts.length } }
  })
  core('DELETE', '/script', () => {
    control.scripts = []
    return { status: 200, body: { scripts: 0 } }
  })
  core('GET', '/held', () => ({
    status: 200,
    body: control.held.map(({ seq, method, path }) => ({ seq, method, path })),
  }))
  core('POST', '/held/release', ({ body }) => ({ status: 200, body: { released: releaseHeld(body ?? {}) } }))
  core('GET', '/requests', ({ query }) => {
    let list = control.log
    if (query.method) list = list.filter((r) => r.method === String(query.method).toUpperCase())
    if (query.path) list = list.filter((r) => r.path === query.path)
    if (query.prefix) list = list.filter((r) => r.path.startsWith(query.prefix))
    if (query.kind) list = list.filter((r) => r.kind === query.kind)
    if (query.since) list = list.filter((r) => r.seq > Number(query.since))
    return { status: 200, body: list }
  })
  core('DELETE', '/requests', () => {
    control.log = []
    return { status: 200, body: { requests: 0 } }
  })
  core('POST', '/push', ({ body }) => {
    if (!body || !('frame' in body)) return { status: 400, body: { error: 'body must be {"frame": <object or text>}' } }
    return { status: 200, body: { sent: push(body.frame) } }
  })
  core('GET', '/frames', () => ({ status: 200, body: control.frames }))
  core('DELETE', '/frames', () => {
    control.frames = []
    return { status: 200, body: { frames: 0 } }
  })
  core('GET', '/sockets', () => ({
    status: 200,
    body: [...sockets.values()].map(({ id, token, account, url, openedAt }) => ({ id, token, account, url, openedAt })),
  }))
  core('POST', '/sockets/close', ({ body }) => {
    const code = body?.terminate ? 'terminate' : Number(body?.code) || 1000
    return { status: 200, body: { closed: closeSockets(code, String(body?.reason ?? '')) } }
  })
  core('POST', '/upgrades', ({ body }) => {
    control.refuseUpgrades = body?.refuse ? Number(body.status) || 503 : null
    return { status: 200, body: { refuse: control.refuseUpgrades !== null, status: control.refuseUpgrades } }
  })
  core('GET', '/sessions', () => ({ status: 200, body: [...sessions.values()] }))
  core('DELETE', '/sessions', () => {
    const n = sessions.size
    sessions.clear()
    saveSessions()
    return { status: 200, body: { cleared: n } }
  })
  core('POST', '/reset', () => {
    reset()
    return { status: 200, body: { reset: true } }
  })

  // Route modules: every routes/*.mjs, in name order.
  const files = readdirSync(routesDir)
    .filter((f) => f.endsWith('.mjs'))
    .sort()
  for (const f of files) {
    const mod = await import(pathToFileURL(join(routesDir, f)).href)
    const register = mod.default ?? mod.register
    if (typeof register !== 'function') throw new Error(`routes/${f} exports no register function`)
    await register(apiFor(f))
  }

  function takeScript(method, path) {
    const i = control.scripts.findIndex((s) => (s.method === '*' || s.method === method) && s.path === path)
    if (i < 0) return null
    const s = control.scripts[i]
    s.used++
    if (s.times > 0 && s.used >= s.times) control.scripts.splice(i, 1)
    return s
  }

  function logEntry(entry) {
    entry.seq = ++control.seq
    entry.time = Date.now()
    control.log.push(entry)
    if (control.log.length > MAX_LOG) control.log.splice(0, control.log.length - MAX_LOG)
    return entry
  }

  async function handleControl(req, res, url, cors) {
    const sub = url.pathname.slice('/__control'.length) || '/'
    const { route, params } = controlTable.match(req.method, sub)
    if (!route) return send(res, 404, { error: `no control endpoint ${req.method} ${sub}` }, cors)
    const raw = await readBody(req)
    const body = parseJson(raw)
    const out = await route.handler({ params, query: queryObject(url.searchParams), body, rawBody: raw })
    return send(res, out.status ?? 200, out.body, { ...cors, ...(out.headers ?? {}) })
  }

  async function handleApi(req, res, url, cors, entry, raw) {
    const sub = url.pathname.slice('/api'.length) || '/'
    const { route, params, pathKnown } = table.match(req.method, sub)
    if (!route) {
      const status = pathKnown ? 405 : 404
      return finish(
        res,
        entry,
        status,
        { message: `${req.method} ${url.pathname} is not offered by the stand-in` },
        cors,
      )
    }
    const token = tokenOf(req.headers)
    const session = token ? (sessions.get(token) ?? null) : null
    if (route.options.auth !== false && !session) {
      const out = envelope(401, EXPIRED_TEXT)
      return finish(res, entry, out.status, out.body, cors)
    }
    const body = parseJson(raw)
    const ctx = {
      method: req.method,
      path: sub,
      params,
      query: queryObject(url.searchParams),
      body,
      rawBody: raw,
      headers: req.headers,
      token,
      session,
    }
    const out = await route.handler(ctx)
    const status = out?.status ?? 200
    return finish(res, entry, status, out?.body, { ...cors, ...(out?.headers ?? {}) })
  }

  function finish(res, entry, status, body, headers) {
    if (entry) entry.status = status
    send(res, status, body, headers)
  }

  // How many requests each connection has carried. A browser sends a request
  // again by itself when a connection it reused closes without a reply, so
  // a dropped request on a reused connection is not the page's own attempt.
  const connectionRequests = new WeakMap()

  async function onRequest(req, res) {
    const carried = (connectionRequests.get(req.socket) ?? 0) + 1
    connectionRequests.set(req.socket, carried)
    const cors = corsHeaders(req)
    let url
    try {
      url = new URL(req.url, 'https://standin.invalid')
    } catch {
      return send(res, 400, 'bad request', cors)
    }
    try {
      if (req.method === 'OPTIONS' && req.headers['access-control-request-method']) {
        res.writeHead(204, {
          ...cors,
          'Access-Control-Allow-Methods': ALLOWED_METHODS,
          'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] || DEFAULT_ALLOWED_HEADERS,
          'Access-Control-Max-Age': '600',
        })
        return res.end()
      }
      if (url.pathname === '/__control' || url.pathname.startsWith('/__control/')) {
        return await handleControl(req, res, url, cors)
      }

      const isApi = url.pathname === '/api' || url.pathname.startsWith('/api/')
      const raw = await readBody(req)
      const entry = logEntry({
        kind: isApi ? 'api' : 'static',
        method: req.method,
        path: url.pathname,
        query: queryObject(url.searchParams),
        headers: { ...req.headers },
        body: parseJson(raw) ?? (raw || null),
        status: null,
        scripted: false,
        reusedConnection: carried > 1,
      })

      const script = takeScript(req.method, url.pathname)
      if (script) {
        entry.scripted = true
        if (script.hold) {
          await new Promise((release) => {
            const held = { seq: entry.seq, method: req.method, path: url.pathname, release }
            control.held.push(held)
            // A page that gives up on the request (closed, navigated away)
            // leaves nothing to hold.
            res.once('close', () => {
              control.held = control.held.filter((h) => h !== held)
              release()
            })
          })
          if (res.destroyed || req.socket.destroyed) return
        }
        if (script.delay > 0) await sleep(script.delay)
        if (script.drop) {
          entry.status = 0
          req.socket.destroy()
          return
        }
        if (script.status !== undefined) {
          return finish(res, entry, script.status, script.body, { ...cors, ...script.headers })
        }
        // A script with only a delay lets the request through afterwards.
      }

      if (isApi) return await handleApi(req, res, url, cors, entry, raw)
      const served = serveStatic(dist, url.pathname, req.method)
      entry.status = served.status
      // Like the shell's own asset serving: no Vary. The page's module
      // scripts carry an Origin header and the worker's install requests do
      // not, so "Vary: Origin" would keep the stored copies from matching.
      const { Vary: _vary, ...staticCors } = cors
      res.writeHead(served.status, { ...staticCors, ...served.headers })
      return res.end(req.method === 'HEAD' ? undefined : served.body)
    } catch (err) {
      if (!quiet) console.error('[standin]', err)
      if (!res.headersSent) send(res, err.status || 500, { message: String(err.message || err) }, cors)
      else res.destroy()
    }
  }

  const server = createServer(loadCertificate(certDir), onRequest)
  server.keepAliveTimeout = 2000

  server.on('upgrade', (req, socket, head) => {
    let url
    try {
      url = new URL(req.url, 'https://standin.invalid')
    } catch {
      socket.destroy()
      return
    }
    const entry = logEntry({
      kind: 'upgrade',
      method: 'GET',
      path: url.pathname,
      query: queryObject(url.searchParams),
      headers: { ...req.headers },
      body: null,
      status: null,
      scripted: false,
    })
    if (url.pathname !== '/socket') {
      entry.status = 404
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n')
      return
    }
    if (control.refuseUpgrades !== null) {
      entry.status = control.refuseUpgrades
      socket.end(`HTTP/1.1 ${control.refuseUpgrades} Refused\r\nConnection: close\r\nContent-Length: 0\r\n\r\n`)
      return
    }
    entry.status = 101
    wss.handleUpgrade(req, socket, head, (ws) => {
      const token = url.searchParams.get('token') ?? ''
      const session = token ? sessions.get(token) : null
      if (!session) {
        // The real server accepts the upgrade and then says why it will not talk.
        ws.send(JSON.stringify({ type: 'error', msg: '请先登录' }))
        ws.close(4001, 'unauthorized')
        return
      }
      const id = ++socketSeq
      sockets.set(id, { id, ws, token, account: session.account, url: req.url, openedAt: Date.now() })
      ws.on('message', (data, isBinary) => {
        const text = isBinary ? Buffer.from(data).toString('hex') : data.toString('utf8')
        const json = isBinary ? null : (parseJson(text) ?? null)
        control.frames.push({ socketId: id, time: Date.now(), binary: isBinary, text, json })
      })
      ws.on('close', () => sockets.delete(id))
      ws.on('error', () => sockets.delete(id))
    })
  })

  return {
    async listen() {
      await new Promise((resolve, reject) => {
        server.once('error', reject)
        server.listen(port, host, () => {
          server.off('error', reject)
          resolve()
        })
      })
      return server.address().port
    },
    async close() {
      closeSockets('terminate')
      wss.close()
      await new Promise((resolve) => {
        server.close(() => resolve())
        server.closeAllConnections()
      })
    },
  }
}
