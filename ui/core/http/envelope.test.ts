import { describe, expect, it } from 'vitest'
import { unwrapEnvelope } from './envelope'

describe('unwrapEnvelope', () => {
  it.each([
    [{ code: 1, msg: '', data: [] }, []],
    [{ code: 1, data: null }, null],
  ])('code 1 answers data: %j', (body, data) => {
    expect(unwrapEnvelope(body)).toEqual(data)
  })

  it.each([
    [{ code: 0, msg: '桌台已占用' }, '桌台已占用'],
    [{ code: 0 }, '接口请求失败'],
    [{ code: '1', msg: '' }, '接口请求失败'],
    [[{ code: 1 }], '接口请求失败'],
    ['ok', '接口请求失败'],
    [null, '接口请求失败'],
  ])('anything else fails: %j', (body, message) => {
    expect(() => unwrapEnvelope(body)).toThrow(new Error(message))
  })
})
