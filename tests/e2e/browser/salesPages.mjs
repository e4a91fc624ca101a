// Shared by the specs of the sales and member pages: a logged-in shell on
// one of those pages, in a chosen theme and window size, and a record of
// every request the page sends from then on.
import assert from 'node:assert/strict'
import { openPage, login, ACCOUNTS } from './support.mjs'

export { settled } from './support.mjs'

const WIDTHS = [
  { width: 1024, height: 768 },
  { width: 1920, height: 1080 },
]

// Logs in and opens `path`; script errors fail the test.
export async function openShell(t, browser, standin, { path, theme = 'dark', viewport, deviceScaleFactor } = {}) {
  const { context, page } = await openPage(browser, standin, {
    ...(viewport ? { viewport } : {}),
    ...(deviceScaleFactor ? { deviceScaleFactor } : {}),
  })
  t.after(() => context.close())
  const errors = []
  page.on('pageerror', (e) => errors.push(e.message))
  t.after(() => assert.deepEqual(errors, [], 'no script errors on the page'))
  await page.addInitScript((value) => localStorage.setItem('app_theme', value), theme)
  await login(page, ACCOUNTS.admin)
  await page.waitForURL('**/overview')
  if (path) await page.goto(path)
  return page
}

// Every request the page sends from now on, as "METHOD /path"; the app's
// own scripts and style sheets, fetched on first use of a page, are left out.
export function recordRequests(page) {
  const seen = []
  page.on('request', (request) => {
    const url = new URL(request.url())
    if (request.method() === 'GET' && url.pathname.startsWith('/assets/')) return
    seen.push(`${request.method()} ${url.pathname}`)
  })
  return seen
}

// The dock entry with this label; resolves once its page is the route.
export async function goByDock(page, label) {
  const entry = page.locator('.bottom-dock__menu').getByRole('button', { name: label, exact: true })
  const key = await entry.getAttribute('data-key')
  await entry.click()
  await page.waitForURL(`**/${key}`)
}

// Through the "更多" dialog's on-account entry.
export async function goToHangAccount(page) {
  await page.locator('.bottom-dock__menu [data-key="setting"]').click()
  await page.getByRole('dialog', { name: '更多' }).locator('[data-key="on-account"]').click()
  await page.waitForURL('**/hang-account')
}

// Runs `look` in the dark and then the light theme, each at 1024 and 1920
// px, in one logged-in page: the theme switch and the window change in place.
export async function inEveryLook(page, look) {
  for (const theme of ['dark', 'light']) {
    if (theme === 'light') await page.locator('.theme-switch').click()
    for (const viewport of WIDTHS) {
      await page.setViewportSize(viewport)
      await look(theme, viewport.width)
    }
  }
}

export const cart = (page) => page.getByRole('region', { name: '已选商品' })
export const checkout = (page) => page.getByRole('dialog', { name: '结账' })
export const addProduct = (page, name) => page.getByRole('button', { name: `添加 ${name}`, exact: true }).click()

// Presses on a cart line's name (never on one of its buttons), drags by dx
// and releases.
export async function dragLine(line, dx, { button = 'left' } = {}) {
  const name = await line.locator('.cart-line__name').boundingBox()
  const x = name.x + 10
  const y = name.y + name.height / 2
  const mouse = line.page().mouse
  await mouse.move(x, y)
  await mouse.down({ button })
  await mouse.move(x + dx / 2, y, { steps: 3 })
  await mouse.move(x + dx, y, { steps: 3 })
  await mouse.up({ button })
}
