// Dialogs and drawers as a keyboard user meets them: the focus moves in when
// one opens, Tab stays inside, no key acts on the page behind, and the focus
// goes back to the opener when it closes.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { sharedStandin, pageForTest, login, screenshot, pollFor, settled, ACCOUNTS } from './support.mjs'

const { standin, browser } = await sharedStandin()

async function loggedIn(t, account = ACCOUNTS.admin) {
  const page = await pageForTest(t, browser, standin)
  await login(page, account)
  return page
}

async function onBoard(t) {
  const page = await loggedIn(t)
  await page.waitForURL('**/overview')
  await tile(page, 'A03').waitFor()
  return page
}

const tile = (page, no) =>
  page.locator('.table-tile').filter({ has: page.locator('.table-tile__no', { hasText: new RegExp(`^${no}$`) }) })
const panel = (page) => page.locator('.venue-panel')
const apiCalls = async (path) =>
  (await standin.control.requests({ path: `/api${path}` })).filter((r) => r.kind === 'api')

// Where the focus is: inside the element the locator names, or not.
const focusInside = (locator) => locator.evaluate((el) => el.contains(document.activeElement))
const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '')
const focusIsInside = (locator, what) => pollFor(what, () => focusInside(locator), { equals: true })
const focusIsOn = (locator, what) =>
  pollFor(what, () => locator.evaluate((el) => document.activeElement === el), { equals: true })

test('the timer dialog: Tab Tab Enter stays inside, typed digits reach the entry, the focus returns to the opener', async (t) => {
  const page = await onBoard(t)
  await tile(page, 'A03').click()
  const opener = panel(page).getByRole('button', { name: '开台并定时' })
  const dialog = page.getByRole('dialog', { name: '台桌定时' })
  const field = dialog.getByPlaceholder('请输入时长')

  await opener.click()
  await dialog.waitFor()
  // The box holds the focus, not the field: no touch keyboard over the keypad.
  await focusIsOn(dialog, 'the focus on the dialog box')
  await standin.control.clearRequests()
  await page.keyboard.press('Tab')
  await page.keyboard.press('Tab')
  await page.keyboard.press('Enter')
  await settled(page)
  assert.deepEqual(await apiCalls('/table/open'), [], 'no table opened behind the dialog')
  assert.ok(await dialog.isVisible())
  assert.ok(await focusInside(dialog))
  await screenshot(page, 'keyboard-timer-dialog')

  await dialog.getByRole('button', { name: '关闭' }).click()
  await dialog.waitFor({ state: 'detached' })
  await focusIsOn(opener, 'the focus back on the opener')

  // Digits typed right after opening replace the default; Enter confirms.
  await opener.click()
  await page.keyboard.type('45')
  await pollFor('the typed minutes', () => field.inputValue(), { equals: '45' })
  await page.keyboard.press('Enter')
  await dialog.waitFor({ state: 'detached' })
  const [open] = await standin.control.waitForRequest({ path: '/api/table/open' })
  assert.deepEqual(open.body, { id: '103', minutes: 45 })

  // Opened from the panel's "更多" menu, it hands the focus back to "更多".
  const more = panel(page).getByRole('button', { name: '更多' })
  await more.click()
  await page.getByRole('menuitem', { name: '定时' }).click()
  await dialog.waitFor()
  await focusIsInside(dialog, 'the focus inside the dialog')
  await dialog.getByRole('button', { name: '关闭' }).click()
  await dialog.waitFor({ state: 'detached' })
  await focusIsOn(more, 'the focus back on 更多')
})

