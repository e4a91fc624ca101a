import { httpClient } from '@/core/http/client'
import { unwrapEnvelope } from '@/core/http/envelope'
import { BUSINESS_OPTIONS } from './options'

export const orderApi = {
  async settle(body: { id: string }): Promise<unknown> {
    return unwrapEnvelope(await httpClient.post('/order/settle', body, { ...BUSINESS_OPTIONS }))
  },
}
