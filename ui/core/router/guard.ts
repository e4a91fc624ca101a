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
  if (!session.profile) await session.fetchProfile()
  return session.hasPermission(to.meta.permission) ? true : '/403'
}
