// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from 'vitest'

const client = vi.hoisted(() => ({
  get: vi.fn(),
  post: vi.fn(),
}))
vi.mock('@/core/http/client', () => ({ httpClient: client }))

import { billingApi } from './billingApi'
import { coachApi } from './coachApi'
import { orderApi } from './orderApi'
import { tableApi } from './tableApi'

const OPTIONS = { retry: 3, retryDelay: 800, silent: true }

beforeEach(() => {
  client.get.mockReset().mockResolvedValue({ code: 1, msg: '', data: [] })
  client.post.mockReset().mockResolvedValue({ code: 1, msg: '', data: { id: 1 } })
})

describe('board API calls', () => {
  it.each([
    ['tableApi.typeList', () => tableApi.typeList({ stadium_id: '1001' }), '/table/type/list', { stadium_id: '1001' }],
    ['tableApi.list', () => tableApi.list({ type_code: '7' }), '/table/list', { type_code: '7' }],
    ['billingApi.list', () => billingApi.list({ order_id: 'o1' }), '/billing/list', { order_id: 'o1' }],
    ['coachApi.list', () => coachApi.list({ stadium_id: '1001' }), '/coach/list', { stadium_id: '1001' }],
  ])('%s sends its query with the business options', async (_name, call, path, params) => {
    await expect(call()).resolves.toEqual([])
    expect(client.get).toHaveBeenCalledWith(path, { params, ...OPTIONS })
  })

  it.each([
    ['plain opening', () => tableApi.open({ id: '4' }), '/table/open', { id: '4' }],
    ['timed opening', () => tableApi.open({ id: '4', minutes: 1.5 }), '/table/open', { id: '4', minutes: 1.5 }],
    ['closing', () => tableApi.close({ id: '4' }), '/table/close', { id: '4' }],
    ['stop', () => billingApi.stop({ id: 'b1', order_id: 'o1' }), '/billing/stop', { id: 'b1', order_id: 'o1' }],
    ['pause', () => billingApi.pause({ id: 'b1', order_id: '0' }), '/billing/pause', { id: 'b1', order_id: '0' }],
    ['resume', () => billingApi.resume({ id: 'b1', order_id: 'o1' }), '/billing/resume', { id: 'b1', order_id: 'o1' }],
    ['settle', () => orderApi.settle({ id: 'o1' }), '/order/settle', { id: 'o1' }],
  ])('%s posts the body exactly as given', async (_name, call, path, body) => {
    await expect(call()).resolves.toEqual({ id: 1 })
    expect(client.post).toHaveBeenCalledWith(path, body, OPTIONS)
  })

  it.each([
    [{ code: 0, msg: '桌台已被占用' }, '桌台已被占用'],
    [{ code: 0 }, '接口请求失败'],
    [{ code: '1', msg: '' }, '接口请求失败'],
    ['not an envelope', '接口请求失败'],
  ])('a reply %j fails with %s', async (reply, message) => {
    client.post.mockResolvedValue(reply)
    await expect(tableApi.open({ id: '4' })).rejects.toThrow(message)
  })

  it('passes the client failure on unchanged', async () => {
    const failure = new Error('timeout of 12000ms exceeded')
    client.get.mockRejectedValue(failure)
    await expect(billingApi.list({ order_id: 'o1' })).rejects.toBe(failure)
  })
})
