// The one HTTP client of the app. It sends the login token with every
// attempt, re-sends requests that failed for a passing reason with doubling
// waits, turns an expired login into a fresh start on the login page, and
// shows one error toast at the end of a failed call unless told not to.
import axios, { AxiosError } from 'axios'
import type { AxiosAdapter, AxiosInstance, AxiosRequestConfig, AxiosResponse, InternalAxiosRequestConfig } from 'axios'
import { notify } from '@/core/feedback'
import { apiBaseUrl } from '@/core/settings'
import { isExpiredEnvelope, replyMsg } from './envelope'
import { isRecord } from '@/core/values'
import { parseServerJson } from './json'
import { SESSION_STORAGE_KEYS, TOKEN_KEY } from '@/core/session/keys'

export interface ApiRequestOptions {
  /** How many times a failed request may be sent again (default 2). */
  retry?: number
  /** Wait before the first re-send in ms, doubled before each further one (default 700). */
  retryDelay?: number
  /** No error toast for this request (the expired-login warning still shows). */
  silent?: boolean
}

declare module 'axios' {
  interface AxiosRequestConfig extends ApiRequestOptions {
    /** Re-sends made so far; travels with the request. */
    _resendCount?: number
    /** Set once this request has run the expired-login step. */
    _expiryHandled?: boolean
  }
}

export type RequestConfig = AxiosRequestConfig

export const REQUEST_TIMEOUT_MS = 12000
export const DEFAULT_RETRY = 2
export const DEFAULT_RETRY_DELAY_MS = 700
export const RETRY_STATUSES: ReadonlySet<number> = new Set([408, 425, 429, 500, 502, 503, 504])

export const EXPIRED_WARNING = '登录已过期，请重新登录'
export const EXPIRED_ERROR = '登录已过期'
export const TIMEOUT_TEXT = '请求超时，请稍后重试'
export const NETWORK_TEXT = '网络异常，请稍后重试'

export interface HttpClient {
  get<T = unknown>(path: string, config?: RequestConfig): Promise<T>
  delete<T = unknown>(path: string, config?: RequestConfig): Promise<T>
  post<T = unknown>(path: string, body?: unknown, config?: RequestConfig): Promise<T>
  put<T = unknown>(path: string, body?: unknown, config?: RequestConfig): Promise<T>
  patch<T = unknown>(path: string, body?: unknown, config?: RequestConfig): Promise<T>
  /** The axios instance underneath, for tests. */
  readonly instance: AxiosInstance
}

// What the client needs of the page; tests put fakes in.
export interface HttpClientEnvironment {
  baseURL: string
  adapter?: AxiosAdapter
  storage: Pick<Storage, 'getItem' | 'removeItem'>
  currentLocation: () => { pathname: string; search: string; hash: string }
  replaceLocation: (url: string) => void
  warn: (text: string) => void
  error: (text: string) => void
  sleep: (ms: number) => Promise<void>
}

function isTimeout(error: AxiosError): boolean {
  return error.code === AxiosError.ECONNABORTED || error.code === AxiosError.ETIMEDOUT
}

export function isRetryable(error: AxiosError): boolean {
  if (axios.isCancel(error)) return false
  if (!error.response) return true
  return RETRY_STATUSES.has(error.response.status)
}

// The toast text of a failed call: the body's `message`, the status, the
// time-out, or the network.
export function failureText(error: AxiosError): string {
  const response = error.response
  if (response) {
    const body = response.data
    if (isRecord(body) && typeof body.message === 'string' && body.message !== '') return body.message
    return `请求失败（${response.status}）`
  }
  return isTimeout(error) ? TIMEOUT_TEXT : NETWORK_TEXT
}

function serverText(body: unknown, field: 'message' | 'msg'): string {
  return isRecord(body) && typeof body[field] === 'string' ? body[field] : ''
}

// The message a failed call carries to its caller, who shows it in its own
// toast: the server's own text when the reply has one, else the client's
// Chinese text for the failure (never the HTTP library's English).
export function failureMessage(error: AxiosError): string {
  const body = error.response?.data
  return serverText(body, 'message') || serverText(body, 'msg') || failureText(error)
}

