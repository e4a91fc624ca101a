import { describe, expect, it, vi } from 'vitest'
import { createShellRoad, type ShellBridge } from './shellRoad'

// A stand-in for the shell's page bridge: records every call in order and
// lets the test fire native events at the registered callbacks.
function fakeBridge(answers: Record<string, unknown> = {}) {
  const calls: unknown[][] = []
  const callbacks = new Map<number, { fn: (arg: unknown) => void; once: boolean }>()
  let nextId = 100
  let nextEventId = 7
  const bridge: ShellBridge = {
    internals: {
      invoke: vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
        calls.push(['invoke', cmd, args])
        if (cmd === 'plugin:event|listen') return nextEventId++
        if (cmd in answers) {
          const a = answers[cmd]
          // The shell's bridge rejects with the error's text, not an Error.
          // eslint-disable-next-line @typescript-eslint/only-throw-error
          if (a instanceof Error) throw a.message
          return a
        }
        return null
      }),
      transformCallback: (fn, once = false) => {
        const id = nextId++
        callbacks.set(id, { fn, once })
        calls.push(['transformCallback', id, once])
        return id
      },
    },
    events: {
      unregisterListener: (event, eventId) => {
        calls.push(['unregisterListener', event, eventId])
      },
    },
  }
  const emit = (handler: number, event: string, payload: unknown) =>
    callbacks.get(handler)!.fn({ event, id: 0, payload })
  return { bridge, calls, emit }
}

describe('shell road', () => {
  it('writeSerial sends the bytes as data and answers the count', async () => {
    const { bridge, calls } = fakeBridge({ write_serial: 3 })
    const road = createShellRoad(() => bridge)
    await expect(road.writeSerial([1, 2, 3])).resolves.toBe(3)
    expect(calls).toEqual([['invoke', 'write_serial', { data: [1, 2, 3] }]])
  })

  it('writeSerial rejects with the shell error text', async () => {
    const { bridge } = fakeBridge({ write_serial: new Error('串口未连接: 未找到串口') })
    const road = createShellRoad(() => bridge)
    await expect(road.writeSerial([1])).rejects.toBe('串口未连接: 未找到串口')
  })

  it.each([
    ['onSerialReceived', 'serial:received', { bytes: [0xaa, 0xbb] }],
    ['onSerialError', 'serial:error', { error: '串口操作失败: EIO' }],
  ] as const)(
    '%s listens with a lasting callback, passes the payload alone, and unsubscribes in order',
    async (method, event, payload) => {
      const { bridge, calls, emit } = fakeBridge()
      const road = createShellRoad(() => bridge)
      const got: unknown[] = []
      const record = (p: unknown) => void got.push(p)
      const end = method === 'onSerialReceived' ? await road.onSerialReceived(record) : await road.onSerialError(record)
      expect(calls).toEqual([
        ['transformCallback', 100, false],
        ['invoke', 'plugin:event|listen', { event, target: { kind: 'Any' }, handler: 100 }],
      ])
      emit(100, event, payload)
      emit(100, event, payload)
      expect(got).toEqual([payload, payload])

      calls.length = 0
      end()
      end()
      expect(calls).toEqual([
        ['unregisterListener', event, 7],
        ['invoke', 'plugin:event|unlisten', { event, eventId: 7 }],
      ])
    },
  )
})
