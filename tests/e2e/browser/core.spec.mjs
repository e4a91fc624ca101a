// The interface core as a user meets it: login, the shell's dock and
// "更多" dialog, themes, an expired login and the offline start.
import { test, beforeEach, afterEach } from 'node:test'
import assert from 'node:assert/strict'
import { sharedStandin, startStandin, openPage, login, pollFor, screenshot, settled, ACCOUNTS } from './support.mjs'

const TITLE = (t) => `${t} - Brenvik计费系统`
const SESSION_KEYS = ['access_token', 'auth_user', 'admin_profile', 'stadium_id']

const { standin, browser } = await sharedStandin()
let context
let page

beforeEach(async () => {
  ;({ context, page } = await openPage(browser, standin))
})
afterEach(async () => {
  await context?.close()
})

const storage = (keys) => page.evaluate((ks) => Object.fromEntries(ks.map((k) => [k, localStorage.getItem(k)])), keys)
const dockLabels = () => page.locator('.bottom-dock__menu .dock-item .dock-item__label').allInnerTexts()
const titleIs = (title, p = page) => pollFor('the page title', () => p.title(), { equals: TITLE(title) })
const storageIs = (keys, values, what) => pollFor(what, () => storage(keys), { equals: values })
const cleared = Object.fromEntries(SESSION_KEYS.map((k) => [k, null]))
const textIs = (locator, text, what) => pollFor(what, () => locator.innerText(), { equals: text })

test('a logged-out deep link goes to the login page and back after login', async () => {
  await page.goto('/member?tab=2')
  await page.waitForURL('**/login?redirect=%2Fmember%3Ftab%3D2')
  await titleIs('登录')
  await screenshot(page, 'core-login')

  // A server text that looks like markup is shown as text.
  const markup = '<img src=x onerror="window.__injected=1">密码错误'
  await standin.control.script({
    method: 'POST',
    path: '/api/admin/login',
    status: 200,
    body: { code: 0, msg: markup },
  })
  await page.getByPlaceholder('请输入账号').fill('staff')
  await page.getByPlaceholder('请输入密码').fill('nope')
  await page.getByPlaceholder('请输入密码').press('Enter')
  await page.locator('.el-message', { hasText: '密码错误' }).waitFor()
  await textIs(page.locator('.el-message__content').last(), markup, 'the server text shown as text')
  await settled(page)
  assert.equal(await page.evaluate(() => window.__injected), undefined)
  await standin.control.clearRequests()

  // Enter pressed again and the button clicked while the login runs start
  // no second login.
  // The login waits at the stand-in until both have happened.
  await standin.control.hold({ method: 'POST', path: '/api/admin/login' })
  await page.getByPlaceholder('请输入账号').fill(ACCOUNTS.staff.username)
  await page.getByPlaceholder('请输入密码').fill(ACCOUNTS.staff.password)
  await page.getByPlaceholder('请输入密码').press('Enter')
  await standin.control.waitForHeld({ path: '/api/admin/login' })
  await page.getByPlaceholder('请输入密码').press('Enter')
  await page.locator('.login-submit').click({ force: true })
  await standin.control.release({ path: '/api/admin/login' })
  await page.waitForURL('**/member?tab=2')
  await titleIs('会员')
  await settled(page)
  const logins = await standin.control.requests({ path: '/api/admin/login', method: 'POST' })
  assert.equal(logins.length, 1)
  const [first] = logins
  assert.deepEqual(Object.keys(first.body), ['stadium_id', 'account', 'password', 'device_type', 'device_id'])
  assert.equal(first.body.stadium_id, '0')
  assert.match(first.body.device_id, /^[1-9]\d{7}$/)
})

