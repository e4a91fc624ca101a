// The upload of queued local changes as the server sees it: offline edits
// going up in order, a refusal, a server that is down for a whole pass,
// and a browser restart in between.
import { test, beforeEach, afterEach } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync } from 'node:fs'
import { join } from 'node:path'
import { chromium } from 'playwright-core'
import { sharedStandin, openPage, pollFor, recordToasts, settled, CHROMIUM_ARGS } from './support.mjs'
import {
  SYNC_PATH,
  scratch,
  toast,
  tableNames,
  previewRow,
  openDataPage,
  seed,
  queue,
  renameMember,
  renameOffline,
  goOnline,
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

// The passes over the queue that hold or wait for its lock, as a page of
// this origin sees them (the lock is the origin's: every page sees all).
const passesLeft = (p) =>
  p.evaluate(async () => {
    const { held = [], pending = [] } = (await navigator.locks?.query()) ?? {}
    return [...held, ...pending].filter((l) => l.name === 'pluv-local-db/sync_queue').length
  })

// Takes the context offline and online again; resolves once the page has
// heard "online" (its own listener, added first, starts a pass then) and
// that pass has ended.
async function passAfterGoingOnline(p) {
  await p.evaluate(() => {
    window.__heardOnline = new Promise((heard) => addEventListener('online', () => heard(true), { once: true }))
  })
  await goOnline(context)
  await p.evaluate(() => window.__heardOnline)
  await pollFor('the pass started by "online" to end', () => passesLeft(p), { equals: 0 })
  await settled(p)
}

test('edits made offline go up in creation order once online, and a refusal is marked "failed"', async () => {
  await openDataPage(page)
  await seed(page)
  await renameOffline(context, page, ['A', 'B', 'C'])
  await settled(page)
  assert.equal((await standin.control.requests({ path: SYNC_PATH })).length, 0)

  // The second upload is refused by the server; the others go through.
  await standin.control.script([
    { method: 'POST', path: SYNC_PATH, delay: 1 },
    { method: 'POST', path: SYNC_PATH, status: 200, body: { code: 0, msg: '同步数据无效' } },
  ])
  await context.setOffline(false)
  const done = await pollFor(
    'every operation handled',
    async () => {
      const ops = await queue(page)
      return ops.every((o) => o.status !== 'pending') && ops
    },
    15000,
  )
  assert.deepEqual(
    done.map((o) => [o.row.name, o.status]),
    [
      ['A', 'synced'],
      ['B', 'failed'],
      ['C', 'synced'],
    ],
  )
  const sent = (await standin.control.requests({ path: SYNC_PATH })).map((r) => r.body.id)
  assert.deepEqual(
    sent,
    done.map((o) => o.id),
  )
  assert.deepEqual([...sent].sort(), sent, 'ids sort in creation order')
  assert.deepEqual(
    (await standin.control.call('GET', '/sync/operations')).map((o) => o.row.name),
    ['A', 'C'],
  )

  // A later pass sends nothing again.
  await standin.control.clearRequests()
  await passAfterGoingOnline(page)
  assert.equal((await standin.control.requests({ path: SYNC_PATH })).length, 0)
})

test('a server down for a whole pass leaves everything pending, and it goes up in a later pass', async () => {
  await openDataPage(page)
  await seed(page)
  await context.setOffline(true)
  await renameMember(page, 0, 'A')
  await renameMember(page, 1, 'B')
  await standin.control.script({ method: 'POST', path: SYNC_PATH, drop: true, times: -1 })
  await context.setOffline(false)
  // One operation, sent four times (three re-sends), then the pass ends.
  // Chromium itself sends a request again when a kept-alive connection it
  // reused closes without a reply; that copy is not one of the page's.
  const pageAttempts = async () =>
    (await standin.control.requests({ path: SYNC_PATH })).filter((r) => !(r.status === 0 && r.reusedConnection))
  await pollFor('four attempts', async () => (await pageAttempts()).length >= 4, 15000)
  // The pass has ended: no fifth attempt can come from it.
  await pollFor('the pass to end', () => passesLeft(page), { equals: 0, timeout: 15000 })
  await settled(page)
  const attempts = await pageAttempts()
  const ops = await queue(page)
  assert.equal(attempts.length, 4)
  assert.deepEqual(new Set(attempts.map((r) => r.body.id)), new Set([ops[0].id]))
  assert.deepEqual(
    ops.map((o) => o.status),
    ['pending', 'pending'],
  )

  await standin.control.clearScripts()
  await goOnline(context)
  await pollFor('both synced', async () => (await queue(page)).every((o) => o.status === 'synced'), 10000)
  assert.deepEqual(
    (await standin.control.call('GET', '/sync/operations')).map((o) => o.row.name),
    ['A', 'B'],
  )
})

test('two pages with the same pending operations and a slow server upload each operation once, in order', async () => {
  await openDataPage(page)
  await seed(page)
  const other = await context.newPage()
  await other.goto('/data')
  await toast(other, '已读取本地库表列表')
  await renameOffline(context, page, ['A', 'B', 'C'])
  // A slow server: every upload waits at the stand-in until released.
  await standin.control.hold({ method: 'POST', path: SYNC_PATH, times: -1 })
  // Both pages hear "online" and ask for a pass over the one queue.
  await context.setOffline(false)
  // While the first upload is held, one pass holds the lock and the other
  // page's waits for it.
  await standin.control.waitForHeld({ path: SYNC_PATH })
  await pollFor('both pages in a pass', () => passesLeft(page), { equals: 2 })

  // Done: every operation synced, every upload answered, and no pass of
  // either page holding or waiting for the queue's lock. Each upload is
  // let through as it comes.
  const done = await pollFor(
    'both pages done',
    async () => {
      await standin.control.release({ path: SYNC_PATH })
      const ops = await queue(page)
      const requests = await standin.control.requests({ path: SYNC_PATH })
      const finished =
        ops.every((o) => o.status === 'synced') &&
        requests.every((r) => r.status !== null) &&
        (await passesLeft(page)) + (await passesLeft(other)) === 0
      return finished && { ops, requests }
    },
    20000,
  )
  assert.deepEqual(
    done.requests.map((r) => r.body.id),
    done.ops.map((o) => o.id),
    'each operation sent once, in queue order',
  )
  assert.deepEqual(
    (await standin.control.call('GET', '/sync/operations')).map((o) => o.row.name),
    ['A', 'B', 'C'],
  )
})

test('nothing is lost across a browser restart', async () => {
  const profile = mkdtempSync(join(scratch, 'profile-'))
  const launch = async () => {
    const launched = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: CHROMIUM_ARGS,
      baseURL: standin.url,
      ignoreHTTPSErrors: true,
      viewport: { width: 1440, height: 900 },
      locale: 'zh-CN',
    })
    await recordToasts(launched)
    return launched
  }
  let persistent = await launch()
  try {
    let p = persistent.pages()[0] ?? (await persistent.newPage())
    await openDataPage(p)
    await seed(p)
    await persistent.setOffline(true)
    await renameMember(p, 0, 'Kept Offline')
    await persistent.close()

    // The same profile, online: the session, the tables and the queued edit
    // are all there, and the edit goes up when the shell mounts.
    persistent = await launch()
    p = persistent.pages()[0] ?? (await persistent.newPage())
    await p.goto('/data')
    await toast(p, '已读取本地库表列表')
    await pollFor('the tables kept', () => tableNames(p), { equals: ['demo_members', 'demo_orders'] })
    const [sent] = await standin.control.waitForRequest({ path: SYNC_PATH }, { timeout: 10000 })
    assert.equal(sent.body.row.name, 'Kept Offline')
    await p.locator('.local-db__table', { hasText: 'demo_members' }).click()
    await toast(p, '已读取 demo_members')
    await pollFor('the edit kept', async () => /Kept Offline/.test(await previewRow(p, 0).innerText()))
    await pollFor('the upload marked', async () => (await queue(p)).every((o) => o.status === 'synced'))
  } finally {
    await persistent.close()
  }
})
