// A table's billing records and the billing commands.
import { httpClient } from '@/core/http/client'
import { unwrapEnvelope } from '@/core/http/envelope'
import type { BillingRecord } from '@/board/model/types'
import { BUSINESS_OPTIONS } from './options'

export interface BillingCommandBody {
  id: string
  order_id: string
}

function command(path: string) {
  return async (body: BillingCommandBody): Promise<unknown> =>
    unwrapEnvelope(await httpClient.post(path, body, { ...BUSINESS_OPTIONS }))
}

export const billingApi = {
  async list(params: { order_id: string }): Promise<BillingRecord[]> {
    return unwrapEnvelope(await httpClient.get('/billing/list', { params, ...BUSINESS_OPTIONS }))
  },
  stop: command('/billing/stop'),
  pause: command('/billing/pause'),
  resume: command('/billing/resume'),
}
