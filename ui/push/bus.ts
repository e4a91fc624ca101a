// The socket message bus: every pushed message goes to each subscriber, in
// the order they subscribed, before the messages store lists it. The one
// sender (the light relay's reports) writes through the store's current
// client.

/**
 * One pushed message: the JSON value of a text frame, usually an object with
 * a text `type`. Frames that are not JSON arrive as `{type:"raw", data}`.
 * A frame whose JSON value is not an object (a number, an array, null) is
 * handed on unchanged, so a listener must not take the shape for granted.
 */
export interface SocketMessage {
  type: string
  [key: string]: unknown
}

export type SocketListener = (message: SocketMessage) => void

/** What the bus needs of the current push-channel client. */
export interface SocketSender {
  send(message: unknown): boolean
}

const listeners = new Set<SocketListener>()
let sender: SocketSender | null = null

/** Adds `listener` (at most once) and answers the function that removes it. */
export function subscribeSocketMessage(listener: SocketListener): () => void {
  listeners.add(listener)
  return () => {
    listeners.delete(listener)
  }
}

/** Sends `message` as JSON over the channel; false when it is not open. */
export function sendSocketMessage(message: object): boolean {
  return sender ? sender.send(message) : false
}

/** The store names its current client here, or none after a stop. */
export function setSocketSender(next: SocketSender | null): void {
  sender = next
}

/**
 * Hands `message` to every listener in subscription order. A listener that
 * throws is logged and skipped: the others, and the message list after them,
 * still get the message.
 */
export function deliverSocketMessage(message: SocketMessage): void {
  for (const listener of listeners) {
    try {
      listener(message)
    } catch (err) {
      console.error('[Socket] message subscriber failed', err)
    }
  }
}
