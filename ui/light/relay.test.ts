import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { buildReport, createRelay, formatReportTime, parseDimmerMessage, type RelayClock } from './relay'
import type { ErrorHandler, ReceivedHandler } from './types'

// ---------------------------------------------------------------- fakes

function fakeClock(startsAt = new Date(2026, 6, 1, 10, 0, 0)) {
  let now = 0
  let nextId = 0
  const timers = new Map<number, { at: number; fn: () => void }>()
  const clock: RelayClock & { advance(ms: number): void; armed(): number } = {
    now: () => now,
    date: () => new Date(startsAt.getTime() + now),
    setTimeout(fn, ms) {
      timers.set(++nextId, { at: now + ms, fn })
      return nextId
    },
    clearTimeout(handle) {
      timers.delete(handle as number)
    },
    advance(ms) {
      const target = now + ms
      for (;;) {
        let due: [number, { at: number; fn: () => void }] | null = null
        for (const entry of timers) if (entry[1].at <= target && (!due || entry[1].at < due[1].at)) due = entry
        if (!due) break
        timers.delete(due[0])
        now = due[1].at
        due[1].fn()
      }
      now = target
    },
    armed: () => timers.size,
  }
  return clock
}

interface Deferred<T> {
  promise: Promise<T>
  resolve(value: T): void
  reject(error: unknown): void
}

function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void
  let reject!: (e: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

function fakeTransport(isNativeShell = true) {
  const writes: { bytes: number[]; answer: Deferred<number> }[] = []
  const ensures: Deferred<boolean>[] = []
  const subscriptions = { received: 0, error: 0 }
  const handlers: { received: ReceivedHandler | null; error: ErrorHandler | null } = { received: null, error: null }
  let subscribeGate: Promise<void> = Promise.resolve()
  const transport = {
    isNativeShell,
    closed: 0,
    ensureWebSerial: vi.fn(() => {
      const d = deferred<boolean>()
      ensures.push(d)
      return d.promise
    }),
    writeSerial: vi.fn((bytes: number[]) => {
      const answer = deferred<number>()
      writes.push({ bytes, answer })
      return answer.promise
    }),
    async onSerialReceived(handler: ReceivedHandler) {
      await subscribeGate
      subscriptions.received++
      handlers.received = handler
      return () => {
        subscriptions.received--
      }
    },
    async onSerialError(handler: ErrorHandler) {
      await subscribeGate
      subscriptions.error++
      handlers.error = handler
      return () => {
        subscriptions.error--
      }
    },
    closeWebSerial() {
      transport.closed++
    },
  }
  return {
    transport,
    writes,
    ensures,
    subscriptions,
    handlers,
    slowSubscriptions(gate: Promise<void>) {
      subscribeGate = gate
    },
  }
}

function fakeBus() {
  const listeners = new Set<(m: unknown) => void>()
  const sent: Record<string, unknown>[] = []
  return {
    listeners,
    sent,
    bus: {
      subscribe(listener: (m: unknown) => void) {
        listeners.add(listener)
        return () => listeners.delete(listener)
      },
      send(message: object) {
        sent.push(JSON.parse(JSON.stringify(message)) as Record<string, unknown>)
        return true
      },
    },
    push(message: unknown) {
      for (const l of [...listeners]) l(message)
    },
  }
}

const settle = () => new Promise((r) => setTimeout(r, 0))

async function harness(isNativeShell = true) {
  const t = fakeTransport(isNativeShell)
  const b = fakeBus()
  const clock = fakeClock()
  const relay = createRelay(t.transport, b.bus, clock)
  await relay.start()
  const h = {
    t,
    b,
    clock,
    relay,
    dimmer(id: string, com = '01 02 03', mode = 'COM') {
      b.push({ type: 'dimmer', data: { com, mode, id } })
    },
    async wrote(index: number, count: number) {
      t.writes[index].answer.resolve(count)
      await settle()
    },
    async writeRejects(index: number, error: unknown) {
      t.writes[index].answer.reject(error)
      await settle()
    },
    answer(bytes: number[]) {
      t.handlers.received!({ bytes })
    },
    fail(error: string) {
      t.handlers.error!({ error })
    },
    // What the server saw, reduced to id and outcome.
    reports: () =>
      b.sent.map((r) => {
        const d = r.data as Record<string, unknown>
        return [d.id, d.ok, d.response, d.error]
      }),
    writtenIds: () => t.writes.map((w) => w.bytes.join(',')),
  }
  return h
}

let warn: ReturnType<typeof vi.spyOn>
let info: ReturnType<typeof vi.spyOn>
beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {})
  info = vi.spyOn(console, 'info').mockImplementation(() => {})
})
afterEach(() => {
  vi.restoreAllMocks()
})

