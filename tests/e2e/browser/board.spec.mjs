// The table board against the stand-in: tabs and tiles, amounts and clocks
// at a pinned time, the table actions and the updates the server pushes.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { sharedStandin, openPage, login, pollFor, screenshot, ACCOUNTS, toastSeen } from './support.mjs'
import { ZONE, at, boardHelpers, panel, settled, tile, tileIs, tileState } from './board-support.mjs'

const { standin, browser } = await sharedStandin({ env: { TZ: ZONE } })
const { openBoard, apiRequests, waitForRequests } = boardHelpers({ browser, standin })

test('tabs, tile classes, amounts and clocks at a pinned time', async (t) => {
  const page = await openBoard(t)
  const tabTexts = async (selector) =>
    (await page.locator(selector).allTextContents()).map((text) => text.replace(/\s/g, ''))
  await pollFor('the tabs', () => tabTexts('.table-board__tab'), {
    equals: ['全部(7/10)', '斯诺克(3/4)', '中式八球(4/6)'],
  })
  await pollFor('the active tab', () => tabTexts('.table-board__tab.is-active'), { equals: ['全部(7/10)'] })

  const expected = {
    S01: { classes: ['is-member'], amount: '¥25.50', footer: null },
    S02: { classes: ['is-unavailable'], amount: null, footer: null },
    S03: { classes: ['is-active'], amount: '¥0.01', footer: '00:01:30' },
    S04: { classes: ['is-idle'], amount: null, footer: null },
    A01: { classes: ['is-active'], amount: '¥18.00', footer: '01:02:05' },
    A02: { classes: ['is-active'], amount: '¥10.00', footer: '剩 00:30:00' },
    A03: { classes: ['is-idle'], amount: null, footer: null },
    A04: { classes: ['is-soon'], amount: '¥45.00', footer: null },
    A05: { classes: ['is-unavailable'], amount: null, footer: null },
    A06: { classes: ['is-idle'], amount: null, footer: null },
  }
  const order = await page.locator('.table-tile__no').allTextContents()
  assert.deepEqual(order, ['S01', 'S02', 'S03', 'S04', 'A01', 'A02', 'A03', 'A04', 'A05', 'A06'])
  for (const [no, state] of Object.entries(expected)) await tileIs(page, no, state)
  await screenshot(page, 'board-dark')

  // Ten seconds on: running clocks gain ten, the countdown loses ten, the
  // paused table (S03) stands at the server's seconds.
  await page.clock.setFixedTime(at('10:00:10'))
  await page.waitForFunction(() => document.body.textContent.includes('01:02:15'))
  const footer = async (no) => (await tileState(page, no)).footer
  await pollFor("A02's countdown", () => footer('A02'), { equals: '剩 00:29:50' })
  // Drawn by the same tick as A02's countdown.
  assert.equal(await footer('S03'), '00:01:30')

  // Both lists are there already: choosing a tab requests nothing more.
  await settled(page)
  const before = (await apiRequests('/table/list')).length
  await page.locator('.table-board__tab', { hasText: '斯诺克' }).click()
  await pollFor('the tiles of 斯诺克', () => page.locator('.table-tile__no').allTextContents(), {
    equals: ['S01', 'S02', 'S03', 'S04'],
  })
  await settled(page)
  assert.equal((await apiRequests('/table/list')).length, before)
  const types = await apiRequests('/table/type/list')
  assert.deepEqual(
    types.map((r) => r.query),
    [{ stadium_id: '1001' }],
  )
})

test('the light theme and the order face', async (t) => {
  const page = await openBoard(t, { theme: 'light' })
  await page.locator('.vdx-shell.theme-light').waitFor()
  await screenshot(page, 'board-light')
  await tile(page, 'A01').click()
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menu').waitFor()
  await settled(page)
  await screenshot(page, 'board-light-order-menu')
  assert.equal(await page.getByRole('menu').count(), 1, 'the menu stays open after the click that opened it')
  // A click elsewhere closes the menu.
  await page.locator('.order-face__summary').click()
  await page.getByRole('menu').waitFor({ state: 'detached' })
  await tile(page, 'A05').click()
  await panel(page).getByText('桌台维修中').waitFor()
  await tile(page, 'S02').click()
  await panel(page).getByText('桌台已禁用').waitFor()
  await settled(page)
  await screenshot(page, 'board-light-unavailable')
})

