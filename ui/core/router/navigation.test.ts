import { describe, expect, it, vi } from 'vitest'
import { createMemoryHistory, createRouter } from 'vue-router'
import type { RouteRecordRaw } from 'vue-router'
import { defineComponent } from 'vue'
import type { GuardSession } from './guard'
import { installNavigation, NAVIGATION_FAILED_TEXT } from './navigation'
import { stringifyQuery } from './query'
import { routes } from './routes'

const Stub = defineComponent({ render: () => null })

// The real table with stub pages, except "/member", whose script fails to load.
function table(list: RouteRecordRaw[]): RouteRecordRaw[] {
  return list.map((r) => {
    const copy = { ...r } as Record<string, unknown>
    if ('component' in r) {
      copy.component =
        r.path === '/member' ? () => Promise.reject(new TypeError('Failed to fetch dynamically imported module')) : Stub
    }
    if (r.children) copy.children = table(r.children)
    return copy as unknown as RouteRecordRaw
  })
}

function setup(session: Partial<GuardSession> & { permissions?: string[] }) {
  const titles: string[] = []
  const errors: string[] = []
  const s: GuardSession = {
    isLoggedIn: true,
    profile: {},
    fetchProfile: async () => undefined,
    hasPermission: (key) => !key || (session.permissions ?? ['*']).includes('*') || (session.permissions ?? []).includes(key),
    ...session,
  }
  const router = createRouter({ history: createMemoryHistory(), routes: table(routes), stringifyQuery })
  installNavigation(router, { session: () => s, setTitle: (t) => titles.push(t), showError: (t) => errors.push(t) })
  return { router, titles, errors, at: () => router.currentRoute.value.fullPath }
}

describe('navigation failures and titles', () => {
  it('a page whose script does not load shows an error and leaves the user where they were', async () => {
    const r = setup({})
    await r.router.push('/overview')
    await expect(r.router.push('/member')).resolves.toBeUndefined()
    expect(r.errors).toEqual([NAVIGATION_FAILED_TEXT])
    expect(r.at()).toBe('/overview')
    expect(r.titles.at(-1)).toBe('概况 - Brenvik计费系统')
  })

  it('a failed profile fetch stays silent: the HTTP client has told the user', async () => {
    const fetchProfile = vi.fn(async () => {
      throw new Error('获取用户资料失败')
    })
    const r = setup({ profile: null, fetchProfile })
    await expect(r.router.push('/overview')).resolves.toBeUndefined()
    expect(fetchProfile).toHaveBeenCalledTimes(1)
    expect(r.errors).toEqual([])
  })

  it('"返回概况" without the board\'s right ends on "/403" with the forbidden page\'s title', async () => {
    const r = setup({ permissions: ['member:read'] })
    await r.router.push('/overview')
    expect(r.at()).toBe('/403')
    await r.router.replace('/overview')
    expect(r.at()).toBe('/403')
    expect(r.titles.at(-1)).toBe('无权限 - Brenvik计费系统')
    expect(r.errors).toEqual([])
  })
})
