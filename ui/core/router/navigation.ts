// What every navigation passes besides the guard itself: the title of a
// redirect that ends on the page already shown, and the report of a
// navigation that failed.
import { isNavigationFailure, NavigationFailureType, type Router } from 'vue-router'
import { guardNavigation, isProfileFailure, pageTitle, type GuardSession } from './guard'

export const NAVIGATION_FAILED_TEXT = '页面加载失败，请稍后重试'

export interface NavigationDeps {
  session: () => GuardSession
  setTitle: (title: string) => void
  showError: (text: string) => void
}

export function installNavigation(router: Router, deps: NavigationDeps): void {
  router.beforeEach((to) => guardNavigation(to, deps.session(), deps.setTitle))

  // A redirect to the page already shown (the forbidden page's "返回概况"
  // for a user without the board's right) ends as a duplicate, with no
  // guard pass of its own: the title would keep the first target's.
  router.afterEach((to, _from, failure) => {
    if (isNavigationFailure(failure, NavigationFailureType.duplicated)) deps.setTitle(pageTitle(to.meta.title))
  })

  // A page whose script does not load (offline, or after an update) would
  // otherwise do nothing at all; the router keeps the user where they were,
  // and so does the title. A failed profile fetch has been told already by
  // the HTTP client's toast, and keeps its target's title.
  router.onError((error: unknown) => {
    if (isProfileFailure(error)) return
    deps.setTitle(pageTitle(router.currentRoute.value.meta.title))
    deps.showError(NAVIGATION_FAILED_TEXT)
  })

  // Every failure has been reported above; the caller's promise would
  // otherwise reject unhandled besides.
  const { push, replace } = router
  router.push = (to) => push(to).catch(() => undefined)
  router.replace = (to) => replace(to).catch(() => undefined)
}
