import { createApp } from 'vue'
import { createPinia } from 'pinia'
import * as icons from '@element-plus/icons-vue'
import AppRoot from './AppRoot.vue'
import { preconnectToServer } from './http/preconnect'
import { createAppRouter } from './router'
import { apiBaseUrl } from './settings'
import './styles/global.css'

preconnectToServer(apiBaseUrl)

const app = createApp(AppRoot)
// Stores first: the router's first navigation may start at once, and its
// guard reads the auth store.
app.use(createPinia())
app.use(createAppRouter())
// The component library is pulled in per use with its own English
// defaults; only the icons are made global, so markup can name any of them.
for (const [name, component] of Object.entries(icons)) app.component(name, component)
app.mount('#app')

if ('serviceWorker' in navigator) {
  navigator.serviceWorker.register('/sw.js').catch(() => {
    // Without the worker the app simply has no offline start.
  })
}
