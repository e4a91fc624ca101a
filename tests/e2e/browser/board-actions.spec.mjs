// The board's on-screen actions against the stand-in: change and merge, the
// light switch and a fee line's actions. None of these may reach the server
// or the push channel.
import { test } from 'node:test'
import { pollFor, sharedStandin, screenshot, toastSeen } from './support.mjs'
import {
  ZONE,
  boardHelpers,
  chooseFromMenu,
  expectNothingSent,
  panel,
  settled,
  tile,
  tileIs,
} from './board-support.mjs'

const { standin, browser } = await sharedStandin({ env: { TZ: ZONE } })
const { openBoard } = boardHelpers({ browser, standin })

const candidates = (dialog) =>
  dialog
    .locator('.operation-dialog__group')
    .evaluateAll((groups) =>
      groups.map((g) => [
        g.querySelector('.operation-dialog__group-name').textContent,
        [...g.querySelectorAll('.operation-dialog__table')].map((b) => b.innerText.replace(/\s+/g, ' ').trim()),
      ]),
    )

const candidatesAre = (dialog, groups, what) => pollFor(what, () => candidates(dialog), { equals: groups })
const panelTitleIs = (page, title) =>
  pollFor("the panel's title", () => panel(page).locator('.order-face__title').textContent(), { equals: title })
const settleEnabled = (page, enabled) =>
  pollFor(
    `"结账" ${enabled ? 'enabled' : 'disabled'}`,
    () => panel(page).getByRole('button', { name: '结账' }).isEnabled(),
    {
      equals: enabled,
    },
  )
const selectedEights = (page, marks) =>
  pollFor(
    'the selected table 8',
    () => page.locator('.table-tile').evaluateAll((els) => els.map((e) => e.classList.contains('is-selected'))),
    { equals: marks },
  )

test('a change moves the occupancy to an idle table, a merge the amount to an opened one', async (t) => {
  const page = await openBoard(t)
  await expectNothingSent(standin, t)

  await tile(page, 'A01').click()
  await chooseFromMenu(page, '换桌')
  const change = page.getByRole('dialog', { name: '换桌' })
  await change.getByText('请选择要换入的空闲桌台').waitFor()
  await candidatesAre(
    change,
    [
      ['斯诺克', ['S04 空闲']],
      ['中式八球', ['A03 空闲', 'A06 空闲']],
    ],
    'the idle tables to change to',
  )
  await change.getByRole('button', { name: /^A03/ }).click()
  await change.waitFor({ state: 'detached' })
  await toastSeen(page, '已换至 中式八球A03 号桌')
  await tileIs(page, 'A03', { classes: ['is-active', 'is-selected'], amount: '¥18.00', footer: '01:02:05' })
  await tileIs(page, 'A01', { classes: ['is-idle'], amount: null, footer: null })
  await panelTitleIs(page, '中式八球 A03')
  // The moved table has no order of its own: nothing to settle there.
  await settleEnabled(page, false)

  await tile(page, 'A02').click()
  await chooseFromMenu(page, '并单')
  const merge = page.getByRole('dialog', { name: '并单' })
  await merge.getByText('请选择要合并到的已开台桌台').waitFor()
  await candidatesAre(
    merge,
    [
      ['斯诺克', ['S01 ¥25.5', 'S03 ¥0.01 00:01:30']],
      ['中式八球', ['A03 ¥18 01:02:05', 'A04 ¥45']],
    ],
    'the opened tables to merge into',
  )
  await settled(page)
  await screenshot(page, 'board-dark-merge-dialog')
  await merge.getByRole('button', { name: /^A04/ }).click()
  await toastSeen(page, '已并入 中式八球A04 号桌')
  await tileIs(page, 'A04', { classes: ['is-selected', 'is-soon'], amount: '¥55.00', footer: null })
  await tileIs(page, 'A02', { classes: ['is-idle'], amount: null, footer: null })
  await panelTitleIs(page, '中式八球 A04')
  await settleEnabled(page, true)
  await pollFor(
    'the count on 全部',
    async () => (await page.locator('.table-board__tab').first().textContent()).replace(/\s/g, ''),
    { equals: '全部(6/10)' },
  )
})

