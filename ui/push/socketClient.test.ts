import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import {
  SocketClient,
  buildConnectionUrl,
  parseMessage,
  type SocketHandlers,
  type SocketClientOptions,
} from './socketClient'
import { FakeSocket } from './test-support/fakeSocket'

const TOKEN = 'tok-secret-42'

function makeClient(handlers: SocketHandlers = {}, options: SocketClientOptions = { token: TOKEN }) {
  const logs: unknown[][] = []
  const client = new SocketClient('/socket', handlers, options, {
    createSocket: (url) => new FakeSocket(url),
    origin: () => 'https://club.example:8443',
    logInfo: (...args) => logs.push(args),
  })
  return { client, logs }
}

beforeEach(() => {
  vi.useFakeTimers()
  vi.setSystemTime(new Date('2026-07-01T10:00:00Z'))
  FakeSocket.reset()
})

afterEach(() => {
  vi.useRealTimers()
})

describe('connection address', () => {
  it.each([
    ['relative path, page origin', '/socket', 'https://h:8443', 'abc', 'wss://h:8443/socket?token=abc'],
    [
      'plain http page still gets wss',
      '/socket',
      'http://localhost:5173',
      'abc',
      'wss://localhost:5173/socket?token=abc',
    ],
    [
      'configured ws address is upgraded',
      'ws://srv.example/socket',
      'https://h',
      'abc',
      'wss://srv.example/socket?token=abc',
    ],
    [
      'configured wss address kept',
      'wss://127.0.0.1:8443/socket',
      'app://localhost',
      'abc',
      'wss://127.0.0.1:8443/socket?token=abc',
    ],
    ['custom-scheme page origin', '/socket', 'app://localhost', 'abc', 'wss://localhost/socket?token=abc'],
    [
      'existing token replaced, others kept',
      'wss://s/socket?token=old&x=1',
      'https://h',
      'new',
      'wss://s/socket?token=new&x=1',
    ],
    ['token is encoded', '/socket', 'https://h', 'a b&c=d', 'wss://h/socket?token=a+b%26c%3Dd'],
    ['empty token adds nothing', '/socket', 'https://h', '', 'wss://h/socket'],
    ['no token adds nothing', '/socket', 'https://h', null, 'wss://h/socket'],
  ])('%s', (_name, url, origin, token, expected) => {
    expect(buildConnectionUrl(url, origin, token)).toBe(expected)
  })

  it('opens the socket on that address', () => {
    const { client } = makeClient()
    client.connect()
    expect(FakeSocket.last().url).toBe(`wss://club.example:8443/socket?token=${TOKEN}`)
  })
})

describe('reconnect schedule', () => {
  // Every upgrade is refused: the close that ends one attempt schedules the
  // next, until the limit; then nothing more happens.
  it.each([
    ['defaults', undefined, undefined, [1200, 2400, 3600, 4800, 6000, 7200, 8400, 9600]],
    ['custom limit and step', 3, 500, [500, 1000, 1500]],
    ['no retries at all', 0, 1000, []],
  ])('%s', (_name, maxReconnectAttempts, reconnectDelay, expectedDelays) => {
    const { client } = makeClient({}, { token: TOKEN, maxReconnectAttempts, reconnectDelay })
    client.connect()
    const delays: number[] = []
    let closedAt = Date.now()
    FakeSocket.last().fail()
    for (;;) {
      const before = FakeSocket.all.length
      // Far longer than any delay in the table: no timer left means given up.
      vi.advanceTimersToNextTimer()
      if (FakeSocket.all.length === before) break
      delays.push(Date.now() - closedAt)
      closedAt = Date.now()
      FakeSocket.last().fail()
    }
    expect(delays).toEqual(expectedDelays)
    vi.advanceTimersByTime(10 * 60_000)
    expect(FakeSocket.all).toHaveLength(1 + expectedDelays.length)
    expect(vi.getTimerCount()).toBe(0)
  })

  it('an open starts a fresh series: accept-and-drop reconnects after 1200 ms forever', () => {
    const { client } = makeClient()
    client.connect()
    for (let round = 0; round < 12; round++) {
      const socket = FakeSocket.last()
      socket.accept()
      socket.finishClose()
      vi.advanceTimersByTime(1199)
      expect(FakeSocket.all).toHaveLength(round + 1)
      vi.advanceTimersByTime(1)
      expect(FakeSocket.all).toHaveLength(round + 2)
    }
  })

  it('connect while open or connecting makes no second socket', () => {
    const { client } = makeClient()
    client.connect()
    client.connect()
    expect(FakeSocket.all).toHaveLength(1)
    FakeSocket.last().accept()
    client.connect()
    expect(FakeSocket.all).toHaveLength(1)
  })

  it('after close: the close handler runs once, no heartbeat, no reconnect', () => {
    const close = vi.fn()
    const { client } = makeClient({ close })
    client.connect()
    const socket = FakeSocket.last()
    socket.accept()
    client.close()
    expect(socket.closeCalls).toBe(1)
    socket.finishClose()
    expect(close).toHaveBeenCalledTimes(1)
    vi.advanceTimersByTime(10 * 60_000)
    expect(FakeSocket.all).toHaveLength(1)
    expect(socket.sent).toEqual([])
    expect(vi.getTimerCount()).toBe(0)
  })

  it('close during the wait cancels the pending reconnect', () => {
    const { client } = makeClient()
    client.connect()
    FakeSocket.last().fail()
    client.close()
    vi.advanceTimersByTime(60_000)
    expect(FakeSocket.all).toHaveLength(1)
  })

  it('a replaced socket cannot stop the new heartbeat or start a second series', () => {
    const handlers = { open: vi.fn(), close: vi.fn(), error: vi.fn(), message: vi.fn() }
    const { client } = makeClient(handlers)
    client.connect()
    const old = FakeSocket.last()
    old.accept()
    old.readyState = FakeSocket.CLOSING // the server began to close
    client.connect()
    const fresh = FakeSocket.last()
    expect(fresh).not.toBe(old)
    fresh.accept()
    old.push('{"type":"late"}')
    old.fail()
    expect(handlers.close).not.toHaveBeenCalled()
    expect(handlers.error).not.toHaveBeenCalled()
    expect(handlers.message).not.toHaveBeenCalled()
    vi.advanceTimersByTime(50_000)
    expect(fresh.sent).toEqual(['PING'])
    expect(FakeSocket.all).toHaveLength(2)
  })
})