test('an account in several stores picks its store in the dialog', async () => {
  await page.goto('/login')
  await page.getByPlaceholder('请输入账号').fill(ACCOUNTS.multi.username)
  await page.getByPlaceholder('请输入密码').fill(ACCOUNTS.multi.password)
  await page.getByRole('button', { name: '登录' }).click()
  const dialog = page.getByRole('dialog', { name: '选择登录店铺' })
  await dialog.waitFor()
  // The first store is chosen; a store without an address shows one line.
  await textIs(dialog.locator('.store-choice.is-checked .store-choice__name'), 'Brenvik总店', 'the first store chosen')
  await settled(page)
  assert.equal(await dialog.locator('.store-choice').nth(2).locator('.store-choice__address').count(), 0)
  // The chosen store is framed in the primary colour, the others plainly.
  const frame = (n) =>
    dialog
      .locator('.store-choice')
      .nth(n)
      .evaluate((el) => getComputedStyle(el).borderTopColor)
  assert.equal(await frame(0), 'rgb(64, 158, 255)')
  assert.equal(await frame(1), 'rgb(220, 223, 230)')
  await screenshot(page, 'core-login-store-choice')

  // Cancel starts over with stadium_id "0".
  await dialog.getByRole('button', { name: '取消' }).click()
  await dialog.waitFor({ state: 'hidden' })
  await login(page, { ...ACCOUNTS.multi, store: 'Brenvik东区店' })
  await page.waitForURL('**/overview')

  await settled(page)
  const sent = (await standin.control.requests({ path: '/api/admin/login', method: 'POST' })).map(
    (r) => r.body.stadium_id,
  )
  assert.deepEqual(sent, ['0', '0', '1002'])
  await storageIs(['stadium_id'], { stadium_id: '1002' }, 'the chosen store stored')
  const [session] = await standin.control.sessions()
  assert.equal(session.stadiumId, '1002')
})

test('the dock follows the rights, and logout ends the session', async () => {
  await login(page, ACCOUNTS.admin)
  await page.waitForURL('**/overview')
  await pollFor("the admin's dock", dockLabels, {
    equals: ['商品', '助教', '挂账', '结账', '会员', 'VDX', '预订', '数据', '更多', '应用'],
  })
  await textIs(page.locator('.dock-item.is-active .dock-item__label'), 'VDX', 'the active dock entry')
  await textIs(page.locator('.dock-user__name'), '店长', "the user's name")

  await page.locator('.dock-item', { hasText: '挂账' }).click()
  await page.waitForURL('**/order')
  await textIs(page.locator('.module-page h1'), '订单', 'the heading')
  await titleIs('订单')

  await page.locator('.dock-user').click()
  await page.getByRole('menuitem', { name: '退出登录' }).click()
  await page.waitForURL('**/login')
  await storageIs(SESSION_KEYS, cleared, 'the session cleared')
  await settled(page)
  assert.equal((await standin.control.requests({ path: '/api/admin/logout' })).length, 1)

  await login(page, ACCOUNTS.staff)
  await page.waitForURL('**/overview')
  await pollFor("the staff's dock", dockLabels, { equals: ['商品', '助教', '会员', 'VDX'] })
  await page.locator('.dock-user').click()
  const menu = page.locator('.el-dropdown-menu:visible')
  await menu.waitFor()
  await pollFor("the user's menu", () => menu.locator('.el-dropdown-menu__item').allInnerTexts(), {
    equals: ['普通员工', '消息中心', '退出登录'],
  })

  // No right to the report page: the forbidden page, without the shell.
  await page.goto('/report')
  await page.waitForURL('**/403')
  await titleIs('无权限')
  await page.getByText('无权限访问').waitFor()
  await settled(page)
  assert.equal(await page.locator('.bottom-dock').count(), 0)
})

