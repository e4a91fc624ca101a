// The on-account page against the stand-in: demonstration orders by
// status with their paging and selection, beside the table side panel.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { pollFor, sharedStandin, screenshot } from './support.mjs'
import { goByDock, goToHangAccount, inEveryLook, openShell, settled } from './salesPages.mjs'

const { standin, browser } = await sharedStandin()

test('on-account tabs, amounts, the selection mark across tabs, and the side panel', async (t) => {
  const page = await openShell(t, browser, standin)
  await goToHangAccount(page)
  const list = page.getByRole('region', { name: '订单列表' })
  const tab = (name) => list.getByRole('tab', { name })
  const rows = () =>
    list.locator('.el-table__body tr').evaluateAll((els) =>
      els.map((el) => ({
        cells: [...el.querySelectorAll('td')].map((td) => td.textContent.replace(/\s+/g, ' ').trim()),
        selected: el.classList.contains('is-selected'),
        current: el.classList.contains('current-row'),
      })),
    )
  // The rows marked selected; the table's own current row may mark no other.
  const marked = async () => {
    const all = await rows()
    assert.deepEqual(
      all.filter((r) => r.current && !r.selected),
      [],
      'no stray current row',
    )
    return all.filter((r) => r.selected).map((r) => r.cells[0])
  }
  const pages = async () => (await list.locator('.el-pager li').allTextContents()).map((s) => s.trim())
  const markedIs = (names, what) => pollFor(what, marked, { equals: names })
  // The first cell and the amount of each row.
  const rowsAre = (expected, what) =>
    pollFor(what, async () => (await rows()).map((r) => [r.cells[0], r.cells[7]]), { equals: expected })
  // Waits until `name` is the selected tab.
  const onTab = async (name) => {
    await tab(name).click()
    await pollFor(`the tab ${name} selected`, () => list.getByRole('tab', { selected: true }).textContent(), {
      equals: name,
    })
  }

  await pollFor('the open orders', async () => (await rows()).map((r) => r.cells), {
    equals: [
      ['收银台', '商城单', '1', '2026-06-23 14:44:51', '0天0小时', '顾客稍后支付', '收银员：周', '1888.00', '订单'],
      ['九球 10', '台桌单', '1', '2026-06-22 15:31:26', '0天23小时', '顾客稍后支付', '收银员：周', '20.00', '订单'],
    ],
  })
  await markedIs(['收银台'], 'the first order marked')
  await pollFor('one page', pages, { equals: ['1'] })

  await onTab('已挂账订单')
  await rowsAre(
    [
      ['斯诺克 S2', '333.54'],
      ['澜桥 4', '183.50'],
      ['澜桥 4', '483.50'],
      ['澜桥 1', '621.77'],
      ['棋牌室 666', '2164.89'],
    ],
    'the on-account orders',
  )
  await settled(page)
  assert.deepEqual(await marked(), [], 'no row of this tab is the selected one')

  // Selecting a row here takes the mark with it, away from the first tab;
  // a click on the row or on its "订单" button selects it.
  await list.locator('.el-table__body tr', { hasText: '斯诺克 S2' }).locator('td').first().click()
  await markedIs(['斯诺克 S2'], 'the clicked row marked')
  await list.locator('.el-table__body tr', { hasText: '棋牌室 666' }).getByRole('button', { name: '订单' }).click()
  await markedIs(['棋牌室 666'], 'the row of the clicked button marked')
  await onTab('开台中订单')
  await rowsAre(
    [
      ['收银台', '1888.00'],
      ['九球 10', '20.00'],
    ],
    'the open orders again',
  )
  await settled(page)
  assert.deepEqual(await marked(), [], 'the mark went with the selection')
  await onTab('已结账订单')
  await rowsAre([['收银台', '268.00']], 'the settled orders')
  await settled(page)
  assert.deepEqual(await marked(), [])
  await onTab('已挂账订单')
  await markedIs(['棋牌室 666'], 'the mark back on its row')

  // The side panel: ticking groups changes its total; back shows the venue.
  const side = page.locator('.venue-panel')
  await side.getByText('银腿中式台球 12').waitFor()
  await pollFor('"结账" disabled', () => side.getByRole('button', { name: '结账' }).isDisabled(), { equals: true })
  const total = () => side.locator('span', { hasText: '消费金额：' }).textContent()
  await side.getByRole('checkbox', { name: '单子2' }).check()
  await pollFor('the total with 单子2', total, { equals: '消费金额：176.00' })
  await side.getByRole('checkbox', { name: '单子2' }).uncheck()
  await side.getByRole('checkbox', { name: '主单' }).uncheck()
  await pollFor('the total with nothing ticked', total, { equals: '消费金额：0.00' })
  await side.getByRole('button', { name: '返回' }).click()
  await side.getByText('左侧图片占位').waitFor()

  // Everything is rebuilt on the next entry.
  await goByDock(page, '会员')
  await goToHangAccount(page)
  await side.getByText('银腿中式台球 12').waitFor()
  await markedIs(['收银台'], 'the first order marked again')
  await pollFor('the first tab selected again', () => list.getByRole('tab', { selected: true }).textContent(), {
    equals: '开台中订单',
  })
})

test('screenshots of the on-account page in both themes at 1024 and 1920 px', async (t) => {
  const page = await openShell(t, browser, standin)
  await goToHangAccount(page)
  await inEveryLook(page, async (theme, width) => {
    await settled(page)
    await screenshot(page, `sales-hang-account-${theme}-${width}`)
  })
})
