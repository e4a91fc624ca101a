// The coach list of the coach picker. The server answers either the list
// itself or an object holding it under `list`; that choice is the picker's.
import { httpClient } from '@/core/http/client'
import { unwrapEnvelope } from '@/core/http/envelope'
import { BUSINESS_OPTIONS } from './options'

export const coachApi = {
  async list(params: { stadium_id: string }): Promise<unknown> {
    return unwrapEnvelope(await httpClient.get('/coach/list', { params, ...BUSINESS_OPTIONS }))
  },
}
