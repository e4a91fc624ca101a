// The board seen over time against the stand-in: a paused table's clock
// stands still and goes on after the resume, it runs again once a push shows
// its order over, a change to another tile carries the stand-still exactly,
// a reload never leaves a frame without tiles, and the open-table labels
// keep to one line where the side panel is narrowest.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { pollFor, sharedStandin, screenshot, toastsShown, toastSeen } from './support.mjs'
import { ZONE, at, boardHelpers, chooseFromMenu, panel, settled, tile, tileState } from './board-support.mjs'

const { standin, browser } = await sharedStandin({ env: { TZ: ZONE } })
const { openBoard, waitForRequests } = boardHelpers({ browser, standin })

const footer = async (page, no) => (await tileState(page, no)).footer

// Tile `no`'s clock at each of the given times: the page's time is moved
// there, and the clock is read once the running table `witness` shows the
// tick that drew that time (`witness` reads as `witnessAt(time)` then).
async function clockAtTicks(page, no, times, witness, witnessAt) {
  const seen = []
  for (const time of times) {
    await page.clock.setFixedTime(at(time))
    await pollFor(`${witness} ticked to ${time}`, () => footer(page, witness), { equals: witnessAt(time) })
    seen.push(await footer(page, no))
  }
  return seen
}

// A02 runs a 30-minute countdown opened at 10:00:00.
const countdownAt = (hms) => {
  const left = 30 * 60 - (Number(hms.slice(6, 8)) + 60 * Number(hms.slice(3, 5)))
  const mm = String(Math.floor(left / 60)).padStart(2, '0')
  const ss = String(left % 60).padStart(2, '0')
  return `剩 00:${mm}:${ss}`
}

test('pausing stands the clock still over several ticks; resuming lets it go on from there', async (t) => {
  const page = await openBoard(t)
  await tile(page, 'A01').click()
  await chooseFromMenu(page, '暂停计费')
  await toastSeen(page, '计费已暂停')
  await pollFor("A01's clock", () => footer(page, 'A01'), { equals: '01:02:05' })

  // A running table (A02's countdown) goes on meanwhile, and shows each tick.
  assert.deepEqual(await clockAtTicks(page, 'A01', ['10:00:02', '10:00:03', '10:00:04'], 'A02', countdownAt), [
    '01:02:05',
    '01:02:05',
    '01:02:05',
  ])
  // The table the server reports as paused stands at the server's seconds.
  assert.equal(await footer(page, 'S03'), '00:01:30')
  assert.equal(await footer(page, 'A02'), '剩 00:29:56')

  await chooseFromMenu(page, '继续计费')
  await toastSeen(page, '计费已恢复')
  await page.clock.setFixedTime(at('10:00:09'))
  await page.waitForFunction(() =>
    /01:02:10/.test(document.querySelector('.table-tile.is-selected')?.textContent ?? ''),
  )
  // It goes on from where it stood, one second a tick, and a late reload
  // does not move it elsewhere.
  await settled(page)
  assert.deepEqual(await clockAtTicks(page, 'A01', ['10:00:10', '10:00:11'], 'A02', countdownAt), [
    '01:02:11',
    '01:02:12',
  ])
})

const classesAre = (page, no, classes, what) =>
  pollFor(what, async () => (await tileState(page, no)).classes, { equals: classes })

async function pauseSelected(page, no) {
  await chooseFromMenu(page, '暂停计费')
  await toastSeen(page, '计费已暂停')
  await pollFor(`${no}'s clock standing`, () => footer(page, no), { equals: '01:02:05' })
}

