import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createWebSerialRoad, DECISION_KEY, type SerialLike, type SerialPortLike } from './webSerialRoad'
import { createRelay, type RelayClock, type RelayTransport } from './relay'

// ---------------------------------------------------------------- fakes

type ReadResult = { value?: Uint8Array; done: boolean } | { error: unknown }

// One incoming stream of a port; like the real one, it can be locked by one
// reader at a time and hands out what the test feeds it.
class FakeStream {
  locked = false
  private buffered: ReadResult[] = []
  private waiting: ((r: ReadResult) => void) | null = null

  push(result: ReadResult): void {
    if (this.waiting) {
      const w = this.waiting
      this.waiting = null
      w(result)
    } else this.buffered.push(result)
  }

  getReader() {
    if (this.locked) throw new TypeError('stream locked')
    this.locked = true
    return {
      read: async () => {
        const r = this.buffered.shift() ?? (await new Promise<ReadResult>((res) => (this.waiting = res)))
        if ('error' in r) throw r.error
        return r
      },
      cancel: async () => {
        this.push({ done: true })
      },
      releaseLock: () => {
        this.locked = false
      },
    }
  }
}

function fakePort(name = 'p') {
  let stream: FakeStream | null = null
  const listeners = new Set<() => void>()
  const written: number[][] = []
  let writerLocked = false
  let failNextWrite = false
  let writeGate: Promise<void> | null = null
  const port = {
    name,
    opens: [] as unknown[],
    closes: 0,
    isOpen: false,
    openError: null as unknown,
    get readable() {
      return port.isOpen ? stream : null
    },
    get writable() {
      if (!port.isOpen) return null
      return {
        getWriter() {
          if (writerLocked) throw new TypeError('writer locked')
          writerLocked = true
          return {
            write: async (chunk: Uint8Array) => {
              if (writeGate) await writeGate
              if (failNextWrite) {
                failNextWrite = false
                throw new Error('NetworkError')
              }
              written.push(Array.from(chunk))
            },
            releaseLock: () => {
              writerLocked = false
            },
          }
        },
      }
    },
    async open(options: unknown) {
      port.opens.push(options)
      if (port.openError) throw port.openError
      if (port.isOpen) throw new Error('InvalidStateError: already open')
      port.isOpen = true
      stream = new FakeStream()
    },
    async close() {
      if (stream?.locked) throw new TypeError('cannot close while locked')
      port.closes++
      port.isOpen = false
      stream = null
    },
    addEventListener: (_t: 'disconnect', l: () => void) => listeners.add(l),
    removeEventListener: (_t: 'disconnect', l: () => void) => listeners.delete(l),
    // Test controls.
    feed: (bytes: number[]) => stream!.push({ value: Uint8Array.from(bytes), done: false }),
    readFails(error: unknown, fatal: boolean) {
      const old = stream!
      // A recoverable error leaves the port with a fresh incoming stream.
      stream = fatal ? null : new FakeStream()
      if (fatal) port.isOpen = false
      old.push({ error })
    },
    unplug() {
      for (const l of [...listeners]) l()
    },
    failNextWrite: () => (failNextWrite = true),
    // The next writes hang until the returned function lets them through.
    holdWrites(): () => void {
      let release = () => {}
      writeGate = new Promise<void>((r) => (release = r))
      return () => {
        writeGate = null
        release()
      }
    },
    written,
    listenerCount: () => listeners.size,
  }
  return port
}

type FakePort = ReturnType<typeof fakePort>

function setup(opts: { serial?: boolean; decision?: string; allowed?: FakePort[]; chosen?: FakePort | Error } = {}) {
  const store = new Map<string, string>()
  if (opts.decision) store.set(DECISION_KEY, opts.decision)
  const allowed = opts.allowed ?? []
  let getPortsError: unknown = null
  const ask = vi.fn(async () => answer)
  let answer = true
  const serial: SerialLike = {
    getPorts: vi.fn(async () => {
      if (getPortsError) throw getPortsError
      return allowed as unknown as SerialPortLike[]
    }),
    requestPort: vi.fn(async () => {
      if (opts.chosen instanceof Error) throw opts.chosen
      if (!opts.chosen) throw new Error('NotFoundError: No port selected by the user.')
      return opts.chosen as unknown as SerialPortLike
    }),
  }
  const road = createWebSerialRoad({
    serial: () => (opts.serial === false ? undefined : serial),
    storage: () => ({ getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => store.set(k, v) }),
    ask,
  })
  const received: number[][] = []
  const errors: string[] = []
  road.bindHandlers(
    (c) => received.push(c.bytes),
    (e) => errors.push(e.error),
  )
  return {
    road,
    serial,
    ask,
    received,
    errors,
    decision: () => store.get(DECISION_KEY) ?? null,
    answer: (a: boolean) => (answer = a),
    getPortsFails: (e: unknown) => (getPortsError = e),
  }
}

