// Shapes the serial transport hands to the relay, the same on both roads.

/** A chunk the controller sent: byte values in the order received. */
export interface SerialChunk {
  bytes: number[]
}

/** A failure of the serial line, with its own text. */
export interface SerialFault {
  error: string
}

export type ReceivedHandler = (chunk: SerialChunk) => void
export type ErrorHandler = (fault: SerialFault) => void
export type Unsubscribe = () => void
