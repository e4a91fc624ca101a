import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { RouterView, createMemoryHistory, createRouter } from 'vue-router'
import { defineComponent, h } from 'vue'
import * as icons from '@element-plus/icons-vue'

const log = vi.hoisted(() => [] as string[])
const services = vi.hoisted(() => ({
  upload: null as null | ((op: unknown) => Promise<void>),
  uploadOperation: vi.fn(),
  logout: vi.fn<() => Promise<void>>(),
}))

vi.mock('@/push/messages', () => ({
  useMessagesStore: () => ({
    initMessageCenter: () => log.push('initMessageCenter'),
    stopMessageCenter: () => log.push('stopMessageCenter'),
    clearMessages: () => log.push('clearMessages'),
  }),
}))
vi.mock('@/push/MessageCenter.vue', () => ({
  default: { name: 'MessageCenter', props: ['modelValue'], render: () => null },
}))
vi.mock('@/light/lightController', () => ({
  createLightController: () => ({
    start: async () => void log.push('light.start'),
    stop: () => log.push('light.stop'),
  }),
}))
vi.mock('@/localdata/sync/syncQueue', () => ({
  bindOnlineFlush: (upload: (op: unknown) => Promise<void>) => {
    log.push('bindOnlineFlush')
    services.upload = upload
    return () => log.push('unbind')
  },
}))
vi.mock('@/localdata/sync/syncUpload', () => ({ uploadSyncOperation: services.uploadOperation }))
vi.mock('@/core/api/authApi', () => ({
  authApi: {
    login: vi.fn(),
    profile: vi.fn(),
    logout: async () => {
      log.push('logout request')
      return services.logout()
    },
  },
}))

import MainLayout from './MainLayout.vue'
import { useAppStore } from '@/core/stores/app'
import { useAuthStore } from '@/core/stores/auth'

const Page = defineComponent({ render: () => h('div') })
// The dropdown renders its trigger and menu inline so the test can reach them.
const DropdownStub = defineComponent({
  name: 'ElDropdown',
  emits: ['command'],
  setup:
    (_p, { slots }) =>
    () =>
      h('div', [slots.default?.(), slots.dropdown?.()]),
})

const SlotStub = defineComponent({
  setup:
    (_p, { slots }) =>
    () =>
      h('div', slots.default?.()),
})

async function mountShell({ path = '/overview', permissions = ['*'], role = 'regular' } = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  const auth = useAuthStore()
  auth.token = 't'
  auth.user = { id: '1', username: 'u', nickname: '', role: role as 'regular', permissions }
  const app = useAppStore()
  vi.spyOn(app, 'initTheme').mockImplementation(() => void log.push('initTheme'))
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      {
        path: '/',
        component: MainLayout,
        children: ['/overview', '/order', '/hang-account', '/member', '/login'].map((p) => ({
          path: p,
          component: Page,
        })),
      },
    ],
  })
  await router.push(path)
  const wrapper = mount(
    { render: () => h(RouterView) },
    {
      global: {
        plugins: [pinia, router],
        components: icons,
        stubs: {
          ElDropdown: DropdownStub,
          ElDropdownMenu: SlotStub,
          ElDropdownItem: SlotStub,
          ElIcon: true,
          MoreDialog: true,
        },
      },
      attachTo: document.body,
    },
  )
  await flushPromises()
  return { wrapper, router, app, auth }
}

beforeEach(() => {
  log.length = 0
  vi.clearAllMocks()
  localStorage.clear()
})

describe('MainLayout services', () => {
  it('starts them on mount and stops them before unmount, in order', async () => {
    const { wrapper } = await mountShell()
    expect(log).toEqual(['initTheme', 'initMessageCenter', 'light.start', 'bindOnlineFlush'])
    log.length = 0
    wrapper.unmount()
    expect(log).toEqual(['stopMessageCenter', 'light.stop', 'unbind'])
  })

  it('"退出登录" stops the push channel before the logout request, then clears and goes to the login page', async () => {
    services.logout.mockRejectedValue(new Error('offline'))
    const { wrapper, router, auth } = await mountShell()
    log.length = 0
    wrapper.findComponent(DropdownStub).vm.$emit('command', 'logout')
    await flushPromises()
    expect(log.slice(0, 3)).toEqual(['stopMessageCenter', 'logout request', 'clearMessages'])
    expect(router.currentRoute.value.path).toBe('/login')
    expect(auth.token).toBe('')
  })

  it('binds the sync upload', async () => {
    await mountShell()
    expect(services.upload).toBe(services.uploadOperation)
  })
})

describe('MainLayout dock', () => {
  const labels = (w: Awaited<ReturnType<typeof mountShell>>['wrapper']) =>
    w.findAll('.dock-item__label').map((n) => n.text())

  it.each([
    [['overview:read'], 'regular', ['VDX']],
    [['overview:read', 'member:read', 'report:read'], 'regular', ['会员', 'VDX']],
    [[], 'admin', ['商品', '助教', '挂账', '结账', '会员', 'VDX', '预订', '数据', '更多', '应用']],
  ])('permissions %j (%s) show %j', async (permissions, role, expected) => {
    const { wrapper } = await mountShell({ permissions, role })
    expect(labels(wrapper)).toEqual(expected)
  })

  it.each([
    ['/hang-account', '挂账'],
    ['/order', '挂账'],
    ['/member', '会员'],
  ])('on %s the active entry is %s', async (path, label) => {
    const { wrapper } = await mountShell({ path })
    expect(wrapper.findAll('.dock-item.is-active').map((n) => n.text())).toEqual([label])
  })

  it('"更多" opens the dialog without navigating or changing the current menu', async () => {
    const { wrapper, router, app } = await mountShell({ path: '/member' })
    await wrapper.find('.dock-item[data-key="setting"]').trigger('click')
    await flushPromises()
    expect(router.currentRoute.value.path).toBe('/member')
    expect(app.currentMenu).toBe('overview')
    expect(wrapper.findComponent({ name: 'MoreDialog' }).props('modelValue')).toBe(true)
  })

  it('the role line reads "普通员工" for a non-admin even with "*", and the name falls back', async () => {
    const { wrapper } = await mountShell({ permissions: ['*'], role: 'regular' })
    expect(wrapper.text()).toContain('普通员工')
    expect(wrapper.find('.dock-user__name').text()).toBe('Brenvik员工')
  })

  it('the status text and the dot follow the push channel', async () => {
    const { wrapper, app } = await mountShell()
    const shown = () => [
      wrapper.find('.connection-text').text(),
      wrapper.find('.connection-dot').classes().includes('is-online'),
    ]
    for (const connected of [false, true, false]) {
      app.setConnected(connected)
      await flushPromises()
      expect(shown()).toEqual(connected ? ['已连接', true] : ['未连接', false])
    }
  })
})
