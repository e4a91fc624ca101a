// Settings of the user interface, fixed when it is built.
import { pushChannelAddress } from './pushAddress'

// Server address in front of "/api"; empty means the page's own origin.
export const apiBaseUrl = (import.meta.env.VITE_API_BASE_URL ?? '').replace(/\/+$/, '')

// Push-channel address; empty means "/socket" on the API's server (the
// page's own origin when that is empty too).
export const socketUrl = pushChannelAddress(import.meta.env.VITE_SOCKET_URL ?? '', apiBaseUrl)

// Prefilled login for test environments. Only development builds read them,
// so a release build never carries an account or a password.
export const loginPrefill = {
  account: import.meta.env.DEV ? (import.meta.env.VITE_LOGIN_ACCOUNT ?? '') : '',
  password: import.meta.env.DEV ? (import.meta.env.VITE_LOGIN_PASSWORD ?? '') : '',
}

export const APP_TITLE = 'Brenvik计费系统'
