// The product picker against the stand-in, and the ways into both pickers
// from the side panel: the catalogue's tabs and search, the light theme and
// a narrow window, and that nothing but the coach list is ever sent.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { pollFor, sharedStandin, screenshot, toastLog } from './support.mjs'
import { pickerHarness } from './pickers-support.mjs'

const { standin, browser } = await sharedStandin()
const {
  openBoard,
  tile,
  panel,
  coachPicker,
  productPicker,
  toasts,
  settled,
  tabTexts,
  activeTab,
  search,
  showCoaches,
  traffic,
  clearTraffic,
} = pickerHarness(standin, browser)

const productNames = (page) => productPicker(page).locator('.product-card__name').allTextContents()
const namesAre = (page, names, what) =>
  pollFor(`the products shown ${what}`, () => productNames(page), { equals: names })
const activeTabIs = (picker, tab) => pollFor('the active tab', () => activeTab(picker), { equals: tab })

test('the product picker: tabs, search within the tab, "+" changes nothing, nothing sent', async (t) => {
  const page = await openBoard(t)
  await tile(page, 'A01').click()
  await clearTraffic()
  await panel(page).getByRole('button', { name: '+ 商品' }).click()
  const picker = productPicker(page)
  await picker.waitFor()
  await pollFor('the tabs', () => tabTexts(picker), {
    equals: ['热门', '零食', '饮料', '白酒', '槟榔', '器材', 'LONG1'],
  })
  await activeTabIs(picker, '热门')
  await picker.getByPlaceholder('请输入商品名称').waitFor()
  assert.equal(await picker.getByPlaceholder('请输入商品名称').count(), 1)
  const all = await pollFor('all 14 products', async () => {
    const shown = await productNames(page)
    return shown.length === 14 && shown
  })
  assert.equal(
    await picker
      .locator('.product-card')
      .first()
      .evaluate((el) => getComputedStyle(el).backgroundColor),
    'rgb(31, 34, 48)',
  )
  await screenshot(page, 'picker-product-dark')

  const names = (ids) => ids.map((id) => all[id - 1])
  for (const [tab, ids] of [
    ['饮料', [1, 4, 9, 10, 12, 14]],
    ['器材', [2, 3, 8]],
    ['零食', [5, 6]],
    ['白酒', [13]],
    ['槟榔', [11]],
    ['LONG1', []],
    ['热门', [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]],
  ]) {
    await picker.locator('.picker-frame__tab', { hasText: new RegExp(`^\\s*${tab}\\s*$`) }).click()
    await activeTabIs(picker, tab)
    await namesAre(page, names(ids), `on ${tab}`)
    // An empty tab is an empty grid, with no message.
    if (ids.length === 0) {
      await pollFor(
        `the empty grid of ${tab}`,
        async () => (await picker.locator('.picker-frame__body').innerText()).trim(),
        {
          equals: '',
        },
      )
    }
  }

  // "热门" searches the whole catalogue, another tab only its own products.
  await search(picker, ' 茶 ')
  await namesAre(page, ['冰红茶1', '冰茶'], 'for " 茶 " on 热门')
  await picker.locator('.picker-frame__tab', { hasText: '零食' }).click()
  await activeTabIs(picker, '零食')
  await namesAre(page, [], 'for " 茶 " on 零食')
  await search(picker, '66')
  await namesAre(page, ['日式纯白面66'], 'for "66" on 零食')
  await picker.locator('.picker-frame__tab', { hasText: '热门' }).click()
  await activeTabIs(picker, '热门')
  for (const text of ['14', '饮料', '52.9']) {
    await search(picker, text)
    // The grid may already be empty from the search before: it must still
    // be once the page has drawn this one.
    await namesAre(page, [], `for "${text}", which is not a name`)
    await settled(page)
    assert.deepEqual(await productNames(page), [], `"${text}" is not a name`)
  }

  // The free glove reads 0 per 只; "+" leaves its stock as it was.
  await search(picker, '手套')
  const glove = picker.locator('.product-card', { hasText: '手套' })
  await glove.waitFor()
  assert.equal(await glove.locator('.product-card__price').textContent(), '¥0/只')
  assert.equal(await glove.locator('.product-card__discount').textContent(), '折')
  await glove.getByRole('button', { name: '添加 手套' }).click()
  await glove.getByRole('button', { name: '添加 手套' }).click()
  await settled(page)
  assert.equal(await glove.locator('.product-card__stock').textContent(), '9')

  await picker.getByRole('button', { name: '返回' }).click()
  await tile(page, 'A01').waitFor()
  await settled(page)
  assert.deepEqual(await traffic(), { requests: [], frames: [] })
})