test('"更多" opens the dialog; only two of its entries act', async () => {
  await login(page, ACCOUNTS.admin)
  await page.waitForURL('**/overview')
  await page.locator('.dock-item', { hasText: '更多' }).click()
  const dialog = page.getByRole('dialog', { name: '更多' })
  await dialog.waitFor()
  await pollFor("the dialog's entries", () => dialog.locator('.more-entry__label').allInnerTexts(), {
    equals: ['挂账', '商品管理', '交接班', '切换账号', '美团授权', '抖音授权', '喵运动授权', '语言'],
  })
  await settled(page)
  assert.ok(page.url().endsWith('/overview'))
  await screenshot(page, 'core-more-dialog')

  await dialog.getByRole('button', { name: '交接班' }).click()
  await settled(page)
  assert.ok(await dialog.isVisible())

  // A click on the mask itself closes it; one on the panel does not.
  await page.locator('.more-dialog').click({ position: { x: 5, y: 5 } })
  await dialog.waitFor({ state: 'hidden' })

  await page.locator('.dock-item', { hasText: '更多' }).click()
  await dialog.getByRole('button', { name: '挂账' }).click()
  await page.waitForURL('**/hang-account')
  await dialog.waitFor({ state: 'hidden' })
  await textIs(page.locator('.dock-item.is-active .dock-item__label'), '挂账', 'the active dock entry')
  await titleIs('挂账')

  await page.locator('.dock-item', { hasText: '更多' }).click()
  await dialog.getByRole('button', { name: '关闭更多菜单' }).click()
  await dialog.waitFor({ state: 'hidden' })
})

test('the theme switch flips the palette and the choice survives a reload', async () => {
  await login(page, ACCOUNTS.admin)
  await page.waitForURL('**/overview')
  const state = () =>
    page.evaluate(() => ({
      attr: document.documentElement.getAttribute('data-theme'),
      shell: document.querySelector('.vdx-shell')?.className,
      stored: localStorage.getItem('app_theme'),
    }))
  await pollFor('the dark theme', state, { equals: { attr: 'dark', shell: 'vdx-shell theme-dark', stored: null } })
  await page.goto('/stock')
  await page.getByRole('heading', { name: '库存' }).waitFor()
  await screenshot(page, 'core-shell-dark')

  await page.locator('.theme-switch').click()
  await pollFor('the light theme', state, {
    equals: { attr: 'light', shell: 'vdx-shell theme-light', stored: 'light' },
  })
  await settled(page)
  await screenshot(page, 'core-shell-light')

  await page.reload()
  await page.locator('.vdx-shell.theme-light').waitFor()
  await pollFor('the light theme after the reload', async () => (await state()).attr, { equals: 'light' })

  // The login page keeps the dark defaults until the shell mounts again.
  await page.locator('.dock-user').click()
  await page.getByRole('menuitem', { name: '退出登录' }).click()
  await page.waitForURL('**/login')
  await page.reload()
  await page.getByPlaceholder('请输入账号').waitFor()
  await settled(page)
  assert.equal(await page.evaluate(() => document.documentElement.getAttribute('data-theme')), null)
})

test('an envelope 401 sends the user back to the login page with the session cleared', async () => {
  await login(page, ACCOUNTS.admin)
  await page.waitForURL('**/overview')
  await page.goto('/member?tab=2')
  await standin.control.script({
    method: 'GET',
    path: '/api/admin/profile',
    status: 200,
    body: { code: '401', msg: '' },
  })
  // A reload without a stored profile makes the guard fetch it.
  await page.evaluate(() => localStorage.removeItem('admin_profile'))
  await page.reload()
  await page.waitForURL('**/login?reason=expired&redirect=%2Fmember%3Ftab%3D2')
  await storageIs(SESSION_KEYS, cleared, 'the session cleared')
  await titleIs('登录')
})

test('after one online start the app starts offline from the service worker', async () => {
  const own = await startStandin()
  const { context: ctx, page: p } = await openPage(browser, own)
  try {
    await p.goto('/login')
    await p.evaluate(() => navigator.serviceWorker.ready)
    await login(p, ACCOUNTS.admin)
    await p.waitForURL('**/overview')
    await p.waitForFunction(() => navigator.serviceWorker.controller !== null)
    await pollFor('the page and its script in the cache', async () => {
      const cached = await p.evaluate(async () =>
        (await (await caches.open('pluv-app-shell-v3')).keys()).map((r) => new URL(r.url).pathname),
      )
      return cached.includes('/index.html') && cached.some((path) => /^\/assets\/index-.*\.js$/.test(path))
    })

    await own.stop()
    await p.goto('/stock')
    await p.locator('.bottom-dock').waitFor()
    await p.getByRole('heading', { name: '库存' }).waitFor()
    await titleIs('库存', p)
    await screenshot(p, 'core-offline-start')
  } finally {
    await ctx.close()
    await own.stop()
  }
})