test('the "更多" dialog: Tab stays inside, Enter acts on the dialog, Escape leaves it open, the focus returns to "更多"', async (t) => {
  const page = await onBoard(t)
  const more = page.locator('.dock-item', { hasText: '更多' })
  const dialog = page.getByRole('dialog', { name: '更多' })
  await more.click()
  await dialog.waitFor()
  await focusIsInside(dialog, 'the focus inside the dialog')

  // Around the whole dialog and back: nine buttons, the focus never leaves.
  for (let i = 0; i < 10; i++) {
    await page.keyboard.press('Tab')
    await focusIsInside(dialog, `the focus inside after Tab ${i + 1}`)
  }
  await page.keyboard.press('Shift+Tab')
  await focusIsInside(dialog, 'the focus inside after Shift+Tab')
  // The dialog closes only by its button or its mask.
  await page.keyboard.press('Escape')
  await settled(page)
  assert.ok(await dialog.isVisible())

  await dialog.getByRole('button', { name: '关闭更多菜单' }).focus()
  await page.keyboard.press('Enter')
  await dialog.waitFor({ state: 'hidden' })
  await focusIsOn(more, 'the focus back on 更多')

  // Tab Tab Enter from the opened dialog chooses its first entry, "挂账",
  // not the dock entry next to "更多".
  await page.keyboard.press('Enter')
  await dialog.waitFor()
  await page.keyboard.press('Tab')
  await page.keyboard.press('Tab')
  await pollFor('the focus on the first entry', () => focusedText(page), { equals: '挂账' })
  await page.keyboard.press('Enter')
  await page.waitForURL('**/hang-account')
  await dialog.waitFor({ state: 'hidden' })
  await focusIsOn(more, 'the focus back on 更多 after the entry')
})

test('the message drawer: the focus goes in, Tab stays inside, Escape closes it and the user menu gets the focus back', async (t) => {
  const page = await loggedIn(t)
  await page.waitForURL('**/overview')
  const trigger = page.locator('.bottom-dock .dock-user')
  const drawer = page.getByRole('dialog', { name: '消息中心' })
  await standin.control.push({ type: 'message', title: '交班提醒', content: '18:00 交班。', level: 'business' })

  await trigger.click()
  await page.getByRole('menuitem', { name: '消息中心' }).click()
  await drawer.waitFor()
  // The menu closing behind the drawer must not take the focus back: looked
  // at once the menu's closing and the drawer's opening are over.
  await focusIsInside(drawer, 'the focus inside the drawer')
  await settled(page)
  assert.ok(await focusInside(drawer), 'the focus still inside the drawer once the menu has closed')
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press('Tab')
    await focusIsInside(drawer, `the focus inside after Tab ${i + 1}`)
  }
  await page.keyboard.press('Escape')
  await drawer.waitFor({ state: 'hidden' })
  await pollFor('the focus back on the user menu', () => trigger.evaluate((el) => document.activeElement === el))

  // Opened from the keyboard the same holds.
  await trigger.focus()
  await page.keyboard.press('Enter')
  const entry = page.getByRole('menuitem', { name: '消息中心' })
  await entry.waitFor()
  await entry.focus()
  await page.keyboard.press('Enter')
  await drawer.waitFor()
  await pollFor('the focus inside the drawer', () => focusInside(drawer))
  await page.keyboard.press('Escape')
  await drawer.waitFor({ state: 'hidden' })
  await pollFor('the focus back on the user menu', () => trigger.evaluate((el) => document.activeElement === el))
})

test('the store dialog puts the focus on the store choice', async (t) => {
  const page = await pageForTest(t, browser, standin)
  await page.goto('/login')
  await page.getByPlaceholder('请输入账号').fill(ACCOUNTS.multi.username)
  await page.getByPlaceholder('请输入密码').fill(ACCOUNTS.multi.password)
  await page.getByPlaceholder('请输入密码').press('Enter')
  const dialog = page.getByRole('dialog', { name: '选择登录店铺' })
  await dialog.waitFor()
  await pollFor('the first store focused', () =>
    dialog.evaluate(
      (el) => el.contains(document.activeElement) && document.activeElement.matches('input[type=radio]:checked'),
    ),
  )
  // The arrow keys choose another store at once.
  await page.keyboard.press('ArrowDown')
  await pollFor(
    'the second store chosen',
    async () => (await dialog.locator('.store-choice.is-checked .store-choice__name').textContent()).trim(),
    { equals: 'Brenvik东区店' },
  )
})
