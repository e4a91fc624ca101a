import { httpClient } from '@/core/http/client'
import type { ApiEnvelope } from '@/core/http/envelope'

// The queued local operation goes out unchanged, in the local store's own
// record shape.
export const syncApi = {
  uploadOperation: (operation: object) =>
    httpClient.post<ApiEnvelope>('/sync/local-operation', operation, { retry: 3, retryDelay: 1000, silent: true }),
}