test('opening plainly sends the id alone and keeps the table selected', async (t) => {
  const page = await openBoard(t)
  await tile(page, 'A03').click()
  await panel(page).getByText('中式八球 A03').waitFor()
  await panel(page).getByText('台桌空闲中').waitFor()
  await settled(page)
  await screenshot(page, 'board-dark-open-table')
  await standin.control.clearRequests()
  await panel(page).getByRole('button', { name: '直接开台' }).click()
  await toastSeen(page, '开台成功')
  const [open] = await waitForRequests('/table/open')
  assert.deepEqual(open.body, { id: '103' })
  await page.waitForFunction(() => document.querySelector('.table-tile.is-selected .table-tile__clock'))
  const state = await pollFor('A03 opened and selected', async () => {
    const now = await tileState(page, 'A03')
    return now.classes.join(' ') === 'is-active is-selected' && now
  })
  assert.match(state.footer, /^00:00:0\d$/)
  await panel(page).locator('.order-face__title', { hasText: '中式八球 A03' }).waitFor()
  // The reload brought the new order's billing list.
  await pollFor("the new order's billing list", async () =>
    (await apiRequests('/billing/list')).some((r) => r.query.order_id === 'o-new-1'),
  )
})

test('opening with a timer: keypad entry, countdown, and the dialog reopening at its default', async (t) => {
  const page = await openBoard(t, { fixedTime: null })
  await tile(page, 'A06').click()
  await panel(page).getByRole('button', { name: '开台并定时' }).click()
  const dialog = page.getByRole('dialog', { name: '台桌定时' })
  await dialog.waitFor()
  const field = dialog.getByPlaceholder('请输入时长')
  const fieldIs = (value, what) => pollFor(what, () => field.inputValue(), { equals: value })
  const checked = async () =>
    (await dialog.locator('[role=radio][aria-checked=true]').allTextContents()).map((s) => s.trim())
  await fieldIs('60', 'the default duration')
  await pollFor('the checked duration', checked, { equals: ['60分钟'] })
  await settled(page)
  await screenshot(page, 'board-dark-timer-dialog')
  // The marked choice: a white button whose circle is filled, with a white tick.
  const look = await dialog.locator('[role=radio][aria-checked=true]').evaluate((el) => {
    const circle = el.querySelector('.timer-dialog__radio')
    return {
      button: getComputedStyle(el).backgroundColor,
      circle: getComputedStyle(circle).backgroundColor,
      tick: getComputedStyle(circle, '::after').borderRightColor,
    }
  })
  assert.deepEqual(look, { button: 'rgb(255, 255, 255)', circle: 'rgb(8, 165, 163)', tick: 'rgb(255, 255, 255)' })

  // A selection that starts in the field and ends over the mask keeps it.
  const box = await field.boundingBox()
  await page.mouse.move(box.x + 5, box.y + box.height / 2)
  await page.mouse.down()
  await page.mouse.move(5, 5)
  await page.mouse.up()
  await settled(page)
  assert.ok(await dialog.isVisible())

  await dialog.getByRole('button', { name: '清空' }).click()
  for (const key of ['3', '0']) await dialog.getByRole('button', { name: key, exact: true }).click()
  await fieldIs('30', 'the keyed duration')
  await pollFor('the checked duration', checked, { equals: ['30分钟'] })
  await field.pressSequentially('x.5.')
  await fieldIs('30.5', 'the typed duration')
  await dialog.getByRole('button', { name: '退格' }).click()
  await dialog.getByRole('button', { name: '退格' }).click()
  await standin.control.clearRequests()
  await dialog.getByRole('button', { name: '确认' }).click()
  await dialog.waitFor({ state: 'detached' })
  await toastSeen(page, '开台成功')
  const [open] = await waitForRequests('/table/open')
  assert.deepEqual(open.body, { id: '106', minutes: 30 })
  await page.waitForFunction(() =>
    /剩/.test(document.querySelector('.table-tile.is-selected .table-tile__clock')?.textContent ?? ''),
  )
  assert.match((await tileState(page, 'A06')).footer, /^剩 00:(30:00|29:5\d)$/)

  // "定时" on a table in use opens the dialog at 60 again and is turned down.
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menuitem', { name: '定时' }).click()
  await dialog.waitFor()
  await fieldIs('60', 'the default duration again')
  await standin.control.clearRequests()
  await dialog.getByRole('button', { name: '确认' }).click()
  await toastSeen(page, '当前桌台已开始计费，暂不支持修改定时截止时间')
  await settled(page)
  assert.deepEqual(await apiRequests('/table/open'), [])

  // The mask closes the dialog; a click inside the box does not.
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menuitem', { name: '定时' }).click()
  await dialog.locator('.timer-dialog__label').first().click()
  await settled(page)
  assert.ok(await dialog.isVisible())
  await page.mouse.click(5, 5)
  await dialog.waitFor({ state: 'detached' })
})