test('the side panel opens both pickers: plainly opened first, or straight from the order', async (t) => {
  const page = await openBoard(t)
  for (const [no, button, picker] of [
    ['A03', '开台并点教练', coachPicker],
    ['A06', '开台并点商品', productPicker],
  ]) {
    await tile(page, no).click()
    await clearTraffic()
    await panel(page).getByRole('button', { name: button }).click()
    await picker(page).waitFor()
    await pollFor(`the opening sent by ${button}`, async () => (await traffic()).requests[0], {
      equals: 'POST /api/table/open {}',
    })
    // The panel turns to the opened table's order once its reload is in.
    await page.locator('.order-face__title', { hasText: no }).waitFor({ timeout: 10000 })
    await picker(page).getByRole('button', { name: '返回' }).click()
    await tile(page, no).waitFor()
  }

  // A failed opening stays on the tiles.
  await tile(page, 'S04').click()
  await standin.control.script({
    method: 'POST',
    path: '/api/table/open',
    status: 200,
    body: { code: 0, msg: '桌台当前不可开台' },
  })
  await panel(page).getByRole('button', { name: '开台并点教练' }).click()
  await toasts(page).filter({ hasText: '桌台当前不可开台' }).waitFor()
  await settled(page)
  assert.equal(await coachPicker(page).count(), 0)
  assert.deepEqual(
    (await toastLog(page)).filter((text) => text.includes('桌台当前不可开台')),
    ['桌台当前不可开台'],
  )
  assert.ok(await tile(page, 'S04').isVisible())
})

test('both pickers in the light theme, and on a narrow window', async (t) => {
  const page = await openBoard(t, { theme: 'light' })
  await showCoaches(page)
  await coachPicker(page).locator('.coach-card').first().waitFor()
  await settled(page)
  assert.ok(await coachPicker(page).evaluate((el) => el.classList.contains('is-light')))
  const colours = await coachPicker(page).evaluate((el) => {
    const style = getComputedStyle(el)
    const card = getComputedStyle(el.querySelector('.coach-card'))
    return { bg: style.backgroundColor, text: style.color, card: card.backgroundColor }
  })
  assert.deepEqual(colours, { bg: 'rgb(238, 244, 251)', text: 'rgb(16, 32, 57)', card: 'rgb(255, 255, 255)' })
  await settled(page)
  await screenshot(page, 'picker-coach-light')
  await coachPicker(page).getByRole('button', { name: '返回' }).click()
  await panel(page).getByRole('button', { name: '+ 商品' }).click()
  await productPicker(page).locator('.product-card').first().waitFor()
  await settled(page)
  assert.equal(
    await productPicker(page)
      .locator('.product-card')
      .first()
      .evaluate((el) => getComputedStyle(el).backgroundColor),
    'rgb(255, 255, 255)',
  )
  await settled(page)
  await screenshot(page, 'picker-product-light')

  await page.setViewportSize({ width: 860, height: 900 })
  await productPicker(page).scrollIntoViewIfNeeded()
  await pollFor(
    "the narrow toolbar's rows",
    () =>
      productPicker(page)
        .locator('.picker-frame__toolbar')
        .evaluate((el) => getComputedStyle(el).gridTemplateRows),
    { equals: '42px 38px' },
  )
  await settled(page)
  await screenshot(page, 'picker-product-light-narrow')
})
