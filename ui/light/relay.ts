// The light-controller relay: takes the light-control frames the server
// pushes, writes them to the serial line one at a time and reports each
// outcome (answer, serial error or time-out) back over the push channel.
// It never looks inside a frame or an answer.
import { isRecord } from '@/core/values'
import { bytesToHex, hexToBytes } from './hex'
import type { ErrorHandler, ReceivedHandler, SerialChunk, SerialFault, Unsubscribe } from './types'

export const ANSWER_TIMEOUT_MS = 2500

export interface RelayTransport {
  isNativeShell: boolean
  ensureWebSerial(): Promise<boolean>
  writeSerial(bytes: number[]): Promise<number>
  onSerialReceived(handler: ReceivedHandler): Promise<Unsubscribe>
  onSerialError(handler: ErrorHandler): Promise<Unsubscribe>
  closeWebSerial(): Promise<void> | void
}

export interface RelayBus {
  subscribe(listener: (message: unknown) => void): Unsubscribe
  send(message: object): boolean
}

export interface RelayClock {
  /** Milliseconds, for the write's duration only. */
  now(): number
  /** The wall-clock moment a report is made. */
  date(): Date
  setTimeout(fn: () => void, ms: number): unknown
  clearTimeout(handle: unknown): void
}

export interface DimmerCommand {
  data: Record<string, unknown>
  com: string
  mode: 'COM' | 'COM_ASCII'
  bytes: number[]
}

export interface DimmerStatusReport {
  type: 'dimmer_status'
  data: Record<string, unknown> & { ok: boolean; response: string; error: string }
  time: string
}

export interface Relay {
  start(): Promise<void>
  stop(): void
  handleMessage(message: unknown): void
  handleReceived: ReceivedHandler
  handleError: ErrorHandler
}

const LOG = '[LightController] '

export const systemClock: RelayClock = {
  now: () => (typeof performance !== 'undefined' ? performance.now() : Date.now()),
  date: () => new Date(),
  setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
}

const utf8 = new TextEncoder()

/** A "dimmer" message turned into a command, or null when it is not one to relay. */
export function parseDimmerMessage(message: unknown): DimmerCommand | null {
  if (!isRecord(message) || message.type !== 'dimmer') return null
  const data = message.data
  if (!isRecord(data)) return null
  const { com: rawCom, mode } = data
  if (typeof rawCom !== 'string') return null
  const com = rawCom.trim()
  if (com === '') return null
  if (mode !== 'COM' && mode !== 'COM_ASCII') return null
  let bytes: number[]
  if (mode === 'COM_ASCII') {
    bytes = Array.from(utf8.encode(com))
  } else {
    try {
      bytes = hexToBytes(com)
    } catch {
      console.warn(`${LOG}忽略非法的灯控命令:`, com)
      return null
    }
  }
  // A copy, so a later change by another subscriber cannot alter the report.
  return { data: { ...data }, com, mode, bytes }
}

function two(n: number): string {
  return String(n).padStart(2, '0')
}