test('closing stops the billing with the ids the table held, then settling goes through the box', async (t) => {
  const page = await openBoard(t)
  await tile(page, 'A01').click()
  await standin.control.clearRequests()
  await panel(page).getByRole('button', { name: '关台' }).click()
  await toastSeen(page, '关台成功')
  const close = (await waitForRequests('/table/close'))[0]
  const stop = (await waitForRequests('/billing/stop'))[0]
  assert.deepEqual(close.body, { id: '101' })
  assert.deepEqual(stop.body, { id: 'b-101', order_id: 'o-101' })
  assert.ok(close.seq < stop.seq, 'the billing stop follows the close')
  await page.waitForFunction(() => document.querySelector('.table-tile.is-selected.is-idle'))
  // The closed table still holds its order: the order face offers "结账".
  const settle = panel(page).getByRole('button', { name: '结账' })
  await pollFor('"结账" enabled', () => settle.isEnabled(), { equals: true })

  await settle.click()
  const box = page.locator('.el-message-box')
  await box.getByText('确认结算中式八球 A01的当前订单吗？').waitFor()
  assert.equal((await box.locator('.el-message-box__title').textContent()).trim(), '确认结账')
  await settled(page)
  await screenshot(page, 'board-dark-settle-box')
  await box.getByRole('button', { name: '取消' }).click()
  await box.waitFor({ state: 'hidden' })
  await settled(page)
  assert.deepEqual(await apiRequests('/order/settle'), [])

  await settle.click()
  await box.getByRole('button', { name: '确认结账' }).click()
  await toastSeen(page, '结账成功')
  const [settleCall] = await waitForRequests('/order/settle')
  assert.deepEqual(settleCall.body, { id: 'o-101' })
  await panel(page).getByText('台桌空闲中').waitFor()
  await tileIs(page, 'A01', { classes: ['is-idle', 'is-selected'], amount: null, footer: null })
})

test('pausing and resuming flip the menu entry', async (t) => {
  const page = await openBoard(t)
  await tile(page, 'S03').click()
  const more = panel(page).getByRole('button', { name: '更多' })
  await more.click()
  await page.getByRole('menuitem', { name: '继续计费' }).click()
  await toastSeen(page, '计费已恢复')
  const [resume] = await waitForRequests('/billing/resume')
  assert.deepEqual(resume.body, { id: 'b-203', order_id: 'o-203' })
  await more.click()
  await page.getByRole('menuitem', { name: '暂停计费' }).click()
  await toastSeen(page, '计费已暂停')
  const [pause] = await waitForRequests('/billing/pause')
  assert.deepEqual(pause.body, { id: 'b-203', order_id: 'o-203' })
  await more.click()
  await page.getByRole('menuitem', { name: '继续计费' }).waitFor()
  // No reload and no billing list for either.
  await settled(page)
  assert.equal((await apiRequests('/billing/list')).filter((r) => r.query.order_id === 'o-203').length, 1)
})

test('a pushed status patch changes the tile in place', async (t) => {
  const page = await openBoard(t)
  await standin.control.waitForSockets(1)
  await standin.control.push({
    type: 'TABLE_STATUS',
    data: { table: { id: 204, status: 2, open_time: '2026-07-01 09:59:00', number: 'S04' } },
  })
  await tileIs(page, 'S04', { classes: ['is-active'], amount: null, footer: '00:01:00' }, 'S04 opened by the push')
  await pollFor(
    'the count on 全部',
    async () => (await page.locator('.table-board__tab').first().textContent()).replace(/\s/g, ''),
    {
      equals: '全部(8/10)',
    },
  )
  await standin.control.push({ type: 'table_status', data: { id: 204, status: 1 } })
  await tileIs(page, 'S04', { classes: ['is-idle'], amount: null, footer: null }, 'S04 idle again by the push')
})

