// The product order page against the stand-in: the cart filled from the
// product picker, its swipe to delete, and checkout on the cart's total.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { sharedStandin, screenshot } from './support.mjs'
import { addProduct, cart, checkout, dragLine, goByDock, inEveryLook, openShell, settled } from './salesPages.mjs'

const { standin, browser } = await sharedStandin()

const addButtons = (page) => page.getByRole('button', { name: /^添加 / })

// [name, quantity, line amount] per cart line, and the two footer figures.
async function cartState(page) {
  const lines = await cart(page)
    .locator('.cart-line')
    .evaluateAll((els) =>
      els.map((el) => [
        el.querySelector('.cart-line__name').textContent.trim(),
        el.querySelector('.cart-line__count').textContent.trim(),
        el.querySelector('.cart-line__amount').textContent.trim(),
      ]),
    )
  const figures = await cart(page).locator('.cart-panel__figure').allTextContents()
  return { lines, figures }
}

// How far a line's content stands slid left, once its animation is over.
async function lineShift(line) {
  await line.page().waitForTimeout(260)
  return line.locator('.cart-line__content').evaluate((el) => 0 - new DOMMatrix(getComputedStyle(el).transform).m41)
}

test('a cart sequence, its totals, and checkout leaving the cart as it was', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/business' })
  assert.deepEqual(await cartState(page), { lines: [], figures: ['0.00', '0.00'] })

  await addProduct(page, '可乐')
  await addProduct(page, '可乐')
  await addProduct(page, '台球擦粉')
  const eighth = addButtons(page).nth(7)
  const name8 = (await eighth.getAttribute('aria-label')).replace(/^添加 /, '')
  for (let i = 0; i < 3; i++) await eighth.click()
  const full = {
    lines: [
      ['可乐', '2', '16.00'],
      ['台球擦粉', '1', '10.00'],
      [name8, '3', '158.70'],
    ],
    figures: ['184.70', '184.70'],
  }
  assert.deepEqual(await cartState(page), full)

  await cart(page).getByRole('button', { name: '结账' }).click()
  const dialog = checkout(page)
  await dialog.waitFor()
  assert.equal(await dialog.getAttribute('aria-modal'), 'true')
  const rows = await dialog
    .locator('.checkout-breakdown__row')
    .evaluateAll((els) =>
      els.map((el) => `${el.querySelector('dt').textContent} ${el.querySelector('dd').textContent}`),
    )
  assert.deepEqual(rows, [
    '商品消费 184.70',
    '助理教练费用 0.00',
    '自营券费用 0.00',
    '商品减免 0.00',
    '优惠减免 0.00',
    '会员优惠 0.00',
    '平台代金券抵扣 0.00',
    '预付金额 0.00',
  ])
  assert.equal((await dialog.locator('.checkout-breakdown__total').textContent()).replace(/\s+/g, ''), '应付总额184.70')
  // The keyboard stays inside; no key closes the dialog.
  assert.ok(await dialog.evaluate((el) => el.contains(document.activeElement)))
  for (let i = 0; i < 8; i++) await page.keyboard.press('Tab')
  assert.ok(await dialog.evaluate((el) => el.contains(document.activeElement)))
  await page.keyboard.press('Escape')
  await settled(page)
  assert.ok(await dialog.isVisible())
  await screenshot(page, 'sales-checkout-dark')

  await dialog.getByRole('button', { name: '现金支付' }).click()
  await dialog.waitFor({ state: 'detached' })
  assert.deepEqual(await cartState(page), full)
  assert.equal(
    await page.evaluate(() => document.activeElement?.textContent?.trim()),
    '结账',
    'focus is back on the opener',
  )

  // Minus at 1 deletes the line; plus adds one.
  const chalk = cart(page).locator('.cart-line', { hasText: '台球擦粉' })
  await chalk.getByRole('button', { name: '减少数量' }).click()
  await cart(page).locator('.cart-line', { hasText: '可乐' }).getByRole('button', { name: '增加数量' }).click()
  assert.deepEqual(await cartState(page), {
    lines: [
      ['可乐', '3', '24.00'],
      [name8, '3', '158.70'],
    ],
    figures: ['182.70', '182.70'],
  })

  // An empty cart checks out at 0.00; a mask click closes without a choice.
  await goByDock(page, '会员')
  await page.getByText('请搜索会员').waitFor()
  await goByDock(page, '商品')
  await cart(page).waitFor()
  assert.deepEqual(await cartState(page), { lines: [], figures: ['0.00', '0.00'] }, 'the cart is empty on every entry')
  await cart(page).getByRole('button', { name: '结账' }).click()
  await dialog.waitFor()
  assert.deepEqual(await dialog.locator('.checkout-breakdown__amount').first().textContent(), '0.00')
  await dialog.locator('.checkout-scan').click()
  assert.ok(await dialog.isVisible())
  await page.mouse.click(5, 5)
  await dialog.waitFor({ state: 'detached' })
})

test('the cart line swipe: 41 px springs back, 42 px opens; one line open at a time', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/business' })
  await addProduct(page, '可乐')
  await addProduct(page, '台球擦粉')
  const [cola, chalk] = [cart(page).locator('.cart-line').nth(0), cart(page).locator('.cart-line').nth(1)]
  const isOpen = (line) => line.evaluate((el) => el.classList.contains('is-open'))

  await dragLine(cola, -41)
  assert.deepEqual([await isOpen(cola), await lineShift(cola)], [false, 0])
  await dragLine(cola, -42)
  assert.deepEqual([await isOpen(cola), await lineShift(cola)], [true, 82])
  await screenshot(page, 'sales-cart-swipe-dark')

  // A tap leaves it open; a right-button drag moves nothing.
  await dragLine(cola, 0)
  assert.equal(await isOpen(cola), true)
  await dragLine(cola, 60, { button: 'right' })
  assert.deepEqual([await isOpen(cola), await lineShift(cola)], [true, 82])
  // A drag beyond the width stops at it; a closed line does not move right.
  await dragLine(chalk, 120)
  assert.equal(await lineShift(chalk), 0)

  // Pressing the other line closes the open one on release and opens none.
  await dragLine(chalk, 0)
  assert.deepEqual([await isOpen(cola), await isOpen(chalk), await lineShift(cola)], [false, false, 0])

  // Adding closes an open line; the delete button of an open line removes it.
  await dragLine(chalk, -200)
  assert.deepEqual([await isOpen(chalk), await lineShift(chalk)], [true, 82])
  await addProduct(page, '可乐')
  assert.equal(await isOpen(chalk), false)
  await dragLine(chalk, -60)
  await chalk.getByRole('button', { name: '删除' }).click()
  assert.deepEqual((await cartState(page)).lines, [['可乐', '2', '16.00']])
})

test('screenshots of the product order page and checkout in both themes at 1024 and 1920 px', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/business' })
  await addProduct(page, '可乐')
  await addProduct(page, '台球擦粉')
  await addProduct(page, '台球擦粉')
  await inEveryLook(page, async (theme, width) => {
    await settled(page)
    await screenshot(page, `sales-business-${theme}-${width}`)
    await cart(page).getByRole('button', { name: '结账' }).click()
    await settled(page)
    await screenshot(page, `sales-checkout-${theme}-${width}`)
    await checkout(page).getByRole('button', { name: '关闭结账弹窗' }).click()
    await checkout(page).waitFor({ state: 'detached' })
  })
})
