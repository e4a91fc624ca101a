// @vitest-environment node
import { readFileSync } from 'node:fs'
import { fileURLToPath } from 'node:url'
import { describe, expect, it, vi } from 'vitest'

const ORIGIN = 'https://app.test'
const template = readFileSync(fileURLToPath(new URL('./sw.template.js', import.meta.url)), 'utf8')

class FakeCache {
  entries = new Map<string, Response>()
  constructor(private fetchFn: (r: FakeRequest) => Promise<Response>) {}
  private key(k: string | FakeRequest) {
    return new URL(typeof k === 'string' ? k : k.url, ORIGIN).href
  }
  async put(k: string | FakeRequest, r: Response) {
    this.entries.set(this.key(k), r)
  }
  async match(k: string | FakeRequest) {
    return this.entries.get(this.key(k))?.clone()
  }
  async addAll(list: string[]) {
    for (const path of list) {
      const r = await this.fetchFn(req(path))
      if (!r.ok) throw new TypeError(`bad status for ${path}`)
      await this.put(path, r)
    }
  }
}

class FakeCaches {
  stores = new Map<string, FakeCache>()
  constructor(private fetchFn: (r: FakeRequest) => Promise<Response>) {}
  async open(name: string) {
    if (!this.stores.has(name)) this.stores.set(name, new FakeCache(this.fetchFn))
    return this.stores.get(name)!
  }
  async keys() {
    return [...this.stores.keys()]
  }
  async delete(name: string) {
    return this.stores.delete(name)
  }
}

interface FakeRequest {
  url: string
  method: string
  mode: string
}

function req(path: string, { method = 'GET', mode = 'cors' } = {}): FakeRequest {
  return { url: new URL(path, ORIGIN).href, method, mode }
}

function page(body: string, status = 200, redirected = false): Response {
  const r = new Response(body, { status })
  if (redirected) Object.defineProperty(r, 'redirected', { value: true })
  return r
}

type Net = (r: FakeRequest) => Promise<Response>

function loadWorker(network: { current: Net }, assets: string[] = []) {
  const handlers: Record<string, (e: unknown) => void> = {}
  const fetchFn = vi.fn((r: FakeRequest) => network.current(r))
  const caches = new FakeCaches(fetchFn)
  const self = {
    location: new URL(`${ORIGIN}/sw.js`),
    addEventListener: (type: string, fn: (e: unknown) => void) => (handlers[type] = fn),
    skipWaiting: vi.fn(async () => undefined),
    clients: { claim: vi.fn(async () => undefined) },
  }
  const source = template.replace('/*__SHELL_ASSETS__*/ []', JSON.stringify(assets))
  // The worker's own text, run with the fakes in place of its globals.
  // eslint-disable-next-line @typescript-eslint/no-implied-eval, @typescript-eslint/no-unsafe-call
  new Function('self', 'caches', 'fetch', source)(self, caches, fetchFn)

  async function lifecycle(type: 'install' | 'activate') {
    let wait: Promise<unknown> = Promise.resolve()
    handlers[type]({ waitUntil: (p: Promise<unknown>) => (wait = p) })
    await wait
  }

  // Dispatches a fetch; answers undefined when the worker leaves it alone.
  async function fetchEvent(request: FakeRequest): Promise<Response | undefined> {
    let answer: Promise<Response> | undefined
    const later: Promise<unknown>[] = []
    handlers.fetch({
      request,
      respondWith: (p: Promise<Response>) => (answer = p),
      waitUntil: (p: Promise<unknown>) => later.push(p),
    })
    if (!answer) return undefined
    const r = await answer
    await Promise.all(later)
    await new Promise((resolve) => setTimeout(resolve, 0))
    return r
  }

  const shell = async () => caches.open('pluv-app-shell-v3')
  const storedText = async (path: string) => (await (await shell()).match(path))?.text()
  return { lifecycle, fetchEvent, caches, self, fetchFn, shell, storedText }
}

