// The upload the shell binds to the sync queue: one operation to the
// server's sync endpoint. The reply must be a success envelope; anything
// else is the server refusing the operation. Failures that say nothing
// about the operation itself (no reply, a time-out, a server that is still
// unavailable after the client's retries, an expired login) defer it.
import axios from 'axios'
import { syncApi } from '@/core/api/syncApi'
import { RETRY_STATUSES } from '@/core/http/client'
import { unwrapEnvelope } from '@/core/http/envelope'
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

export function createSyncUpload(call: SyncCall = (op) => syncApi.uploadOperation(op)): UploadOperation {
  return async (operation) => {
    let reply: unknown
    try {
      reply = await call(operation)
    } catch (error) {
      if (isDeferrable(error)) throw new UploadDeferred(error instanceof Error ? error.message : String(error), { cause: error })
      throw error
    }
    unwrapEnvelope(reply)
  }
}

export const uploadSyncOperation: UploadOperation = createSyncUpload()
