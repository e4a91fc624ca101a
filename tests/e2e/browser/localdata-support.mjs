// Shared pieces of the local database specs: the page opened through the
// login form, seeding, the row dialog, the queue read straight from the
// page's IndexedDB, and SQLite files made with the sqlite3 command line.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { login, pollFor, toastLog, toastSeen, ACCOUNTS } from './support.mjs'

export const scratch = mkdtempSync(join(tmpdir(), 'localdata-e2e-'))
process.on('exit', () => rmSync(scratch, { recursive: true, force: true }))

export const SYNC_PATH = '/api/sync/local-operation'

export function sqliteFile(name, sql) {
  const path = join(scratch, name)
  rmSync(path, { force: true })
  execFileSync('sqlite3', [path], { input: sql })
  return path
}

// From the page's toast record: a short toast may have closed by the time
// a slow run looks for it.
export const toast = (p, text) => toastSeen(p, text)
const toastCount = async (p, text) => (await toastLog(p)).filter((t) => t.includes(text)).length
export const previewLine = (p) => p.locator('.local-db__panel').nth(1).locator('.local-db__count').innerText()
export const lineIs = (p, text) => pollFor(`the preview line "${text}"`, async () => (await previewLine(p)) === text)
export const tableNames = (p) => p.locator('.local-db__table-name').allInnerTexts()
export const previewRow = (p, n) => p.locator('.local-db__preview .el-table__body-wrapper tbody tr').nth(n)

export async function openDataPage(p) {
  await p.goto('/data')
  await p.waitForURL('**/login?redirect=%2Fdata')
  await login(p, ACCOUNTS.admin)
  await p.waitForURL('**/data', { waitUntil: 'commit' })
  await toast(p, '已读取本地库表列表')
}

export async function seed(p) {
  await p.getByRole('button', { name: '写入测试数据' }).click()
  await toast(p, '测试数据已写入本地库')
  await p.locator('.local-db__table.is-active', { hasText: 'demo_members' }).waitFor()
}

// The queue straight from the page's IndexedDB, in id order.
export const queue = (p) =>
  p.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('pluv-local-db')
        open.onerror = () => reject(open.error)
        open.onsuccess = () => {
          const db = open.result
          const all = db.transaction('sync_queue').objectStore('sync_queue').getAll()
          all.onsuccess = () => {
            db.close()
            resolve(all.result)
          }
        }
      }),
  )

// Renames demo_members' row n through the row dialog.
export async function renameMember(p, n, name) {
  await previewRow(p, n).getByRole('button', { name: '编辑' }).click()
  const dialog = p.getByRole('dialog', { name: '编辑本地数据' })
  await dialog.waitFor()
  await dialog.getByLabel('name').fill(name)
  const saved = '已保存到本地库，并加入待同步队列'
  const before = await toastCount(p, saved)
  await dialog.getByRole('button', { name: '保存到本地库' }).click()
  // One more of these toasts than before: this edit's, not an earlier one.
  await pollFor(`the toast "${saved}" for ${name}`, () => toastCount(p, saved), { equals: before + 1 })
  await dialog.waitFor({ state: 'hidden' })
}

// Takes the context offline and renames demo_members' first rows to
// `names`, one edit each, so they wait in the queue.
export async function renameOffline(ctx, p, names) {
  await ctx.setOffline(true)
  for (const [n, name] of names.entries()) await renameMember(p, n, name)
}

export async function goOnline(ctx) {
  await ctx.setOffline(true)
  await ctx.setOffline(false)
}