/** Local time written "YYYY-MM-DD HH:mm:ss". */
export function formatReportTime(d: Date): string {
  return (
    `${String(d.getFullYear()).padStart(4, '0')}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
    `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`
  )
}

/**
 * The server's own fields come back first, in their order; ok, response and
 * error follow (a server field of the same name keeps its place).
 */
export function buildReport(
  data: Record<string, unknown>,
  response: string,
  error: string,
  at: Date,
): DimmerStatusReport {
  return {
    type: 'dimmer_status',
    data: { ...data, ok: error === '', response, error },
    time: formatReportTime(at),
  }
}

interface InFlight {
  data: Record<string, unknown>
  timer: unknown
}

export function createRelay(transport: RelayTransport, bus: RelayBus, clock: RelayClock = systemClock): Relay {
  let running = false
  // Set once both serial subscriptions are in place: commands taken before
  // that wait in the queue, since an answer could not be heard yet.
  let listening = false
  // Bumped by every start and stop: work begun under an older number belongs
  // to a relay that no longer exists and ends without touching anything.
  let generation = 0
  const queue: DimmerCommand[] = []
  let inFlight: InFlight | null = null
  let busy = false
  let endBus: Unsubscribe | null = null
  let endReceived: Unsubscribe | null = null
  let endError: Unsubscribe | null = null

  const isCurrent = (gen: number) => running && gen === generation

  function end(unsubscribe: Unsubscribe | null): void {
    if (!unsubscribe) return
    try {
      unsubscribe()
    } catch (error) {
      console.warn(`${LOG}取消订阅失败:`, error)
    }
  }

  function pump(): void {
    if (busy || !running || !listening) return
    const next = queue.shift()
    if (!next) return
    busy = true
    void execute(next, generation)
  }

  async function execute(command: DimmerCommand, gen: number): Promise<void> {
    if (!transport.isNativeShell) {
      let ready: boolean
      try {
        ready = await transport.ensureWebSerial()
      } catch {
        ready = false
      }
      if (!isCurrent(gen)) return
      if (!ready) {
        console.warn(`${LOG}浏览器串口未就绪，静默丢弃命令:`, command.com)
        busy = false
        pump()
        return
      }
    }

    const record: InFlight = { data: command.data, timer: null }
    inFlight = record
    const startedAt = clock.now()
    let count: number
    try {
      count = await transport.writeSerial(command.bytes)
    } catch (error) {
      console.warn(`${LOG}串口写入异常:`, error)
      count = 0
    }
    // Stopped or restarted meanwhile: the stop already cleared everything.
    if (!isCurrent(gen)) return
    // Answered (or failed) while the write was pending: already reported.
    if (inFlight !== record) return
    if (!(count > 0)) {
      console.warn(`${LOG}未执行串口写入，静默丢弃命令:`, command.com)
      inFlight = null
      busy = false
      pump()
      return
    }
    console.info(`${LOG}串口写入 ${count} 字节，耗时 ${Math.round(clock.now() - startedAt)} ms`)
    record.timer = clock.setTimeout(() => {
      if (inFlight === record) complete('', '响应超时')
    }, ANSWER_TIMEOUT_MS)
  }

  // With nothing in flight (the rest of a split answer, a late failure) there
  // is nothing to report; the queue only moves on.
  function complete(response: string, error: string): void {
    const record = inFlight
    if (!record) {
      pump()
      return
    }
    if (record.timer !== null) clock.clearTimeout(record.timer)
    inFlight = null
    busy = false
    try {
      bus.send(buildReport(record.data, response, error, clock.date()))
    } catch (sendError) {
      console.warn(`${LOG}状态上报失败:`, sendError)
    }
    pump()
  }

  function handleMessage(message: unknown): void {
    // Runs inside the push channel's delivery: it must never throw.
    try {
      if (!running) return
      const command = parseDimmerMessage(message)
      if (!command) return
      queue.push(command)
      pump()
    } catch (error) {
      console.warn(`${LOG}处理灯控消息失败:`, error)
    }
  }

  function handleReceived(chunk: SerialChunk): void {
    try {
      complete(bytesToHex(Array.isArray(chunk?.bytes) ? chunk.bytes : []), '')
    } catch (error) {
      console.warn(`${LOG}处理串口数据失败:`, error)
    }
  }

  function handleError(fault: SerialFault): void {
    try {
      complete('', typeof fault?.error === 'string' && fault.error !== '' ? fault.error : '串口错误')
    } catch (error) {
      console.warn(`${LOG}处理串口错误失败:`, error)
    }
  }

  async function start(): Promise<void> {
    if (running) return
    running = true
    const gen = ++generation
    // Commands are taken from now on: the push channel may deliver one
    // before the serial subscriptions below are in place. They wait in the
    // queue until the line is heard.
    endBus = bus.subscribe(handleMessage)
    let received: Unsubscribe | null = null
    let errors: Unsubscribe | null = null
    try {
      received = await transport.onSerialReceived(handleReceived)
      if (!isCurrent(gen)) {
        end(received)
        return
      }
      errors = await transport.onSerialError(handleError)
      if (!isCurrent(gen)) {
        end(received)
        end(errors)
        return
      }
    } catch (error) {
      console.warn(`${LOG}控制器启动失败:`, error)
      end(received)
      end(errors)
      // Left stopped, so the next start tries again; the commands it held
      // are discarded without a report, as a stop discards them.
      if (isCurrent(gen)) {
        running = false
        generation++
        end(endBus)
        endBus = null
        queue.length = 0
      }
      return
    }
    endReceived = received
    endError = errors
    listening = true
    console.info(`${LOG}控制器已启动`)
    pump()
  }

  function stop(): void {
    if (!running) return
    running = false
    listening = false
    generation++
    end(endBus)
    end(endReceived)
    end(endError)
    endBus = endReceived = endError = null
    queue.length = 0
    if (inFlight) {
      if (inFlight.timer !== null) clock.clearTimeout(inFlight.timer)
      inFlight = null
    }
    busy = false
    try {
      Promise.resolve(transport.closeWebSerial()).catch(() => {})
    } catch {
      // Closing a port that is already gone is not a failure of stop.
    }
  }

  return { start, stop, handleMessage, handleReceived, handleError }
}