// ---------------------------------------------------------------- outcomes

type H = Awaited<ReturnType<typeof harness>>

// One command "d1" pushed and written in full, then `then` happens.
const afterOneWrite = (then: (h: H) => void) => async (h: H) => {
  h.dimmer('d1')
  await settle()
  await h.wrote(0, 3)
  then(h)
}

const outcomeCases: {
  name: string
  run(h: H): Promise<void>
  reports: unknown[][]
  writes: number
}[] = [
  {
    name: 'an answer completes the command with its bytes as hex',
    run: afterOneWrite((h) => h.answer([0xaa, 0xbb])),
    reports: [['d1', true, 'aa bb', '']],
    writes: 1,
  },
  {
    name: 'no answer within 2500 ms after the write gives a time-out',
    async run(h) {
      h.dimmer('d1')
      await settle()
      h.clock.advance(10_000) // the wait for the write itself has no limit
      await h.wrote(0, 3)
      h.clock.advance(2499)
      expect(h.b.sent).toHaveLength(0)
      h.clock.advance(1)
    },
    reports: [['d1', false, '', '响应超时']],
    writes: 1,
  },
  {
    name: 'a serial error ends the command with its text',
    run: afterOneWrite((h) => h.fail('串口操作失败: I/O error')),
    reports: [['d1', false, '', '串口操作失败: I/O error']],
    writes: 1,
  },
  {
    name: 'a serial error with an empty text reads "串口错误"',
    run: afterOneWrite((h) => h.fail('')),
    reports: [['d1', false, '', '串口错误']],
    writes: 1,
  },
  {
    name: 'a write that rejects is dropped without a report and the next one goes at once',
    async run(h) {
      h.dimmer('d1', '01')
      h.dimmer('d2', '02')
      await settle()
      await h.writeRejects(0, '串口未连接: 未找到串口')
      expect(warn).toHaveBeenCalledWith('[LightController] 串口写入异常:', '串口未连接: 未找到串口')
      expect(warn).toHaveBeenCalledWith('[LightController] 未执行串口写入，静默丢弃命令:', '01')
      await h.wrote(1, 1)
      h.answer([0x02])
    },
    reports: [['d2', true, '02', '']],
    writes: 2,
  },
  {
    name: 'a write of 0 bytes is dropped without a report or a timer',
    async run(h) {
      h.dimmer('d1', '01')
      h.dimmer('d2', '02')
      await settle()
      await h.wrote(0, 0)
      expect(h.clock.armed()).toBe(0)
      expect(h.t.writes).toHaveLength(2)
      h.clock.advance(5000)
    },
    reports: [],
    writes: 2,
  },
  {
    name: 'a second command waits until the first is answered',
    async run(h) {
      h.dimmer('d1', '01')
      h.dimmer('d2', '02')
      await settle()
      await h.wrote(0, 1)
      expect(h.t.writes).toHaveLength(1)
      h.answer([0x11])
      await settle()
      expect(h.t.writes).toHaveLength(2)
      await h.wrote(1, 1)
      h.clock.advance(2500)
    },
    reports: [
      ['d1', true, '11', ''],
      ['d2', false, '', '响应超时'],
    ],
    writes: 2,
  },
  {
    name: 'an answer before the write resolves completes it; the late write arms no timer',
    async run(h) {
      h.dimmer('d1', '01')
      h.dimmer('d2', '02')
      await settle()
      h.answer([0xaa])
      await settle()
      expect(h.t.writes).toHaveLength(2) // the next command started at once
      await h.wrote(0, 1)
      await h.wrote(1, 1)
      expect(h.clock.armed()).toBe(1) // only d2's timer
      h.answer([0xbb])
      h.clock.advance(5000)
    },
    reports: [
      ['d1', true, 'aa', ''],
      ['d2', true, 'bb', ''],
    ],
    writes: 2,
  },
  {
    name: 'chunks and errors while nothing is in flight are dropped',
    async run(h) {
      h.answer([0x01])
      h.fail('x')
      h.dimmer('d1', '01')
      await settle()
      await h.wrote(0, 1)
      h.answer([0x02, 0x03]) // first chunk is the whole answer
      h.answer([0x04]) // second half of a split answer, nothing in flight
    },
    reports: [['d1', true, '02 03', '']],
    writes: 1,
  },
  {
    name: 'stop with commands queued and one in flight reports nothing; the queue is gone after start',
    async run(h) {
      for (const id of ['d1', 'd2', 'd3', 'd4']) h.dimmer(id, '0' + id.slice(1))
      await settle()
      await h.wrote(0, 1)
      h.relay.stop()
      h.clock.advance(5000)
      h.answer([0xff])
      await h.relay.start()
      await settle()
      expect(h.t.writes).toHaveLength(1)
      h.dimmer('d5', '05')
      await settle()
      await h.wrote(1, 1)
      h.answer([0x55])
    },
    reports: [['d5', true, '55', '']],
    writes: 2,
  },
  {
    name: 'stop then start while a write is pending: the old write changes nothing',
    async run(h) {
      h.dimmer('d1', '01')
      await settle()
      h.relay.stop()
      await h.relay.start()
      h.dimmer('d2', '02')
      await settle()
      await h.wrote(0, 1) // d1's write answers late
      expect(h.clock.armed()).toBe(0)
      await h.wrote(1, 1)
      h.answer([0x22])
    },
    reports: [['d2', true, '22', '']],
    writes: 2,
  },
]

