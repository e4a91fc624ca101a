import { createRouter, createWebHistory } from 'vue-router'
import { notify } from '@/core/feedback'
import { useAuthStore } from '@/core/stores/auth'
import { installNavigation } from './navigation'
import { stringifyQuery } from './query'
import { routes } from './routes'

export function createAppRouter() {
  const router = createRouter({ history: createWebHistory('/'), routes, stringifyQuery })
  installNavigation(router, {
    session: () => useAuthStore(),
    setTitle: (title) => {
      document.title = title
    },
    showError: (text) => notify.error(text),
  })
  return router
}