describe('heartbeat', () => {
  it('sends "PING" every 50 s while open, and stops with the socket', () => {
    const { client } = makeClient()
    client.connect()
    const socket = FakeSocket.last()
    vi.advanceTimersByTime(120_000)
    expect(socket.sent).toEqual([]) // never while connecting
    socket.accept()
    vi.advanceTimersByTime(49_999)
    expect(socket.sent).toEqual([])
    vi.advanceTimersByTime(1)
    expect(socket.sent).toEqual(['PING'])
    vi.advanceTimersByTime(100_000)
    expect(socket.sent).toEqual(['PING', 'PING', 'PING'])
    socket.finishClose()
    const next = FakeSocket.all.length
    vi.advanceTimersByTime(1200) // the reconnect
    expect(FakeSocket.all).toHaveLength(next + 1)
    vi.advanceTimersByTime(200_000)
    expect(socket.sent).toHaveLength(3)
  })

  it('a reopen keeps exactly one heartbeat', () => {
    const { client } = makeClient()
    client.connect()
    FakeSocket.last().accept()
    FakeSocket.last().finishClose()
    vi.advanceTimersByTime(1200)
    const socket = FakeSocket.last()
    socket.accept()
    vi.advanceTimersByTime(50_000)
    expect(socket.sent).toEqual(['PING'])
  })
})

describe('send', () => {
  it('answers false and sends nothing unless open', () => {
    const { client } = makeClient()
    expect(client.send({ type: 'x' })).toBe(false) // no socket yet
    client.connect()
    const socket = FakeSocket.last()
    expect(client.send({ type: 'x' })).toBe(false) // connecting
    socket.accept()
    expect(client.send({ type: 'dimmer_status', data: { ok: true } })).toBe(true)
    expect(socket.sent).toEqual(['{"type":"dimmer_status","data":{"ok":true}}'])
    socket.readyState = FakeSocket.CLOSING
    expect(client.send({ type: 'x' })).toBe(false)
    socket.finishClose()
    expect(client.send({ type: 'x' })).toBe(false)
    expect(socket.sent).toHaveLength(1)
  })
})

describe('received frames', () => {
  it.each([
    ['a JSON object', '{"type":"message","title":"t"}', { type: 'message', title: 't' }],
    ['a bare word becomes raw', 'hello', { type: 'raw', data: 'hello' }],
    ['broken JSON becomes raw', '{"type":', { type: 'raw', data: '{"type":' }],
    ['the empty text becomes raw', '', { type: 'raw', data: '' }],
    ['a JSON number is handed on as is', '42', 42],
    ['a JSON text is handed on as is', '"PONG"', 'PONG'],
    ['a JSON array is handed on as is', '[1,2]', [1, 2]],
    ['JSON null is handed on as is', 'null', null],
  ])('%s', (_name, frame, expected) => {
    expect(parseMessage(frame)).toEqual(expected)
  })

  it('hands each message with its frame event to the message handler and logs it', () => {
    const message = vi.fn()
    const { client, logs } = makeClient({ message })
    client.connect()
    FakeSocket.last().accept()
    FakeSocket.last().push('hello')
    expect(message).toHaveBeenCalledWith({ type: 'raw', data: 'hello' }, { data: 'hello' })
    expect(logs).toEqual([['[Socket] received message', { raw: 'hello', payload: { type: 'raw', data: 'hello' } }]])
  })

  it('writes one "请先登录" line per 15 s, every other frame each time, never the token', () => {
    const { client, logs } = makeClient()
    client.connect()
    const socket = FakeSocket.last()
    socket.accept()
    const unauthorized = '{"type":"error","msg":"请先登录"}'
    socket.push(unauthorized)
    vi.advanceTimersByTime(4000)
    socket.push(unauthorized)
    socket.push('{"type":"message"}')
    vi.advanceTimersByTime(6000)
    socket.push(unauthorized) // 10 s after the first: still quiet
    socket.push('["error","请先登录"]') // not an object: an ordinary line
    vi.advanceTimersByTime(5000)
    socket.push(unauthorized) // 15 s after the first written one
    const payloads = logs.map((args) => (args[1] as { payload: unknown }).payload)
    expect(payloads).toEqual([
      { type: 'error', msg: '请先登录' },
      { type: 'message' },
      ['error', '请先登录'],
      { type: 'error', msg: '请先登录' },
    ])
    expect(JSON.stringify(logs)).not.toContain(TOKEN)
    expect(JSON.stringify(logs)).not.toContain('club.example')
  })
})
