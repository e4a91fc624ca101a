// The navigation guard: title, login, profile, permission, in that order.
import type { RouteLocationNormalized, RouteLocationRaw } from 'vue-router'
import { APP_TITLE } from '@/core/settings'

// What the guard needs of the auth store.
export interface GuardSession {
  readonly isLoggedIn: boolean
  readonly profile: unknown
  fetchProfile(): Promise<void>
  hasPermission(key?: string | null): boolean
}

type GuardTarget = Pick<RouteLocationNormalized, 'path' | 'fullPath' | 'meta'>

// Failures of the guard's profile fetch. The HTTP client has shown its own
// toast for them, so the navigation that they cancel reports nothing more.
const profileFailures = new WeakSet<object>()

export function isProfileFailure(error: unknown): boolean {
  return typeof error === 'object' && error !== null && profileFailures.has(error)
}

export function pageTitle(title: string | undefined): string {
  return `${title || '概况'} - ${APP_TITLE}`
}

// true lets the navigation through, a location redirects; a failed profile
// fetch rejects, which cancels the navigation.
export async function guardNavigation(
  to: GuardTarget,
  session: GuardSession,
  setTitle: (title: string) => void = (t) => {
    document.title = t
  },
): Promise<true | RouteLocationRaw> {
  setTitle(pageTitle(to.meta.title))
  if (to.path === '/login') return session.isLoggedIn ? '/overview' : true
  if (!session.isLoggedIn) return `/login?redirect=${encodeURIComponent(to.fullPath)}`
  if (!session.profile) {
    try {
      await session.fetchProfile()
    } catch (error) {
      if (typeof error === 'object' && error !== null) profileFailures.add(error)
      throw error
    }
  }
  return session.hasPermission(to.meta.permission) ? true : '/403'
}
