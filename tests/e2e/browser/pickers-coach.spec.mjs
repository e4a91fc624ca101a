// The coach picker against the stand-in: a coach list with a row for every
// status rule and card fallback, tabs and search, a reply that comes after
// the picker is gone, and avatar addresses crafted to restyle the page.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { pollFor, requestEnded, sharedStandin, screenshot, toastLog } from './support.mjs'
import { COACH_LIST, pickerHarness } from './pickers-support.mjs'
import { RULE_STATUSES } from '../../server/fixtures/coaches.mjs'

const { standin, browser } = await sharedStandin()
const {
  openBoard,
  tile,
  panel,
  coachPicker,
  toasts,
  settled,
  tabTexts,
  activeTab,
  search,
  setCoaches,
  showCoaches,
  traffic,
  clearTraffic,
} = pickerHarness(standin, browser)

const coachNumbers = (page) => coachPicker(page).locator('.coach-card__no').allTextContents()
const numbersAre = (page, numbers, what) =>
  pollFor(`the coaches shown ${what}`, () => coachNumbers(page), { equals: numbers })
const tabsAre = (picker, tabs) => pollFor('the tabs and their counts', () => tabTexts(picker), { equals: tabs })
const activeTabIs = (picker, tab) => pollFor('the active tab', () => activeTab(picker), { equals: tab })

async function card(page, no) {
  const el = coachPicker(page)
    .locator('.coach-card')
    .filter({ has: page.locator('.coach-card__no', { hasText: new RegExp(`^No\\.${no}$`) }) })
  return el.evaluate((node) => ({
    name: node.querySelector('.coach-card__name').textContent,
    status: node.querySelector('.coach-card__status').textContent,
    price: node.querySelector('.coach-card__price').textContent,
    hours: node.querySelector('.coach-card__hours').textContent,
  }))
}

test('the coach picker: every status rule, the card fallbacks, tabs and search, and nothing sent but the list', async (t) => {
  await setCoaches({ name: 'rules' })
  const page = await openBoard(t)
  const toastsBefore = (await toastLog(page)).length
  await clearTraffic()
  await showCoaches(page)
  const picker = coachPicker(page)
  await picker.locator('.coach-card').first().waitFor()

  await tabsAre(picker, ['全部(18)', '空闲(6)', '忙碌(4)', '不在店(8)'])
  await activeTabIs(picker, '全部(18)')
  // One card per id: the duplicate of the first row is gone.
  await numbersAre(
    page,
    RULE_STATUSES.map(([no]) => `No.${no}`),
    'on 全部',
  )
  for (const [no, status] of RULE_STATUSES) assert.equal((await card(page, no)).status, status, no)
  assert.deepEqual(await card(page, 'A12'), { name: 'Anna 教练', status: '空闲', price: '上课：¥98/h', hours: '600分' })
  assert.deepEqual(await card(page, 'U17'), { name: '未命名助教', status: '空闲', price: '上课：¥88/h', hours: '4分' })
  assert.deepEqual(await card(page, '118'), { name: '无编号', status: '空闲', price: '上课：¥88.5/h', hours: '0.0分' })
  assert.deepEqual(await card(page, 'R01'), {
    name: '停用教练',
    status: '不在店',
    price: '上课：¥100/h',
    hours: '10分',
  })
  await screenshot(page, 'picker-coach-dark')

  // A tab narrows to its status; the search narrows further; counts stay.
  await picker.locator('.picker-frame__tab', { hasText: '忙碌' }).click()
  await activeTabIs(picker, '忙碌(4)')
  await numbersAre(page, ['No.R09', 'No.R10', 'No.R11', 'No.R12'], 'on 忙碌')
  await search(picker, ' r1 ')
  await numbersAre(page, ['No.R10', 'No.R11', 'No.R12'], 'for " r1 " on 忙碌')
  await picker.locator('.picker-frame__tab', { hasText: '全部' }).click()
  await numbersAre(page, ['No.R10', 'No.R11', 'No.R12', 'No.R13', 'No.R14', 'No.R15'], 'for " r1 " on 全部')
  for (const [text, numbers] of [
    ['  ANNA ', ['No.A12']],
    ['a12', ['No.A12']],
    ['状态', ['No.R04', 'No.R05', 'No.R06', 'No.R07', 'No.R08', 'No.R13', 'No.R14']],
    ['zzz', []],
  ]) {
    await search(picker, text)
    await numbersAre(page, numbers, `for "${text}"`)
  }
  await settled(page)
  assert.deepEqual(await tabTexts(picker), ['全部(18)', '空闲(6)', '忙碌(4)', '不在店(8)'], 'the counts stay')

  // Choosing a coach is reported upwards only: nothing is sent, the picker stays.
  await search(picker, 'a12')
  await numbersAre(page, ['No.A12'], 'for "a12"')
  await picker.getByRole('button', { name: '点助 Anna 教练' }).click()
  await settled(page)
  assert.ok(await picker.isVisible())

  // The keyboard reaches the back button; back returns to the tiles.
  await picker.getByRole('button', { name: '返回' }).focus()
  await page.keyboard.press('Enter')
  await tile(page, 'A01').waitFor()
  await coachPicker(page).waitFor({ state: 'detached' })
  await settled(page)
  assert.deepEqual(await traffic(), { requests: [COACH_LIST], frames: [] })

  // Shown again: a fresh picker loads again, here a bare list reply.
  await setCoaches({ name: 'demo', shape: 'list' })
  await panel(page).getByRole('button', { name: '+ 助理教练' }).click()
  await picker.locator('.coach-card').first().waitFor()
  await tabsAre(picker, ['全部(6)', '空闲(3)', '忙碌(2)', '不在店(1)'])
  assert.equal(await picker.locator('.picker-frame__search-input').inputValue(), '')
  await settled(page)
  assert.deepEqual(await traffic(), { requests: [COACH_LIST, COACH_LIST], frames: [] })
  assert.deepEqual((await toastLog(page)).slice(toastsBefore), [], 'no toast at all')
})

