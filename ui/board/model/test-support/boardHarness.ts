// Test support for the board's model: a server whose every answer the test
// gives by hand, a board wired to it, and the two-type fixture.
import { afterEach, beforeEach, vi } from 'vitest'
import { createTableBoard, type BoardDeps } from '../board'
import { useFixedZone } from './fixedZone'

// Before any local time below is worked out.
useFixedZone('Asia/Shanghai')

interface Call {
  method: string
  arg: Record<string, unknown>
  resolve: (data: unknown) => void
  reject: (error: unknown) => void
}

/** A server whose every answer the test gives by hand, in any order. */
export function fakeServer() {
  const calls: Call[] = []
  const pending = () => calls.filter((c) => !(c as Call & { done?: boolean }).done)
  const method =
    (name: string) =>
    (arg: object): Promise<unknown> =>
      new Promise((resolve, reject) => {
        const call: Call & { done?: boolean } = {
          method: name,
          arg: arg as Record<string, unknown>,
          resolve: (d) => {
            call.done = true
            resolve(d)
          },
          reject: (e) => {
            call.done = true
            reject(e)
          },
        }
        calls.push(call)
      })
  const find = (name: string, match: Record<string, unknown> = {}) => {
    const call = pending().find((c) => c.method === name && Object.entries(match).every(([k, v]) => c.arg[k] === v))
    if (!call)
      throw new Error(
        `no pending ${name} ${JSON.stringify(match)}; pending: ${JSON.stringify(pending().map((c) => [c.method, c.arg]))}`,
      )
    return call
  }
  return {
    calls,
    pending,
    names: () => calls.map((c) => `${c.method} ${Object.values(c.arg).join(',')}`),
    answer: async (name: string, match: Record<string, unknown>, data: unknown) => {
      find(name, match).resolve(data)
      await flush()
    },
    fail: async (name: string, match: Record<string, unknown>, message: string) => {
      find(name, match).reject(new Error(message))
      await flush()
    },
    tableApi: { typeList: method('typeList'), list: method('tableList'), open: method('open'), close: method('close') },
    billingApi: { list: method('billingList'), stop: method('stop'), pause: method('pause'), resume: method('resume') },
    orderApi: { settle: method('settle') },
  }
}

export async function flush() {
  for (let i = 0; i < 20; i++) await Promise.resolve()
}

export const T0 = new Date(2026, 6, 1, 10, 0, 0).getTime()

export type Board = ReturnType<typeof setup>['board']

export function setup(options: { stadiumId?: string; confirm?: boolean | (() => Promise<boolean>) } = {}) {
  const server = fakeServer()
  const toasts: string[] = []
  const warnings: [string, Record<string, unknown>][] = []
  let listener: ((m: unknown) => void) | null = null
  const now = vi.fn(() => Date.now())
  const box = options.confirm
  const confirm = vi.fn(typeof box === 'function' ? box : async () => box ?? true)
  const deps: BoardDeps = {
    tableApi: server.tableApi,
    billingApi: server.billingApi,
    orderApi: server.orderApi,
    stadiumId: () => options.stadiumId ?? 's1',
    now,
    notify: {
      success: (m) => toasts.push(`success:${m}`),
      warning: (m) => toasts.push(`warning:${m}`),
      error: (m) => toasts.push(`error:${m}`),
    },
    confirm,
    logWarning: (text, detail) => warnings.push([text, detail]),
    subscribe: (l) => {
      listener = l
      return () => {
        listener = null
      }
    },
  }
  const board = createTableBoard(deps)
  return {
    server,
    board,
    toasts,
    warnings,
    now,
    confirm,
    push: (m: unknown) => listener?.(m),
    hasListener: () => listener !== null,
  }
}

export const TYPES = [
  { id: 1, code: 'a', name: '中式', sort: 2 },
  { id: 2, code: 'b', name: '斯诺克', sort: 1 },
]
export const rowsA = [
  { id: 1, number: 'A1', status: 2, order_id: 'oa1', billing_id: 'ba1' },
  { id: 2, number: 'A2', status: 2, order_id: 'oa2' },
  { id: 3, number: 'A3', status: 2, order_id: 'oa3' },
  { id: 4, number: 'A4', status: 1 },
]
export const rowsB = [
  { id: 11, number: 'B1', status: 2, order_id: 'ob1' },
  { id: 12, number: 'B2', status: 4, order_id: 'ob2' },
  { id: 13, number: 'B3', status: 3, order_id: 'ob3' },
]

/**
 * Loads the board with both types (the fixture's rows unless given) and
 * answers every billing list with 60 s and 10 yuan.
 */
export async function loaded(
  options: Parameters<typeof setup>[0] & { start?: boolean; rows?: { a?: object[]; b?: object[] } } = {},
) {
  const ctx = setup(options)
  let done: Promise<void> = Promise.resolve()
  if (options.start) ctx.board.start()
  else done = ctx.board.loadBoard()
  await ctx.server.answer('typeList', {}, TYPES)
  await ctx.server.answer('tableList', { type_code: 'a' }, options.rows?.a ?? rowsA)
  await ctx.server.answer('tableList', { type_code: 'b' }, options.rows?.b ?? rowsB)
  while (ctx.server.pending().some((c) => c.method === 'billingList')) {
    const call = ctx.server.pending().find((c) => c.method === 'billingList')!
    await ctx.server.answer('billingList', { order_id: call.arg.order_id }, [{ seconds: 60, amount: 1000 }])
  }
  await done
  return ctx
}

/** Fake timers from T0 in every test. */
export function useBoardClock(): void {
  beforeEach(() => {
    vi.useFakeTimers()
    vi.setSystemTime(T0)
  })
  afterEach(() => {
    vi.useRealTimers()
  })
}
