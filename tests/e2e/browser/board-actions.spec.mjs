// The board's on-screen actions against the stand-in: change and merge, the
// light switch and a fee line's actions. None of these may reach the server
// or the push channel.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { sharedStandin, screenshot } from './support.mjs'
import { ZONE, boardHelpers, chooseFromMenu, expectNothingSent, panel, settled, tile, tileState, toast } from './board-support.mjs'

const { standin, browser } = await sharedStandin({ env: { TZ: ZONE } })
const { openBoard } = boardHelpers({ browser, standin })

const candidates = (dialog) =>
  dialog.locator('.operation-dialog__group').evaluateAll((groups) =>
    groups.map((g) => [
      g.querySelector('.operation-dialog__group-name').textContent,
      [...g.querySelectorAll('.operation-dialog__table')].map((b) => b.innerText.replace(/\s+/g, ' ').trim()),
    ]),
  )

const panelTitle = (page) => panel(page).locator('.order-face__title').textContent()

test('a change moves the occupancy to an idle table, a merge the amount to an opened one', async (t) => {
  const page = await openBoard(t)
  await expectNothingSent(standin, t)

  await tile(page, 'A01').click()
  await chooseFromMenu(page, '换桌')
  const change = page.getByRole('dialog', { name: '换桌' })
  await change.getByText('请选择要换入的空闲桌台').waitFor()
  assert.deepEqual(await candidates(change), [
    ['斯诺克', ['S04 空闲']],
    ['中式八球', ['A03 空闲', 'A06 空闲']],
  ])
  await change.getByRole('button', { name: /^A03/ }).click()
  await change.waitFor({ state: 'detached' })
  await toast(page, '已换至 中式八球A03 号桌').waitFor()
  assert.deepEqual(await tileState(page, 'A03'), { classes: ['is-active', 'is-selected'], amount: '¥18.00', footer: '01:02:05' })
  assert.deepEqual(await tileState(page, 'A01'), { classes: ['is-idle'], amount: null, footer: null })
  assert.equal(await panelTitle(page), '中式八球 A03')
  // The moved table has no order of its own: nothing to settle there.
  assert.equal(await panel(page).getByRole('button', { name: '结账' }).isEnabled(), false)

  await tile(page, 'A02').click()
  await chooseFromMenu(page, '并单')
  const merge = page.getByRole('dialog', { name: '并单' })
  await merge.getByText('请选择要合并到的已开台桌台').waitFor()
  assert.deepEqual(await candidates(merge), [
    ['斯诺克', ['S01 ¥25.5', 'S03 ¥0.01 00:01:30']],
    ['中式八球', ['A03 ¥18 01:02:05', 'A04 ¥45']],
  ])
  await settled(page)
  await screenshot(page, 'board-dark-merge-dialog')
  await merge.getByRole('button', { name: /^A04/ }).click()
  await toast(page, '已并入 中式八球A04 号桌').waitFor()
  assert.deepEqual(await tileState(page, 'A04'), { classes: ['is-selected', 'is-soon'], amount: '¥55.00', footer: null })
  assert.deepEqual(await tileState(page, 'A02'), { classes: ['is-idle'], amount: null, footer: null })
  assert.equal(await panelTitle(page), '中式八球 A04')
  assert.equal(await panel(page).getByRole('button', { name: '结账' }).isEnabled(), true)
  assert.equal((await page.locator('.table-board__tab').first().textContent()).replace(/\s/g, ''), '全部(6/10)')
})

test('the dialog offers only the current tab, and says so when nothing fits', async (t) => {
  const page = await openBoard(t)
  await page.locator('.table-board__tab', { hasText: '斯诺克' }).click()
  await tile(page, 'S01').click()
  await chooseFromMenu(page, '换桌')
  const change = page.getByRole('dialog', { name: '换桌' })
  assert.deepEqual(await candidates(change), [['斯诺克', ['S04 空闲']]])
  await change.getByRole('button', { name: '关闭换桌弹窗' }).click()
  await change.waitFor({ state: 'detached' })
  // S03 is the only other opened table of the tab; after merging it, none.
  await chooseFromMenu(page, '并单')
  const merge = page.getByRole('dialog', { name: '并单' })
  await merge.getByRole('button', { name: /^S03/ }).click()
  await tile(page, 'S03').click()
  await chooseFromMenu(page, '并单')
  await merge.getByText('暂无可选择的桌台').waitFor()
  assert.equal(await merge.locator('.operation-dialog__table').count(), 0)
})

test('the candidates\' clocks go on while the dialog is open', async (t) => {
  const page = await openBoard(t)
  await tile(page, 'A02').click()
  await chooseFromMenu(page, '并单')
  const merge = page.getByRole('dialog', { name: '并单' })
  const a01 = merge.getByRole('button', { name: /^A01/ })
  assert.match(await a01.innerText(), /01:02:05/)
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
  assert.deepEqual(await eights.evaluateAll((els) => els.map((e) => e.classList.contains('is-selected'))), [true, false])
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menuitem', { name: '关灯' }).click()
  await toast(page, '已关闭桌台灯光').waitFor()
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menuitem', { name: '开灯' }).waitFor()
  await settled(page)
  await screenshot(page, 'board-dark-menu-light-off')
  // The other table 8 keeps its light.
  await eights.nth(1).click()
  assert.deepEqual(await eights.evaluateAll((els) => els.map((e) => e.classList.contains('is-selected'))), [false, true])
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menuitem', { name: '关灯' }).waitFor()
  await page.locator('.order-face__summary').click()
  await eights.nth(0).click()
  await chooseFromMenu(page, '开灯')
  await toast(page, '已开启桌台灯光').waitFor()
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
  await page.waitForFunction((el) => el.classList.contains('is-open'), await line.elementHandle())
  await page.waitForTimeout(250)
  await screenshot(page, 'board-dark-fee-line-open')
  await line.getByRole('button', { name: '询问' }).click()
  await toast(page, '已选择陪打助教的询问操作').waitFor()
  assert.equal(await line.evaluate((el) => el.classList.contains('is-open')), false)
})
