// The stand-in's own promises that the other specs build on: CORS for the
// shell's custom-scheme origin, the socket's token check, the control API.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync, statSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import WebSocket from 'ws'
import { sharedStandin, startStandin, pollFor, ACCOUNTS, repoRoot } from './support.mjs'

const { standin } = await sharedStandin({ browser: false })

async function loginToken(account = ACCOUNTS.admin, server = standin) {
  const r = await server.control.api('POST', '/admin/login', {
    body: {
      stadium_id: '0',
      account: account.username,
      password: account.password,
      device_type: 101,
      device_id: '12345678',
    },
  })
  assert.equal(r.body.code, 1)
  return r.body.data.token
}

function openSocket(query) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`wss://127.0.0.1:${standin.port}/socket${query}`, { rejectUnauthorized: false })
    const received = []
    ws.on('message', (d) => received.push(d.toString()))
    ws.once('open', () => resolve({ ws, received }))
    ws.once('error', reject)
  })
}

test('the socket admits only a live token and records what the page sends', async () => {
  const bad = await openSocket('?token=nope')
  const code = await new Promise((r) => bad.ws.once('close', (c) => r(c)))
  assert.equal(code, 4001)
  assert.deepEqual(
    bad.received.map((t) => JSON.parse(t)),
    [{ type: 'error', msg: '请先登录' }],
  )

  const token = await loginToken()
  const good = await openSocket(`?token=${token}`)
  const [socket] = await standin.control.waitForSockets(1)
  assert.equal(socket.account, 'admin')
  good.ws.send('PING')
  good.ws.send(JSON.stringify({ type: 'dimmer_status', data: { ok: true } }))
  const status = await standin.control.waitForFrame((f) => f.json?.type === 'dimmer_status')
  assert.deepEqual(status.json.data, { ok: true })
  assert.ok((await standin.control.frames()).some((f) => f.text === 'PING' && f.json === null))

  assert.equal((await standin.control.push({ type: 'message', title: 't' })).sent, 1)
  await standin.control.push('raw text')
  await pollFor('both pushed frames at the client', () => [...good.received], {
    equals: ['{"type":"message","title":"t"}', 'raw text'],
  })

  await standin.control.refuseUpgrades(true)
  await assert.rejects(openSocket(`?token=${token}`), /503/)
  await standin.control.closeSockets({ code: 4000 })
  assert.equal(await new Promise((r) => good.ws.once('close', (c) => r(c))), 4000)
})

test('CORS reflects the origin, also on preflights for the token headers', async () => {
  const origin = 'pluv://app.localhost'
  const preflight = await fetchRaw('OPTIONS', '/api/admin/profile', {
    Origin: origin,
    'Access-Control-Request-Method': 'GET',
    'Access-Control-Request-Headers': 'token,authorization',
  })
  assert.equal(preflight.status, 204)
  assert.equal(preflight.headers['access-control-allow-origin'], origin)
  assert.match(preflight.headers['access-control-allow-headers'], /token/)
  assert.match(preflight.headers['access-control-allow-headers'], /authorization/)

  const reply = await fetchRaw('GET', '/api/admin/profile', { Origin: origin })
  assert.equal(reply.headers['access-control-allow-origin'], origin)
  assert.deepEqual(JSON.parse(reply.body), { code: 401, msg: '登录已过期，请重新登录', data: null })
})

