// The coach page against the stand-in, and the sales and member pages'
// silence toward the server: the coach list is their only request.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { pollFor, sharedStandin, screenshot } from './support.mjs'
import {
  addProduct,
  cart,
  checkout,
  goByDock,
  goToHangAccount,
  inEveryLook,
  openShell,
  recordRequests,
  settled,
} from './salesPages.mjs'

const { standin, browser } = await sharedStandin()

test('the coach page builds a fresh picker, with one list request, on every entry', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/member' })
  await page.getByText('请搜索会员').waitFor()
  const requests = recordRequests(page)
  for (let visit = 1; visit <= 2; visit++) {
    await goByDock(page, '助教')
    await page.getByRole('region', { name: '助教左侧预留区域' }).waitFor()
    await page.getByText('林教练').waitFor()
    await settled(page)
    assert.equal(requests.filter((r) => r === 'GET /api/coach/list').length, visit)
    assert.equal(await page.getByRole('button', { name: '返回' }).count(), 0, 'no way back on this page')
    await pollFor('全部 pressed', async () =>
      /^全部/.test(await page.locator('[aria-pressed="true"]').first().textContent()),
    )
    const search = page.getByPlaceholder('请输入名称')
    await pollFor('an empty search', () => search.inputValue(), { equals: '' })
    if (visit === 1) {
      await search.fill('周')
      await page
        .getByRole('button', { name: /^点助 / })
        .first()
        .click()
      await goByDock(page, '会员')
    }
  }
  await settled(page)
  assert.deepEqual(requests, ['GET /api/coach/list', 'GET /api/coach/list'])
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
  await page
    .getByRole('button', { name: /^点助 / })
    .first()
    .click()
  await settled(page)
  assert.deepEqual(requests, ['GET /api/coach/list'])
})

test('screenshots of the coach page in both themes at 1024 and 1920 px', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/assistant' })
  await page.getByText('林教练').waitFor()
  await inEveryLook(page, async (theme, width) => {
    await settled(page)
    await screenshot(page, `sales-assistant-${theme}-${width}`)
  })
})
