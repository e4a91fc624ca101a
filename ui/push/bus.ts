// Push-channel bus. Placeholder until the push channel lands: nothing is
// delivered and nothing can be sent.

export interface SocketMessage {
  type: string
  [key: string]: unknown
}

export type SocketListener = (message: SocketMessage) => void

export function subscribeSocketMessage(_listener: SocketListener): () => void {
  return () => {}
}

export function sendSocketMessage(_message: object): boolean {
  return false
}
