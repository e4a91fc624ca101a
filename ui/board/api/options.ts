import type { ApiRequestOptions } from '@/core/http/client'

// Every board call: three re-sends from 800 ms, and no toast of the client's
// own, because each caller shows its own message.
export const BUSINESS_OPTIONS: Readonly<Required<ApiRequestOptions>> = Object.freeze({
  retry: 3,
  retryDelay: 800,
  silent: true,
})
