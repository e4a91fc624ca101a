import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest'

// The page's relay wired to the real transport on the shell road: the shell's
// page bridge is faked on the globals before the module loads, and the push
// channel is mocked.
const bus = vi.hoisted(() => {
  const listeners = new Set<(m: unknown) => void>()
  return { listeners, sent: [] as unknown[] }
})

vi.mock('@/push/bus', () => ({
  subscribeSocketMessage(listener: (m: unknown) => void) {
    bus.listeners.add(listener)
    return () => bus.listeners.delete(listener)
  },
  sendSocketMessage(message: object) {
    bus.sent.push(message)
    return true
  },
}))

// The browser road's question is never asked here.
vi.mock('@/core/feedback', () => ({ confirmBox: vi.fn(async () => false) }))

const shell = {
  callbacks: new Map<number, (arg: unknown) => void>(),
  invokes: [] as [string, unknown][],
  listening: new Map<number, string>(),
}

beforeAll(() => {
  let nextCallback = 1
  let nextEvent = 1
  Object.assign(globalThis, {
    isNativeShell: true,
    shellInternals: {
      transformCallback(fn: (arg: unknown) => void) {
        shell.callbacks.set(nextCallback, fn)
        return nextCallback++
      },
      async invoke(cmd: string, args: Record<string, unknown>) {
        shell.invokes.push([cmd, args])
        if (cmd === 'write_serial') return (args.data as number[]).length
        if (cmd === 'plugin:event|listen') {
          shell.listening.set(nextEvent, `${String(args.event)}#${String(args.handler)}`)
          return nextEvent++
        }
        if (cmd === 'plugin:event|unlisten') shell.listening.delete(args.eventId as number)
        return null
      },
    },
    shellEventInternals: { unregisterListener() {} },
  })
  vi.spyOn(console, 'info').mockImplementation(() => {})
})

afterEach(() => {
  bus.sent.length = 0
  shell.invokes.length = 0
})

function emit(event: string, payload: unknown) {
  for (const [eventId, key] of shell.listening) {
    const [name, handler] = key.split('#')
    if (name === event) shell.callbacks.get(Number(handler))!({ event, id: eventId, payload })
  }
}

const settle = () => new Promise((r) => setTimeout(r, 0))

describe('createLightController inside the shell', () => {
  it('relays a pushed frame to write_serial and the answer back as dimmer_status', async () => {
    const { createLightController } = await import('./lightController')
    const a = createLightController()
    const b = createLightController()
    await a.start()
    await b.start() // the same relay: already running
    expect(bus.listeners.size).toBe(1)
    expect([...shell.listening.values()].map((k) => k.split('#')[0]).sort()).toEqual([
      'serial:error',
      'serial:received',
    ])

    for (const l of bus.listeners) l({ type: 'dimmer', data: { com: '01 02 03', mode: 'COM', id: 'd1' } })
    await settle()
    expect(shell.invokes).toContainEqual(['write_serial', { data: [1, 2, 3] }])
    emit('serial:received', { bytes: [0xaa, 0xbb] })
    expect(bus.sent).toEqual([
      {
        type: 'dimmer_status',
        data: { com: '01 02 03', mode: 'COM', id: 'd1', ok: true, response: 'aa bb', error: '' },
        time: expect.stringMatching(/^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/) as unknown,
      },
    ])

    b.stop()
    expect(bus.listeners.size).toBe(0)
    await settle()
    expect(shell.listening.size).toBe(0)
  })
})
