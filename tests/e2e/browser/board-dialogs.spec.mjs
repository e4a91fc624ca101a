// The board's three choice dialogs against the stand-in: the keyboard kept
// inside each, the member binding's own state, and each dialog in both
// themes. None of them may reach the server or the push channel.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { pollFor, sharedStandin, screenshot } from './support.mjs'
import { ZONE, boardHelpers, expectNothingSent, chooseFromMenu, panel, settled, tile } from './board-support.mjs'

const { standin, browser } = await sharedStandin({ env: { TZ: ZONE } })
const { openBoard } = boardHelpers({ browser, standin })

const focusInside = (dialog) => dialog.evaluate((el) => el.contains(document.activeElement))
const focusIsInside = (dialog, what) => pollFor(what, () => focusInside(dialog), { equals: true })
const focusedName = (page) =>
  page.evaluate(() => document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent.trim())
const focusBackOn = (page, name) => pollFor(`the focus back on ${name}`, () => focusedName(page), { equals: name })

async function tabStaysInside(page, dialog) {
  for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key)
    await focusIsInside(dialog, `focus inside after ${key}`)
  }
}

// Escape must leave the dialog open: looked at once the page is at rest.
async function escapeKeepsOpen(page, dialog) {
  await page.keyboard.press('Escape')
  await settled(page)
  assert.ok(await dialog.isVisible(), 'Escape does not close it')
}

test('each dialog takes the keyboard, keeps Tab inside, ignores Escape and hands focus back', async (t) => {
  const page = await openBoard(t)
  await expectNothingSent(standin, t)

  // Change, from the menu: focus goes back to "更多".
  await tile(page, 'A01').click()
  await chooseFromMenu(page, '换桌')
  const change = page.getByRole('dialog', { name: '换桌' })
  await change.waitFor()
  await focusIsInside(change, 'the change dialog to have the focus')
  await tabStaysInside(page, change)
  await escapeKeepsOpen(page, change)
  await change.getByRole('button', { name: '关闭换桌弹窗' }).click()
  await change.waitFor({ state: 'detached' })
  await focusBackOn(page, '更多')

  // Member binding, from the VIP badge: digits typed at once land in the
  // phone field; focus goes back to the badge.
  const vip = panel(page).getByRole('button', { name: '会员绑定' })
  await vip.focus()
  await page.keyboard.press('Enter')
  const binding = page.getByRole('dialog', { name: '会员绑定' })
  await binding.waitFor()
  await page.keyboard.type('1380000')
  await pollFor('the typed phone digits', () => binding.getByPlaceholder('请输入会员手机号').inputValue(), {
    equals: '1380000',
  })
  await tabStaysInside(page, binding)
  await escapeKeepsOpen(page, binding)
  await page.mouse.click(5, 5)
  await binding.waitFor({ state: 'detached' })
  await focusBackOn(page, '会员绑定')

  // Group purchase, from the idle table's face: focus goes back to its button.
  await tile(page, 'A03').click()
  const opener = panel(page).getByRole('button', { name: '团购开台' })
  await opener.click()
  const coupon = page.getByRole('dialog', { name: '团购开台' })
  await coupon.waitFor()
  await focusIsInside(coupon, 'the coupon dialog to have the focus')
  await tabStaysInside(page, coupon)
  await escapeKeepsOpen(page, coupon)
  await coupon.getByRole('button', { name: '抖音券' }).focus()
  await page.keyboard.press('Enter')
  await coupon.waitFor({ state: 'detached' })
  await focusBackOn(page, '团购开台')
})

test('member binding: 绑定 waits for a member, and the dialog keeps what was entered', async (t) => {
  const page = await openBoard(t)
  await expectNothingSent(standin, t)
  await tile(page, 'A01').click()
  const vip = panel(page).getByRole('button', { name: '会员绑定' })
  await vip.click()
  const dialog = page.getByRole('dialog', { name: '会员绑定' })
  const bind = dialog.getByRole('button', { name: '绑定', exact: true })
  await dialog.getByPlaceholder('请输入会员手机号').fill('13800001111')
  await dialog.getByPlaceholder('请输入消费密码').fill('246810')
  await settled(page)
  assert.equal(await bind.isEnabled(), false, 'a phone and a code do not enable it')
  await dialog.getByRole('button', { name: '直接绑定' }).click()
  await settled(page)
  assert.equal(await dialog.getByText('使用默认密码').count(), 0)
  await dialog.getByRole('button', { name: '短信验证码', exact: true }).click()
  const codeKept = () =>
    pollFor('the code kept in the SMS field', () => dialog.getByPlaceholder('请输入短信验证码').inputValue(), {
      equals: '246810',
    })
  await codeKept()
  const rows = dialog.getByRole('region', { name: '会员列表' }).getByRole('button')
  await pollFor('three members listed', () => rows.count(), { equals: 3 })
  assert.match(await rows.nth(1).innerText(), /^\d{3}\*{4}\d{4}\s/)
  await rows.nth(1).click()
  const bindEnabled = () => pollFor('"绑定" enabled', () => bind.isEnabled(), { equals: true })
  await bindEnabled()
  await settled(page)
  await screenshot(page, 'board-dark-member-binding-dialog')
  await bind.click()
  await dialog.waitFor({ state: 'detached' })
  await vip.click()
  await dialog.waitFor()
  await pollFor('the member still chosen', () => rows.nth(1).getAttribute('aria-pressed'), { equals: 'true' })
  await bindEnabled()
  await pollFor('the phone kept', () => dialog.getByPlaceholder('请输入会员手机号').inputValue(), {
    equals: '13800001111',
  })
  await codeKept()
})

for (const theme of ['dark', 'light']) {
  test(`the three dialogs in the ${theme} theme`, async (t) => {
    const page = await openBoard(t, { theme })
    await tile(page, 'A01').click()
    await chooseFromMenu(page, '换桌')
    const change = page.getByRole('dialog', { name: '换桌' })
    await change.waitFor()
    await settled(page)
    await screenshot(page, `board-${theme}-change-dialog`)
    await page.mouse.click(5, 5)
    await change.waitFor({ state: 'detached' })
    await panel(page).getByRole('button', { name: '会员绑定' }).click()
    const binding = page.getByRole('dialog', { name: '会员绑定' })
    await binding.getByRole('region', { name: '会员列表' }).getByRole('button').first().click()
    await settled(page)
    await screenshot(page, `board-${theme}-member-dialog`)
    await binding.getByRole('button', { name: '关闭会员绑定弹窗' }).click()
    await tile(page, 'A03').click()
    await panel(page).getByRole('button', { name: '团购开台' }).click()
    await page.getByRole('dialog', { name: '团购开台' }).waitFor()
    await settled(page)
    await screenshot(page, `board-${theme}-coupon-dialog`)
  })
}
