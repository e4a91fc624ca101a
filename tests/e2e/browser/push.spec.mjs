// The push channel as a user meets it: the socket opened after login with the
// token, the connection dot, pushed notices in the message drawer, the
// reconnect after the server drops the socket, and the logout order.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { sharedStandin, openPage, login, pollFor, screenshot, settled, ACCOUNTS } from './support.mjs'

const { standin, browser } = await sharedStandin()

// Records, in the page, when a socket is opened or closed and when a request
// is sent, and keeps the page's pending timeouts, so a test can tell when
// no reconnect can be waiting any more.
function recordCallOrder() {
  const order = (window.__pushOrder = [])
  const pending = (window.__pendingTimeouts = new Map())
  const setTimeoutFn = window.setTimeout
  const clearTimeoutFn = window.clearTimeout
  window.setTimeout = function (fn, ms, ...args) {
    const id = setTimeoutFn.call(
      window,
      (...a) => {
        pending.delete(id)
        if (typeof fn === 'function') fn(...a)
      },
      ms,
      ...args,
    )
    pending.set(id, Number(ms) || 0)
    return id
  }
  window.clearTimeout = function (id) {
    pending.delete(id)
    return clearTimeoutFn.call(window, id)
  }
  const Socket = window.WebSocket
  window.WebSocket = class extends Socket {
    constructor(...args) {
      order.push('socket.open')
      super(...args)
    }
  }
  const pathOf = (url) => {
    try {
      return new URL(String(url), location.href).pathname
    } catch {
      return String(url)
    }
  }
  const close = WebSocket.prototype.close
  WebSocket.prototype.close = function (...args) {
    order.push('socket.close')
    return close.apply(this, args)
  }
  const open = XMLHttpRequest.prototype.open
  XMLHttpRequest.prototype.open = function (method, url, ...rest) {
    this.__pushPath = pathOf(url)
    return open.call(this, method, url, ...rest)
  }
  const send = XMLHttpRequest.prototype.send
  XMLHttpRequest.prototype.send = function (...args) {
    order.push(`request:${this.__pushPath}`)
    return send.apply(this, args)
  }
  const fetchFn = window.fetch
  window.fetch = function (input, init) {
    order.push(`request:${pathOf(typeof input === 'string' || input instanceof URL ? input : input.url)}`)
    return fetchFn.call(this, input, init)
  }
}

// Logged in and on the shell, with the socket open at the stand-in.
async function loggedIn(account = ACCOUNTS.admin, { initScript } = {}) {
  const { context, page } = await openPage(browser, standin)
  if (initScript) await context.addInitScript(initScript)
  await login(page, account)
  await standin.control.waitForSockets(1)
  return { context, page }
}

const dot = (page) => page.locator('.bottom-dock .connection-dot')
const isOnline = (page) => dot(page).evaluate((el) => el.classList.contains('is-online'))

async function openUserMenu(page, entry) {
  await page.locator('.bottom-dock .dock-user').click()
  await page.getByRole('menuitem', { name: entry }).click()
}

async function openDrawer(page) {
  await openUserMenu(page, '消息中心')
  const drawer = page.getByRole('dialog', { name: '消息中心' })
  await drawer.waitFor()
  // Done sliding in: flush with the right edge, 420 px wide.
  const width = page.viewportSize().width
  await pollFor('the drawer to settle', async () => {
    const box = await drawer.boundingBox()
    return box && Math.round(box.width) === 420 && Math.round(box.x + box.width) === width
  })
  return drawer
}

test('after login the socket opens with the token and the dot shows online', async () => {
  const { context, page } = await loggedIn()
  try {
    const token = await page.evaluate(() => localStorage.getItem('access_token'))
    assert.ok(token, 'a token is stored after login')
    const [socket] = await standin.control.sockets()
    assert.equal(socket.account, 'admin')
    assert.equal(socket.token, token)
    const upgrades = await standin.control.requests({ kind: 'upgrade' })
    assert.equal(upgrades.length, 1)
    assert.equal(upgrades[0].path, '/socket')
    assert.deepEqual(upgrades[0].query, { token })
    await pollFor('the online dot', () => isOnline(page))
    // Nothing but the status text, whatever the state.
    await pollFor(
      'the status text',
      async () => (await page.locator('.bottom-dock .connection-text').textContent()).trim(),
      {
        equals: '已连接',
      },
    )
  } finally {
    await context.close()
  }
})

