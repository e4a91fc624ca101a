// The serial line in a plain browser: one Web Serial port, asked for when the
// first command needs it and remembered for the browser tab's session.
import type { ErrorHandler, ReceivedHandler } from './types'

// The little of Web Serial this road uses, typed here because the DOM
// typings do not carry it.
export interface SerialReaderLike {
  read(): Promise<{ value?: Uint8Array; done: boolean }>
  cancel(reason?: unknown): Promise<void>
  releaseLock(): void
}

export interface SerialWriterLike {
  write(chunk: Uint8Array): Promise<void>
  releaseLock(): void
}

export interface SerialPortLike {
  readonly readable: { getReader(): SerialReaderLike } | null
  readonly writable: { getWriter(): SerialWriterLike } | null
  open(options: {
    baudRate: number
    dataBits: number
    stopBits: number
    parity: string
    flowControl: string
  }): Promise<void>
  close(): Promise<void>
  addEventListener(type: 'disconnect', listener: () => void): void
  removeEventListener(type: 'disconnect', listener: () => void): void
}

export interface SerialLike {
  getPorts(): Promise<SerialPortLike[]>
  requestPort(): Promise<SerialPortLike>
}

export interface WebSerialEnv {
  /** The browser's Web Serial entry point, or undefined where there is none. */
  serial(): SerialLike | undefined
  /** The tab's session storage, or undefined where it cannot be used. */
  storage(): Pick<Storage, 'getItem' | 'setItem'> | undefined
  /** Asks the user whether to connect; true only for "连接". */
  ask(): Promise<boolean>
}

export interface WebSerialRoad {
  ensureWebSerial(): Promise<boolean>
  writeSerial(bytes: number[]): Promise<number>
  closeWebSerial(): Promise<void>
  /** Where incoming chunks and line failures go (the relay's handlers). */
  bindHandlers(received: ReceivedHandler, error: ErrorHandler): void
}

export const DECISION_KEY = 'light_web_serial_decision'
export const LINE_SETTINGS = { baudRate: 9600, dataBits: 8, stopBits: 1, parity: 'none', flowControl: 'none' }

type Decision = 'granted' | 'denied' | null

// One open port and what hangs off it. A port object can be opened again
// after it was lost, so each opening gets its own session.
interface PortSession {
  port: SerialPortLike
  reader: SerialReaderLike | null
  closing: boolean
  onDisconnect: () => void
  loopDone: Promise<void>
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message
  }
  return String(error ?? '')
}

