import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { FakeSocket } from './test-support/fakeSocket'

const app = vi.hoisted(() => ({ connected: true, setConnected: vi.fn() }))
vi.mock('@/core/stores/app', () => ({
  useAppStore: () => app,
}))

import { sendSocketMessage, subscribeSocketMessage, type SocketMessage } from './bus'
import { useMessagesStore } from './messages'

const unsubscribers: Array<() => void> = []
function subscribe(listener: (m: SocketMessage) => void) {
  const off = subscribeSocketMessage(listener)
  unsubscribers.push(off)
  return off
}

async function startedStore(token = 'tok-1') {
  localStorage.setItem('access_token', token)
  const store = useMessagesStore()
  await store.initMessageCenter()
  const socket = FakeSocket.last()
  socket.accept()
  return { store, socket }
}

function push(socket: FakeSocket, message: unknown) {
  socket.push(typeof message === 'string' ? message : JSON.stringify(message))
}

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(new Date(2026, 6, 1, 21, 5, 9))
  vi.stubGlobal('WebSocket', FakeSocket)
  FakeSocket.reset()
  localStorage.clear()
  app.setConnected.mockReset()
  app.setConnected.mockImplementation((flag: boolean) => {
    app.connected = flag
  })
  app.connected = true
  setActivePinia(createPinia())
  vi.spyOn(console, 'info').mockImplementation(() => {})
})

afterEach(() => {
  useMessagesStore().stopMessageCenter()
  while (unsubscribers.length) unsubscribers.pop()!()
  vi.unstubAllGlobals()
  vi.restoreAllMocks()
  vi.useRealTimers()
})

describe('bus delivery', () => {
  it('reaches every subscriber in subscription order, then the list', async () => {
    const { store, socket } = await startedStore()
    const seen: string[] = []
    subscribe((m) => seen.push(`first:${m.type}:${store.list.length}`))
    subscribe((m) => seen.push(`second:${m.type}:${store.list.length}`))
    push(socket, { type: 'message', title: 'a' })
    push(socket, { type: 'dimmer', data: {} })
    expect(seen).toEqual(['first:message:0', 'second:message:0', 'first:dimmer:1', 'second:dimmer:1'])
    expect(store.list).toHaveLength(1)
  })

  it('a subscriber that throws is logged and skipped; the others and the list still get the message', async () => {
    const { store, socket } = await startedStore()
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    const after = vi.fn()
    subscribe(() => {
      throw new Error('boom')
    })
    subscribe(after)
    push(socket, { type: 'message', title: 'still here' })
    expect(after).toHaveBeenCalledWith({ type: 'message', title: 'still here' })
    expect(store.list.map((i) => i.title)).toEqual(['still here'])
    expect(error).toHaveBeenCalledTimes(1)
    expect(String(error.mock.calls[0][0])).toMatch(/^\[Socket\] /)
  })

  it('every kind of message reaches listeners: raw, error, non-objects', async () => {
    const { socket } = await startedStore()
    const got: unknown[] = []
    subscribe((m) => got.push(m))
    push(socket, 'hello')
    push(socket, { type: 'error', msg: '请先登录' })
    push(socket, '42')
    push(socket, 'null')
    expect(got).toEqual([{ type: 'raw', data: 'hello' }, { type: 'error', msg: '请先登录' }, 42, null])
  })

  it('unsubscribe stops delivery; subscribing a function twice counts once', async () => {
    const { socket } = await startedStore()
    const listener = vi.fn()
    const off = subscribe(listener)
    subscribe(listener)
    push(socket, { type: 'a' })
    expect(listener).toHaveBeenCalledTimes(1)
    off()
    push(socket, { type: 'b' })
    expect(listener).toHaveBeenCalledTimes(1)
  })
})

describe('sendSocketMessage', () => {
  it('answers false without a client, while connecting and after a stop; true when open', async () => {
    expect(sendSocketMessage({ type: 'dimmer_status' })).toBe(false)
    localStorage.setItem('access_token', 'tok-1')
    const store = useMessagesStore()
    await store.initMessageCenter()
    const socket = FakeSocket.last()
    expect(sendSocketMessage({ type: 'dimmer_status' })).toBe(false)
    socket.accept()
    expect(sendSocketMessage({ type: 'dimmer_status', time: 't' })).toBe(true)
    expect(socket.sent).toEqual(['{"type":"dimmer_status","time":"t"}'])
    store.stopMessageCenter()
    expect(sendSocketMessage({ type: 'dimmer_status' })).toBe(false)
    expect(socket.sent).toHaveLength(1)
  })
})

