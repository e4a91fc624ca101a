import { createRouter, createWebHistory } from 'vue-router'
import { useAuthStore } from '@/core/stores/auth'
import { guardNavigation } from './guard'
import { stringifyQuery } from './query'
import { routes } from './routes'

export function createAppRouter() {
  const router = createRouter({ history: createWebHistory('/'), routes, stringifyQuery })
  router.beforeEach((to) => guardNavigation(to, useAuthStore()))
  // A cancelled navigation (failed profile fetch) has already been told to
  // the user by the HTTP client's toast; nothing more to say here.
  router.onError(() => undefined)
  return router
}
