// The local database page as a user meets it: seeding, previewing, editing
// and deleting rows, the demonstration orders and importing SQLite files.
import { test, beforeEach, afterEach } from 'node:test'
import assert from 'node:assert/strict'
import { writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { sharedStandin, openPage, screenshot, pollFor, settled, toastLog } from './support.mjs'
import {
  scratch,
  sqliteFile,
  toast,
  previewLine,
  lineIs,
  tableNames,
  previewRow,
  openDataPage,
  seed,
  queue,
  renameMember,
} from './localdata-support.mjs'

const { standin, browser } = await sharedStandin()
let context
let page

beforeEach(async () => {
  ;({ context, page } = await openPage(browser, standin))
})
afterEach(async () => {
  await context?.close()
})

const textIs = (locator, text, what) => pollFor(what, () => locator.innerText(), { equals: text })
const textMatches = (locator, pattern, what) => pollFor(what, async () => pattern.test(await locator.innerText()))
const tablesAre = (names, what = 'the tables listed') => pollFor(what, () => tableNames(page), { equals: names })
const queueIs = (map, expected, what) => pollFor(what, async () => (await queue(page)).map(map), { equals: expected })

test('the page opens empty, seeds the demonstration data and lists its orders', async () => {
  await openDataPage(page)
  await page.getByText('暂无本地表').waitFor()
  await page.getByText('请选择一张表').waitFor()
  await page.getByText('请先写入测试数据，再读取订单组合示例').waitFor()
  await textIs(page.locator('.local-db__panel').first().locator('.local-db__count'), '0 张', 'no table counted')

  await seed(page)
  await tablesAre(['demo_members', 'demo_orders'])
  await lineIs(page, '3 行 / 待同步 0 条')
  await textIs(
    page.locator('.local-db__table').first(),
    'demo_members\n3 行 / 5 列\ndemo-local-data',
    'the first table',
  )
  const orders = page.locator('.local-db__orders tbody tr')
  await pollFor('two orders', () => orders.count(), { equals: 2 })
  await textMatches(
    orders.first(),
    /1001\s+Lin Qiao\s+13800138001\s+Normal\s+56\s+done\s+2026-07-01 10:00:00/,
    'the first order',
  )
  await textIs(page.locator('.local-db__orders .local-db__count'), '2 行', 'the orders counted')
  await settled(page)
  await screenshot(page, 'localdata-seeded')
  await page.locator('.theme-switch').click()
  await page.locator('.vdx-shell.theme-light').waitFor()
  await settled(page)
  await screenshot(page, 'localdata-seeded-light')

  await page.getByRole('button', { name: '读取订单组合示例' }).click()
  await toast(page, '已读取订单组合示例')
  await page.locator('.local-db__table', { hasText: 'demo_orders' }).click()
  await toast(page, '已读取 demo_orders')
  await lineIs(page, '2 行 / 待同步 0 条')
})

test('rows are edited and deleted under the key they are stored by, each change queued', async () => {
  await openDataPage(page)
  await seed(page)

  // Cancel closes the dialog and hands the keyboard back to its opener.
  const opener = previewRow(page, 0).getByRole('button', { name: '编辑' })
  await opener.click()
  const dialog = page.getByRole('dialog', { name: '编辑本地数据' })
  await dialog.waitFor()
  await pollFor("the row's fields", () => dialog.locator('.el-form-item__label').allInnerTexts(), {
    equals: ['id', 'name', 'phone', 'level', 'balance'],
  })
  await pollFor('the balance', () => dialog.getByLabel('balance').inputValue(), { equals: '120' })
  await pollFor('the focus inside the dialog', () => dialog.evaluate((d) => d.contains(document.activeElement)), {
    equals: true,
  })
  await settled(page)
  await screenshot(page, 'localdata-row-dialog')
  await page.keyboard.press('Escape')
  await dialog.waitFor({ state: 'hidden' })
  await pollFor('focus back on the opener', () => opener.evaluate((b) => b === document.activeElement))

  // Only the edited field changes; the untouched number stays a number.
  await renameMember(page, 0, 'Lin Q.')
  await lineIs(page, '3 行 / 待同步 1 条')
  const [update] = await pollFor('one queued change', async () => {
    const queued = await queue(page)
    return queued.length === 1 && queued
  })
  assert.deepEqual(
    { action: update.action, rowKey: update.rowKey, row: update.row, status: update.status },
    {
      action: 'update',
      rowKey: 1,
      row: { id: 1, name: 'Lin Q.', phone: '13800138001', level: 'Normal', balance: 120 },
      status: 'pending',
    },
  )

  // A changed id does not detach the row: it is saved under its own key.
  await previewRow(page, 1).getByRole('button', { name: '编辑' }).click()
  await dialog.getByLabel('id').fill('x9')
  await dialog.getByRole('button', { name: '保存到本地库' }).click()
  await dialog.waitFor({ state: 'hidden' })
  await lineIs(page, '3 行 / 待同步 2 条')
  await textMatches(previewRow(page, 1), /^x9\s+Zhou Min/, 'the row with its new id')
  await pollFor('the second change queued under its key', async () => (await queue(page))[1]?.rowKey, { equals: 2 })

  // Delete asks first; "Cancel" changes nothing.
  await previewRow(page, 2).getByRole('button', { name: '删除' }).click()
  const box = page.getByRole('dialog', { name: '删除本地数据' })
  await box.getByText('删除会先写入本地库，并加入待同步队列，确认删除吗？').waitFor()
  await box.getByRole('button', { name: 'Cancel' }).click()
  await box.waitFor({ state: 'hidden' })
  await settled(page)
  assert.equal(await previewLine(page), '3 行 / 待同步 2 条')
  await previewRow(page, 2).getByRole('button', { name: '删除' }).click()
  await box.getByRole('button', { name: 'OK' }).click()
  await toast(page, '已从本地库删除，并加入待同步队列')
  await lineIs(page, '2 行 / 待同步 3 条')
  await textIs(
    page.locator('.local-db__table').first(),
    'demo_members\n2 行 / 5 列\ndemo-local-data',
    'the first table',
  )
  await queueIs(
    (o) => [o.action, o.rowKey],
    [
      ['update', 1],
      ['update', 2],
      ['delete', 3],
    ],
    'the three changes queued',
  )
})

test('the row and order dialogs open at their first field, in both themes; Escape still closes them unsaved', async () => {
  await openDataPage(page)
  await seed(page)
  const focused = (locator) => locator.evaluate((el) => el === document.activeElement)
  const dialogs = [
    {
      opener: previewRow(page, 0).getByRole('button', { name: '编辑' }),
      dialog: page.getByRole('dialog', { name: '编辑本地数据' }),
      first: 'id',
      next: 'name',
      shot: 'localdata-row-dialog-focus',
    },
    {
      opener: page.locator('.local-db__orders tbody tr').first().getByRole('button', { name: '编辑' }),
      dialog: page.getByRole('dialog', { name: '编辑订单组合数据' }),
      // The two ids above it are shown, not edited.
      first: '会员名称',
      next: '手机号',
      shot: 'localdata-order-dialog-focus',
    },
  ]
  for (const theme of ['', '-light']) {
    for (const { opener, dialog, first, next, shot } of dialogs) {
      await opener.click()
      await dialog.waitFor()
      const field = dialog.getByLabel(first, { exact: true })
      await pollFor(`"${first}" focused on opening`, () => focused(field))
      await screenshot(page, `${shot}${theme}`, { animations: 'disabled' })
      // Typing lands in the field, and Tab goes on to the next one.
      await page.keyboard.press('End')
      await page.keyboard.type('~')
      await pollFor(`"~" typed into "${first}"`, async () => /~$/.test(await field.inputValue()))
      await page.keyboard.press('Tab')
      await pollFor(`Tab to "${next}"`, () => focused(dialog.getByLabel(next, { exact: true })))
      await page.keyboard.press('Escape')
      await dialog.waitFor({ state: 'hidden' })
      await pollFor('focus back on the opener', () => focused(opener))
    }
    if (theme === '') await page.locator('.theme-switch').click()
  }
  await settled(page)
  assert.deepEqual(await queue(page), [])
  assert.equal(await previewLine(page), '3 行 / 待同步 0 条')
})

test('demonstration orders are written, changed and deleted together with their members', async () => {
  await openDataPage(page)
  await page.getByRole('button', { name: '写入订单组合示例' }).click()
  // Before seeding the repository refuses; the page shows no success.
  await pollFor('the busy state to clear', async () => !(await page.locator('.local-db__toolbar .is-loading').count()))
  await settled(page)
  assert.deepEqual(
    (await toastLog(page)).filter((text) => text.includes('已写入会员表和订单表')),
    [],
    'no success shown',
  )

  await seed(page)
  await page.clock.setFixedTime(new Date(1783000001234))
  await page.getByRole('button', { name: '写入订单组合示例' }).click()
  await toast(page, '已写入会员表和订单表，并刷新组合示例')
  const orders = page.locator('.local-db__orders tbody tr')
  await pollFor('the new order listed', async () => (await orders.count()) === 3)
  const created = await pollFor('the new order written out', async () => {
    const text = await orders.nth(2).innerText()
    return /^\d+\s+本地会员1234\s+13900001234\s+Local\s+34\s+created\s+2026-07-02T13:46:41\.234Z/.test(text) && text
  })
  // The order id is the time plus a number from 0 to 999.
  const orderId = Number(created.split(/\s/)[0])
  assert.ok(orderId >= 1783000001234 && orderId <= 1783000002233, String(orderId))
  await lineIs(page, '4 行 / 待同步 2 条')
  await queueIs(
    (o) => [o.tableName, o.action],
    [
      ['demo_members', 'create'],
      ['demo_orders', 'create'],
    ],
    'both creations queued',
  )
  await page.clock.resume()

  await orders.first().getByRole('button', { name: '编辑' }).click()
  const dialog = page.getByRole('dialog', { name: '编辑订单组合数据' })
  await dialog.waitFor()
  await pollFor('the order id shown', () => dialog.getByLabel('订单ID').inputValue(), { equals: '1001' })
  assert.ok(await dialog.getByLabel('订单ID').isDisabled())
  await dialog.getByLabel('会员名称').fill('Lin Qiao II')
  await settled(page)
  await screenshot(page, 'localdata-order-dialog')
  await dialog.getByRole('button', { name: '保存组合数据' }).click()
  await toast(page, '已更新会员表和订单表，并刷新组合示例')
  await dialog.waitFor({ state: 'hidden' })
  await textMatches(orders.first(), /^1001\s+Lin Qiao II/, 'the changed order')
  await textMatches(previewRow(page, 0), /Lin Qiao II/, 'the changed member')

  await orders.nth(1).getByRole('button', { name: '删除' }).click()
  const box = page.getByRole('dialog', { name: '删除订单组合数据' })
  await box.getByText('删除会写入本地库，并加入待同步队列，确认删除这条订单吗？').waitFor()
  await box.getByRole('button', { name: 'OK' }).click()
  await toast(page, '已删除订单表数据，并加入待同步队列')
  await pollFor('the order gone', async () => (await orders.count()) === 2)
  await textIs(page.locator('.local-db__orders .local-db__count'), '2 行', 'the orders counted')
  await pollFor(
    'the later changes queued',
    async () => (await queue(page)).slice(2).map((o) => [o.tableName, o.action]),
    {
      equals: [
        ['demo_members', 'update'],
        ['demo_orders', 'update'],
        ['demo_orders', 'delete'],
      ],
    },
  )
})

test('a SQLite file is imported; files the engine cannot read change nothing', async () => {
  const rows = Array.from(
    { length: 150 },
    (_, i) => `(${i + 1}, 'm${i + 1}', ${i === 0 ? '9007199254740993' : i})`,
  ).join(',')
  const club = sqliteFile(
    'club.db',
    `
    CREATE TABLE members (id INTEGER PRIMARY KEY, name TEXT, points INTEGER);
    INSERT INTO members VALUES ${rows};
    CREATE TABLE "say ""hi""" (v TEXT); INSERT INTO "say ""hi""" VALUES ('quoted');
    CREATE VIEW names AS SELECT name FROM members;`,
  )
  const fts = sqliteFile('fts.db', `CREATE TABLE keep (v); CREATE VIRTUAL TABLE notes USING fts5(body);`)
  const notSqlite = join(scratch, 'notes.db')
  writeFileSync(notSqlite, 'these are notes, not a database\n'.repeat(40))

  await openDataPage(page)
  // The page loads the engine only once a file is picked.
  const engineLoads = () =>
    page.evaluate(() =>
      performance
        .getEntriesByType('resource')
        .map((e) => e.name)
        .filter((n) => n.includes('/assets/sql-wasm')),
    )
  assert.deepEqual(await engineLoads(), [])
  const input = page.locator('.local-db__upload input[type=file]')
  assert.equal(await input.getAttribute('accept'), '.db,.sqlite,.sqlite3')
  await input.setInputFiles(club)
  await toast(page, '已导入 2 张表')
  await tablesAre(['members', 'say "hi"'], 'the imported tables')
  await lineIs(page, '150 行 / 待同步 0 条')
  await pollFor('the first 100 rows previewed', () => page.locator('.local-db__preview tbody tr').count(), {
    equals: 100,
  })
  await textMatches(previewRow(page, 0), /^1\s+m1\s+9007199254740993/, 'the first row, its big number exact')
  await textMatches(page.locator('.local-db__table').first(), /members\n150 行 \/ 3 列\nclub\.db/, 'the imported table')
  await settled(page)
  const loaded = await engineLoads()
  assert.equal(loaded.length, 2)
  assert.ok(
    loaded.some((n) => /\/assets\/sql-wasm-[\w-]+\.wasm$/.test(n)),
    loaded.join(', '),
  )

  for (const file of [fts, notSqlite]) {
    await input.setInputFiles(file)
    await pollFor(
      'the busy state to clear',
      async () => !(await page.locator('.local-db__toolbar .is-loading').count()),
    )
    await settled(page)
    assert.deepEqual(await tableNames(page), ['members', 'say "hi"'])
  }
  await page.locator('.local-db__table', { hasText: 'members' }).click()
  await toast(page, '已读取 members')
  await lineIs(page, '150 行 / 待同步 0 条')
  await settled(page)
  assert.equal(
    (await toastLog(page)).filter((text) => text.includes('已导入')).length,
    1,
    'one import toast, none for the unreadable files',
  )
})