export function createWebSerialRoad(env: WebSerialEnv): WebSerialRoad {
  let session: PortSession | null = null
  let pending: Promise<boolean> | null = null
  let onReceived: ReceivedHandler = () => {}
  let onError: ErrorHandler = () => {}
  // Writes take turns: the outgoing stream takes one writer at a time, and
  // an answer can complete a command while its write is still pending, so
  // the next command's write would find the stream locked and be dropped.
  let lastWrite: Promise<unknown> = Promise.resolve()

  function readDecision(): Decision {
    try {
      const value = env.storage()?.getItem(DECISION_KEY)
      return value === 'granted' || value === 'denied' ? value : null
    } catch {
      return null
    }
  }

  function storeDecision(decision: 'granted' | 'denied'): void {
    try {
      env.storage()?.setItem(DECISION_KEY, decision)
    } catch {
      // Without session storage the question simply comes again next time.
    }
  }

  async function closePort(port: SerialPortLike): Promise<void> {
    try {
      await port.close()
    } catch {
      // Already closed or gone with the device.
    }
  }

  async function readLoop(s: PortSession): Promise<void> {
    let streamDone = false
    // A read error that is not fatal leaves the port with a fresh incoming
    // stream; only when there is none left has the port really failed.
    while (!s.closing && s.port.readable) {
      let reader: SerialReaderLike
      try {
        reader = s.port.readable.getReader()
      } catch (error) {
        onError({ error: errorText(error) })
        break
      }
      s.reader = reader
      try {
        for (;;) {
          const { value, done } = await reader.read()
          if (done) {
            streamDone = true
            break
          }
          if (value && value.length > 0) onReceived({ bytes: Array.from(value) })
        }
      } catch (error) {
        if (!s.closing) onError({ error: errorText(error) })
      } finally {
        try {
          reader.releaseLock()
        } catch {
          // The lock went with the stream.
        }
        if (s.reader === reader) s.reader = null
      }
      if (streamDone) return
    }
    if (s.closing) return
    // The port can no longer be read: forget it and close it, so the next
    // command opens it afresh instead of writing into a dead port.
    forget(s)
    if (!(session && session.port === s.port)) await closePort(s.port)
  }

  // Lets go of an opening: no longer the current one, and deaf to its
  // device's unplugging.
  function forget(s: PortSession): void {
    if (session === s) session = null
    s.port.removeEventListener('disconnect', s.onDisconnect)
  }

  async function openPort(port: SerialPortLike): Promise<boolean> {
    try {
      await port.open({ ...LINE_SETTINGS })
    } catch (error) {
      console.warn('[LightController] 浏览器串口打开失败:', error)
      return false
    }
    const s: PortSession = {
      port,
      reader: null,
      closing: false,
      onDisconnect: () => {
        if (session !== s) return
        console.warn('[LightController] 浏览器串口已断开')
        session = null
        onError({ error: '串口已断开' })
      },
      loopDone: Promise.resolve(),
    }
    session = s
    port.addEventListener('disconnect', s.onDisconnect)
    s.loopDone = readLoop(s)
    return true
  }

  async function connect(serial: SerialLike): Promise<boolean> {
    if (readDecision() === 'granted') {
      try {
        const ports = await serial.getPorts()
        if (ports.length > 0 && (await openPort(ports[0]))) return true
      } catch (error) {
        console.warn('[LightController] 浏览器串口恢复失败:', error)
      }
    }
    if (!(await env.ask())) {
      storeDecision('denied')
      return false
    }
    let port: SerialPortLike
    try {
      port = await serial.requestPort()
    } catch (error) {
      console.warn('[LightController] 浏览器串口连接取消/失败:', error)
      storeDecision('denied')
      return false
    }
    if (!(await openPort(port))) return false
    storeDecision('granted')
    return true
  }

  // Never rejects: a failure answers 0.
  async function writeNow(bytes: number[]): Promise<number> {
    const writable = session?.port.writable
    if (!writable) return 0
    let writer: SerialWriterLike | null = null
    try {
      writer = writable.getWriter()
      await writer.write(Uint8Array.from(bytes))
      return bytes.length
    } catch (error) {
      console.warn('[LightController] 浏览器串口写入失败:', error)
      return 0
    } finally {
      // Released whatever happened: a held lock would refuse every later write.
      try {
        writer?.releaseLock()
      } catch {
        // Nothing left to release.
      }
    }
  }

  return {
    async ensureWebSerial() {
      const serial = env.serial()
      if (!serial) return false
      if (readDecision() === 'denied') return false
      if (session) return true
      // Callers that overlap share one attempt: one question, one port.
      if (!pending) {
        pending = connect(serial)
          .catch((error) => {
            console.warn('[LightController] 浏览器串口连接取消/失败:', error)
            return false
          })
          .finally(() => {
            pending = null
          })
      }
      return pending
    },

    writeSerial(bytes) {
      const turn = lastWrite.then(() => writeNow(bytes))
      lastWrite = turn
      return turn
    },

    async closeWebSerial() {
      const s = session
      if (!s) return
      forget(s)
      s.closing = true
      try {
        await s.reader?.cancel()
      } catch {
        // The stream may already be gone.
      }
      // The port closes only once the read loop has let go of its stream.
      await s.loopDone.catch(() => {})
      s.reader = null
      await closePort(s.port)
    },

    bindHandlers(received, error) {
      onReceived = received
      onError = error
    },
  }
}
