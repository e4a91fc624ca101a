// Failures as a clerk reads them: the client's Chinese texts where the
// server says nothing, and a page whose script cannot load says so.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import {
  sharedStandin,
  pageForTest,
  login,
  pollFor,
  screenshot,
  settled,
  toastLog,
  toastsShown,
  ACCOUNTS,
} from './support.mjs'

const { standin, browser } = await sharedStandin()

// Every toast the page has shown, also those closed since.
const toasts = (page) => toastLog(page)
const ENGLISH = /Request failed|Network Error|timeout of/

const page_ = (t, contextOptions) => pageForTest(t, browser, standin, contextOptions)

test("a 503 on an open shows the client's Chinese text", async (t) => {
  const page = await page_(t)
  await login(page, ACCOUNTS.admin)
  await page.waitForURL('**/overview')
  const tile = page.locator('.table-tile').filter({ has: page.locator('.table-tile__no', { hasText: /^A03$/ }) })
  await tile.click()
  await standin.control.script({ method: 'POST', path: '/api/table/open', status: 503, body: 'busy', times: -1 })
  await page.locator('.venue-panel').getByRole('button', { name: '直接开台' }).click()
  // Four attempts (800, 1600 and 3200 ms apart), then the board's toast.
  await pollFor(
    'the toast after the last attempt',
    async () => (await toasts(page)).some((t) => t.includes('请求失败（503）')),
    {
      timeout: 15000,
    },
  )
  await settled(page)
  assert.equal((await standin.control.requests({ path: '/api/table/open' })).length, 4)
  assert.doesNotMatch((await toasts(page)).join('\n'), ENGLISH)
  await screenshot(page, 'failures-open-503')
})

// The client toasts a failed login after its last attempt and the page
// adds the failure's message, unless that is what the client just said.
for (const { name, script, shown } of [
  { name: 'a 503', script: { status: 503, body: 'busy' }, shown: ['请求失败（503）'] },
  { name: 'a dropped connection', script: { drop: true }, shown: ['网络异常，请稍后重试'] },
  {
    name: "a 400 with the server's msg",
    script: { status: 400, body: { code: 0, msg: '账号已停用' } },
    shown: ['请求失败（400）', '账号已停用'],
  },
]) {
  test(`${name} on login shows ${shown.join(' and ')}, each once`, async (t) => {
    const page = await page_(t)
    await page.goto('/login')
    await standin.control.script({ method: 'POST', path: '/api/admin/login', times: -1, ...script })
    await page.getByPlaceholder('请输入账号').fill(ACCOUNTS.admin.username)
    await page.getByPlaceholder('请输入密码').fill(ACCOUNTS.admin.password)
    await page.getByRole('button', { name: '登录' }).click()
    // Counted from the page's record: under load the first may have closed
    // before the second shows.
    for (const text of shown) await toastsShown(page, text, 1)
    // No request in flight: the login is over, and every toast it brings is up.
    await settled(page)
    assert.deepEqual(await toasts(page), shown)
    assert.ok(page.url().endsWith('/login'))
  })
}

test('a page whose script cannot load shows an error and keeps the user where they were', async (t) => {
  // Without the offline worker, which would serve the script from its store.
  const page = await page_(t, { serviceWorkers: 'block' })
  await login(page, ACCOUNTS.admin)
  await page.waitForURL('**/overview')
  await page.route(/\/assets\/ModulePlaceholderView-[^/]*\.js$/, (route) => route.abort('internetdisconnected'))
  await page.locator('.dock-item', { hasText: '预订' }).click()
  await page.locator('.el-message', { hasText: '页面加载失败，请稍后重试' }).waitFor()
  await settled(page)
  assert.ok(page.url().endsWith('/overview'))
  assert.equal(await page.title(), '概况 - Brenvik计费系统')

  // Back online, the same click works.
  await page.unroute(/\/assets\/ModulePlaceholderView-[^/]*\.js$/)
  await page.locator('.dock-item', { hasText: '预订' }).click()
  await page.waitForURL('**/stock')
})
