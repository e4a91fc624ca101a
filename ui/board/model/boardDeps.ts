// What the board needs from outside: the server, the clock, the toasts and
// the push channel. They come in as dependencies so every rule of the board
// can be exercised without a page.
import { isRecord } from '@/core/values'

export interface TableApiLike {
  typeList(params: { stadium_id: string }): Promise<unknown>
  list(params: { type_code: string }): Promise<unknown>
  open(body: { id: string; minutes?: number }): Promise<unknown>
  close(body: { id: string }): Promise<unknown>
}

export interface BillingBody {
  id: string
  order_id: string
}

export interface BillingApiLike {
  list(params: { order_id: string }): Promise<unknown>
  stop(body: BillingBody): Promise<unknown>
  pause(body: BillingBody): Promise<unknown>
  resume(body: BillingBody): Promise<unknown>
}

export interface OrderApiLike {
  settle(body: { id: string }): Promise<unknown>
}

export interface ConfirmOptions {
  type: 'warning'
  confirmButtonText: string
  cancelButtonText: string
}

export interface BoardDeps {
  tableApi: TableApiLike
  billingApi: BillingApiLike
  orderApi: OrderApiLike
  stadiumId: () => string
  now: () => number
  notify: {
    success(message: string): void
    warning(message: string): void
    error(message: string): void
  }
  confirm: (message: string, title: string, options: ConfirmOptions) => Promise<boolean>
  /** Diagnostic console line; never given a request or its headers. */
  logWarning: (text: string, detail: Record<string, unknown>) => void
  subscribe: (listener: (message: unknown) => void) => () => void
}

/** The message a failure carries, or '' when it carries none. */
export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message
  if (typeof error === 'string') return error
  if (isRecord(error) && typeof error.message === 'string') return error.message
  return ''
}

/** A reply whose `data` is not the list the call answers. */
export class ListShapeError extends Error {}
