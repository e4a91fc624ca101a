// The product order page with its cart and checkout, the coach page and the
// on-account page against the stand-in: what the staff sees and that these
// pages talk to nobody but the coach list.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { sharedStandin, screenshot } from './support.mjs'
import { WIDTHS, goByDock, goToHangAccount, openShell, recordRequests, settled } from './salesPages.mjs'

const { standin, browser } = await sharedStandin()

const cart = (page) => page.getByRole('region', { name: '已选商品' })
const checkout = (page) => page.getByRole('dialog', { name: '结账' })
const addButtons = (page) => page.getByRole('button', { name: /^添加 / })
const addProduct = (page, name) => page.getByRole('button', { name: `添加 ${name}`, exact: true }).click()

// [name, quantity, line amount] per cart line, and the two footer figures.
async function cartState(page) {
  const lines = await cart(page).locator('.cart-line').evaluateAll((els) =>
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
  return line.locator('.cart-line__content').evaluate((el) => -new DOMMatrix(getComputedStyle(el).transform).m41)
}

// Presses on the line's name (never on one of its buttons), drags by dx and
// releases.
async function dragLine(line, dx, { button = 'left' } = {}) {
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
  const rows = await dialog.locator('.checkout-breakdown__row').evaluateAll((els) => els.map((el) => el.textContent.replace(/\s+/g, ' ').trim()))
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
  assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), '结账', 'focus is back on the opener')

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
  await goByDock(page, '商品')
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

test('the coach page builds a fresh picker, with one list request, on every entry', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/member' })
  await page.getByText('请搜索会员').waitFor()
  const requests = recordRequests(page)
  for (let visit = 1; visit <= 2; visit++) {
    await goByDock(page, '助教')
    await page.getByRole('region', { name: '助教左侧预留区域' }).waitFor()
    await page.getByText('林教练').waitFor()
    assert.equal(requests.filter((r) => r === 'GET /api/coach/list').length, visit)
    assert.equal(await page.getByRole('button', { name: '返回' }).count(), 0, 'no way back on this page')
    assert.match(await page.locator('[aria-pressed="true"]').first().textContent(), /^全部/)
    const search = page.getByPlaceholder('请输入名称')
    assert.equal(await search.inputValue(), '')
    if (visit === 1) {
      await search.fill('周')
      await page.getByRole('button', { name: /^点助 / }).first().click()
      await goByDock(page, '会员')
    }
  }
  assert.deepEqual(requests, ['GET /api/coach/list', 'GET /api/coach/list'])
})

