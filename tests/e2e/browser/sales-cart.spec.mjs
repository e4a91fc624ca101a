// The product order page against the stand-in: the cart filled from the
// product picker, its swipe to delete, and checkout on the cart's total.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { pollFor, sharedStandin, screenshot } from './support.mjs'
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
const cartIs = (page, state, what = 'the cart') => pollFor(what, () => cartState(page), { equals: state })

// A line's state: whether it is open, how far its content stands slid left,
// and whether that slide is still moving.
const lineState = (line) =>
  line.evaluate((el) => {
    const content = el.querySelector('.cart-line__content')
    return {
      open: el.classList.contains('is-open'),
      shift: 0 - new DOMMatrix(getComputedStyle(content).transform).m41,
      moving: el.getAnimations({ subtree: true }).some((a) => a.playState === 'running' || a.playState === 'pending'),
    }
  })

// Waits until the line is open or shut as said, its slide over at `shift`.
const lineAt = (line, open, shift, what) =>
  pollFor(what, () => lineState(line), { equals: { open, shift, moving: false } })

test('a cart sequence, its totals, and checkout leaving the cart as it was', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/business' })
  await cartIs(page, { lines: [], figures: ['0.00', '0.00'] }, 'the empty cart')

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
  await cartIs(page, full, 'the filled cart')

  await cart(page).getByRole('button', { name: '结账' }).click()
  const dialog = checkout(page)
  await dialog.waitFor()
  assert.equal(await dialog.getAttribute('aria-modal'), 'true')
  const rows = () =>
    dialog
      .locator('.checkout-breakdown__row')
      .evaluateAll((els) =>
        els.map((el) => `${el.querySelector('dt').textContent} ${el.querySelector('dd').textContent}`),
      )
  await pollFor('the checkout breakdown', rows, {
    equals: [
      '商品消费 184.70',
      '助理教练费用 0.00',
      '自营券费用 0.00',
      '商品减免 0.00',
      '优惠减免 0.00',
      '会员优惠 0.00',
      '平台代金券抵扣 0.00',
      '预付金额 0.00',
    ],
  })
  assert.equal((await dialog.locator('.checkout-breakdown__total').textContent()).replace(/\s+/g, ''), '应付总额184.70')
  // The keyboard stays inside; no key closes the dialog.
  const focusInside = (what) =>
    pollFor(what, () => dialog.evaluate((el) => el.contains(document.activeElement)), { equals: true })
  await focusInside('the focus inside the checkout')
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press('Tab')
    await focusInside(`the focus inside the checkout after Tab ${i + 1}`)
  }
  await page.keyboard.press('Escape')
  await settled(page)
  assert.ok(await dialog.isVisible())
  await screenshot(page, 'sales-checkout-dark')

  await dialog.getByRole('button', { name: '现金支付' }).click()
  await dialog.waitFor({ state: 'detached' })
  await pollFor(
    'the focus back on the opener',
    () => page.evaluate(() => document.activeElement?.textContent?.trim()),
    {
      equals: '结账',
    },
  )
  await settled(page)
  assert.deepEqual(await cartState(page), full, 'checkout leaves the cart as it was')

  // Minus at 1 deletes the line; plus adds one.
  const chalk = cart(page).locator('.cart-line', { hasText: '台球擦粉' })
  await chalk.getByRole('button', { name: '减少数量' }).click()
  await cart(page).locator('.cart-line', { hasText: '可乐' }).getByRole('button', { name: '增加数量' }).click()
  await cartIs(
    page,
    {
      lines: [
        ['可乐', '3', '24.00'],
        [name8, '3', '158.70'],
      ],
      figures: ['182.70', '182.70'],
    },
    'the cart after minus and plus',
  )

  // An empty cart checks out at 0.00; a mask click closes without a choice.
  await goByDock(page, '会员')
  await page.getByText('请搜索会员').waitFor()
  await goByDock(page, '商品')
  await cart(page).waitFor()
  await cartIs(page, { lines: [], figures: ['0.00', '0.00'] }, 'the cart empty on every entry')
  await cart(page).getByRole('button', { name: '结账' }).click()
  await dialog.waitFor()
  await pollFor('the goods amount', () => dialog.locator('.checkout-breakdown__amount').first().textContent(), {
    equals: '0.00',
  })
  await dialog.locator('.checkout-scan').click()
  await settled(page)
  assert.ok(await dialog.isVisible())
  await page.mouse.click(5, 5)
  await dialog.waitFor({ state: 'detached' })
})

test('the cart line swipe: 41 px springs back, 42 px opens; one line open at a time', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/business' })
  await addProduct(page, '可乐')
  await addProduct(page, '台球擦粉')
  const [cola, chalk] = [cart(page).locator('.cart-line').nth(0), cart(page).locator('.cart-line').nth(1)]
  await pollFor('two cart lines', () => cart(page).locator('.cart-line').count(), { equals: 2 })

  await dragLine(cola, -41)
  await lineAt(cola, false, 0, 'the line sprung back after 41 px')
  await dragLine(cola, -42)
  await lineAt(cola, true, 82, 'the line open after 42 px')
  await screenshot(page, 'sales-cart-swipe-dark')

  // A tap leaves it open; a right-button drag moves nothing.
  await dragLine(cola, 0)
  await settled(page)
  await lineAt(cola, true, 82, 'the line still open after a tap')
  await dragLine(cola, 60, { button: 'right' })
  await settled(page)
  await lineAt(cola, true, 82, 'the line still open after a right-button drag')
  // A drag beyond the width stops at it; a closed line does not move right.
  await dragLine(chalk, 120)
  await settled(page)
  await lineAt(chalk, false, 0, 'the closed line unmoved by a drag to the right')

  // Pressing the other line closes the open one on release and opens none.
  await dragLine(chalk, 0)
  await lineAt(cola, false, 0, 'the open line shut by a press on the other')
  await settled(page)
  await lineAt(chalk, false, 0, 'the pressed line still shut')

  // Adding closes an open line; the delete button of an open line removes it.
  await dragLine(chalk, -200)
  await lineAt(chalk, true, 82, 'the line open after a long drag, stopped at its width')
  await addProduct(page, '可乐')
  await lineAt(chalk, false, 0, 'the line shut by adding')
  await dragLine(chalk, -60)
  await lineAt(chalk, true, 82, 'the line open for its delete button')
  await chalk.getByRole('button', { name: '删除' }).click()
  await pollFor('the cart without the deleted line', async () => (await cartState(page)).lines, {
    equals: [['可乐', '2', '16.00']],
  })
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
