import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { AxiosError, AxiosHeaders } from 'axios'
import type { AxiosAdapter, AxiosResponse, InternalAxiosRequestConfig } from 'axios'
import { clientHasShown, createHttpClient } from './client'
import type { HttpClientEnvironment } from './client'

type Reply = { status: number; data?: unknown } | 'network' | 'timeout'

interface Attempt {
  at: number
  method: string
  url: string
  data: unknown
  token: string | undefined
  authorization: string | undefined
}

// An adapter that answers from a script, one reply per attempt, settling
// the way axios' own adapters do.
function scriptedAdapter(replies: Reply[], attempts: Attempt[], onAttempt?: (n: number) => void): AxiosAdapter {
  return async (config: InternalAxiosRequestConfig) => {
    const headers = AxiosHeaders.from(config.headers)
    attempts.push({
      at: Date.now(),
      method: String(config.method),
      url: String(config.url),
      data: config.data,
      token: headers.get('token') as string | undefined,
      authorization: headers.get('Authorization') as string | undefined,
    })
    onAttempt?.(attempts.length)
    const reply = replies[Math.min(attempts.length - 1, replies.length - 1)]
    if (reply === 'network') throw new AxiosError('Network Error', AxiosError.ERR_NETWORK, config, {})
    if (reply === 'timeout') throw new AxiosError('timeout of 12000ms exceeded', AxiosError.ECONNABORTED, config, {})
    const response: AxiosResponse = {
      data: reply.data,
      status: reply.status,
      statusText: '',
      headers: {},
      config,
      request: {},
    }
    if (reply.status >= 200 && reply.status < 300) return response
    throw new AxiosError(
      `Request failed with status code ${reply.status}`,
      AxiosError.ERR_BAD_RESPONSE,
      config,
      {},
      response,
    )
  }
}

function setup(
  replies: Reply[],
  { path = '/overview', token = 'tok-1' }: { path?: string; token?: string | null } = {},
) {
  const attempts: Attempt[] = []
  const store = new Map<string, string>()
  if (token) store.set('access_token', token)
  for (const k of ['auth_user', 'admin_profile', 'stadium_id']) store.set(k, 'x')
  const env: HttpClientEnvironment & { replaced: string[]; warnings: string[]; errors: string[] } = {
    baseURL: 'https://server.test/api',
    replaced: [],
    warnings: [],
    errors: [],
    storage: { getItem: (k) => store.get(k) ?? null, removeItem: (k) => void store.delete(k) },
    currentLocation: () => ({ pathname: path, search: '?tab=2', hash: '#x' }),
    replaceLocation: (url) => env.replaced.push(url),
    warn: (t) => env.warnings.push(t),
    error: (t) => env.errors.push(t),
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
    adapter: undefined,
  }
  const hooks: { onAttempt?: (n: number) => void } = {}
  env.adapter = scriptedAdapter(replies, attempts, (n) => hooks.onAttempt?.(n))
  return { client: createHttpClient(env), env, attempts, store, hooks }
}

async function settle<T>(p: Promise<T>): Promise<{ ok: true; value: T } | { ok: false; error: AxiosError }> {
  const outcome = p.then(
    (value) => ({ ok: true as const, value }),
    (error: AxiosError) => ({ ok: false as const, error }),
  )
  await vi.runAllTimersAsync()
  return outcome
}

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(0)
})
afterEach(() => {
  vi.useRealTimers()
})