describe('app-shell worker', () => {
  it('install stores the page and the built assets, then activates; activation drops other caches', async () => {
    const net = { current: (async (r: FakeRequest) => page(`net:${new URL(r.url).pathname}`)) as Net }
    const w = loadWorker(net, ['/assets/index-abc.js', '/assets/index-def.css'])
    await w.caches.open('pluv-app-shell-v2')
    await w.lifecycle('install')
    expect([...(await w.shell()).entries.keys()]).toEqual(
      ['/', '/index.html', '/assets/index-abc.js', '/assets/index-def.css'].map((p) => ORIGIN + p),
    )
    expect(w.self.skipWaiting).toHaveBeenCalled()
    await w.lifecycle('activate')
    expect(await w.caches.keys()).toEqual(['pluv-app-shell-v3'])
    expect(w.self.clients.claim).toHaveBeenCalled()
  })

  it.each([
    ['a POST', req('/assets/a.js', { method: 'POST' })],
    ['another origin', { url: 'https://api.server.test/api/table/list', method: 'GET', mode: 'cors' }],
    ['an extension scheme', { url: 'chrome-extension://abc/x.js', method: 'GET', mode: 'no-cors' }],
    ['the API root', req('/api')],
    ['an API call', req('/api/admin/profile')],
  ])('leaves %s to the browser', async (_n, request) => {
    const w = loadWorker({ current: async () => page('x') })
    expect(await w.fetchEvent(request)).toBeUndefined()
    expect(w.fetchFn).not.toHaveBeenCalled()
  })

  it.each([
    // reply from the network, what the page gets, what stays stored
    ['a good page replaces the stored one', () => page('new'), 'new', 'new'],
    ['an error page is answered but not stored', () => page('oops', 500), 'oops', 'old'],
    ['a redirected page is not stored', () => page('elsewhere', 200, true), 'elsewhere', 'old'],
  ])('navigation: %s', async (_n, reply, answered, kept) => {
    const net = { current: (async () => page('old')) as Net }
    const w = loadWorker(net)
    await w.lifecycle('install')
    net.current = async () => reply()
    const r = await w.fetchEvent(req('/member?tab=2', { mode: 'navigate' }))
    expect(await r!.text()).toBe(answered)
    expect(await w.storedText('/index.html')).toBe(kept)
  })

  it('navigation offline answers the stored page, and fails without one', async () => {
    const net = { current: (async () => page('shell')) as Net }
    const w = loadWorker(net)
    net.current = async () => {
      throw new TypeError('Failed to fetch')
    }
    await expect(w.fetchEvent(req('/overview', { mode: 'navigate' }))).rejects.toThrow('Failed to fetch')
    await (await w.shell()).put('/index.html', page('shell'))
    expect(await (await w.fetchEvent(req('/overview', { mode: 'navigate' })))!.text()).toBe('shell')
  })

  it('assets: stored copy first, refreshed by good replies only', async () => {
    const net = { current: (async () => page('v1')) as Net }
    const w = loadWorker(net)
    const asset = req('/assets/app.js')
    expect(await (await w.fetchEvent(asset))!.text()).toBe('v1')
    expect(await w.storedText('/assets/app.js')).toBe('v1')

    net.current = async () => page('v2')
    expect(await (await w.fetchEvent(asset))!.text()).toBe('v1')
    expect(await w.storedText('/assets/app.js')).toBe('v2')

    net.current = async () => page('gone', 404)
    expect(await (await w.fetchEvent(asset))!.text()).toBe('v2')
    expect(await w.storedText('/assets/app.js')).toBe('v2')

    net.current = async () => {
      throw new TypeError('Failed to fetch')
    }
    expect(await (await w.fetchEvent(asset))!.text()).toBe('v2')
    await expect(w.fetchEvent(req('/assets/never-seen.js'))).rejects.toThrow('Failed to fetch')
  })

  it('an asset never stored and answered 404 reaches the page as 404 and is not kept', async () => {
    const w = loadWorker({ current: async () => page('missing', 404) })
    expect((await w.fetchEvent(req('/assets/old-123.js')))!.status).toBe(404)
    expect(await w.storedText('/assets/old-123.js')).toBeUndefined()
  })
})
