// The page side of the bridge: the start-up script run in a bare JavaScript
// context with a fake of the native post function that the shell's web
// process module puts on the window.
//
//   node startup_script_test.mjs <path of startup_script.js>

import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import vm from 'node:vm'

const scriptPath = process.argv[2]
const source = readFileSync(scriptPath, 'utf8').replace('@@PLUV_BRIDGE_TOKEN@@', 'tok123')

// A page with the native post function (none with `channel: false`);
// `answer` decides each reply text, which comes later, as the shell's does.
// The post function throws, as the native one does on a refusal, when
// `answer` does.
function loadPage({ answer, top = true, channel = true } = {}) {
  const posted = []
  const post = (text, done) => {
    posted.push(JSON.parse(text))
    const reply = answer(JSON.parse(text))
    queueMicrotask(() => done(reply))
  }
  const errors = []
  const window = { reportError: (e) => errors.push(e) }
  if (channel) Object.defineProperty(window, '__pluvShellPost', { value: post, configurable: true })
  window.window = window
  window.top = top ? window : {}
  const context = vm.createContext(window)
  context.crypto = globalThis.crypto
  vm.runInContext(source, context)
  return { window: context, posted, errors }
}

const ok = (value) => JSON.stringify({ ok: true, value })
const fail = (error) => JSON.stringify({ ok: false, error })

test('isNativeShell is true and cannot be changed or deleted', () => {
  const { window } = loadPage({ answer: () => ok(null) })
  assert.equal(window.isNativeShell, true)
  vm.runInContext('window.isNativeShell = false; delete window.isNativeShell;', window)
  assert.equal(window.isNativeShell, true)
  assert.throws(() => vm.runInContext("'use strict'; window.isNativeShell = false;", window), { name: 'TypeError' })
  assert.equal(window.shellInternals.metadata.currentWindow.label, 'main')
  assert.equal(window.shellInternals.metadata.currentWebview.label, 'main')
  assert.equal(typeof window.shellEventInternals.unregisterListener, 'function')
})

test('nothing is defined in frames other than the top one', () => {
  const { window } = loadPage({ answer: () => ok(null), top: false })
  assert.equal(window.isNativeShell, undefined)
  assert.equal(window.shellInternals, undefined)
})

test('invoke sends the token, command and arguments and resolves with the value', async () => {
  const { window, posted } = loadPage({ answer: () => ok(3) })
  assert.equal(await window.shellInternals.invoke('write_serial', { data: [1, 2, 3] }), 3)
  assert.deepEqual(posted[0], { token: 'tok123', cmd: 'write_serial', args: { data: [1, 2, 3] } })
  await window.shellInternals.invoke('write_serial')
  assert.deepEqual(posted[1].args, {})
  await window.shellInternals.invoke('write_serial', new Uint8Array([9, 8]))
  assert.deepEqual(posted[2].raw, [9, 8])
  assert.equal(posted[2].args, undefined)
})

test('invoke rejects with a text that says what went wrong', async () => {
  const cyclic = {}
  cyclic.self = cyclic
  const refused = 'malformed invoke message: longer than 16777216 bytes'
  const cases = [
    ['the shell refuses', { answer: (m) => fail(`Command ${m.cmd} not found`) }, 'nope', 'Command nope not found'],
    ['the answer is no JSON', { answer: () => 'not json' }, 'x', 'malformed answer from the shell'],
    ['no answer came', { answer: () => null }, 'x', 'the shell sent no answer'],
    [
      'the web process refuses the text',
      {
        answer: () => {
          throw new Error(refused)
        },
      },
      'x',
      refused,
    ],
    [
      'no web process module',
      { answer: () => ok(1), channel: false },
      'x',
      'the shell cannot be called: its web process module is not loaded',
    ],
  ]
  for (const [what, page, cmd, text] of cases) {
    const { window } = loadPage(page)
    await assert.rejects(window.shellInternals.invoke(cmd), (e) => e === text, what)
  }
  const { window } = loadPage({ answer: () => ok(null) })
  await assert.rejects(window.shellInternals.invoke('x', cyclic), (e) => typeof e === 'string')
})

test('the native post function is gone from the window before the page runs', () => {
  const { window } = loadPage({ answer: () => ok(null) })
  assert.equal(Object.getOwnPropertyDescriptor(window, '__pluvShellPost'), undefined)
  assert.equal(vm.runInContext('typeof __pluvShellPost', window), 'undefined')
})

test('the bridge keeps working when the page replaces globals it relies on', async () => {
  const { window } = loadPage({ answer: () => ok('fine') })
  vm.runInContext('JSON.stringify = () => "{}"; JSON.parse = () => ({ ok: false, error: "forged" });', window)
  window.__pluvShellPost = (text, done) => done(fail('forged'))
  assert.equal(await window.shellInternals.invoke('write_serial', {}), 'fine')
  assert.throws(() => {
    'use strict'
    window.shellInternals.invoke = () => 0
  }, TypeError)
})

test('transformCallback gives distinct ids; a once callback runs once', () => {
  const { window } = loadPage({ answer: () => ok(null) })
  const calls = []
  const a = window.shellInternals.transformCallback((x) => calls.push(['a', x]))
  const b = window.shellInternals.transformCallback((x) => calls.push(['b', x]), true)
  assert.notEqual(a, b)
  assert.ok(Number.isInteger(a) && a > 0 && a < 2 ** 32)
  const ev = (id) => ({ event: 'serial:received', id, payload: { bytes: [1] } })
  window.__pluvShellDeliver([
    [a, ev(1)],
    [b, ev(2)],
  ])
  window.__pluvShellDeliver([
    [a, ev(1)],
    [b, ev(2)],
  ])
  assert.deepEqual(calls, [
    ['a', ev(1)],
    ['b', ev(2)],
    ['a', ev(1)],
  ])
})

test('listen, deliver, unregisterListener then unlisten', async () => {
  let nextId = 41
  const { window, posted } = loadPage({
    answer: (m) => (m.cmd === 'plugin:event|listen' ? ok(++nextId) : ok(null)),
  })
  const got = []
  const handler = window.shellInternals.transformCallback((e) => got.push(e))
  const eventId = await window.shellInternals.invoke('plugin:event|listen', { event: 'serial:received', handler })
  assert.equal(eventId, 42)
  window.__pluvShellDeliver([[handler, { event: 'serial:received', id: eventId, payload: { bytes: [170] } }]])
  assert.deepEqual(got, [{ event: 'serial:received', id: 42, payload: { bytes: [170] } }])

  window.shellEventInternals.unregisterListener('serial:received', eventId)
  // Events that were already on their way are not delivered any more.
  window.__pluvShellDeliver([[handler, { event: 'serial:received', id: eventId, payload: { bytes: [187] } }]])
  assert.equal(got.length, 1)
  assert.equal(await window.shellInternals.invoke('plugin:event|unlisten', { event: 'serial:received', eventId }), null)
  assert.deepEqual(posted.at(-1).args, { event: 'serial:received', eventId: 42 })
})

test('a callback that throws does not stop delivery to the others', () => {
  const { window, errors } = loadPage({ answer: () => ok(null) })
  const seen = []
  const bad = window.shellInternals.transformCallback(() => {
    throw new Error('page bug')
  })
  const good = window.shellInternals.transformCallback((e) => seen.push(e.id))
  window.__pluvShellDeliver([
    [bad, { event: 'e', id: 1, payload: null }],
    [good, { event: 'e', id: 2, payload: null }],
  ])
  assert.deepEqual(seen, [2])
  assert.equal(errors[0].message, 'page bug')
})