const settle = () => new Promise((r) => setTimeout(r, 0))
const LINE = { baudRate: 9600, dataBits: 8, stopBits: 1, parity: 'none', flowControl: 'none' }

let warn: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
})
afterEach(() => vi.restoreAllMocks())

// ---------------------------------------------------------------- decisions

describe('ensureWebSerial decisions', () => {
  const port = () => fakePort()
  it.each([
    { name: 'no Web Serial: false without asking', opts: { serial: false }, answer: true, ok: false, asked: false, decision: null },
    { name: 'denied earlier in this tab: false without asking', opts: { decision: 'denied', chosen: port() }, answer: true, ok: false, asked: false, decision: 'denied' },
    { name: '"取消" stores denied', opts: { chosen: port() }, answer: false, ok: false, asked: true, decision: 'denied' },
    { name: 'a cancelled chooser stores denied', opts: {}, answer: true, ok: false, asked: true, decision: 'denied', warning: '[LightController] 浏览器串口连接取消/失败:' },
    { name: '"连接" and a port that opens stores granted', opts: { chosen: port() }, answer: true, ok: true, asked: true, decision: 'granted' },
    { name: 'granted earlier: the first allowed port reopens without asking', opts: { decision: 'granted', allowed: [port(), port()] }, answer: false, ok: true, asked: false, decision: 'granted' },
    { name: 'granted but no allowed port left: asks again', opts: { decision: 'granted', chosen: port() }, answer: true, ok: true, asked: true, decision: 'granted' },
  ])('$name', async ({ opts, answer, ok, asked, decision, warning }) => {
    const s = setup(opts)
    s.answer(answer)
    await expect(s.road.ensureWebSerial()).resolves.toBe(ok)
    expect(s.ask).toHaveBeenCalledTimes(asked ? 1 : 0)
    expect(s.decision()).toBe(decision)
    if (warning) expect(warn).toHaveBeenCalledWith(warning, expect.anything())
  })

  it('a chosen port that does not open answers false and leaves the decision alone', async () => {
    const chosen = fakePort()
    chosen.openError = new Error('NetworkError: Failed to open serial port.')
    const s = setup({ chosen })
    await expect(s.road.ensureWebSerial()).resolves.toBe(false)
    expect(s.decision()).toBe(null)
    expect(warn).toHaveBeenCalledWith('[LightController] 浏览器串口打开失败:', chosen.openError)
  })

  it('a failing restore warns and asks', async () => {
    const s = setup({ decision: 'granted', chosen: fakePort() })
    s.getPortsFails(new Error('SecurityError'))
    await expect(s.road.ensureWebSerial()).resolves.toBe(true)
    expect(warn).toHaveBeenCalledWith('[LightController] 浏览器串口恢复失败:', expect.any(Error))
    expect(s.ask).toHaveBeenCalledTimes(1)
  })

  it('opens at 9600 8N1 without flow control, and later commands find the port open', async () => {
    const chosen = fakePort()
    const s = setup({ chosen })
    await s.road.ensureWebSerial()
    await s.road.ensureWebSerial()
    expect(chosen.opens).toEqual([LINE])
    expect(s.ask).toHaveBeenCalledTimes(1)
  })

  it('overlapping calls share one question and one port', async () => {
    const chosen = fakePort()
    const s = setup({ chosen })
    const results = await Promise.all([s.road.ensureWebSerial(), s.road.ensureWebSerial()])
    expect(results).toEqual([true, true])
    expect(s.ask).toHaveBeenCalledTimes(1)
    expect(chosen.opens).toHaveLength(1)
  })
})

// ---------------------------------------------------------------- reading

