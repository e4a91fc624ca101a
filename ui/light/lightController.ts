// The page's one light-controller relay, wired to the real serial transport
// and the push channel. The shell layout starts it on mount and stops it on
// unmount; every controller handed out drives the same relay.
import { sendSocketMessage, subscribeSocketMessage } from '@/push/bus'
import { createRelay, type Relay } from './relay'
import * as transport from './serialTransport'

export interface LightController {
  start(): Promise<void>
  stop(): void
}

let relay: Relay | null = null

function pageRelay(): Relay {
  if (!relay) {
    const r = createRelay(transport, { subscribe: subscribeSocketMessage, send: sendSocketMessage })
    transport.bindWebSerialHandlers(r.handleReceived, r.handleError)
    relay = r
  }
  return relay
}

export function createLightController(): LightController {
  const r = pageRelay()
  return {
    start: () => r.start(),
    stop: () => r.stop(),
  }
}