describe('retries and the one toast', () => {
  const ok = { status: 200, data: { code: 1, msg: '', data: 'done' } }
  it.each([
    // name, replies, options, attempts' start times, toasts, the message the call fails with (null: it succeeds)
    [
      '503 three times with the defaults',
      [{ status: 503 }],
      {},
      [0, 700, 2100],
      ['请求失败（503）'],
      '请求失败（503）',
    ],
    ['503 then 200', [{ status: 503 }, ok], {}, [0, 700], [], null],
    ['time-outs', ['timeout' as const], {}, [0, 700, 2100], ['请求超时，请稍后重试'], '请求超时，请稍后重试'],
    ['no reply', ['network' as const], {}, [0, 700, 2100], ['网络异常，请稍后重试'], '网络异常，请稍后重试'],
    [
      'business options, no reply',
      ['network' as const],
      { retry: 3, retryDelay: 800, silent: true },
      [0, 800, 2400, 5600],
      [],
      '网络异常，请稍后重试',
    ],
    [
      'sync options',
      [{ status: 502 }],
      { retry: 3, retryDelay: 1000, silent: true },
      [0, 1000, 3000, 7000],
      [],
      '请求失败（502）',
    ],
    [
      '404 with a message',
      [{ status: 404, data: { message: '没有这个桌台' } }],
      {},
      [0],
      ['没有这个桌台'],
      '没有这个桌台',
    ],
    [
      '400 with an envelope msg',
      [{ status: 400, data: { code: 0, msg: '桌台已停用' } }],
      {},
      [0],
      ['请求失败（400）'],
      '桌台已停用',
    ],
    ['400 without a message', [{ status: 400, data: 'bad' }], {}, [0], ['请求失败（400）'], '请求失败（400）'],
    ['retry 0', [{ status: 500 }], { retry: 0 }, [0], ['请求失败（500）'], '请求失败（500）'],
  ] as const)('%s', async (_name, replies, options, times, toasts, message) => {
    const { client, env, attempts } = setup([...replies])
    const r = await settle(client.get('/thing', { ...options }))
    expect(attempts.map((a) => a.at)).toEqual(times)
    expect(env.errors).toEqual(toasts)
    // Callers show this message in their own toasts: never the library's English.
    expect(r.ok ? null : r.error.message).toBe(message)
    // ...and only where the client's toast has not said it already.
    if (!r.ok) expect(clientHasShown(r.error, r.error.message)).toBe((toasts as readonly string[]).includes(message!))
  })

  it.each([
    [408, true],
    [425, true],
    [429, true],
    [500, true],
    [502, true],
    [503, true],
    [504, true],
    [400, false],
    [403, false],
    [404, false],
    [409, false],
    [501, false],
    [505, false],
  ])('status %i re-sent: %s', async (status, retried) => {
    const { client, attempts } = setup([{ status }])
    await settle(client.get('/thing', { silent: true }))
    expect(attempts.length).toBe(retried ? 3 : 1)
  })

  it('re-sends a POST unchanged, with the token stored at that moment', async () => {
    const { client, attempts, store, hooks } = setup([{ status: 503 }, { status: 200, data: [1, 2] }])
    hooks.onAttempt = (n) => n === 1 && store.set('access_token', 'tok-2')
    const r = await settle(client.post('/table/open', { id: '7', minutes: 1.5 }))
    expect(r).toEqual({ ok: true, value: [1, 2] })
    expect(attempts.map((a) => [a.method, a.url, JSON.parse(String(a.data)) as unknown])).toEqual([
      ['post', '/table/open', { id: '7', minutes: 1.5 }],
      ['post', '/table/open', { id: '7', minutes: 1.5 }],
    ])
    expect(attempts.map((a) => [a.token, a.authorization])).toEqual([
      ['tok-1', 'Bearer tok-1'],
      ['tok-2', 'Bearer tok-2'],
    ])
  })

  it('reads a JSON reply without rounding ids beyond 2^53; other numbers stay numbers', async () => {
    const text =
      '{"code":1,"msg":"","data":[{"id":1234567890123456789,"order_id":-9007199254740993,"sort":2,"amount":12.5}]}'
    const { client } = setup([{ status: 200, data: text }])
    expect(await settle(client.get('/table/list'))).toEqual({
      ok: true,
      value: {
        code: 1,
        msg: '',
        data: [{ id: '1234567890123456789', order_id: '-9007199254740993', sort: 2, amount: 12.5 }],
      },
    })
  })

  it('sends neither token header without a stored token, and hands lists and texts back unchanged', async () => {
    const { client, attempts } = setup([{ status: 200, data: 'plain text' }], { token: null })
    expect(await settle(client.get('/x'))).toEqual({ ok: true, value: 'plain text' })
    expect([attempts[0].token, attempts[0].authorization]).toEqual([undefined, undefined])
  })
})

describe('expired login', () => {
  const cleared = (store: Map<string, string>) =>
    ['access_token', 'auth_user', 'admin_profile', 'stadium_id'].every((k) => !store.has(k))

  it('an envelope code "401" with an empty msg clears the keys, reloads at the login page and fails without retry or toast', async () => {
    const { client, env, attempts, store } = setup([{ status: 200, data: { code: '401', msg: '' } }])
    const r = await settle(client.get('/table/list', { silent: true }))
    expect(r.ok).toBe(false)
    if (!r.ok) {
      expect(r.error.message).toBe('登录已过期')
      expect(r.error.code).toBe('401')
    }
    expect(attempts).toHaveLength(1)
    expect(cleared(store)).toBe(true)
    expect(env.replaced).toEqual([`/login?reason=expired&redirect=${encodeURIComponent('/overview?tab=2#x')}`])
    expect(env.warnings).toEqual(['登录已过期，请重新登录'])
    expect(env.errors).toEqual([])
  })

  it('an envelope 401 with a msg warns with it and fails with it', async () => {
    const { client, env } = setup([{ status: 200, data: { code: 401, msg: '账号已在别处登录' } }])
    const r = await settle(client.get('/x'))
    expect(!r.ok && r.error.message).toBe('账号已在别处登录')
    expect(env.warnings).toEqual(['账号已在别处登录'])
  })

  it('HTTP 401 runs the expiry once, is not re-sent and toasts unless silent', async () => {
    for (const silent of [false, true]) {
      const { client, env, attempts, store } = setup([{ status: 401 }])
      await settle(client.get('/x', { silent }))
      expect(attempts).toHaveLength(1)
      expect(cleared(store)).toBe(true)
      expect(env.replaced).toHaveLength(1)
      expect(env.warnings).toEqual(['登录已过期，请重新登录'])
      expect(env.errors).toEqual(silent ? [] : ['请求失败（401）'])
    }
  })

  it('on the login page neither clears storage nor redirects nor warns', async () => {
    const { client, env, store } = setup([{ status: 200, data: { code: 401, msg: '' } }], { path: '/login' })
    const r = await settle(client.post('/admin/login', {}))
    expect(!r.ok && r.error.message).toBe('登录已过期')
    expect(store.get('access_token')).toBe('tok-1')
    expect(env.replaced).toEqual([])
    expect(env.warnings).toEqual([])
  })

  it('a list body whose items look like envelopes is not an expiry', async () => {
    const { client, env } = setup([{ status: 200, data: [{ code: 401 }] }])
    expect(await settle(client.get('/x'))).toEqual({ ok: true, value: [{ code: 401 }] })
    expect(env.replaced).toEqual([])
  })
})
