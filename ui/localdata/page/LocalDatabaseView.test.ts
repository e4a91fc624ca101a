// How the page reports what its actions end in: a database held by another
// page is told to the user, other failures go to the app's error report and
// never leave the page busy. Also that its preview is drawn a slice per
// animation frame, not bound to all its rows at once.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

const toasts = vi.hoisted(() => [] as string[])
const service = vi.hoisted(() => ({
  listTables: vi.fn(),
  listPendingSync: vi.fn(),
  seedDemoData: vi.fn(),
  getTable: vi.fn(),
  saveRow: vi.fn(),
  deleteRow: vi.fn(),
}))

vi.mock('@/core/feedback', () => ({
  notify: {
    success: (m: string) => toasts.push(`success:${m}`),
    warning: (m: string) => toasts.push(`warning:${m}`),
    error: (m: string) => toasts.push(`error:${m}`),
    info: (m: string) => toasts.push(`info:${m}`),
  },
  confirmBox: vi.fn(async () => true),
}))
vi.mock('./localDbService', () => ({ localDbService: service }))
vi.mock('../demo/demoOrderRepository', () => ({
  demoOrderRepository: { getDemoOrderList: vi.fn(async () => ({ rows: [], total: 0, offset: 0, limit: 50 })) },
}))

import LocalDatabaseView from './LocalDatabaseView.vue'
import { confirmBox } from '@/core/feedback'
import { BLOCKED_TEXT, LocalDbBlockedError } from '../store/connection'
import { handFrames, type HandFrames } from '../test-support/handFrames'

const errors: unknown[] = []
async function mountPage() {
  const wrapper = mount(LocalDatabaseView, {
    global: { config: { errorHandler: (e) => void errors.push(e) } },
    attachTo: document.body,
  })
  await flushPromises()
  return wrapper
}
const busy = (w: Awaited<ReturnType<typeof mountPage>>) => w.findAll('.local-db__toolbar .is-loading').length

beforeEach(() => {
  toasts.length = 0
  errors.length = 0
  vi.clearAllMocks()
  service.listTables.mockResolvedValue([])
  service.listPendingSync.mockResolvedValue([])
})

describe('LocalDatabaseView outcomes', () => {
  it('lists the tables on mount with its toast', async () => {
    const w = await mountPage()
    expect(toasts).toEqual(['success:已读取本地库表列表'])
    expect(w.text()).toContain('暂无本地表')
    expect(w.text()).toContain('请选择一张表')
  })

  it('a database held by another page is told as a warning, and the page is not left busy', async () => {
    service.listTables.mockRejectedValue(new LocalDbBlockedError())
    const w = await mountPage()
    expect(toasts).toEqual([`warning:${BLOCKED_TEXT}`])
    expect(errors).toEqual([])
    expect(busy(w)).toBe(0)
  })

  it('any other failure shows nothing, reaches the error report and clears the busy state', async () => {
    const w = await mountPage()
    toasts.length = 0
    service.seedDemoData.mockRejectedValue(new Error('quota exceeded'))
    await w.findAll('.local-db__toolbar button')[0].trigger('click')
    await flushPromises()
    expect(toasts).toEqual([])
    expect(errors).toEqual([new Error('quota exceeded')])
    expect(busy(w)).toBe(0)
  })

  it('a row stored under the empty key is not deleted and nothing is asked', async () => {
    service.listTables.mockResolvedValue([
      { name: 't', columns: ['id'], rowCount: 1, sourceName: 'x.db', importedAt: '' },
    ])
    service.getTable.mockResolvedValue({
      name: 't',
      columns: ['id'],
      rowCount: 1,
      sourceName: 'x.db',
      importedAt: '',
      updatedAt: 0,
      rows: [{ id: '' }],
      rowKeys: [''],
      offset: 0,
      limit: 100,
    })
    const w = await mountPage()
    await w.find('.local-db__table').trigger('click')
    await flushPromises()
    toasts.length = 0
    const remove = w.findAll('.local-db__preview button').find((b) => b.text() === '删除')!
    await remove.trigger('click')
    await flushPromises()
    expect(toasts).toEqual(['warning:当前行没有 id，暂时无法删除'])
    expect(confirmBox).not.toHaveBeenCalled()
    expect(service.deleteRow).not.toHaveBeenCalled()
  })
})

