// The board seen over time against the stand-in: a paused table's clock
// stands still and goes on after the resume, a reload never leaves a frame
// without tiles, and the open-table labels keep to one line where the side
// panel is narrowest.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { pollFor, sharedStandin, screenshot } from './support.mjs'
import { ZONE, at, boardHelpers, chooseFromMenu, panel, settled, tile, tileState, toast } from './board-support.mjs'

const { standin, browser } = await sharedStandin({ env: { TZ: ZONE } })
const { openBoard, waitForRequests } = boardHelpers({ browser, standin })

// The tile's clock at each of `count` ticks, a little over a second apart.
async function clockOverTicks(page, no, count) {
  const seen = []
  for (let i = 0; i < count; i++) {
    await page.waitForTimeout(1100)
    seen.push((await tileState(page, no)).footer)
  }
  return seen
}

test('pausing stands the clock still over several ticks; resuming lets it go on from there', async (t) => {
  const page = await openBoard(t)
  await tile(page, 'A01').click()
  await chooseFromMenu(page, '暂停计费')
  await toast(page, '计费已暂停').waitFor()
  assert.equal((await tileState(page, 'A01')).footer, '01:02:05')

  await page.clock.setFixedTime(at('10:00:04'))
  assert.deepEqual(await clockOverTicks(page, 'A01', 3), ['01:02:05', '01:02:05', '01:02:05'])
  // The table the server reports as paused stands at the server's seconds.
  assert.equal((await tileState(page, 'S03')).footer, '00:01:30')
  // A running table goes on meanwhile.
  assert.equal((await tileState(page, 'A02')).footer, '剩 00:29:56')

  await chooseFromMenu(page, '继续计费')
  await toast(page, '计费已恢复').waitFor()
  await page.clock.setFixedTime(at('10:00:09'))
  await page.waitForFunction(() => /01:02:10/.test(document.querySelector('.table-tile.is-selected')?.textContent ?? ''))
  assert.deepEqual(await clockOverTicks(page, 'A01', 2), ['01:02:10', '01:02:10'])
})

test('after an opening the board keeps its tiles in every frame until the reload is in', async (t) => {
  const page = await openBoard(t)
  await tile(page, 'A03').click()
  // Slow table lists, so the reload spans many frames.
  await standin.control.script({ method: 'GET', path: '/api/table/list', delay: 400, times: 2 })
  await page.evaluate(() => {
    const frames = []
    window.__boardFrames = frames
    const sample = () => {
      frames.push({
        tiles: document.querySelectorAll('.table-tile').length,
        clocks: document.querySelectorAll('.table-tile__clock').length,
        all: document.querySelector('.table-board__tab')?.textContent.replace(/\s/g, '') ?? '',
      })
      requestAnimationFrame(sample)
    }
    requestAnimationFrame(sample)
  })
  await standin.control.clearRequests()
  await panel(page).getByRole('button', { name: '直接开台' }).click()
  await toast(page, '开台成功').waitFor()
  await waitForRequests('/table/list', 2)
  // The new order's billing list comes last in the reload's chain.
  await pollFor('the new order\'s billing list', async () =>
    (await standin.control.requests({ path: '/api/billing/list' })).some((r) => r.query.order_id === 'o-new-1'),
  )
  await page.waitForTimeout(300)
  const frames = await page.evaluate(() => window.__boardFrames)
  assert.ok(frames.length > 20, `sampled ${frames.length} frames`)
  assert.deepEqual(frames.filter((f) => f.tiles !== 10), [], 'every frame shows all ten tiles')
  // S03, A01 and A02 keep their clocks throughout; A03 gains one.
  assert.deepEqual(frames.filter((f) => f.clocks < 3), [], 'no frame loses a clock')
  assert.deepEqual([...new Set(frames.map((f) => f.all))], ['全部(7/10)', '全部(8/10)'])
  assert.deepEqual((await tileState(page, 'A03')).classes, ['is-active', 'is-selected'])
})

for (const width of [901, 960, 1024, 1180]) {
  test(`at ${width} px the opening labels keep to one line inside their buttons`, async (t) => {
    const page = await openBoard(t, { viewport: { width, height: 800 } })
    await tile(page, 'A03').click()
    const face = panel(page)
    await face.getByText('台桌空闲中').waitFor()
    await settled(page)
    for (const label of ['直接开台', '开台并定时', '开台并点商品', '开台并点教练', '团购开台']) {
      const fit = await face.getByRole('button', { name: label }).evaluate((button) => {
        const text = [...button.querySelectorAll('span')].find((s) => s.textContent.trim() !== '')
        const range = document.createRange()
        range.selectNodeContents(text)
        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size
        const outer = button.getBoundingClientRect()
        const inner = range.getBoundingClientRect()
        return { lines, inside: inner.left >= outer.left && inner.right <= outer.right }
      })
      assert.deepEqual(fit, { lines: 1, inside: true }, `${label} at ${width} px`)
    }
    if (width === 960) await screenshot(page, 'board-dark-open-table-960')
  })
}
