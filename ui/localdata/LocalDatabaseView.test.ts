// How the page reports what its actions end in: a database held by another
// page is told to the user, other failures go to the app's error report and
// never leave the page busy.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'

const toasts = vi.hoisted(() => [] as string[])
const service = vi.hoisted(() => ({
  listTables: vi.fn(),
  listPendingSync: vi.fn(),
  seedDemoData: vi.fn(),
  getTable: vi.fn(),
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
vi.mock('./demoOrderRepository', () => ({
  demoOrderRepository: { getDemoOrderList: vi.fn(async () => ({ rows: [], total: 0, offset: 0, limit: 50 })) },
}))

import LocalDatabaseView from './LocalDatabaseView.vue'
import { confirmBox } from '@/core/feedback'
import { BLOCKED_TEXT, LocalDbBlockedError } from './connection'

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
    service.listTables.mockResolvedValue([{ name: 't', columns: ['id'], rowCount: 1, sourceName: 'x.db', importedAt: '' }])
    service.getTable.mockResolvedValue({
      name: 't', columns: ['id'], rowCount: 1, sourceName: 'x.db', importedAt: '', updatedAt: 0,
      rows: [{ id: '' }], rowKeys: [''], offset: 0, limit: 100,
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