// A promise the test settles by hand.
function deferred<T>() {
  let resolve!: (value: T) => void
  const promise = new Promise<T>((r) => (resolve = r))
  return { promise, resolve }
}

const summary = (name: string, columns: string[]) => ({
  name,
  columns,
  rowCount: 1,
  sourceName: 'x.db',
  importedAt: '',
})
const pageOf = (name: string, columns: string[], row: Record<string, unknown>) => ({
  ...summary(name, columns),
  updatedAt: 0,
  rows: [row],
  rowKeys: [row.id],
  offset: 0,
  limit: 100,
})
const PAGES = {
  t: pageOf('t', ['id', 'name'], { id: 1, name: 'row of t' }),
  demo_members: pageOf('demo_members', ['id', 'name', 'phone', 'level', 'balance'], {
    id: 1,
    name: 'Lin Qiao',
    phone: '13800138001',
    level: 'Normal',
    balance: 120,
  }),
}
const title = (w: Awaited<ReturnType<typeof mountPage>>) => w.findAll('.local-db__panel h2')[1].text()
const previewButton = (w: Awaited<ReturnType<typeof mountPage>>, text: string) =>
  w.findAll('.local-db__preview button').find((b) => b.text() === text)!

describe('LocalDatabaseView keeps what an action was started on', () => {
  beforeEach(() => {
    service.listTables.mockResolvedValue([summary('t', PAGES.t.columns)])
    service.getTable.mockImplementation(async (name: keyof typeof PAGES) => PAGES[name])
    service.saveRow.mockImplementation(async (name: keyof typeof PAGES) => PAGES[name])
    service.deleteRow.mockImplementation(async (name: keyof typeof PAGES) => PAGES[name])
  })

  // A seed started earlier ends while the row dialog is open, or while a
  // delete waits for its confirmation, and switches the preview to
  // demo_members, whose row 1 has the same key.
  it.each([
    [
      'the row dialog saves into the table it was opened from, with its columns',
      async (w: Awaited<ReturnType<typeof mountPage>>, seedEnds: () => Promise<void>) => {
        await previewButton(w, '编辑').trigger('click')
        await flushPromises()
        await seedEnds()
        const dialog = document.querySelector('.el-dialog')!
        expect([...dialog.querySelectorAll('.el-form-item__label')].map((l) => l.textContent)).toEqual(['id', 'name'])
        const name = dialog.querySelectorAll('input')[1]
        name.value = 'edited'
        name.dispatchEvent(new Event('input'))
        await flushPromises()
        ;[...dialog.querySelectorAll('button')].find((b) => b.textContent?.includes('保存到本地库'))!.click()
        await flushPromises()
        expect(service.saveRow).toHaveBeenCalledWith('t', { id: 1, name: 'edited' }, 1)
      },
    ],
    [
      'a delete waiting for its confirmation deletes from the table it was asked on',
      async (w: Awaited<ReturnType<typeof mountPage>>, seedEnds: () => Promise<void>) => {
        const answer = deferred<boolean>()
        vi.mocked(confirmBox).mockReturnValueOnce(answer.promise)
        await previewButton(w, '删除').trigger('click')
        await seedEnds()
        answer.resolve(true)
        await flushPromises()
        expect(service.deleteRow).toHaveBeenCalledWith('t', 1)
      },
    ],
  ])('%s', async (_what, act) => {
    const w = await mountPage()
    await w.find('.local-db__table').trigger('click')
    await flushPromises()
    const seeded = deferred<unknown>()
    service.seedDemoData.mockReturnValue(seeded.promise)
    await w.findAll('.local-db__toolbar button')[0].trigger('click')
    await act(w, async () => {
      seeded.resolve([summary('demo_members', PAGES.demo_members.columns)])
      await flushPromises()
      expect(title(w)).toBe('demo_members')
    })
    expect([...service.saveRow.mock.calls, ...service.deleteRow.mock.calls].map((c: unknown[]) => c[0])).toEqual(['t'])
    expect(errors).toEqual([])
    w.unmount()
  })

  it('the preview shows the table clicked last, whichever read answers last', async () => {
    service.listTables.mockResolvedValue([summary('t', PAGES.t.columns), summary('demo_members', [])])
    const slow = deferred<typeof PAGES.t>()
    service.getTable.mockImplementation(async (name: keyof typeof PAGES) => (name === 't' ? slow.promise : PAGES[name]))
    const w = await mountPage()
    toasts.length = 0
    const [first, second] = w.findAll('.local-db__table')
    await first.trigger('click')
    await second.trigger('click')
    await flushPromises()
    expect(title(w)).toBe('demo_members')
    slow.resolve(PAGES.t)
    await flushPromises()
    expect(title(w)).toBe('demo_members')
    expect(w.find('.local-db__preview').text()).toContain('Lin Qiao')
    expect(toasts).toEqual(['success:已读取 demo_members'])
    w.unmount()
  })
})

