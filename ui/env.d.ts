/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Server address in front of "/api"; empty means the page's own origin. */
  readonly VITE_API_BASE_URL?: string
  /** Push-channel address; empty means the API's server (else the page's origin) with "/socket". */
  readonly VITE_SOCKET_URL?: string
  /** Prefilled login account for test environments (development builds only). */
  readonly VITE_LOGIN_ACCOUNT?: string
  /** Prefilled login password for test environments (development builds only). */
  readonly VITE_LOGIN_PASSWORD?: string
}

interface ImportMeta {
  readonly env: ImportMetaEnv
}

declare module '*.vue' {
  import type { DefineComponent } from 'vue'
  const component: DefineComponent<object, object, unknown>
  export default component
}
