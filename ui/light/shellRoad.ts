// The serial line as the desktop shell offers it: one command to write and
// two native events to hear back, all through the shell's page bridge.
import type { ErrorHandler, ReceivedHandler, Unsubscribe } from './types'

export interface ShellInternals {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>
  transformCallback(fn: (arg: unknown) => void, once?: boolean): number
}

export interface ShellEventInternals {
  unregisterListener(event: string, eventId: number): void
}

export interface ShellBridge {
  internals: ShellInternals
  events: ShellEventInternals
}

export interface ShellRoad {
  writeSerial(bytes: number[]): Promise<number>
  onSerialReceived(handler: ReceivedHandler): Promise<Unsubscribe>
  onSerialError(handler: ErrorHandler): Promise<Unsubscribe>
}

export const SERIAL_RECEIVED_EVENT = 'serial:received'
export const SERIAL_ERROR_EVENT = 'serial:error'

/** The shell's globals, read when first needed (they exist before any page script). */
export function pageShellBridge(): ShellBridge {
  const g = globalThis as unknown as {
    shellInternals?: ShellInternals
    shellEventInternals?: ShellEventInternals
  }
  if (!g.shellInternals || !g.shellEventInternals) {
    throw new Error('shell bridge missing')
  }
  return { internals: g.shellInternals, events: g.shellEventInternals }
}

export function createShellRoad(getBridge: () => ShellBridge = pageShellBridge): ShellRoad {
  async function listen(event: string, deliver: (payload: unknown) => void): Promise<Unsubscribe> {
    const { internals, events } = getBridge()
    // A lasting callback: the shell calls it for every event of this name.
    const handler = internals.transformCallback((message) => {
      deliver((message as { payload?: unknown } | null)?.payload)
    }, false)
    const eventId = Number(await internals.invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler }))
    let ended = false
    return () => {
      if (ended) return
      ended = true
      // The page-side record goes first, so no event reaches a listener
      // that is being taken down.
      events.unregisterListener(event, eventId)
      internals.invoke('plugin:event|unlisten', { event, eventId }).catch(() => {})
    }
  }

  return {
    async writeSerial(bytes) {
      const answer = await getBridge().internals.invoke('write_serial', { data: Array.from(bytes, Number) })
      const count = Number(answer)
      return Number.isFinite(count) ? count : 0
    },
    onSerialReceived(handler) {
      return listen(SERIAL_RECEIVED_EVENT, (payload) => handler(payload as { bytes: number[] }))
    },
    onSerialError(handler) {
      return listen(SERIAL_ERROR_EVENT, (payload) => handler(payload as { error: string }))
    },
  }
}
