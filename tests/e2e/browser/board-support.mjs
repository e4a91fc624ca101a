// What the table board's browser specs share: the board opened at a pinned
// time in one zone, and locators and readings of tiles and the panel.
import assert from 'node:assert/strict'
import { openPage, login, pollFor, ACCOUNTS } from './support.mjs'

export { settled } from './support.mjs'

// Browser and stand-in share one zone, so server times read the same.
export const ZONE = 'Asia/Shanghai'
export const at = (hms) => new Date(`2026-07-01T${hms}+08:00`)

export const tile = (page, no) =>
  page.locator('.table-tile').filter({ has: page.locator('.table-tile__no', { hasText: new RegExp(`^${no}$`) }) })
export const panel = (page) => page.locator('.venue-panel')

export async function tileState(page, no) {
  return tile(page, no).evaluate((el) => ({
    classes: [...el.classList].filter((c) => c.startsWith('is-')).sort(),
    amount: el.querySelector('.table-tile__amount')?.textContent ?? null,
    footer: el.querySelector('.table-tile__clock')?.textContent.trim() ?? null,
  }))
}

// Waits until the tile shows `state` (its is-* classes, amount and footer).
export const tileIs = (page, no, state, what = `tile ${no}`) =>
  pollFor(what, () => tileState(page, no), { equals: state })

export function boardHelpers({ browser, standin }) {
  // Logs in as admin and waits until every billing list of the fixture is
  // in (`ready` names a tile text that shows then).
  async function openBoard(
    t,
    { theme = 'dark', fixedTime = at('10:00:00'), viewport, ready = '¥45.00', first = 'A01' } = {},
  ) {
    const { context, page } = await openPage(browser, standin, { timezoneId: ZONE, ...(viewport ? { viewport } : {}) })
    t.after(() => context.close())
    const errors = []
    page.on('pageerror', (e) => errors.push(e.message))
    t.after(() => assert.deepEqual(errors, [], 'no script errors on the page'))
    if (fixedTime) await page.clock.setFixedTime(fixedTime)
    await page.addInitScript((value) => localStorage.setItem('app_theme', value), theme)
    await login(page, ACCOUNTS.admin)
    await page.waitForURL('**/overview')
    await tile(page, first).first().waitFor()
    if (ready) await page.locator('.table-tile', { hasText: ready }).waitFor()
    return page
  }

  async function apiRequests(path) {
    return (await standin.control.requests({ path: `/api${path}` })).filter((r) => r.kind === 'api')
  }

  async function waitForRequests(path, count = 1) {
    return standin.control.waitForRequest({ path: `/api${path}` }, { count })
  }

  return { openBoard, apiRequests, waitForRequests }
}

// From here on nothing may go to the server, and the push channel may carry
// nothing but its heartbeat; checked when the test ends.
export async function expectNothingSent(standin, t) {
  await standin.control.waitForSockets(1)
  await standin.control.clearRequests()
  await standin.control.clearFrames()
  t.after(async () => {
    const sent = (await standin.control.requests({ kind: 'api' })).map((r) => `${r.method} ${r.path}`)
    assert.deepEqual(sent, [], 'no request')
    const frames = (await standin.control.frames()).map((f) => f.text)
    assert.deepEqual(
      frames.filter((text) => text !== 'PING'),
      [],
      'no frame but PING',
    )
  })
}

export async function chooseFromMenu(page, entry) {
  await panel(page).getByRole('button', { name: '更多' }).click()
  await page.getByRole('menuitem', { name: entry }).click()
}