// The text of the toast the client showed for a failed call, by the error
// the call failed with.
const shownFailures = new WeakMap<object, string>()

/**
 * Whether the client's own toast for the failed call that gave `error`
 * already read `text`. A caller that speaks of the failure in a toast of
 * its own shows it only when not, so the user reads each text once.
 */
export function clientHasShown(error: unknown, text: string): boolean {
  return typeof error === 'object' && error !== null && shownFailures.get(error) === text
}

// Replies are read as JSON without rounding big ids; a body that is not JSON
// is handed on as its text.
function readReplyBody(data: unknown): unknown {
  if (typeof data !== 'string' || data === '') return data
  try {
    return parseServerJson(data)
  } catch {
    return data
  }
}

export function createHttpClient(env: HttpClientEnvironment): HttpClient {
  const instance = axios.create({
    baseURL: env.baseURL,
    timeout: REQUEST_TIMEOUT_MS,
    adapter: env.adapter,
    transformResponse: [readReplyBody],
    // Only JSON bodies are sent; axios sets Content-Type for them.
  })

  function expireSession(config: AxiosRequestConfig, text: string): void {
    const here = env.currentLocation()
    if (config._expiryHandled || here.pathname === '/login') return
    config._expiryHandled = true
    for (const key of SESSION_STORAGE_KEYS) env.storage.removeItem(key)
    const back = encodeURIComponent(`${here.pathname}${here.search}${here.hash}`)
    env.replaceLocation(`/login?reason=expired&redirect=${back}`)
    env.warn(text)
  }

  instance.interceptors.request.use((config: InternalAxiosRequestConfig) => {
    // Read at every attempt, so a re-send carries the token stored now.
    const token = env.storage.getItem(TOKEN_KEY)
    if (token) {
      config.headers.set('token', token)
      config.headers.set('Authorization', `Bearer ${token}`)
    } else {
      config.headers.delete('token')
      config.headers.delete('Authorization')
    }
    return config
  })

  instance.interceptors.response.use(
    (response: AxiosResponse) => {
      const body: unknown = response.data
      if (isExpiredEnvelope(body)) {
        expireSession(response.config, replyMsg(body, EXPIRED_WARNING))
        const error = new AxiosError(replyMsg(body, EXPIRED_ERROR), '401', response.config, response.request, response)
        return Promise.reject(error)
      }
      return response
    },
    async (error: unknown) => {
      if (!axios.isAxiosError(error) || !error.config) throw error
      const config = error.config
      if (error.response?.status === 401) expireSession(config, EXPIRED_WARNING)
      const retry = config.retry ?? DEFAULT_RETRY
      const count = config._resendCount ?? 0
      if (isRetryable(error) && count < retry) {
        config._resendCount = count + 1
        await env.sleep((config.retryDelay ?? DEFAULT_RETRY_DELAY_MS) * 2 ** count)
        return instance.request(config)
      }
      // Reached by the last attempt only: a re-send's own failure comes
      // through this handler first and its outcome is returned above as is,
      // so a failed call shows exactly one toast.
      if (!config.silent) {
        const text = failureText(error)
        env.error(text)
        shownFailures.set(error, text)
      }
      if (!axios.isCancel(error)) error.message = failureMessage(error)
      throw error
    },
  )

  const body = <T>(p: Promise<AxiosResponse>) => p.then((r) => r.data as T)
  return {
    instance,
    get: (path, config) => body(instance.get(path, config)),
    delete: (path, config) => body(instance.delete(path, config)),
    post: (path, data, config) => body(instance.post(path, data, config)),
    put: (path, data, config) => body(instance.put(path, data, config)),
    patch: (path, data, config) => body(instance.patch(path, data, config)),
  }
}

export const httpClient: HttpClient = createHttpClient({
  baseURL: `${apiBaseUrl}/api`,
  storage: window.localStorage,
  currentLocation: () => window.location,
  replaceLocation: (url) => window.location.replace(url),
  warn: (text) => notify.warning(text),
  error: (text) => notify.error(text),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
})