test('pushed notices fill the drawer; a click and "全部已读" mark them read', async () => {
  const { context, page } = await loggedIn()
  try {
    const pushed = [
      { type: 'message', title: '系统维护', content: '今晚 23:00 系统维护十分钟。', level: 'system' },
      'hello', // not JSON: handed on as raw, never listed
      { type: 'notice_of_other_kind', title: '不列出' },
      { type: 'message', title: '营业提醒', content: '3 号台已开台 4 小时。', level: 'business' },
      {
        type: 'message',
        title: '<b>库存预警</b>',
        content: '<img src=x onerror="window.__xss=1">可乐库存不足',
        level: 'warning',
      },
    ]
    for (const frame of pushed) await standin.control.push(frame)

    const drawer = await openDrawer(page)
    const items = drawer.locator('.message-item')
    await pollFor('three notices', () => items.count(), { equals: 3 })
    await pollFor('the notice titles', () => items.locator('.message-item__title').allTextContents(), {
      equals: ['<b>库存预警</b>', '营业提醒', '系统维护'],
    })
    await pollFor(
      'the notice tags',
      async () => (await items.locator('.el-tag').allTextContents()).map((t) => t.trim()),
      {
        equals: ['预警', '营业', '系统'],
      },
    )
    const unread = drawer.locator('.message-center__unread')
    const unreadText = async () => (await unread.textContent()).trim()
    await pollFor('three unread', unreadText, { equals: '未读 3 条' })
    await settled(page)
    assert.equal(await drawer.locator('img').count(), 0, 'server text is never markup')
    assert.equal(await page.evaluate(() => window.__xss), undefined)
    await screenshot(page, 'push-drawer-unread')

    await items.nth(1).click()
    await pollFor('two unread', unreadText, { equals: '未读 2 条' })
    await pollFor(
      'the unread marks',
      () => items.evaluateAll((els) => els.map((el) => el.classList.contains('is-unread'))),
      {
        equals: [true, false, true],
      },
    )

    const allRead = drawer.getByRole('button', { name: '全部已读' })
    await allRead.click()
    await pollFor('none unread', unreadText, { equals: '未读 0 条' })
    await pollFor('"全部已读" disabled', () => allRead.isDisabled(), { equals: true })

    // A notice pushed while the drawer is open goes on top, unread.
    await standin.control.push({ type: 'message', title: '新通知' })
    await pollFor('the new notice', () => items.count(), { equals: 4 })
    const top = items.first()
    await pollFor(
      'the new notice on top, unread',
      () =>
        top.evaluate((el) => ({
          title: el.querySelector('.message-item__title').textContent,
          unread: el.classList.contains('is-unread'),
          content: el.querySelector('.message-item__content').textContent,
        })),
      { equals: { title: '新通知', unread: true, content: '收到一条新的实时推送。' } },
    )
    await pollFor('"全部已读" enabled again', () => allRead.isDisabled(), { equals: false })
    await page.mouse.move(10, 10)
    await page.evaluate(() => document.activeElement?.blur())
    // The button's colour transition ends before the screenshot.
    await settled(page)
    await screenshot(page, 'push-drawer')
  } finally {
    await context.close()
  }
})

