// The upload the shell binds to the sync queue: one operation to the
// server's sync endpoint. A success envelope (`code` the number 1) syncs it;
// an envelope with any other numeric `code` is the server refusing it.
// Anything else defers it, since the server may never have seen the
// operation: no reply, a time-out, a server that is still unavailable
// after the client's retries, an expired login, or a reply that is no
// envelope at all (a captive portal's or a proxy's page, an empty body).
import axios from 'axios'
import { syncApi } from '@/core/api/syncApi'
import { RETRY_STATUSES } from '@/core/http/client'
import { ENVELOPE_FAILURE_TEXT, replyMsg } from '@/core/http/envelope'
import { isRecord } from '@/core/values'
import { UploadDeferred, type UploadOperation } from './syncQueue'

type SyncCall = (operation: object) => Promise<unknown>

function isDeferrable(error: unknown): boolean {
  if (!axios.isAxiosError(error)) return false
  // An expired login, as a status or as an envelope the client turned into an error.
  if (error.code === '401') return true
  const status = error.response?.status
  if (status === undefined) return true
  return status === 401 || RETRY_STATUSES.has(status) || status >= 500
}

function judgeReply(reply: unknown): void {
  if (!isRecord(reply) || typeof reply.code !== 'number') throw new UploadDeferred('the reply is not an envelope')
  if (reply.code !== 1) throw new Error(replyMsg(reply, ENVELOPE_FAILURE_TEXT))
}

export function createSyncUpload(call: SyncCall = (op) => syncApi.uploadOperation(op)): UploadOperation {
  return async (operation) => {
    let reply: unknown
    try {
      reply = await call(operation)
    } catch (error) {
      if (isDeferrable(error))
        throw new UploadDeferred(error instanceof Error ? error.message : String(error), { cause: error })
      throw error
    }
    judgeReply(reply)
  }
}

export const uploadSyncOperation: UploadOperation = createSyncUpload()