describe('read loop', () => {
  async function opened() {
    const port = fakePort()
    const s = setup({ chosen: port, allowed: [port] })
    await s.road.ensureWebSerial()
    return { s, port }
  }

  it('hands every chunk with bytes to the received handler', async () => {
    const { s, port } = await opened()
    port.feed([0xaa, 0xbb])
    port.feed([])
    port.feed([0x01])
    await settle()
    expect(s.received).toEqual([[0xaa, 0xbb], [0x01]])
  })

  it('reads on after a read error that leaves the port readable', async () => {
    const { s, port } = await opened()
    port.readFails(new Error('FramingError'), false)
    await settle()
    port.feed([0x42])
    await settle()
    expect(s.errors).toEqual(['FramingError'])
    expect(s.received).toEqual([[0x42]])
    expect(port.closes).toBe(0)
  })

  it('forgets and closes a port that can no longer be read, so the next command reopens it', async () => {
    const { s, port } = await opened()
    port.readFails(new Error('NetworkError: The device has been lost.'), true)
    await settle()
    expect(s.errors).toEqual(['NetworkError: The device has been lost.'])
    expect(port.closes).toBe(1)
    expect(port.listenerCount()).toBe(0)
    await expect(s.road.writeSerial([1])).resolves.toBe(0)
    await expect(s.road.ensureWebSerial()).resolves.toBe(true) // restored, decision "granted"
    expect(port.opens).toHaveLength(2)
    expect(s.ask).toHaveBeenCalledTimes(1)
  })

  it('unplugging reports "串口已断开", then the read failure; the next command restores the port', async () => {
    const { s, port } = await opened()
    port.unplug()
    port.readFails(new Error('NetworkError: The device has been lost.'), true)
    await settle()
    expect(s.errors).toEqual(['串口已断开', 'NetworkError: The device has been lost.'])
    expect(warn).toHaveBeenCalledWith('[LightController] 浏览器串口已断开')
    expect(port.closes).toBe(1)
    await expect(s.road.ensureWebSerial()).resolves.toBe(true)
    expect(s.decision()).toBe('granted')
  })

  it('closeWebSerial cancels the reader, lets go of the stream and closes the port', async () => {
    const { s, port } = await opened()
    await s.road.closeWebSerial()
    expect(port.closes).toBe(1)
    expect(s.errors).toEqual([])
    await expect(s.road.writeSerial([1])).resolves.toBe(0)
    await s.road.closeWebSerial() // nothing open: nothing happens
    expect(port.closes).toBe(1)
  })
})

// ---------------------------------------------------------------- writing

describe('writing', () => {
  it('answers the byte count, 0 without a port, and a failed write does not block later ones', async () => {
    const port = fakePort()
    const s = setup({ chosen: port })
    await expect(s.road.writeSerial([1, 2])).resolves.toBe(0)
    await s.road.ensureWebSerial()
    port.failNextWrite()
    await expect(s.road.writeSerial([1, 2])).resolves.toBe(0)
    expect(warn).toHaveBeenCalledWith('[LightController] 浏览器串口写入失败:', expect.any(Error))
    await expect(s.road.writeSerial([1, 2, 3])).resolves.toBe(3)
    expect(port.written).toEqual([[1, 2, 3]])
  })
})

describe('the relay on the browser road', () => {
  it('an answer that comes while its write is pending does not cost the next command its write', async () => {
    const port = fakePort()
    const { road } = setup({ chosen: port })
    const transport: RelayTransport = {
      isNativeShell: false,
      ensureWebSerial: road.ensureWebSerial,
      writeSerial: road.writeSerial,
      onSerialReceived: async () => () => {},
      onSerialError: async () => () => {},
      closeWebSerial: road.closeWebSerial,
    }
    const listeners: ((m: unknown) => void)[] = []
    const reports: { data: Record<string, unknown> }[] = []
    const bus = {
      subscribe: (l: (m: unknown) => void) => (listeners.push(l), () => {}),
      send: (m: object) => (reports.push(m as { data: Record<string, unknown> }), true),
    }
    const clock: RelayClock = { now: () => 0, date: () => new Date(0), setTimeout: () => 1, clearTimeout: () => {} }
    const relay = createRelay(transport, bus, clock)
    road.bindHandlers(relay.handleReceived, relay.handleError)
    await relay.start()
    const dimmer = (id: string, com: string) => listeners.forEach((l) => l({ type: 'dimmer', data: { id, com, mode: 'COM' } }))

    const release = port.holdWrites()
    dimmer('first', '01')
    dimmer('second', '02')
    await settle()
    // The controller answers before the first write has reported back.
    port.feed([0xa1])
    await settle()
    expect(reports.map((r) => [r.data.id, r.data.response])).toEqual([['first', 'a1']])

    release()
    await settle()
    expect(port.written).toEqual([[1], [2]])
    port.feed([0xa2])
    await settle()
    expect(reports.map((r) => [r.data.id, r.data.response])).toEqual([['first', 'a1'], ['second', 'a2']])
    relay.stop()
  })
})
