// Light control in a plain browser: the relay reaches the controller through
// Web Serial. Chromium's own serial chooser cannot run headless, so an init
// script puts a fake navigator.serial in its place; it records how the port
// was opened and what was written, and answers when the test says so.
import { test, beforeEach, afterEach } from 'node:test'
import assert from 'node:assert/strict'
import { sharedStandin, openPage, login, pollFor, screenshot, settled, ACCOUNTS } from './support.mjs'

const FRAME = { type: 'dimmer', data: { com: '01 02 03', mode: 'COM', id: 'd1' } }
const LINE = { baudRate: 9600, dataBits: 8, stopBits: 1, parity: 'none', flowControl: 'none' }
const QUESTION = '检测到当前为浏览器环境，是否连接串口灯控设备？'

function installFakeSerial() {
  const log = { opens: [], writes: [], requests: 0 }
  window.__serial = log
  // Kept in the tab's session storage like the real permission, so a reload
  // finds the port it was given.
  const allowed = () => sessionStorage.getItem('__fake_serial_allowed') === '1'
  let incoming = null
  class FakePort extends EventTarget {
    readable = null
    writable = null
    async open(options) {
      log.opens.push(options)
      if (this.readable) throw new DOMException('The port is already open.', 'InvalidStateError')
      this.readable = new ReadableStream({
        start: (c) => {
          incoming = c
        },
      })
      this.writable = new WritableStream({
        write: (chunk) => {
          log.writes.push(Array.from(chunk))
        },
      })
    }
    async close() {
      this.readable = null
      this.writable = null
    }
  }
  const port = new FakePort()
  window.__serialAnswer = (bytes) => incoming.enqueue(new Uint8Array(bytes))
  Object.defineProperty(Navigator.prototype, 'serial', {
    configurable: true,
    get: () => ({
      getPorts: async () => (allowed() ? [port] : []),
      requestPort: async () => {
        log.requests++
        sessionStorage.setItem('__fake_serial_allowed', '1')
        return port
      },
    }),
  })
}

const { standin, browser } = await sharedStandin()
let context
let page
// The text of every frame the page's sockets have received.
let received

beforeEach(async () => {
  ;({ context, page } = await openPage(browser, standin))
  received = []
  page.on('websocket', (ws) => ws.on('framereceived', (frame) => received.push(String(frame.payload))))
  await context.addInitScript(installFakeSerial)
  await login(page, ACCOUNTS.admin)
  await standin.control.waitForSockets(1)
})
afterEach(async () => {
  await context?.close()
})

const serialLog = () => page.evaluate(() => window.__serial)
const decision = () => page.evaluate(() => sessionStorage.getItem('light_web_serial_decision'))
const question = () => page.getByRole('dialog', { name: '连接串口' })

const waitForLog = (predicate, what) =>
  pollFor(what, async () => {
    const log = await serialLog()
    return predicate(log) && log
  })
const decisionIs = (value) => pollFor('the stored decision', decision, { equals: value })

// Resolves once the page's socket has received a frame containing `text`.
const frameReceived = (text) =>
  pollFor(`a frame with ${text} at the page`, () => received.some((t) => t.includes(text)))

async function statusReports() {
  return (await standin.control.frames()).filter((f) => f.json?.type === 'dimmer_status').map((f) => f.json)
}

test('"连接" opens the port at 9600 8N1, writes the frame and reports the answer', async () => {
  await standin.control.push(FRAME)
  const box = question()
  await box.waitFor()
  await assert.doesNotReject(box.getByText(QUESTION, { exact: true }).waitFor({ timeout: 1000 }))
  // The box has finished fading in.
  await settled(page)
  await screenshot(page, 'light-browser-question')
  await box.getByRole('button', { name: '连接' }).click()

  const log = await waitForLog((l) => l.writes.length === 1, 'the write')
  assert.deepEqual(log.opens, [LINE])
  assert.equal(log.requests, 1)
  assert.deepEqual(log.writes, [[1, 2, 3]])
  await decisionIs('granted')

  await page.evaluate(() => window.__serialAnswer([0xaa, 0xbb]))
  const frame = await standin.control.waitForFrame((f) => f.json?.type === 'dimmer_status')
  assert.deepEqual(Object.keys(frame.json), ['type', 'data', 'time'])
  assert.deepEqual(frame.json.data, { com: '01 02 03', mode: 'COM', id: 'd1', ok: true, response: 'aa bb', error: '' })
  assert.match(frame.json.time, /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/)

  // After a reload in the same tab the port is restored without asking.
  await page.reload()
  await standin.control.waitForSockets(1)
  await standin.control.clearFrames()
  await standin.control.push({ type: 'dimmer', data: { com: 'ON', mode: 'COM_ASCII', id: 'd2' } })
  const again = await waitForLog((l) => l.writes.length === 1, 'the write after the reload')
  assert.deepEqual(again.opens, [LINE])
  assert.equal(again.requests, 0)
  assert.deepEqual(again.writes, [[0x4f, 0x4e]])
  await settled(page)
  assert.equal(await question().count(), 0)
  await page.evaluate(() => window.__serialAnswer([0x01]))
  const second = await standin.control.waitForFrame((f) => f.json?.type === 'dimmer_status')
  assert.equal(second.json.data.id, 'd2')
  assert.equal(second.json.data.response, '01')
})

test('"取消" stores "denied" and no question comes again in this tab', async () => {
  await standin.control.push(FRAME)
  const box = question()
  await box.waitFor()
  // Neither Escape nor a click on the mask dismisses the question.
  await page.keyboard.press('Escape')
  await page.mouse.click(10, 10)
  await settled(page)
  assert.equal(await box.isVisible(), true)
  await box.getByRole('button', { name: '取消' }).click()
  await box.waitFor({ state: 'hidden' })
  await decisionIs('denied')

  await standin.control.push({ type: 'dimmer', data: { com: '04', mode: 'COM', id: 'd2' } })
  await frameReceived('"d2"')
  await settled(page)
  await page.reload()
  await standin.control.waitForSockets(1)
  await standin.control.push({ type: 'dimmer', data: { com: '05', mode: 'COM', id: 'd3' } })
  // The page has had the frame and done what it does with it.
  await frameReceived('"d3"')
  await settled(page)
  assert.equal(await question().count(), 0)
  const log = await serialLog()
  assert.deepEqual(log.opens, [])
  assert.equal(log.requests, 0)
  assert.deepEqual(log.writes, [])
  assert.deepEqual(await statusReports(), [])
})