describe('relay outcomes', () => {
  it.each(outcomeCases)('$name', async ({ run, reports, writes }) => {
    const h = await harness()
    await run(h)
    await settle()
    expect(h.reports()).toEqual(reports)
    expect(h.t.writes).toHaveLength(writes)
  })
})

// ---------------------------------------------------------------- accepting

describe('accepting messages', () => {
  it.each([
    ['mode in lower case', { type: 'dimmer', data: { com: '01', mode: 'com' } }],
    ['blank com', { type: 'dimmer', data: { com: '   ', mode: 'COM' } }],
    ['com not text', { type: 'dimmer', data: { com: 1, mode: 'COM' } }],
    ['data as a list', { type: 'dimmer', data: ['01', 'COM'] }],
    ['data missing', { type: 'dimmer' }],
    ['other type', { type: 'message', data: { com: '01', mode: 'COM' } }],
    ['not an object', 'dimmer'],
    ['null', null],
  ])('ignores %s silently', async (_name, message) => {
    const h = await harness()
    h.b.push(message)
    await settle()
    expect(h.t.writes).toHaveLength(0)
    expect(warn).not.toHaveBeenCalled()
  })

  it('warns about invalid hex in mode COM and queues nothing', async () => {
    const h = await harness()
    h.dimmer('d1', ' 0x10 ')
    await settle()
    expect(h.t.writes).toHaveLength(0)
    expect(warn).toHaveBeenCalledWith('[LightController] 忽略非法的灯控命令:', '0x10')
  })

  it.each([
    ['COM pairs with blanks around', ' 01 ab\tFF ', 'COM', [0x01, 0xab, 0xff]],
    ['COM_ASCII trimmed, as UTF-8', '  ON 灯 \n', 'COM_ASCII', [0x4f, 0x4e, 0x20, 0xe7, 0x81, 0xaf]],
  ])('writes the bytes of %s', async (_name, com, mode, bytes) => {
    const h = await harness()
    h.dimmer('d1', com, mode)
    await settle()
    expect(h.t.writes.map((w) => w.bytes)).toEqual([bytes])
  })

  it('the bus listener never throws, even on a hostile message', async () => {
    const h = await harness()
    const hostile = {
      type: 'dimmer',
      get data(): unknown {
        throw new Error('boom')
      },
    }
    expect(() => h.b.push(hostile)).not.toThrow()
    // And the relay keeps working.
    h.dimmer('d1', '01')
    await settle()
    expect(h.t.writes).toHaveLength(1)
  })

  it('keeps the server data as it was when the command came, even if changed later', async () => {
    const h = await harness()
    const data = { com: '01', mode: 'COM', id: 'd1' }
    h.b.push({ type: 'dimmer', data })
    data.id = 'changed'
    await settle()
    await h.wrote(0, 1)
    h.answer([1])
    expect(h.reports()).toEqual([['d1', true, '01', '']])
  })

  it('logs the write with its byte count', async () => {
    const h = await harness()
    h.dimmer('d1')
    await settle()
    h.clock.advance(7)
    await h.wrote(0, 3)
    expect(info).toHaveBeenCalledWith('[LightController] 串口写入 3 字节，耗时 7 ms')
  })
})

