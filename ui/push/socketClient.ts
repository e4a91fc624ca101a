// Client of the server's push channel: one object per series of connection
// attempts. It knows nothing of message types beyond the one log rule for the
// server's "请先登录" error; its owner (the messages store) decides what a
// message means.
//
// Every browser facility it touches (the WebSocket constructor, timers, the
// clock, the page origin, the console) comes through `SocketEnv`, so tests
// drive it with a fake socket and a fake clock.

import { isRecord } from '@/core/values'
import { parseServerJson } from '@/core/http/json'
import { socketUrl } from '@/core/settings'
import type { SocketMessage } from './bus'

/** The part of a browser WebSocket the client uses. */
export interface SocketLike {
  readonly readyState: number
  send(data: string): void
  close(code?: number, reason?: string): void
  addEventListener(type: 'open', listener: () => void): void
  addEventListener(type: 'message', listener: (event: MessageEvent) => void): void
  addEventListener(type: 'error', listener: (event: Event) => void): void
  addEventListener(type: 'close', listener: (event: CloseEvent) => void): void
}

export type SocketFactory = (url: string) => SocketLike

export interface SocketEnv {
  createSocket: SocketFactory
  setTimeout: (fn: () => void, ms: number) => unknown
  clearTimeout: (handle: unknown) => void
  setInterval: (fn: () => void, ms: number) => unknown
  clearInterval: (handle: unknown) => void
  now: () => number
  /** Base for relative addresses: the page's own origin. */
  origin: () => string
  logInfo: (...args: unknown[]) => void
}

export interface SocketHandlers {
  open?: () => void
  message?: (message: SocketMessage, event: MessageEvent | { data: unknown }) => void
  error?: (event: Event) => void
  close?: (event: CloseEvent) => void
}

export interface SocketClientOptions {
  maxReconnectAttempts?: number
  reconnectDelay?: number
  token?: string | null
}

// WebSocket readyState values; spelled out so the client works without a
// global WebSocket (tests, odd hosts).
const CONNECTING = 0
const OPEN = 1

export const HEARTBEAT_INTERVAL_MS = 50_000
export const HEARTBEAT_TEXT = 'PING'
export const DEFAULT_MAX_RECONNECT_ATTEMPTS = 8
export const DEFAULT_RECONNECT_DELAY_MS = 1200
const UNAUTHORIZED_LOG_GAP_MS = 15_000
const UNAUTHORIZED_TEXT = '请先登录'

function pageOrigin(): string {
  const loc = globalThis.location
  if (!loc) return 'https://localhost'
  // An opaque origin ("null") cannot serve as a base; the full address can.
  return loc.origin && loc.origin !== 'null' ? loc.origin : loc.href
}

export function browserSocketEnv(): SocketEnv {
  return {
    createSocket: (url) => {
      const Ctor = globalThis.WebSocket
      return new Ctor(url)
    },
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
    setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
    clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
    now: () => Date.now(),
    origin: pageOrigin,
    logInfo: (...args) => console.info(...args),
  }
}

/**
 * The address the socket opens: `url` resolved against `origin`, the scheme
 * forced to wss: (the channel is always encrypted, whatever the page runs
 * on), and `token` as the query parameter "token" when it is not empty.
 */
export function buildConnectionUrl(url: string, origin: string, token?: string | null): string {
  const resolved = new URL(url, origin)
  // Assigning `protocol` is ignored when switching from a custom scheme (the
  // shell's page origin) to a special one, so rebuild the address instead.
  const secure =
    resolved.protocol === 'wss:' ? resolved : new URL('wss:' + resolved.href.slice(resolved.protocol.length))
  if (typeof token === 'string' && token !== '') secure.searchParams.set('token', token)
  return secure.href
}

/**
 * A frame's text as a message: its JSON value, or `{type:"raw", data}`.
 * Integers beyond ±2^53 (ids) keep every digit, as decimal text.
 */
export function parseMessage(data: unknown): SocketMessage {
  if (typeof data === 'string') {
    try {
      return parseServerJson(data) as SocketMessage
    } catch {
      // not JSON: handed on as it came
    }
  }
  return { type: 'raw', data }
}

function isUnauthorizedError(message: unknown): boolean {
  return isRecord(message) && message.type === 'error' && message.msg === UNAUTHORIZED_TEXT
}

