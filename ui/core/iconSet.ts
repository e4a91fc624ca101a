// Every icon of the component library's icon set is a global component
// under its own name (Sunny, Moon, ...), so markup can name one without
// importing it. The set is nearly half of the start-up script, and the login
// page names none of its icons, so it is a chunk of its own. A navigation
// to any page but the login page fetches it as soon as the navigation guard
// lets it through, and the page is set up only once every icon is
// registered. While the login page waits for the user, the set is fetched
// a moment after the page is shown, when its first frames are out, so the
// login's own navigation finds it there.
import type { App, Component } from 'vue'
import type { Router } from 'vue-router'

export type IconSet = Record<string, Component>

const LOGIN_PATH = '/login'

const PREFETCH_DELAY_MS = 250

function later(fn: () => void): void {
  window.setTimeout(fn, PREFETCH_DELAY_MS)
}

// The router's guard must be installed first: a navigation it redirects to
// the login page does not reach the hook that starts the fetch.
export function registerIconSet(
  app: App,
  router: Pick<Router, 'beforeEach' | 'beforeResolve' | 'afterEach'>,
  // The package's own copy of the whole set, apart from the module that
  // the library's components import their few icons from, so those stay
  // small and in the chunks of the pages that use them.
  load: () => Promise<IconSet> = () => import('@element-plus/icons-vue/global').then((m) => m.icons),
  prefetch: (fn: () => void) => void = later,
): () => Promise<void> {
  let registered: Promise<void> | null = null
  const ensure = (): Promise<void> => {
    registered ??= load().then(
      (icons) => {
        for (const [name, component] of Object.entries(icons)) app.component(name, component)
      },
      // A set that cannot be loaded leaves pages without these icons rather
      // than without pages.
      () => undefined,
    )
    return registered
  }
  router.beforeEach((to) => {
    if (to.path !== LOGIN_PATH) void ensure()
  })
  router.beforeResolve(async (to) => {
    if (to.path !== LOGIN_PATH) await ensure()
  })
  router.afterEach((to, _from, failure) => {
    if (!failure && to.path === LOGIN_PATH && !registered) prefetch(() => void ensure())
  })
  return ensure
}
