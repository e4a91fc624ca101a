// Table types, tables, opening and closing. Each method answers the
// envelope's `data` or fails with the server's message.
import { httpClient } from '@/core/http/client'
import { unwrapEnvelope } from '@/core/http/envelope'
import type { TableRecord, TableType } from '@/board/model/types'
import { BUSINESS_OPTIONS } from './options'

export interface OpenTableBody {
  id: string
  /** Only for a timed opening; may have a fraction. */
  minutes?: number
}

export const tableApi = {
  async typeList(params: { stadium_id: string }): Promise<TableType[]> {
    return unwrapEnvelope(await httpClient.get('/table/type/list', { params, ...BUSINESS_OPTIONS }))
  },
  async list(params: { type_code: string }): Promise<TableRecord[]> {
    return unwrapEnvelope(await httpClient.get('/table/list', { params, ...BUSINESS_OPTIONS }))
  },
  async open(body: OpenTableBody): Promise<TableRecord> {
    return unwrapEnvelope(await httpClient.post('/table/open', body, { ...BUSINESS_OPTIONS }))
  },
  async close(body: { id: string }): Promise<TableRecord> {
    return unwrapEnvelope(await httpClient.post('/table/close', body, { ...BUSINESS_OPTIONS }))
  },
}
