import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'

import MessageCenter from './MessageCenter.vue'
import { useMessagesStore } from './messages'

function drawer() {
  const el = document.body.querySelector<HTMLElement>('.message-center')
  if (!el) throw new Error('drawer not shown')
  return el
}
const unreadText = () => drawer().querySelector('.message-center__unread')?.textContent?.trim()
const allReadButton = () =>
  [...drawer().querySelectorAll<HTMLButtonElement>('button')].find((b) => b.textContent?.trim() === '全部已读')!
const items = () => [...drawer().querySelectorAll<HTMLButtonElement>('.message-item')]

async function openDrawer() {
  const pinia = createPinia()
  setActivePinia(pinia)
  const store = useMessagesStore()
  const wrapper = mount(MessageCenter, {
    props: { modelValue: true },
    global: { plugins: [pinia] },
    attachTo: document.body,
  })
  await flushPromises()
  return { store, wrapper }
}

beforeEach(() => {
  document.body.innerHTML = ''
})

afterEach(() => {
  document.body.innerHTML = ''
})

describe('MessageCenter', () => {
  it('empty: title, count 0, disabled "全部已读", "暂无消息"', async () => {
    await openDrawer()
    expect(drawer().textContent).toContain('消息中心')
    expect(unreadText()).toBe('未读 0 条')
    expect(allReadButton().disabled).toBe(true)
    expect(drawer().textContent).toContain('暂无消息')
    expect(items()).toHaveLength(0)
  })

  it('shows notices newest first with tags, and marks them read by click and by "全部已读"', async () => {
    const { store } = await openDrawer()
    store.addSocketMessage({ type: 'message', title: 'A', content: 'a', level: 'system' })
    store.addSocketMessage({ type: 'message', title: 'B', content: 'b', level: 'business' })
    store.addSocketMessage({ type: 'message', title: 'C', content: 'c', level: 'warning' })
    store.addSocketMessage({ type: 'message', title: 'D', content: 'd', level: 'other' })
    await flushPromises()
    const titles = items().map((i) => i.querySelector('.message-item__title')?.textContent)
    expect(titles).toEqual(['D', 'C', 'B', 'A'])
    const tags = items().map((i) => i.querySelector('.el-tag')?.textContent?.trim())
    expect(tags).toEqual(['', '预警', '营业', '系统'])
    expect(unreadText()).toBe('未读 4 条')
    expect(items().every((i) => i.classList.contains('is-unread'))).toBe(true)

    items()[1].click()
    await flushPromises()
    expect(unreadText()).toBe('未读 3 条')
    expect(items().map((i) => i.classList.contains('is-unread'))).toEqual([true, false, true, true])
    items()[1].click()
    await flushPromises()
    expect(unreadText()).toBe('未读 3 条')

    allReadButton().click()
    await flushPromises()
    expect(unreadText()).toBe('未读 0 条')
    expect(allReadButton().disabled).toBe(true)
    expect(items().some((i) => i.classList.contains('is-unread'))).toBe(false)

    store.addSocketMessage({ type: 'message', title: 'E' })
    await flushPromises()
    expect(items()[0].querySelector('.message-item__title')?.textContent).toBe('E')
    expect(items()[0].classList.contains('is-unread')).toBe(true)
    expect(allReadButton().disabled).toBe(false)
  })

  it('renders server texts as text, never as markup', async () => {
    const { store } = await openDrawer()
    store.addSocketMessage({ type: 'message', title: '<b>bold</b>', content: '<img src=x onerror="alert(1)">' })
    await flushPromises()
    expect(drawer().querySelector('img')).toBeNull()
    expect(drawer().querySelector('.message-item b')).toBeNull()
    expect(items()[0].querySelector('.message-item__content')?.textContent).toBe('<img src=x onerror="alert(1)">')
  })
})