describe('message list', () => {
  it.each([
    ['all fields', { type: 'message', title: '停电', content: '22点停电', level: 'warning' }, { title: '停电', content: '22点停电', type: 'warning' }],
    ['no fields: defaults', { type: 'message' }, { title: '实时消息', content: '收到一条新的实时推送。', type: 'system' }],
    ['empty fields: defaults', { type: 'message', title: '', content: '', level: '' }, { title: '实时消息', content: '收到一条新的实时推送。', type: 'system' }],
    ['business level', { type: 'message', title: 't', content: 'c', level: 'business' }, { title: 't', content: 'c', type: 'business' }],
    ['fields that are not text show empty', { type: 'message', title: { zh: '停电' }, content: ['a', 'b'], level: { x: 1 } }, { title: '', content: '', type: '' }],
    ['a flag shows empty, a number as its digits', { type: 'message', title: 12, content: true, level: 'system' }, { title: '12', content: '', type: 'system' }],
  ])('lists a notice: %s', async (_name, message, expected) => {
    const { store, socket } = await startedStore()
    push(socket, message)
    expect(store.list).toEqual([{ ...expected, id: expect.any(Number), read: false, createdAt: '2026/7/1 21:05:09' }])
  })

  it.each([
    ['dimmer', { type: 'dimmer', data: { com: '01' } }],
    ['table update', { type: 'table_status', data: {} }],
    ['raw', 'message'],
    ['a number', '7'],
    ['null', 'null'],
    ['an array', '[{"type":"message"}]'],
  ])('does not list %s', async (_name, message) => {
    const { store, socket } = await startedStore()
    push(socket, message)
    expect(store.list).toEqual([])
  })

  it('puts the newest first; frames in the same millisecond get distinct ids, and a click marks only its item', async () => {
    const { store, socket } = await startedStore()
    push(socket, { type: 'message', title: 'one' })
    push(socket, { type: 'message', title: 'two' })
    push(socket, { type: 'message', title: 'three' })
    expect(store.list.map((i) => i.title)).toEqual(['three', 'two', 'one'])
    const ids = store.list.map((i) => i.id)
    expect(new Set(ids).size).toBe(3)
    store.markRead(store.list[1].id)
    expect(store.list.map((i) => i.read)).toEqual([false, true, false])
    expect(store.unreadCount).toBe(2)
    store.markRead(-1)
    expect(store.unreadCount).toBe(2)
    store.markAllRead()
    expect(store.unreadCount).toBe(0)
  })

  it('survives a stop, and clearMessages empties it', async () => {
    const { store, socket } = await startedStore()
    push(socket, { type: 'message', title: 'before' })
    store.stopMessageCenter()
    expect(store.list).toHaveLength(1)
    store.clearMessages()
    expect(store.list).toEqual([])
    expect(store.unreadCount).toBe(0)
  })
})

describe('lifecycle and connection flag', () => {
  it('init twice makes one client with the token; stop then init makes a new one', async () => {
    localStorage.setItem('access_token', 'tok-9')
    const store = useMessagesStore()
    await store.initMessageCenter()
    await store.initMessageCenter()
    expect(FakeSocket.all).toHaveLength(1)
    expect(new URL(FakeSocket.last().url).searchParams.get('token')).toBe('tok-9')
    expect(new URL(FakeSocket.last().url).protocol).toBe('wss:')
    store.stopMessageCenter()
    expect(FakeSocket.all[0].closeCalls).toBe(1)
    await store.initMessageCenter()
    expect(FakeSocket.all).toHaveLength(2)
  })

  it('without a token: one warning, flag false, no client; a later token waits for stop and start', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
    const store = useMessagesStore()
    await store.initMessageCenter()
    await store.initMessageCenter()
    expect(warn).toHaveBeenCalledTimes(1)
    expect(warn).toHaveBeenCalledWith('[Socket] skipped connection because no login token is available')
    expect(app.connected).toBe(false)
    expect(FakeSocket.all).toHaveLength(0)
    localStorage.setItem('access_token', 'late')
    await store.initMessageCenter()
    expect(FakeSocket.all).toHaveLength(0)
    store.stopMessageCenter()
    await store.initMessageCenter()
    expect(FakeSocket.all).toHaveLength(1)
  })

  it('follows the current client: true on open, false on error and close', async () => {
    const { socket } = await startedStore()
    expect(app.connected).toBe(true)
    socket.fail()
    expect(app.setConnected.mock.calls.map((c) => c[0])).toEqual([true, false, false])
    vi.advanceTimersByTime(1200)
    FakeSocket.last().accept()
    expect(app.connected).toBe(true)
  })

  it('a stopped client never moves the flag, even when its close event comes after the next client opened', async () => {
    const { store, socket: old } = await startedStore()
    subscribe(() => {})
    store.stopMessageCenter()
    expect(app.connected).toBe(false)
    await store.initMessageCenter()
    const fresh = FakeSocket.last()
    fresh.accept()
    expect(app.connected).toBe(true)
    old.push(JSON.stringify({ type: 'message', title: 'stale' }))
    old.fail()
    expect(app.connected).toBe(true)
    expect(store.list).toEqual([])
  })
})