test('scripted replies run out after their count and the log sees every attempt', async () => {
  const token = await loginToken()
  await standin.control.script({
    method: 'GET',
    path: '/api/admin/profile',
    status: 503,
    body: { message: '忙' },
    times: 2,
  })
  const statuses = []
  for (let i = 0; i < 3; i++) statuses.push((await standin.control.api('GET', '/admin/profile', { token })).status)
  assert.deepEqual(statuses, [503, 503, 200])
  const log = await standin.control.requests({ path: '/api/admin/profile' })
  assert.deepEqual(
    log.map((r) => [r.status, r.scripted, r.headers.token]),
    [
      [503, true, token],
      [503, true, token],
      [200, false, token],
    ],
  )

  await standin.control.script({ path: '/api/health', drop: true })
  await assert.rejects(standin.control.api('GET', '/health'))
  assert.equal((await standin.control.api('GET', '/health')).body.code, 1)

  // A browser repeats a request by itself on a reused connection that
  // closes unanswered; the log tells such requests apart.
  const { Agent } = await import('node:https')
  const agent = new Agent({ keepAlive: true, maxSockets: 1, rejectUnauthorized: false })
  await standin.control.clearRequests()
  for (let i = 0; i < 2; i++) assert.equal((await fetchRaw('GET', '/api/health', {}, agent)).status, 200)
  agent.destroy()
  assert.deepEqual(
    (await standin.control.requests({ path: '/api/health' })).map((r) => r.reusedConnection),
    [false, true],
  )
})

test('a held request waits for its release, then goes on as scripted or to its route', async () => {
  const token = await loginToken()
  await standin.control.hold({ method: 'GET', path: '/api/admin/profile', status: 200, body: { code: 0, msg: '等' } })
  await standin.control.hold({ method: 'GET', path: '/api/health' })
  let profileDone = false
  const profile = standin.control.api('GET', '/admin/profile', { token }).finally(() => (profileDone = true))
  const health = standin.control.api('GET', '/health')
  await standin.control.waitForHeld({ count: 2 })
  assert.deepEqual((await standin.control.held()).map((h) => `${h.method} ${h.path}`).sort(), [
    'GET /api/admin/profile',
    'GET /api/health',
  ])

  // Releasing one path leaves the other waiting; the released one has the
  // scripted reply.
  assert.deepEqual(await standin.control.release({ path: '/api/health' }), { released: 1 })
  assert.deepEqual((await health).body, { code: 1, msg: 'success', data: { status: 'ok' } })
  assert.equal(profileDone, false, 'the other request is still held')
  assert.deepEqual(
    (await standin.control.held()).map((h) => h.path),
    ['/api/admin/profile'],
  )
  assert.deepEqual(await standin.control.release(), { released: 1 })
  assert.deepEqual((await profile).body, { code: 0, msg: '等' })
  assert.deepEqual(await standin.control.held(), [])

  // A reset lets every held request go, so no connection hangs.
  await standin.control.hold({ path: '/api/health', times: -1 })
  const waiting = standin.control.api('GET', '/health')
  await standin.control.waitForHeld({ path: '/api/health' })
  await standin.control.reset()
  assert.equal((await waiting).body.code, 1)
  assert.equal((await standin.control.api('GET', '/health')).body.code, 1, 'the hold is gone after the reset')

  // A request given up by its client no longer counts as held.
  await standin.control.hold({ path: '/api/health' })
  const aborted = new AbortController()
  const gone = fetchRaw('GET', '/api/health', {}, undefined, aborted.signal).catch((err) => err)
  await standin.control.waitForHeld({ path: '/api/health' })
  aborted.abort()
  await gone
  await pollFor('the given-up request to leave the held list', () => standin.control.held(), { equals: [] })
})

test('the UI is served with history fallback, and a missing asset is a 404', async () => {
  const deep = await fetchRaw('GET', '/member?tab=2')
  assert.equal(deep.status, 200)
  assert.match(deep.body, /<div id="app">/)
  assert.equal((await fetchRaw('GET', '/assets/missing-0000.js')).status, 404)
  assert.equal((await fetchRaw('GET', '/assets/..%2f..%2f..%2fetc%2fpasswd')).status, 404)
})

async function fetchRaw(method, path, headers = {}, agent = undefined, signal = undefined) {
  const { request } = await import('node:https')
  return new Promise((resolve, reject) => {
    const req = request(
      `${standin.url}${path}`,
      { method, headers, agent, signal, rejectUnauthorized: false },
      (res) => {
        let body = ''
        res.on('data', (d) => (body += d))
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }))
      },
    )
    req.on('error', reject)
    req.end()
  })
}