test('the dialog offers only the current tab, and says so when nothing fits', async (t) => {
  const page = await openBoard(t)
  await page.locator('.table-board__tab', { hasText: '斯诺克' }).click()
  await tile(page, 'S01').click()
  await chooseFromMenu(page, '换桌')
  const change = page.getByRole('dialog', { name: '换桌' })
  await candidatesAre(change, [['斯诺克', ['S04 空闲']]], 'the idle tables of 斯诺克')
  await change.getByRole('button', { name: '关闭换桌弹窗' }).click()
  await change.waitFor({ state: 'detached' })
  // S03 is the only other opened table of the tab; after merging it, none.
  await chooseFromMenu(page, '并单')
  const merge = page.getByRole('dialog', { name: '并单' })
  await merge.getByRole('button', { name: /^S03/ }).click()
  await tile(page, 'S03').click()
  await chooseFromMenu(page, '并单')
  await merge.getByText('暂无可选择的桌台').waitFor()
  await pollFor('no table to choose', () => merge.locator('.operation-dialog__table').count(), { equals: 0 })
})

test("the candidates' clocks go on while the dialog is open", async (t) => {
  const page = await openBoard(t)
  await tile(page, 'A02').click()
  await chooseFromMenu(page, '并单')
  const merge = page.getByRole('dialog', { name: '并单' })
  const a01 = merge.getByRole('button', { name: /^A01/ })
  await pollFor("A01's clock in the dialog", async () => /01:02:05/.test(await a01.innerText()))
  await page.clock.setFixedTime(new Date('2026-07-01T10:00:07+08:00'))
  await page.waitForFunction(() => /01:02:12/.test(document.querySelector('[role=dialog]')?.textContent ?? ''))
})

test('the light switch: the menu reads 关灯 or 开灯 for each table on its own', async (t) => {
  // Two types that both have a table 8.
  await standin.control.call('POST', '/board/fixture', {
    types: [
      { id: 1, code: 'zs', name: '中式八球', sort: 1 },
      { id: 2, code: 'snk', name: '斯诺克', sort: 2 },
    ],
    tables: [
      { id: 8, number: '8', type_code: 'zs', status: 2 },
      { id: 18, number: '8', type_code: 'snk', status: 2 },
    ],
  })
  const page = await openBoard(t, { ready: null, first: '8' })
  await expectNothingSent(standin, t)
  const eights = page.locator('.table-tile')
  await eights.nth(0).click()
  // Only the table chosen is marked, not every table 8.
  await selectedEights(page, [true, false])
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menuitem', { name: '关灯' }).click()
  await toastSeen(page, '已关闭桌台灯光')
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menuitem', { name: '开灯' }).waitFor()
  await settled(page)
  await screenshot(page, 'board-dark-menu-light-off')
  // The other table 8 keeps its light.
  await eights.nth(1).click()
  await selectedEights(page, [false, true])
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menuitem', { name: '关灯' }).waitFor()
  await page.locator('.order-face__summary').click()
  await eights.nth(0).click()
  await chooseFromMenu(page, '开灯')
  await toastSeen(page, '已开启桌台灯光')
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menuitem', { name: '关灯' }).waitFor()
})

test('a fee line slid open offers its actions, and an action toasts and shuts it', async (t) => {
  const page = await openBoard(t)
  await expectNothingSent(standin, t)
  await tile(page, 'A01').click()
  const line = panel(page).locator('.fee-item').filter({ hasText: '陪打助教' })
  const content = line.locator('.fee-item__content')
  await content.waitFor()
  await settled(page)
  const box = await content.boundingBox()
  const y = box.y + box.height / 2
  await page.mouse.move(box.x + box.width - 20, y)
  await page.mouse.down()
  for (let dx = 10; dx <= 100; dx += 10) await page.mouse.move(box.x + box.width - 20 - dx, y)
  await page.mouse.up()
  // Open, and its slide over.
  await pollFor('the fee line open', () => line.evaluate((el) => el.classList.contains('is-open')), { equals: true })
  await settled(page)
  await screenshot(page, 'board-dark-fee-line-open')
  await line.getByRole('button', { name: '询问' }).click()
  await toastSeen(page, '已选择陪打助教的询问操作')
  await pollFor('the fee line shut', () => line.evaluate((el) => el.classList.contains('is-open')), { equals: false })
})
