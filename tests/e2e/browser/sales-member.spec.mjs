// The member centre against the stand-in: the search that always finds the
// demonstration member, the quarter selector and the card records.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { pollFor, sharedStandin, screenshot } from './support.mjs'
import { inEveryLook, openShell, settled } from './salesPages.mjs'

const { standin, browser } = await sharedStandin()

const detail = (page) => page.getByRole('article', { name: '会员详情' })
const quarter = (page) => page.locator('.member-cards__quarter').textContent()

// [store, time, type, amount, amount in the positive colour] per row.
async function records(page) {
  return detail(page)
    .locator('.el-table__body tr')
    .evaluateAll((rows) =>
      rows.map((row) => {
        const cells = [...row.querySelectorAll('td')].map((td) => td.textContent.trim())
        const amount = row.querySelectorAll('td')[3].querySelector('span')
        return [cells[1], cells[2], cells[3], getComputedStyle(amount).color === 'rgb(120, 225, 217)']
      }),
    )
}

test('any search shows the member, by Enter, button or submit, without a reload', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/member' })
  const status = page.getByRole('status')
  await pollFor('the prompt to search', async () => (await status.textContent()).trim(), { equals: '请搜索会员' })
  assert.equal(await status.getAttribute('aria-live'), 'polite')
  await page.evaluate(() => {
    window.__samePage = true
  })

  // The mode changes the placeholder and nothing else.
  const modes = page.getByRole('group', { name: '搜索方式' })
  await modes.getByRole('button', { name: '实体卡号' }).click()
  const field = page.getByRole('searchbox', { name: '请输入实体卡号' })
  await field.waitFor()
  assert.equal(await field.getAttribute('placeholder'), '请输入实体卡号')
  await pollFor(
    '实体卡号 pressed',
    () => modes.getByRole('button', { name: '实体卡号' }).getAttribute('aria-pressed'),
    {
      equals: 'true',
    },
  )
  await settled(page)
  assert.equal(await detail(page).count(), 0)
  await modes.getByRole('button', { name: '手机号或会员名称' }).click()
  await pollFor("the search box's placeholder", () => page.getByRole('searchbox').getAttribute('placeholder'), {
    equals: '请输入手机号或会员昵称',
  })

  // An empty field, Enter.
  await page.getByRole('searchbox').click()
  await page.keyboard.press('Enter')
  await detail(page).waitFor()
  assert.equal(await page.evaluate(() => window.__samePage), true, 'no page reload')
  assert.equal(new URL(page.url()).pathname, '/member')

  const profile = await detail(page).locator('.member-profile').textContent()
  for (const text of ['男', '生日：--', '积分：132570.74', '成长值：0', 'VIP1', '会员总余额：163391.13']) {
    assert.ok(profile.includes(text), `the profile shows ${text}`)
  }
  // Name and phone are blurred and cannot be selected.
  const privacy = await detail(page)
    .locator('.is-private')
    .evaluateAll((els) => els.map((el) => [getComputedStyle(el).filter, getComputedStyle(el).userSelect]))
  assert.deepEqual(privacy, [
    ['blur(7px)', 'none'],
    ['blur(7px)', 'none'],
  ])
  const phone = await detail(page).locator('.is-private').nth(1).textContent()
  assert.match(phone, /^\d{3} \d{4} \d{4}$/)

  // The search button, with text, in the other mode, shows the same member.
  await modes.getByRole('button', { name: '实体卡号' }).click()
  await page.getByRole('searchbox').fill('  A-1002  ')
  await page.getByRole('button', { name: '搜索会员' }).click()
  await pollFor('the trimmed search text', () => page.getByRole('searchbox').inputValue(), { equals: 'A-1002' })
  await settled(page)
  assert.equal(await detail(page).locator('.member-profile').textContent(), profile)
  assert.equal(await page.evaluate(() => window.__samePage), true)
})

