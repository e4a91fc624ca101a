// The one place the interface touches the light controller's serial line.
// Inside the desktop shell it goes through the shell's command and events;
// in a plain browser through a Web Serial port. Which road is decided once,
// when this module loads, for the page's whole life.
import { confirmBox } from '@/core/feedback'
import { createShellRoad } from './shellRoad'
import { createWebSerialRoad, type SerialLike } from './webSerialRoad'
import type { ErrorHandler, ReceivedHandler, Unsubscribe } from './types'

export const isNativeShell: boolean = Boolean((globalThis as { isNativeShell?: unknown }).isNativeShell)

const shellRoad = createShellRoad()

const webSerialRoad = createWebSerialRoad({
  serial: () => (globalThis.navigator as { serial?: SerialLike } | undefined)?.serial,
  storage: () => globalThis.sessionStorage,
  ask: () =>
    confirmBox('检测到当前为浏览器环境，是否连接串口灯控设备？', '连接串口', {
      confirmButtonText: '连接',
      cancelButtonText: '取消',
      closeOnClickModal: false,
      closeOnPressEscape: false,
    }),
})

const noSubscription: Unsubscribe = () => {}

/** Answers the count written. Shell: rejects with the shell's error text. Browser: 0 on failure. */
export function writeSerial(bytes: number[]): Promise<number> {
  return isNativeShell ? shellRoad.writeSerial(bytes) : webSerialRoad.writeSerial(bytes)
}

/** Browser road: nothing to subscribe; the Web Serial code calls the bound handlers itself. */
export async function onSerialReceived(handler: ReceivedHandler): Promise<Unsubscribe> {
  return isNativeShell ? shellRoad.onSerialReceived(handler) : noSubscription
}

export async function onSerialError(handler: ErrorHandler): Promise<Unsubscribe> {
  return isNativeShell ? shellRoad.onSerialError(handler) : noSubscription
}

export function ensureWebSerial(): Promise<boolean> {
  return webSerialRoad.ensureWebSerial()
}

export async function closeWebSerial(): Promise<void> {
  if (!isNativeShell) await webSerialRoad.closeWebSerial()
}

/** Where the browser port's chunks and failures go. */
export function bindWebSerialHandlers(received: ReceivedHandler, error: ErrorHandler): void {
  webSerialRoad.bindHandlers(received, error)
}
