// @vitest-environment node
import { describe, expect, it, vi } from 'vitest'
import { createCoachLoader } from './coachLoader'

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}

function setUp(reply: () => Promise<unknown>, stadiumId = '1001') {
  const list = vi.fn(reply)
  const showError = vi.fn()
  const loader = createCoachLoader({ list, stadiumId: () => stadiumId, showError })
  return { loader, list, showError }
}

describe('coach loader', () => {
  it('asks for the current store and shows the cards of either reply shape', async () => {
    for (const data of [[{ id: 1, name: '林' }], { list: [{ id: 1, name: '林' }] }]) {
      const { loader, list, showError } = setUp(async () => data)
      await loader.load()
      expect(list).toHaveBeenCalledWith({ stadium_id: '1001' })
      expect(loader.cards.value.map((c) => c.name)).toEqual(['林'])
      expect(showError).not.toHaveBeenCalled()
    }
  })

  it('sends an empty store id as it is', async () => {
    const { loader, list } = setUp(async () => [], '')
    await loader.load()
    expect(list).toHaveBeenCalledWith({ stadium_id: '' })
  })

  it.each<[string, unknown, string]>([
    ['the server message', new Error('无权查看该店铺'), '无权查看该店铺'],
    ['the transport description', new Error('Network Error'), 'Network Error'],
    ['a failure without a message', new Error(''), '助教列表加载失败'],
    ['something that is not an error', 'boom', '助教列表加载失败'],
  ])('a failed load shows %s and keeps the list', async (_name, failure, text) => {
    let call = 0
    const { loader, showError } = setUp(async () => {
      call += 1
      if (call === 1) return [{ id: 1 }]
      throw failure
    })
    await loader.load()
    await loader.load()
    expect(showError).toHaveBeenCalledWith(text)
    expect(loader.cards.value.map((c) => c.id)).toEqual(['1'])
  })

  it('a reply without a list fails the load', async () => {
    const { loader, showError } = setUp(async () => ({ rows: [] }))
    await loader.load()
    expect(showError).toHaveBeenCalledWith('助教列表数据格式错误')
    expect(loader.cards.value).toEqual([])
  })

  it.each([
    ['a list', (d: ReturnType<typeof deferred>) => d.resolve([{ id: 1 }])],
    ['a failure', (d: ReturnType<typeof deferred>) => d.reject(new Error('服务繁忙'))],
  ])('%s arriving after the picker is gone changes nothing and shows nothing', async (_name, settle) => {
    const pending = deferred<unknown>()
    const { loader, showError } = setUp(() => pending.promise)
    const loading = loader.load()
    loader.dispose()
    settle(pending)
    await loading
    expect(loader.cards.value).toEqual([])
    expect(showError).not.toHaveBeenCalled()
  })
})