test('quarter buttons, card tabs and their records', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/member' })
  await page.getByRole('button', { name: '搜索会员' }).click()
  await detail(page).waitFor()

  await pollFor('the current quarter', () => quarter(page), { equals: '2026-04-01至2026-06-30' })
  const steps = [
    ['上季度', '2026-01-01至2026-03-31'],
    ['上季度', '2025-10-01至2025-12-31'],
    ['重置', '2026-04-01至2026-06-30'],
    ['下季度', '2026-07-01至2026-09-30'],
    ['下季度', '2026-10-01至2026-12-31'],
    ['下季度', '2027-01-01至2027-03-31'],
    ['重置', '2026-04-01至2026-06-30'],
  ]
  const superRecords = [
    ['2026-05-28 13:43:40', '结账', '-650.11', false],
    ['2026-05-28 13:41:52', '结账', '-822.05', false],
    ['2026-05-07 16:39:20', '赠送', '500.00', true],
    ['2026-05-06 15:59:53', '活动赠送', '500.00', true],
    ['2026-04-22 17:37:42', '结账', '-0.03', false],
    ['2026-04-16 17:32:07', '结账', '-0.02', false],
  ]
  for (const [button, text] of steps) {
    await detail(page).getByRole('button', { name: button }).click()
    await pollFor(`the quarter after ${button}`, () => quarter(page), { equals: text })
  }
  await settled(page)
  assert.deepEqual(await records(page), superRecords, 'the quarter changes no record')
  assert.equal(await detail(page).getByRole('tab', { selected: true }).textContent(), 'Brenvik超级一卡通')
  assert.deepEqual(
    (await detail(page).locator('.el-pager li').allTextContents()).map((s) => s.trim()),
    ['1'],
  )

  const tabs = (await detail(page).getByRole('tab').allTextContents()).map((s) => s.trim())
  assert.deepEqual(tabs, [
    'Brenvik超级一卡通',
    '充值会员',
    'Brenvik台费卡',
    '三折套餐怎么折都有面',
    '赠送卡',
    '开一卡通测试',
  ])
  const expected = {
    充值会员: [['2026-04-10 11:25:19', '充值', '2000.00', true]],
    Brenvik台费卡: [['2026-04-06 20:18:11', '结账', '-128.00', false]],
    三折套餐怎么折都有面: [['2026-03-29 16:21:03', '套餐购买', '-399.00', false]],
    赠送卡: [['2026-03-20 10:06:43', '赠送', '100.00', true]],
    开一卡通测试: [['2026-03-12 19:30:18', '开卡', '300.00', true]],
  }
  const info = await detail(page)
    .getByRole('region', { name: '会员卡概览' })
    .locator('.member-cards__info')
    .textContent()
  for (const [name, rows] of Object.entries(expected)) {
    await detail(page).getByRole('tab', { name }).click()
    await pollFor(`the records of ${name}`, () => records(page), { equals: rows })
    await settled(page)
    // The card line is the same for every card; the quarter stays.
    assert.equal(await detail(page).locator('.member-cards__info').textContent(), info)
    assert.equal(await quarter(page), '2026-04-01至2026-06-30')
  }
  assert.ok(info.includes('卡余额：14288.35'))

  // The tools and the buttons without an action change nothing.
  const before = await page.locator('.member-page').innerHTML()
  for (const name of ['会员商城', '积分兑换核销', '注册新会员', '查看卡券', '添加新卡', '活动赠送', '小票']) {
    await page.getByRole('button', { name, exact: true }).first().click()
  }
  await settled(page)
  assert.equal(await page.locator('.member-page').innerHTML(), before)
})

test('screenshots of the member centre in both themes at 1024 and 1920 px', async (t) => {
  const page = await openShell(t, browser, standin, { path: '/member' })
  await page.getByText('请搜索会员').waitFor()
  await settled(page)
  await screenshot(page, 'sales-member-empty-dark')
  await page.getByRole('button', { name: '搜索会员' }).click()
  await inEveryLook(page, async (theme, width) => {
    await settled(page)
    await screenshot(page, `sales-member-${theme}-${width}`)
  })
})