// ---------------------------------------------------------------- report shape

describe('the report', () => {
  it('carries the server fields in their order, then ok, response and error, with time beside', async () => {
    const h = await harness()
    h.dimmer('d1')
    await settle()
    await h.wrote(0, 3)
    h.clock.advance(1234)
    h.answer([0xaa, 0xbb])
    expect(JSON.stringify(h.b.sent[0])).toBe(
      '{"type":"dimmer_status","data":{"com":"01 02 03","mode":"COM","id":"d1","ok":true,' +
        '"response":"aa bb","error":""},"time":"2026-07-01 10:00:01"}',
    )
  })

  it('a server field named like an added one keeps its place and takes the new value', () => {
    const report = buildReport({ error: 'old', com: 'x', ok: 'maybe', extra: 1 }, '', '响应超时', new Date(2026, 0, 2))
    expect(Object.keys(report)).toEqual(['type', 'data', 'time'])
    expect(Object.entries(report.data)).toEqual([
      ['error', '响应超时'],
      ['com', 'x'],
      ['ok', false],
      ['extra', 1],
      ['response', ''],
    ])
  })

  it.each([
    [new Date(2026, 6, 1, 10, 0, 0), '2026-07-01 10:00:00'],
    [new Date(2026, 0, 2, 3, 4, 5), '2026-01-02 03:04:05'],
    [new Date(2025, 11, 31, 23, 59, 59), '2025-12-31 23:59:59'],
  ])('time of %s reads %s', (date, text) => {
    expect(formatReportTime(date)).toBe(text)
  })

  it('parseDimmerMessage keeps every server field', () => {
    expect(parseDimmerMessage({ type: 'dimmer', data: { com: ' 0a ', mode: 'COM', id: 7, table: 't' } })).toEqual({
      data: { com: ' 0a ', mode: 'COM', id: 7, table: 't' },
      com: '0a',
      mode: 'COM',
      bytes: [10],
    })
  })
})

// ---------------------------------------------------------------- lifecycle