test('a pushed billing notice reloads that order once, and notices for other orders do nothing', async (t) => {
  const page = await openBoard(t)
  await standin.control.waitForSockets(1)
  await standin.control.clearRequests()
  await standin.control.script({
    method: 'GET',
    path: '/api/billing/list',
    status: 200,
    delay: 400,
    body: { code: 1, msg: '', data: [{ seconds: 7200, amount: 12000 }, { amount: 345 }] },
  })
  const notice = { type: 'table_billing', data: { id: 101, table_id: 101, order_id: 'o-101', amount: 12345 } }
  await standin.control.push(notice)
  await standin.control.push(notice)
  await standin.control.push({ type: 'table_billing', data: { table_id: 101, order_id: 'o-999', amount: 1 } })
  await tileIs(page, 'A01', { classes: ['is-active'], amount: '¥123.45', footer: '02:00:00' }, 'A01 reloaded')
  await settled(page)
  const lists = await apiRequests('/billing/list')
  assert.deepEqual(
    lists.map((r) => r.query),
    [{ order_id: 'o-101' }],
  )
})

test('more than six table types stay reachable in one scrolling row', async (t) => {
  const types = Array.from({ length: 9 }, (_, i) => ({ id: i + 1, code: `k${i + 1}`, name: `类型${i + 1}`, sort: i }))
  const tables = types.map((type, i) => ({ id: 300 + i, number: `K${i + 1}`, type_code: type.code, status: 1 }))
  await standin.control.call('POST', '/board/fixture', { types, tables })
  const { context, page } = await openPage(browser, standin, { timezoneId: ZONE })
  t.after(() => context.close())
  await login(page, ACCOUNTS.admin)
  await page.locator('.table-tile').first().waitFor()
  const strip = page.locator('.table-board__tabs')
  const tabRows = () =>
    page.locator('.table-board__tab').evaluateAll((els) => ({
      tabs: els.length,
      rows: new Set(els.map((e) => e.getBoundingClientRect().top)).size,
    }))
  await pollFor('all ten tabs in one row', tabRows, { equals: { tabs: 10, rows: 1 } })
  const last = page.locator('.table-board__tab', { hasText: '类型9' })
  await last.click()
  await pollFor('the tiles of 类型9', () => page.locator('.table-tile__no').allTextContents(), { equals: ['K9'] })
  await pollFor('the row scrolled to the last tab', () => strip.evaluate((el) => el.scrollLeft > 0))
})

test('up to 900 px the side panel stands above the board, at least 360 px high, with an order 42 % of the window', async (t) => {
  const page = await openBoard(t, { viewport: { width: 600, height: 900 } })
  const box = (locator) => locator.first().evaluate((el) => el.getBoundingClientRect().toJSON())
  const side = page.locator('.table-dashboard__side')
  await settled(page)
  const idle = await box(side)
  assert.ok(idle.height >= 360, `the panel is ${idle.height} px high`)
  assert.ok((await box(page.locator('.table-board'))).top >= idle.bottom, 'the board comes below the panel')
  // A table with an order: 42 % of 900 px is 378 px, raised to 380.
  await tile(page, 'A01').click()
  await pollFor('the panel 42 % of the window high', async () => Math.round((await box(side)).height), { equals: 380 })
})

test('at 1180 px and narrower the tabs have fixed widths, and a long name is cut before its count', async (t) => {
  const page = await openBoard(t, { viewport: { width: 1180, height: 900 } })
  const tabs = () =>
    page.locator('.table-board__tab').evaluateAll((els) =>
      els.map((el) => {
        const box = el.getBoundingClientRect()
        const count = el.querySelector('.table-board__tab-count').getBoundingClientRect()
        return {
          width: Math.round(box.width),
          countInside: count.left >= box.left && count.right <= box.right && count.width > 0,
        }
      }),
    )
  // 中式八球(4/6) is wider than 112 px at 18 px type.
  const cases = [
    { width: 1180, tab: 118 },
    { width: 901, tab: 118 },
    { width: 900, tab: 122 },
    { width: 641, tab: 122 },
    { width: 640, tab: 112 },
    { width: 400, tab: 112 },
  ]
  for (const { width, tab } of cases) {
    await page.setViewportSize({ width, height: 900 })
    await pollFor(`the tabs ${tab} px wide at a ${width} px window`, tabs, {
      equals: Array(3).fill({ width: tab, countInside: true }),
    })
    if (width === 640) {
      await settled(page)
      await screenshot(page, 'board-dark-tabs-640')
    }
  }
  // Wider, the six equal columns of at least 130 px hold.
  await page.setViewportSize({ width: 1440, height: 900 })
  await pollFor('the tabs in six equal columns at 1440 px', async () => {
    const widths = (await tabs()).map((t) => t.width)
    return new Set(widths).size === 1 && widths[0] >= 130
  })
})
