// A stand-in for the browser WebSocket, driven by the test: it never opens or
// closes by itself. Every instance is recorded in `FakeSocket.all`.

// The client's listeners take the browser's event types; the fake hands
// them plain objects with the fields they read.
type Listener = (event: never) => void

export class FakeSocket {
  static readonly CONNECTING = 0
  static readonly OPEN = 1
  static readonly CLOSING = 2
  static readonly CLOSED = 3
  static all: FakeSocket[] = []

  readyState = FakeSocket.CONNECTING
  readonly sent: string[] = []
  closeCalls = 0
  private readonly listeners = new Map<string, Listener[]>()

  constructor(readonly url: string) {
    FakeSocket.all.push(this)
  }

  static reset(): void {
    FakeSocket.all = []
  }

  static last(): FakeSocket {
    const socket = FakeSocket.all[FakeSocket.all.length - 1]
    if (!socket) throw new Error('no socket was created')
    return socket
  }

  addEventListener(type: string, listener: Listener): void {
    const list = this.listeners.get(type) ?? []
    list.push(listener)
    this.listeners.set(type, list)
  }

  send(data: string): void {
    if (this.readyState !== FakeSocket.OPEN) throw new Error('send on a socket that is not open')
    this.sent.push(data)
  }

  /** The page's own close: the close event follows when the test says so. */
  close(): void {
    this.closeCalls += 1
    if (this.readyState === FakeSocket.CLOSED) return
    this.readyState = FakeSocket.CLOSING
  }

  // --- the server's side ---

  accept(): void {
    this.readyState = FakeSocket.OPEN
    this.emit('open', {})
  }

  push(data: unknown): void {
    this.emit('message', { data })
  }

  /** The upgrade is refused or the link drops: error, then close. */
  fail(): void {
    this.emit('error', {})
    this.finishClose(1006)
  }

  finishClose(code = 1000): void {
    this.readyState = FakeSocket.CLOSED
    this.emit('close', { code })
  }

  private emit(type: string, event: object): void {
    for (const listener of this.listeners.get(type) ?? []) (listener as (event: object) => void)(event)
  }
}