test('a reply after leaving the picker shows nothing; a failure while it is shown shows its message', async (t) => {
  const page = await openBoard(t)
  await tile(page, 'A01').click()
  for (const body of [
    { code: 0, msg: '助教服务繁忙' },
    { code: 1, msg: '', data: { list: [{ id: 1, name: '迟到教练' }] } },
  ]) {
    const toastsBefore = (await toastLog(page)).length
    await clearTraffic()
    // The list is held at the stand-in until the picker is gone.
    await standin.control.hold({ method: 'GET', path: '/api/coach/list', status: 200, body })
    const ended = requestEnded(page, '/api/coach/list')
    await panel(page).getByRole('button', { name: '+ 助理教练' }).click()
    await coachPicker(page).waitFor()
    await standin.control.waitForHeld({ path: '/api/coach/list' })
    await coachPicker(page).getByRole('button', { name: '返回' }).click()
    await coachPicker(page).waitFor({ state: 'detached' })
    await standin.control.release({ path: '/api/coach/list' })
    await ended
    // The page has had the reply and drawn what it does with it.
    await settled(page)
    assert.deepEqual(
      (await toastLog(page)).slice(toastsBefore),
      [],
      `no toast for a late ${body.code === 1 ? 'list' : 'failure'}`,
    )
    assert.equal(await coachPicker(page).count(), 0)
    assert.equal(await page.getByText('迟到教练').count(), 0)
    assert.ok(await tile(page, 'A01').isVisible())
    assert.deepEqual(await traffic(), { requests: [COACH_LIST], frames: [] })
  }

  const toastsBefore = (await toastLog(page)).length
  await standin.control.script({
    method: 'GET',
    path: '/api/coach/list',
    status: 200,
    body: { code: 0, msg: '助教服务繁忙' },
  })
  await panel(page).getByRole('button', { name: '+ 助理教练' }).click()
  await toasts(page).filter({ hasText: '助教服务繁忙' }).waitFor()
  await tabsAre(coachPicker(page), ['全部(0)', '空闲(0)', '忙碌(0)', '不在店(0)'])
  await settled(page)
  assert.deepEqual((await toastLog(page)).slice(toastsBefore), ['助教服务繁忙'], 'one toast, the failure')
})

