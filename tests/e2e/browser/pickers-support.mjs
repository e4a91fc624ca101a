// What the two picker specs share: the board opened after a real login,
// locators of the pickers, and a record of what the page said to the
// outside (requests and push-channel frames) since the last clear.
import assert from 'node:assert/strict'
import { openPage, login, settled, ACCOUNTS } from './support.mjs'

export const COACH_LIST = 'GET /api/coach/list {"stadium_id":"1001"}'

export function pickerHarness(standin, browser) {
  async function openBoard(t, { theme = 'dark' } = {}) {
    const { context, page } = await openPage(browser, standin)
    t.after(() => context.close())
    const errors = []
    page.on('pageerror', (e) => errors.push(e.message))
    t.after(() => assert.deepEqual(errors, [], 'no script errors on the page'))
    await page.addInitScript((value) => localStorage.setItem('app_theme', value), theme)
    await login(page, ACCOUNTS.admin)
    await page.waitForURL('**/overview')
    // Every billing list of the board fixture has arrived once this shows.
    await page.locator('.table-tile', { hasText: '¥45.00' }).waitFor()
    return page
  }

  const tile = (page, no) =>
    page.locator('.table-tile').filter({ has: page.locator('.table-tile__no', { hasText: new RegExp(`^${no}$`) }) })
  const panel = (page) => page.locator('.venue-panel')
  const coachPicker = (page) => page.locator('.coach-picker')

  return {
    openBoard,
    tile,
    panel,
    coachPicker,
    productPicker: (page) => page.locator('.product-picker'),
    toasts: (page) => page.locator('.el-message'),
    // Every running transition and finite animation has ended and a frame
    // has been drawn since, however slow the machine is.
    settled,
    tabTexts: async (picker) => (await picker.locator('.picker-frame__tab').allTextContents()).map((s) => s.trim()),
    activeTab: async (picker) => (await picker.locator('.picker-frame__tab.is-active').textContent()).trim(),
    search: (picker, text) => picker.locator('.picker-frame__search-input').fill(text),
    setCoaches: (body) => standin.control.call('POST', '/coach/fixture', body),

    async showCoaches(page) {
      await tile(page, 'A01').click()
      await panel(page).getByRole('button', { name: '+ 助理教练' }).click()
      await coachPicker(page).waitFor()
    },

    // Every request but the page's own script and style files, and every
    // push-channel frame but the heartbeat.
    async traffic() {
      const requests = (await standin.control.requests()).filter((r) => r.kind !== 'static')
      const frames = await standin.control.frames()
      return {
        requests: requests.map((r) => `${r.method} ${r.path} ${JSON.stringify(r.query)}`),
        frames: frames.filter((f) => f.text !== 'PING').map((f) => f.text),
      }
    },
    async clearTraffic() {
      await standin.control.clearRequests()
      await standin.control.clearFrames()
    },
  }
}
