// The reply envelope every endpoint answers with.
import { isRecord } from '@/core/values'

export interface ApiEnvelope<T = unknown> {
  code: number
  msg: string
  data: T
}

export const ENVELOPE_FAILURE_TEXT = '接口请求失败'

// The reply's `msg` when it is a text with something in it, else `fallback`.
export function replyMsg(body: unknown, fallback: string): string {
  return isRecord(body) && typeof body.msg === 'string' && body.msg !== '' ? body.msg : fallback
}

// Success is `code` exactly the number 1; anything else fails with the
// server's `msg`, or a generic text when it has none.
export function unwrapEnvelope<T = unknown>(body: unknown): T {
  if (isRecord(body) && body.code === 1) return body.data as T
  throw new Error(replyMsg(body, ENVELOPE_FAILURE_TEXT))
}

// The client's own test for an expired login: an object (not a list) whose
// code, taken as a number, is 401.
export function isExpiredEnvelope(body: unknown): body is Record<string, unknown> {
  return isRecord(body) && Number(body.code) === 401
}