test('with a sessions file, logins outlive a restart of the stand-in and a logout ends them for good', async (t) => {
  const dir = mkdtempSync(join(tmpdir(), 'standin-sessions-'))
  t.after(() => rmSync(dir, { recursive: true, force: true }))
  const file = join(dir, 'sessions.json')
  const profileCode = async (server, token) => (await server.control.api('GET', '/admin/profile', { token })).body.code

  let server = await startStandin({ args: ['--sessions', file] })
  const kept = await loginToken(ACCOUNTS.admin, server)
  const ended = await loginToken(ACCOUNTS.staff, server)
  await server.stop()
  assert.equal(statSync(file).mode & 0o777, 0o600)

  server = await startStandin({ args: ['--sessions', file] })
  t.after(() => server.stop())
  assert.equal(await profileCode(server, kept), 1)
  assert.equal(await profileCode(server, ended), 1)
  await server.control.api('POST', '/admin/logout', { token: ended })
  await server.stop()

  server = await startStandin({ args: ['--sessions', file] })
  assert.equal(await profileCode(server, kept), 1)
  assert.equal(await profileCode(server, ended), 401)
})

test("on the demo's live clock a fixture order's time runs only while its billing runs", async (t) => {
  const server = await startStandin({ env: { STANDIN_LIVE_CLOCK: '1' } })
  t.after(() => server.stop())
  const token = await loginToken(ACCOUNTS.admin, server)
  const billing = (path, order_id, id) => server.control.api('POST', path, { token, body: { order_id, id } })
  // The billed seconds of each order's first row.
  const seconds = async () =>
    Object.fromEntries((await server.control.call('GET', '/board/state')).orders.map((o) => [o.id, o.rows[0].seconds]))
  const runFor = (what, order, from) =>
    pollFor(
      what,
      async () => {
        const now = await seconds()
        return now[order] >= from + 2 && now
      },
      10000,
    )

  // A01 (o-101, 3725 s in the fixture) runs; S03 (o-203, 90 s) is paused.
  const first = await runFor("A01's clock to run", 'o-101', 3725)
  assert.equal(first['o-203'], 90)

  // Pausing stops a clock where it stands, also that of an order opened
  // here; resuming runs it on from there.
  const opened = (await server.control.api('POST', '/table/open', { token, body: { id: '103' } })).body.data
  assert.equal((await billing('/billing/pause', 'o-101', 'b-101')).body.code, 1)
  assert.equal((await billing('/billing/pause', opened.order_id, opened.billing_id)).body.code, 1)
  assert.equal((await billing('/billing/resume', 'o-203', 'b-203')).body.code, 1)
  const paused = await seconds()
  const later = await runFor("S03's clock to run after resuming", 'o-203', 90)
  assert.equal(later['o-101'], paused['o-101'])
  assert.equal(later[opened.order_id], paused[opened.order_id])

  // A stopped billing stands still too.
  assert.equal((await billing('/billing/stop', 'o-203', 'b-203')).body.code, 1)
  const stopped = (await seconds())['o-203']
  await runFor("A04's clock to run on", 'o-104', (await seconds())['o-104'])
  assert.equal((await seconds())['o-203'], stopped)
})

test('a taken port ends a second stand-in with one line saying so and a failing exit code', async () => {
  const child = spawn(
    process.execPath,
    [join(repoRoot, 'tests', 'server', 'server.mjs'), '--port', String(standin.port), '--dist', standin.dist],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  )
  let stdout = ''
  let stderr = ''
  child.stdout.on('data', (d) => (stdout += d))
  child.stderr.on('data', (d) => (stderr += d))
  const code = await new Promise((resolve) => child.once('close', resolve))
  assert.deepEqual(
    { code, stdout, stderr },
    {
      code: 1,
      stdout: '',
      stderr: `the stand-in cannot listen on 127.0.0.1:${standin.port}: the port is taken (STANDIN_PORT=<n> picks another)\n`,
    },
  )
})