const PIXEL =
  'data:image/svg+xml,%3Csvg xmlns="http://www.w3.org/2000/svg" width="4" height="4"%3E%3Crect width="4" height="4" fill="%2321a79b"/%3E%3C/svg%3E'
const CRAFTED = [
  'x"); position: fixed; inset: 0; z-index: 2147483647; background: red; content: url("',
  "x') center; position: fixed; top: 0; left: 0; width: 100vw; height: 100vh; z-index: 99999; background: red; --x: url('",
  'x); position: fixed; inset: 0; z-index: 99999; background: red; (',
  '"><div style="position:fixed;inset:0;background:red;z-index:99999"></div>',
  'javascript:alert(1)',
]

async function layout(page) {
  return page.evaluate(() => {
    const rect = (el) => {
      const r = el.getBoundingClientRect()
      return [r.x, r.y, r.width, r.height].map(Math.round)
    }
    const picker = document.querySelector('.coach-picker')
    const fixed = [...document.querySelectorAll('body *')].filter((el) => getComputedStyle(el).position === 'fixed')
    const probes = [
      [5, 5],
      [innerWidth / 2, innerHeight / 2],
      [innerWidth - 5, innerHeight - 5],
      [200, 400],
    ].map(([x, y]) => {
      const el = document.elementFromPoint(x, y)
      return el ? (el.className.baseVal ?? el.className) : null
    })
    return {
      picker: rect(picker),
      toolbar: rect(picker.querySelector('.picker-frame__toolbar')),
      cards: [...picker.querySelectorAll('.coach-card')].map(rect),
      photos: [...picker.querySelectorAll('.coach-card__photo')].map(rect),
      images: [...picker.querySelectorAll('.coach-card__image')].map((img) => [
        ...rect(img),
        getComputedStyle(img).position,
      ]),
      side: rect(document.querySelector('.venue-panel')),
      fixed: fixed.map((el) => el.className),
      probes,
    }
  })
}

test('a crafted avatar address does not change the layout', async (t) => {
  const page = await openBoard(t)
  let dialogs = 0
  page.on('dialog', (d) => {
    dialogs += 1
    d.dismiss()
  })
  const rows = (avatar) =>
    CRAFTED.map((_, i) => ({ id: i + 1, name: `教练${i + 1}`, number: `K${i + 1}`, avatar: avatar(i) }))

  await setCoaches({ rows: rows(() => PIXEL) })
  await showCoaches(page)
  await pollFor('every avatar image', () => coachPicker(page).locator('.coach-card__image').count(), {
    equals: CRAFTED.length,
  })
  await settled(page)
  const baseline = await layout(page)
  assert.equal(baseline.images.length, CRAFTED.length)
  await coachPicker(page).getByRole('button', { name: '返回' }).click()
  await tile(page, 'A01').waitFor()

  await setCoaches({ rows: rows((i) => CRAFTED[i]) })
  await panel(page).getByRole('button', { name: '+ 助理教练' }).click()
  await pollFor('every crafted avatar image', () => coachPicker(page).locator('.coach-card__image').count(), {
    equals: CRAFTED.length,
  })
  await settled(page)
  await screenshot(page, 'picker-coach-crafted-avatars')
  await pollFor('the layout of the plain avatars', () => layout(page), { equals: baseline })
  assert.equal(await page.locator('div[style*="position:fixed"]').count(), 0)
  const sources = await coachPicker(page)
    .locator('.coach-card__image')
    .evaluateAll((imgs) => imgs.map((img) => img.getAttribute('src')))
  assert.deepEqual(sources, CRAFTED)
  assert.equal(dialogs, 0)
})