test('the server closing the socket clears the dot; the page reconnects with growing delays', async () => {
  const { context, page } = await loggedIn()
  try {
    await pollFor('the online dot', () => isOnline(page))
    await standin.control.clearRequests()
    await standin.control.refuseUpgrades(true)
    await standin.control.closeSockets({ code: 1001, reason: 'restart' })
    await pollFor('the dot to go offline', async () => !(await isOnline(page)))

    // Two refused upgrades: the second waits twice as long as the first.
    const refused = await standin.control.waitForRequest({ kind: 'upgrade' }, { count: 2, timeout: 8000 })
    const gap = refused[1].time - refused[0].time
    assert.ok(gap > 1800 && gap < 3400, `second retry ${gap} ms after the first (expected about 2400)`)
    assert.ok(refused.every((r) => r.status === 503))

    await standin.control.refuseUpgrades(false)
    const [socket] = await standin.control.waitForSockets(1, { timeout: 8000 })
    assert.equal(socket.account, 'admin')
    await pollFor('the dot back online', () => isOnline(page))

    // Once open, a later drop starts a fresh series: back after about 1200 ms.
    await standin.control.clearRequests()
    await standin.control.closeSockets()
    // The closing socket stays listed until its close handshake ends, so
    // the page's new upgrade is what tells that it came back.
    const [again] = await standin.control.waitForRequest({ kind: 'upgrade' }, { timeout: 4000 })
    assert.equal(again.status, 101)
    await pollFor('the dot online again', () => isOnline(page))
  } finally {
    await context.close()
  }
})

test('logout closes the socket before the logout call, and the next user sees no old notices', async () => {
  const { context, page } = await loggedIn(ACCOUNTS.admin, { initScript: recordCallOrder })
  try {
    await standin.control.push({ type: 'message', title: '给上一位用户', level: 'system' })
    const drawer = await openDrawer(page)
    await drawer.locator('.message-item').first().waitFor()
    await page.keyboard.press('Escape')
    await drawer.waitFor({ state: 'hidden' })

    // Hold the logout call at the server, so the socket's state can be read
    // while the call is in flight.
    await standin.control.hold({ method: 'POST', path: '/api/admin/logout' })
    await standin.control.clearRequests()
    await openUserMenu(page, '退出登录')
    await standin.control.waitForHeld({ path: '/api/admin/logout' })
    // The socket is gone at the server while the logout call is still held.
    await pollFor('the socket to close', async () => (await standin.control.sockets()).length, { equals: 0 })
    const [held] = await standin.control.requests({ path: '/api/admin/logout' })
    assert.equal(held.status, null, 'the logout call has not been answered yet')
    assert.deepEqual(await standin.control.release({ path: '/api/admin/logout' }), { released: 1 })
    await page.waitForURL((url) => url.pathname === '/login')

    // The page closed its socket before it sent the logout call.
    const order = await page.evaluate(() => window.__pushOrder)
    const closeAt = order.indexOf('socket.close')
    const logoutAt = order.indexOf('request:/api/admin/logout')
    assert.ok(closeAt >= 0 && logoutAt > closeAt, `order: ${order.join(', ')}`)
    // No reconnect after the logout: looked at once the page has no timeout
    // left that could start one (the reconnect waits 1200 ms and more) and
    // nothing in flight.
    await pollFor(
      'no timeout of a second or more pending',
      () => page.evaluate(() => [...window.__pendingTimeouts.values()].filter((ms) => ms >= 1000)),
      { equals: [], timeout: 15000 },
    )
    await settled(page)
    const opened = await page.evaluate(() => window.__pushOrder.slice(window.__pushOrder.indexOf('socket.close')))
    assert.deepEqual(
      opened.filter((entry) => entry === 'socket.open'),
      [],
      'no socket opened after logout',
    )
    const upgrades = await standin.control.requests({ kind: 'upgrade' })
    assert.equal(upgrades.length, 0, 'no new socket after logout')

    await login(page, ACCOUNTS.staff)
    const [socket] = await standin.control.waitForSockets(1)
    assert.equal(socket.account, 'staff')
    const next = await openDrawer(page)
    await next.getByText('暂无消息').waitFor()
    await settled(page)
    assert.equal(await next.locator('.message-item').count(), 0)
  } finally {
    await context.close()
  }
})