describe('LocalDatabaseView draws its preview over animation frames', () => {
  let frames: HandFrames
  const runFrame = async () => {
    frames.run()
    await flushPromises()
  }
  const bigPage = (name: string) => ({
    ...pageOf(name, ['id', 'name'], {}),
    rowCount: 100,
    rows: Array.from({ length: 100 }, (_, i) => ({ id: i + 1, name: `${name} ${i + 1}` })),
    rowKeys: Array.from({ length: 100 }, (_, i) => i + 1),
  })
  const rowsDrawn = (w: Awaited<ReturnType<typeof mountPage>>) =>
    w.findAll('.local-db__preview .el-table__body tbody tr').length

  beforeEach(() => {
    frames = handFrames()
    service.listTables.mockResolvedValue([summary('a', ['id', 'name']), summary('b', ['id', 'name'])])
    service.getTable.mockImplementation(async (name: string) => bigPage(name))
    service.saveRow.mockImplementation(async (name: string) => bigPage(name))
    return () => vi.unstubAllGlobals()
  })

  it('a table opened shows its first ten rows at once and ten more each frame', async () => {
    const w = await mountPage()
    await w.find('.local-db__table').trigger('click')
    await flushPromises()
    const counts = [rowsDrawn(w)]
    for (let frame = 0; frame < 10; frame++) {
      await runFrame()
      counts.push(rowsDrawn(w))
    }
    expect(counts).toEqual([10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100])
    w.unmount()
  })

  // After every row is drawn: a save re-reads the same table, a click opens the other.
  it.each([
    [
      'a saved row keeps the table drawn whole',
      async (w: Awaited<ReturnType<typeof mountPage>>) => {
        await previewButton(w, '编辑').trigger('click')
        await flushPromises()
        ;[...document.querySelectorAll<HTMLButtonElement>('.el-dialog button')]
          .find((b) => b.textContent?.includes('保存到本地库'))!
          .click()
        await flushPromises()
        expect(service.saveRow).toHaveBeenCalledWith('a', { id: 1, name: 'a 1' }, 1)
      },
      100,
    ],
    [
      'another table starts again from its first ten',
      async (w: Awaited<ReturnType<typeof mountPage>>) => {
        await w.findAll('.local-db__table')[1].trigger('click')
      },
      10,
    ],
  ])('%s', async (_what, act, expected) => {
    const w = await mountPage()
    await w.find('.local-db__table').trigger('click')
    await flushPromises()
    while (frames.pending > 0) await runFrame()
    await act(w)
    await flushPromises()
    expect(rowsDrawn(w)).toBe(expected)
    expect(errors).toEqual([])
    w.unmount()
  })
})