describe('start and stop', () => {
  it('start, stop and start in quick succession leave exactly one subscription of each', async () => {
    const t = fakeTransport()
    const b = fakeBus()
    const gate = deferred<void>()
    t.slowSubscriptions(gate.promise)
    const relay = createRelay(t.transport, b.bus, fakeClock())
    const first = relay.start()
    relay.stop()
    const second = relay.start()
    gate.resolve()
    await Promise.all([first, second])
    await settle()
    expect(t.subscriptions).toEqual({ received: 1, error: 1 })
    expect(b.listeners.size).toBe(1)
    relay.stop()
    expect(t.subscriptions).toEqual({ received: 0, error: 0 })
    expect(b.listeners.size).toBe(0)
  })

  it('a second start while running does nothing; stop while stopped does nothing', async () => {
    const h = await harness()
    await h.relay.start()
    expect(h.t.subscriptions).toEqual({ received: 1, error: 1 })
    expect(h.b.listeners.size).toBe(1)
    h.relay.stop()
    h.relay.stop()
    expect(h.t.transport.closed).toBe(1)
  })

  // The push channel opens right after login, while the relay is still
  // subscribing to the serial events: a command pushed then is kept.
  it('holds commands pushed while the serial line is being subscribed, then writes them in order', async () => {
    const t = fakeTransport()
    const b = fakeBus()
    const gate = deferred<void>()
    t.slowSubscriptions(gate.promise)
    const relay = createRelay(t.transport, b.bus, fakeClock())
    const started = relay.start()
    for (const id of ['1', '2']) b.push({ type: 'dimmer', data: { com: '0' + id, mode: 'COM', id: 'd' + id } })
    await settle()
    expect(t.writes).toHaveLength(0) // nothing is written before an answer can be heard
    gate.resolve()
    await started
    await settle()
    expect(t.writes.map((w) => w.bytes)).toEqual([[0x01]])
    t.writes[0].answer.resolve(1)
    await settle()
    t.handlers.received!({ bytes: [0xa1] })
    await settle()
    expect(t.writes.map((w) => w.bytes)).toEqual([[0x01], [0x02]])
    t.writes[1].answer.resolve(1)
    await settle()
    t.handlers.received!({ bytes: [0xa2] })
    expect(b.sent.map((r) => [(r.data as { id: string }).id, (r.data as { response: string }).response])).toEqual([
      ['d1', 'a1'],
      ['d2', 'a2'],
    ])
  })

  it.each([
    ['a stop', (relay: ReturnType<typeof createRelay>) => relay.stop(), false],
    ['a failed subscription', () => {}, true],
  ])('commands held during a start that %s ends are discarded', async (_name, interrupt, subscriptionFails) => {
    const t = fakeTransport()
    const b = fakeBus()
    const gate = deferred<void>()
    t.slowSubscriptions(gate.promise)
    const original = t.transport.onSerialError
    if (subscriptionFails) {
      t.transport.onSerialError = async () => {
        await gate.promise
        throw new Error('Command plugin:event|listen not allowed by ACL')
      }
    }
    const relay = createRelay(t.transport, b.bus, fakeClock())
    const started = relay.start()
    b.push({ type: 'dimmer', data: { com: '01', mode: 'COM', id: 'd1' } })
    interrupt(relay)
    gate.resolve()
    await started
    await settle()
    expect(b.listeners.size).toBe(0)
    t.slowSubscriptions(Promise.resolve())
    t.transport.onSerialError = original
    await relay.start()
    await settle()
    expect(t.writes).toHaveLength(0)
    expect(b.sent).toHaveLength(0)
  })

  it('a failed subscription leaves the relay stopped so a later start can try again', async () => {
    const t = fakeTransport()
    const b = fakeBus()
    const relay = createRelay(t.transport, b.bus, fakeClock())
    const original = t.transport.onSerialError
    t.transport.onSerialError = async () => {
      throw new Error('Command plugin:event|listen not allowed by ACL')
    }
    await relay.start()
    expect(t.subscriptions.received).toBe(0)
    expect(b.listeners.size).toBe(0)
    t.transport.onSerialError = original
    await relay.start()
    expect(t.subscriptions).toEqual({ received: 1, error: 1 })
  })
})

// ---------------------------------------------------------------- browser road

describe('browser road', () => {
  it('a port that is not ready drops the command silently and takes the next', async () => {
    const h = await harness(false)
    h.dimmer('d1', '01')
    h.dimmer('d2', '02')
    await settle()
    h.t.ensures[0].resolve(false)
    await settle()
    expect(warn).toHaveBeenCalledWith('[LightController] 浏览器串口未就绪，静默丢弃命令:', '01')
    h.t.ensures[1].resolve(true)
    await settle()
    expect(h.writtenIds()).toEqual(['2'])
    expect(h.b.sent).toHaveLength(0)
  })

  it('a stop and start while the port is being asked for never runs two commands at once', async () => {
    const h = await harness(false)
    h.dimmer('d1', '01')
    await settle()
    h.relay.stop()
    await h.relay.start()
    h.dimmer('d2', '02')
    await settle()
    h.t.ensures[1].resolve(true)
    await settle()
    expect(h.writtenIds()).toEqual(['2'])
    h.t.ensures[0].resolve(true) // the old relay's question is answered late
    await settle()
    expect(h.writtenIds()).toEqual(['2'])
    await h.wrote(0, 1)
    h.answer([0x22])
    expect(h.reports()).toEqual([['d2', true, '22', '']])
  })
})