test('a paused clock runs again once a push shows its order over', async (t) => {
  const page = await openBoard(t)
  await standin.control.waitForSockets(1)
  // A01 is paused here, S03 at the server.
  await tile(page, 'A01').click()
  await pauseSelected(page, 'A01')

  // Another terminal closes A01 and opens it again; S03 gets another order.
  await standin.control.push({ type: 'table_status', data: { id: 101, status: 1 } })
  await classesAre(page, 'A01', ['is-idle', 'is-selected'], 'A01 closed by the push')
  await standin.control.push({ type: 'table_status', data: { id: 101, status: 2 } })
  await standin.control.push({ type: 'table_status', data: { id: 203, status: 2, order_id: 'o-203-next' } })
  await classesAre(page, 'A01', ['is-active', 'is-selected'], 'A01 reopened by the push')

  // Both run on from their billed seconds, one second a tick.
  assert.deepEqual(await clockAtTicks(page, 'A01', ['10:00:05', '10:00:06'], 'A02', countdownAt), [
    '01:02:10',
    '01:02:11',
  ])
  assert.deepEqual(await clockAtTicks(page, 'S03', ['10:00:07', '10:00:08'], 'A02', countdownAt), [
    '00:01:37',
    '00:01:38',
  ])
})

test('a paused table changed to another tile stands still there; a running one runs there', async (t) => {
  const page = await openBoard(t)
  await standin.control.waitForSockets(1)
  // S04, opened elsewhere at 09:59:00, ticks beside them untouched.
  await standin.control.push({ type: 'table_status', data: { id: 204, status: 2, open_time: '2026-07-01 09:59:00' } })
  await pollFor("S04's clock", () => footer(page, 'S04'), { equals: '00:01:00' })
  const s04At = (hms) => `00:01:${hms.slice(6, 8)}`

  async function changeTo(target) {
    await chooseFromMenu(page, '换桌')
    const change = page.getByRole('dialog', { name: '换桌' })
    await change.getByRole('button', { name: new RegExp(`^${target}`) }).click()
    await change.waitFor({ state: 'detached' })
    await toastSeen(page, `已换至 中式八球${target} 号桌`)
  }
  await tile(page, 'A01').click()
  await pauseSelected(page, 'A01')
  await changeTo('A03')
  // A02's countdown onto A01, the tile the paused table has just left.
  await tile(page, 'A02').click()
  await changeTo('A01')

  assert.deepEqual(await clockAtTicks(page, 'A03', ['10:00:02', '10:00:03', '10:00:04'], 'S04', s04At), [
    '01:02:05',
    '01:02:05',
    '01:02:05',
  ])
  assert.deepEqual(await clockAtTicks(page, 'A01', ['10:00:05', '10:00:06'], 'S04', s04At), [
    countdownAt('10:00:05'),
    countdownAt('10:00:06'),
  ])
})

test('after an opening the board keeps its tiles in every frame until the reload is in', async (t) => {
  const page = await openBoard(t)
  await tile(page, 'A03').click()
  // Slow table lists, so the reload spans many frames.
  await standin.control.hold({ method: 'GET', path: '/api/table/list', times: 2 })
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
  // The reload's table lists wait at the stand-in until many frames have
  // been drawn with the board as it was.
  await standin.control.waitForHeld({ path: '/api/table/list' })
  await pollFor('frames sampled while the reload waits', () => page.evaluate(() => window.__boardFrames.length > 20))
  await standin.control.release({ path: '/api/table/list' })
  await waitForRequests('/table/list', 2)
  await pollFor('both table lists released', async () => {
    await standin.control.release({ path: '/api/table/list' })
    return (await standin.control.requests({ path: '/api/table/list' })).every((r) => r.status !== null)
  })
  // The new order's billing list comes last in the reload's chain.
  await pollFor("the new order's billing list", async () =>
    (await standin.control.requests({ path: '/api/billing/list' })).some((r) => r.query.order_id === 'o-new-1'),
  )
  await toastsShown(page, '开台成功')
  await settled(page)
  const frames = await page.evaluate(() => window.__boardFrames)
  assert.ok(frames.length > 20, `sampled ${frames.length} frames`)
  assert.deepEqual(
    frames.filter((f) => f.tiles !== 10),
    [],
    'every frame shows all ten tiles',
  )
  // S03, A01 and A02 keep their clocks throughout; A03 gains one.
  assert.deepEqual(
    frames.filter((f) => f.clocks < 3),
    [],
    'no frame loses a clock',
  )
  assert.deepEqual([...new Set(frames.map((f) => f.all))], ['全部(7/10)', '全部(8/10)'])
  await pollFor("A03's classes", async () => (await tileState(page, 'A03')).classes, {
    equals: ['is-active', 'is-selected'],
  })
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
