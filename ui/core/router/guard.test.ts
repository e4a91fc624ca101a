import { describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { RouteRecordRaw } from 'vue-router'
import { defineComponent } from 'vue'
import { guardNavigation } from './guard'
import type { GuardSession } from './guard'
import { stringifyQuery } from './query'
import { routes } from './routes'

const Stub = defineComponent({ render: () => null })

// The real table, with every page swapped for a stub so nothing loads.
function stubbed(list: RouteRecordRaw[]): RouteRecordRaw[] {
  return list.map((r) => {
    const copy = { ...r } as Record<string, unknown>
    if ('component' in r) copy.component = Stub
    if (r.children) copy.children = stubbed(r.children)
    return copy as unknown as RouteRecordRaw
  })
}

interface Who {
  token: boolean
  profile?: boolean
  admin?: boolean
  permissions?: string[]
  profileFails?: boolean
}

function session(who: Who): GuardSession & { fetchProfile: ReturnType<typeof vi.fn> } {
  const s = {
    isLoggedIn: who.token,
    profile: who.profile === false ? null : {},
    fetchProfile: vi.fn(async () => {
      if (who.profileFails) throw new Error('获取用户资料失败')
      s.profile = {}
    }),
    hasPermission: (key?: string | null) => !key || !!who.admin || (who.permissions ?? []).includes(key),
  }
  return s
}

async function navigate(who: Who, path: string) {
  const s = session(who)
  const titles: string[] = []
  const router = createRouter({ history: createMemoryHistory(), routes: stubbed(routes), stringifyQuery })
  router.beforeEach((to) => guardNavigation(to, s, (t) => titles.push(t)))
  router.onError(() => undefined)
  let failure: unknown = null
  await router.push(path).catch((e: unknown) => (failure = e))
  return { router, s, titles, failure, at: router.currentRoute.value.fullPath }
}

const T = (t: string) => `${t} - Brenvik计费系统`
const out: Who = { token: false }
const admin: Who = { token: true, admin: true }
const regular: Who = { token: true, permissions: ['overview:read', 'member:read'] }

describe('navigation guard over the route table', () => {
  it.each([
    ['logged out deep link', out, '/member?tab=2', '/login?redirect=%2Fmember%3Ftab%3D2', T('登录')],
    ['logged out unknown path', out, '/abc/def', '/login?redirect=%2Foverview', T('登录')],
    ['logged out root', out, '/', '/login?redirect=%2Foverview', T('登录')],
    ['logged out forbidden page', out, '/403', '/login?redirect=%2F403', T('登录')],
    ['logged out login page', out, '/login', '/login', T('登录')],
    ['root goes to the board', admin, '/', '/overview', T('概况')],
    ['unknown path goes to the board', admin, '/abc/def', '/overview', T('概况')],
    ['logged in login page', admin, '/login?redirect=%2Fmember', '/overview', T('概况')],
    ['admin opens report', admin, '/report', '/report', T('报表')],
    ['admin opens hang-account', admin, '/hang-account', '/hang-account', T('挂账')],
    ['regular lacks report', regular, '/report', '/403', T('无权限')],
    ['regular holds member', regular, '/member', '/member', T('会员')],
    ['regular lacks order for hang-account', regular, '/hang-account', '/403', T('无权限')],
    ['no overview right', { token: true, permissions: ['member:read'] }, '/overview', '/403', T('无权限')],
    ['only unknown keys', { token: true, permissions: ['foo'] }, '/business', '/403', T('无权限')],
    ['forbidden page needs no key', { token: true, permissions: [] }, '/403', '/403', T('无权限')],
  ])('%s: %s', async (_name, who, path, expected, title) => {
    const r = await navigate(who, path)
    expect(r.failure).toBeNull()
    expect(r.at).toBe(expected)
    expect(r.titles.at(-1)).toBe(title)
  })

  it('fetches a missing profile before letting the first navigation through', async () => {
    const r = await navigate({ token: true, profile: false, admin: true }, '/member')
    expect(r.s.fetchProfile).toHaveBeenCalledTimes(1)
    expect(r.at).toBe('/member')
  })

  it('a failed profile fetch cancels the navigation and keeps its own title', async () => {
    const r = await navigate({ token: true, profile: false, profileFails: true }, '/member')
    expect(r.failure).toEqual(new Error('获取用户资料失败'))
    expect(r.at).toBe('/')
    expect(r.titles).toEqual([T('会员')])
  })

  it('every menu route carries its title and key', () => {
    const children = routes.find((r) => r.path === '/')!.children!
    for (const child of children) {
      expect(child.meta?.title).toBeTruthy()
      expect(child.meta?.permission).toMatch(/^[a-z]+:read$/)
      if (child.meta?.menuKey) expect(child.meta.menuKey).toBe(child.name)
    }
    expect(children.map((c) => c.path)).toEqual([
      '/hang-account',
      '/overview',
      '/business',
      '/goods',
      '/assistant',
      '/stock',
      '/member',
      '/order',
      '/report',
      '/setting',
      '/data',
      '/app',
    ])
  })
})
