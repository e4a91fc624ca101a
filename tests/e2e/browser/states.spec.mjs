// States shown as they are: the status text follows the push channel, the
// forbidden page is no dead end, and the dock's menu can be scrolled with
// the wheel when it overflows.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { sharedStandin, pageForTest, login, pollFor, screenshot, settled, ACCOUNTS } from './support.mjs'

const { standin, browser } = await sharedStandin()
const TITLE = (t) => `${t} - Brenvik计费系统`
const SESSION_KEYS = ['access_token', 'auth_user', 'admin_profile', 'stadium_id']

const page_ = (t, contextOptions) => pageForTest(t, browser, standin, contextOptions)

test('the status text reads "未连接" while the push channel is down, "已连接" once it is back', async (t) => {
  const page = await page_(t)
  await login(page, ACCOUNTS.admin)
  await standin.control.waitForSockets(1)
  const status = async () => [
    (await page.locator('.bottom-dock .connection-text').textContent()).trim(),
    await page.locator('.bottom-dock .connection-dot').evaluate((el) => el.classList.contains('is-online')),
  ]
  await pollFor('the status online', status, { equals: ['已连接', true] })

  await standin.control.refuseUpgrades(true)
  await standin.control.closeSockets({ code: 1001, reason: 'restart' })
  await pollFor('the status offline', status, { equals: ['未连接', false] })
  await screenshot(page, 'states-offline', { clip: { x: 1100, y: 800, width: 340, height: 100 } })

  await standin.control.refuseUpgrades(false)
  await standin.control.waitForSockets(1, { timeout: 8000 })
  await pollFor('the status online again', status, { equals: ['已连接', true] })
})

test('without "overview:read": "返回概况" keeps the forbidden title, "退出登录" reaches the login page', async (t) => {
  const page = await page_(t)
  await login(page, ACCOUNTS.guest)
  await page.waitForURL('**/403')
  const titleIs = (title) => pollFor('the page title', () => page.title(), { equals: TITLE(title) })
  await titleIs('无权限')
  await screenshot(page, 'states-forbidden')

  await page.getByRole('button', { name: '返回概况' }).click()
  await settled(page)
  assert.ok(page.url().endsWith('/403'))
  assert.equal(await page.title(), TITLE('无权限'))

  await standin.control.clearRequests()
  await page.getByRole('button', { name: '退出登录' }).click()
  await page.waitForURL('**/login')
  await titleIs('登录')
  await pollFor(
    'the session cleared',
    () => page.evaluate((ks) => ks.map((k) => localStorage.getItem(k)), SESSION_KEYS),
    {
      equals: [null, null, null, null],
    },
  )
  await settled(page)
  assert.equal((await standin.control.requests({ path: '/api/admin/logout' })).length, 1)

  // A reload stays logged out: the session no longer outlives the visit.
  await page.reload()
  await page.waitForURL('**/login')
})

test("at 1024 px the dock's menu scrolls sideways with the wheel", async (t) => {
  const page = await page_(t, { viewport: { width: 1024, height: 768 } })
  await login(page, ACCOUNTS.admin)
  await page.waitForURL('**/overview')
  const menu = page.locator('.bottom-dock__menu')
  const metrics = () => menu.evaluate((el) => ({ scroll: el.scrollLeft, overflow: el.scrollWidth - el.clientWidth }))
  await settled(page)
  const { overflow } = await metrics()
  assert.ok(overflow > 0, `the menu overflows at 1024 px (by ${overflow} px)`)

  const box = await menu.boundingBox()
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
  await page.mouse.wheel(0, 400)
  await pollFor('scrolled to the end', async () => (await metrics()).scroll >= overflow - 1)
  await screenshot(page, 'states-dock-scrolled', { clip: { x: 0, y: 668, width: 1024, height: 100 } })
  await page.mouse.wheel(0, -400)
  await pollFor('scrolled back', async () => (await metrics()).scroll === 0)
})