test('on-account tabs, amounts, the selection mark across tabs, and the side panel', async (t) => {
  const page = await openShell(t, browser, standin)
  await goToHangAccount(page)
  const list = page.getByRole('region', { name: '订单列表' })
  const tab = (name) => list.getByRole('tab', { name })
  const rows = () =>
    list.locator('.el-table__body tr').evaluateAll((els) =>
      els.map((el) => ({
        cells: [...el.querySelectorAll('td')].map((td) => td.textContent.replace(/\s+/g, ' ').trim()),
        marked: el.classList.contains('is-selected') || el.classList.contains('current-row'),
      })),
    )
  const marked = async () => (await rows()).filter((r) => r.marked).map((r) => r.cells[0])
  const pages = () => list.locator('.el-pager li').allTextContents()

  const open = await rows()
  assert.deepEqual(open.map((r) => r.cells), [
    ['收银台', '商城单', '1', '2026-06-23 14:44:51', '0天0小时', '顾客稍后支付', '收银员：周', '1888.00', '订单'],
    ['九球 10', '台桌单', '1', '2026-06-22 15:31:26', '0天23小时', '顾客稍后支付', '收银员：周', '20.00', '订单'],
  ])
  assert.deepEqual(await marked(), ['收银台'])
  assert.deepEqual(await pages(), ['1'])

  await tab('已挂账订单').click()
  const hang = await rows()
  assert.deepEqual(hang.map((r) => [r.cells[0], r.cells[7]]), [
    ['斯诺克 S2', '333.54'],
    ['澜桥 4', '183.50'],
    ['澜桥 4', '483.50'],
    ['澜桥 1', '621.77'],
    ['棋牌室 666', '2164.89'],
  ])
  assert.deepEqual(await marked(), [], 'no row of this tab is the selected one')

  // Selecting a row here takes the mark with it, away from the first tab.
  await list.locator('.el-table__body tr', { hasText: '棋牌室 666' }).getByRole('button', { name: '订单' }).click()
  assert.deepEqual(await marked(), ['棋牌室 666'])
  await tab('开台中订单').click()
  assert.deepEqual(await marked(), [])
  await tab('已结账订单').click()
  assert.deepEqual((await rows()).map((r) => [r.cells[0], r.cells[7]]), [['收银台', '268.00']])
  assert.deepEqual(await marked(), [])
  await tab('已挂账订单').click()
  assert.deepEqual(await marked(), ['棋牌室 666'])

  // The side panel: ticking groups changes its total; back shows the venue.
  const side = page.locator('.venue-panel')
  await side.getByText('银腿中式台球 12').waitFor()
  assert.ok(await side.getByRole('button', { name: '结账' }).isDisabled())
  const total = () => side.locator('span', { hasText: '消费金额：' }).textContent()
  await side.getByRole('checkbox', { name: '单子2' }).check()
  assert.equal(await total(), '消费金额：176.00')
  await side.getByRole('checkbox', { name: '单子2' }).uncheck()
  await side.getByRole('checkbox', { name: '主单' }).uncheck()
  assert.equal(await total(), '消费金额：0.00')
  await side.getByRole('button', { name: '返回' }).click()
  await side.getByText('左侧图片占位').waitFor()

  // Everything is rebuilt on the next entry.
  await goByDock(page, '会员')
  await goToHangAccount(page)
  await side.getByText('银腿中式台球 12').waitFor()
  assert.deepEqual(await marked(), ['收银台'])
  assert.equal(await list.getByRole('tab', { selected: true }).textContent(), '开台中订单')
})

test('these pages send no request but the coach list', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/member' })
  await page.getByText('请搜索会员').waitFor()
  const requests = recordRequests(page)

  await page.getByRole('button', { name: '搜索会员' }).click()
  await page.getByRole('button', { name: '上季度' }).click()
  await goByDock(page, '商品')
  await addProduct(page, '可乐')
  await cart(page).getByRole('button', { name: '结账' }).click()
  await checkout(page).getByRole('button', { name: '聚合支付' }).click()
  await goToHangAccount(page)
  await page.getByRole('tab', { name: '已挂账订单' }).click()
  await goByDock(page, '助教')
  await page.getByText('林教练').waitFor()
  await page.getByRole('button', { name: /^点助 / }).first().click()
  await page.waitForTimeout(300)
  assert.deepEqual(requests, ['GET /api/coach/list'])
})

test('screenshots of the product order, coach and on-account pages in both themes at 1024 and 1920 px', async (t) => {
  for (const theme of ['dark', 'light']) {
    for (const viewport of WIDTHS) {
      const page = await openShell(t, browser, standin, { path: '/business', theme, viewport })
      await addProduct(page, '可乐')
      await addProduct(page, '台球擦粉')
      await addProduct(page, '台球擦粉')
      await settled(page)
      await screenshot(page, `sales-business-${theme}-${viewport.width}`)
      await cart(page).getByRole('button', { name: '结账' }).click()
      await settled(page)
      await screenshot(page, `sales-checkout-${theme}-${viewport.width}`)
      await checkout(page).getByRole('button', { name: '关闭结账弹窗' }).click()
      await goByDock(page, '助教')
      await page.getByText('林教练').waitFor()
      await settled(page)
      await screenshot(page, `sales-assistant-${theme}-${viewport.width}`)
      await goToHangAccount(page)
      await settled(page)
      await screenshot(page, `sales-hang-account-${theme}-${viewport.width}`)
      await page.context().close()
    }
  }
})
