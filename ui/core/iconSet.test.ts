import { describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import { registerIconSet } from './iconSet'
import type { IconSet } from './iconSet'

const Page = defineComponent({ render: () => null })
const Sunny = defineComponent({ name: 'Sunny', render: () => null })

function setUp({ loggedIn = true } = {}) {
  const app = createApp(Page)
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/', redirect: '/overview' },
      ...['/login', '/overview', '/403'].map((path) => ({ path, component: Page })),
    ],
  })
  // The app's own guard comes first, as in the app: it sends a visitor
  // without a session to the login page.
  router.beforeEach((to) => (to.path === '/login' || loggedIn ? true : '/login'))
  let settle!: { resolve: (set: IconSet) => void; reject: (e: unknown) => void }
  const load = vi.fn(() => new Promise<IconSet>((resolve, reject) => (settle = { resolve, reject })))
  const later: Array<() => void> = []
  registerIconSet(app, router, load, (fn) => later.push(fn))
  return { app, router, load, later, settle: () => settle }
}

const settled = (p: Promise<unknown>) =>
  Promise.race([p.then(() => true), new Promise((r) => setTimeout(() => r(false), 20))])

describe('the icon set, a chunk of its own', () => {
  it('a page other than the login page is set up only once every icon is registered', async () => {
    const { app, router, load, settle } = setUp()
    const toBoard = router.push('/')
    expect(await settled(toBoard)).toBe(false)
    expect(load).toHaveBeenCalledTimes(1)
    settle().resolve({ Sunny })
    await toBoard
    expect(router.currentRoute.value.path).toBe('/overview')
    expect(app.component('Sunny')).toBe(Sunny)
    expect(await settled(router.push('/403'))).toBe(true)
    expect(load).toHaveBeenCalledTimes(1)
  })

  it('the login page is shown without it; the set is fetched a moment later, once', async () => {
    const { router, load, later, settle } = setUp({ loggedIn: false })
    expect(await settled(router.push('/'))).toBe(true)
    expect(router.currentRoute.value.path).toBe('/login')
    expect(load).not.toHaveBeenCalled()
    expect(later).toHaveLength(1)
    later[0]()
    expect(load).toHaveBeenCalledTimes(1)
    settle().resolve({ Sunny })
    expect(await settled(router.push('/overview'))).toBe(true)
    expect(load).toHaveBeenCalledTimes(1)
  })

  it('a set that fails to load does not keep the pages from showing', async () => {
    const { app, router, settle } = setUp()
    const toBoard = router.push('/overview')
    await settled(toBoard)
    settle().reject(new Error('offline'))
    await toBoard
    expect(router.currentRoute.value.path).toBe('/overview')
    expect(app.component('Sunny')).toBeUndefined()
  })
})