export class SocketClient {
  socket: SocketLike | null = null
  manuallyClosed = false
  reconnectTimer: unknown = 0
  heartbeatTimer: unknown = 0
  reconnectAttempts = 0
  lastUnauthorizedLogAt = 0
  readonly maxReconnectAttempts: number
  readonly reconnectDelay: number
  readonly token: string | null
  readonly url: string
  readonly handlers: SocketHandlers
  private readonly env: SocketEnv
  // Sockets let go by `close`: their late close event still reaches the
  // close handler, but nothing else of theirs counts any more.
  private readonly released = new WeakSet<SocketLike>()

  constructor(
    url: string = socketUrl,
    handlers: SocketHandlers = {},
    options: SocketClientOptions = {},
    env: Partial<SocketEnv> = {},
  ) {
    this.url = url
    this.handlers = handlers
    this.maxReconnectAttempts = options.maxReconnectAttempts ?? DEFAULT_MAX_RECONNECT_ATTEMPTS
    this.reconnectDelay = options.reconnectDelay ?? DEFAULT_RECONNECT_DELAY_MS
    this.token = options.token ?? null
    this.env = { ...browserSocketEnv(), ...env }
  }

  connect(): void {
    const current = this.socket
    if (current && (current.readyState === OPEN || current.readyState === CONNECTING)) return

    this.manuallyClosed = false
    const ws = this.env.createSocket(this.getConnectionUrl())
    this.socket = ws

    // Only the current socket drives the client. A socket that has been
    // replaced must not stop the new one's heartbeat or start a second
    // reconnect series.
    const isCurrent = () => this.socket === ws

    ws.addEventListener('open', () => {
      if (!isCurrent()) return
      this.reconnectAttempts = 0
      this.startHeartbeat()
      this.handlers.open?.()
    })
    ws.addEventListener('message', (event: MessageEvent) => {
      if (!isCurrent()) return
      const message = parseMessage(event.data)
      this.logReceivedMessage(event.data, message)
      this.handlers.message?.(message, event)
    })
    ws.addEventListener('error', (event: Event) => {
      if (!isCurrent()) return
      this.handlers.error?.(event)
    })
    ws.addEventListener('close', (event: CloseEvent) => {
      if (!isCurrent()) {
        if (this.released.has(ws)) {
          this.released.delete(ws)
          this.handlers.close?.(event)
        }
        return
      }
      this.stopHeartbeat()
      this.handlers.close?.(event)
      if (!this.manuallyClosed) this.scheduleReconnect()
    })
  }

  /** Writes the JSON text of `message`; false (nothing sent) unless open. */
  send(message: unknown): boolean {
    const ws = this.socket
    if (!ws || ws.readyState !== OPEN) return false
    ws.send(JSON.stringify(message))
    return true
  }

  close(): void {
    this.clearReconnectTimer()
    this.stopHeartbeat()
    this.manuallyClosed = true
    const ws = this.socket
    this.socket = null
    if (ws) {
      this.released.add(ws)
      ws.close()
    }
  }

  scheduleReconnect(): void {
    if (this.reconnectAttempts >= this.maxReconnectAttempts) return
    this.reconnectAttempts += 1
    this.clearReconnectTimer()
    this.reconnectTimer = this.env.setTimeout(() => {
      this.reconnectTimer = 0
      this.connect()
    }, this.reconnectDelay * this.reconnectAttempts)
  }

  startHeartbeat(): void {
    this.stopHeartbeat()
    this.heartbeatTimer = this.env.setInterval(() => {
      const ws = this.socket
      if (ws && ws.readyState === OPEN) ws.send(HEARTBEAT_TEXT)
    }, HEARTBEAT_INTERVAL_MS)
  }

  stopHeartbeat(): void {
    if (this.heartbeatTimer) this.env.clearInterval(this.heartbeatTimer)
    this.heartbeatTimer = 0
  }

  getConnectionUrl(): string {
    return buildConnectionUrl(this.url, this.env.origin(), this.token)
  }

  logReceivedMessage(raw: unknown, payload: SocketMessage): void {
    if (isUnauthorizedError(payload)) {
      const now = this.env.now()
      if (now - this.lastUnauthorizedLogAt < UNAUTHORIZED_LOG_GAP_MS) return
      this.lastUnauthorizedLogAt = now
    }
    this.env.logInfo('[Socket] received message', { raw, payload })
  }

  private clearReconnectTimer(): void {
    if (this.reconnectTimer) this.env.clearTimeout(this.reconnectTimer)
    this.reconnectTimer = 0
  }
}
