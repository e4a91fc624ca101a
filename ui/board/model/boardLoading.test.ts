// @vitest-environment node
import { watch } from 'vue'
import { describe, expect, it, vi } from 'vitest'
import { flush, loaded, rowsA, rowsB, setup, TYPES, useBoardClock } from './test-support/boardHarness'

useBoardClock()

describe('loading', () => {
  it('asks for nothing without a store and warns', async () => {
    const { board, server, toasts } = setup({ stadiumId: '' })
    await board.loadBoard()
    expect(server.calls).toEqual([])
    expect(toasts).toEqual(['warning:未获取到当前登录店铺，请重新登录后再查看房台'])
    expect(board.boardTabs.value).toEqual([{ id: 'all', name: '全部', count: '0/0', active: true }])
  })

  it('requests both table lists together, then six billing lists strictly one after another', async () => {
    const { board, server } = setup()
    const done = board.loadBoard()
    await server.answer('typeList', {}, TYPES)
    expect(server.pending().map((c) => c.arg.type_code)).toEqual(['b', 'a'])
    await server.answer('tableList', { type_code: 'b' }, rowsB)
    await server.answer('tableList', { type_code: 'a' }, rowsA)
    const order: unknown[] = []
    for (let i = 0; i < 6; i++) {
      const inFlight = server.pending().filter((c) => c.method === 'billingList')
      expect(inFlight).toHaveLength(1)
      order.push(inFlight[0].arg.order_id)
      // A failed step lets the chain go on.
      if (i === 1) await server.fail('billingList', {}, 'boom')
      else await server.answer('billingList', {}, [{ seconds: 5, amount: 250 }])
    }
    await done
    expect(order).toEqual(['ob1', 'ob2', 'ob3', 'oa1', 'oa2', 'oa3'])
    expect(board.boardTabs.value.map((t) => `${t.name}(${t.count})`)).toEqual(['全部(6/7)', '斯诺克(3/3)', '中式(3/4)'])
    expect(board.allTiles.value.map((t) => t.amount)).toEqual([2.5, 0, 2.5, 2.5, 2.5, 2.5, 0])
  })

  it('warns about a failed billing list with the message only', async () => {
    const { board, server, warnings } = setup()
    void board.loadBoard()
    await server.answer('typeList', {}, [TYPES[0]])
    await server.answer('tableList', { type_code: 'a' }, [rowsA[0]])
    await server.fail('billingList', {}, 'Network Error')
    expect(warnings).toEqual([['[billing/list] 桌台计费内容加载失败', { tableId: '1', orderId: 'oa1', error: 'Network Error' }]])
  })

  it('a failed type shows one toast and loads again when its tab is chosen', async () => {
    const { board, server, toasts } = setup()
    const done = board.loadBoard()
    await server.answer('typeList', {}, TYPES)
    await server.fail('tableList', { type_code: 'a' }, '')
    await server.answer('tableList', { type_code: 'b' }, [])
    await done
    expect(toasts).toEqual(['error:房台列表加载失败'])
    const again = board.chooseTab({ id: 'a' })
    await server.answer('tableList', { type_code: 'a' }, [rowsA[3]])
    await again
    expect(board.visibleTiles.value.map((t) => t.no)).toEqual(['A4'])
    void board.chooseTab({ id: 'b' })
    void board.chooseTab({ id: 'all' })
    await flush()
    expect(server.pending()).toEqual([])
  })
})

describe('reload generations', () => {
  it('a load started before a reload never stores into the new board, and the type is loaded afresh', async () => {
    const { board, server } = setup()
    void board.loadBoard()
    await server.answer('typeList', {}, [TYPES[0]])
    const reload = board.reloadBoard()
    // The first load's request is still out; the reload asks again.
    const lists = server.pending().filter((c) => c.method === 'tableList')
    expect(lists).toHaveLength(2)
    lists[1].resolve([{ id: 1, number: 'new', status: 1 }])
    await flush()
    lists[0].resolve([{ id: 1, number: 'old', status: 1 }])
    await flush()
    await reload
    expect(board.allTiles.value.map((t) => t.no)).toEqual(['new'])
  })

  it('a reload while a type waits for its billing lists ends with that type shown', async () => {
    const { board, server } = setup()
    void board.loadBoard()
    await server.answer('typeList', {}, [TYPES[0]])
    await server.answer('tableList', { type_code: 'a' }, [rowsA[0]])
    expect(server.pending().map((c) => c.method)).toEqual(['billingList'])
    const reload = board.reloadBoard()
    await server.answer('tableList', { type_code: 'a' }, [rowsA[0], rowsA[3]])
    await server.answer('billingList', {}, [{ seconds: 1, amount: 100 }])
    await server.answer('billingList', {}, [{ seconds: 1, amount: 300 }])
    await reload
    expect(board.allTiles.value.map((t) => [t.no, t.amount])).toEqual([
      ['A1', 3],
      ['A4', 0],
    ])
  })

  it('until the swap the drawn tile takes its own order\'s list; the reloaded tile only its own', async () => {
    const { board, server } = setup()
    void board.loadBoard()
    await server.answer('typeList', {}, [TYPES[0]])
    await server.answer('tableList', { type_code: 'a' }, [rowsA[0]])
    const drawn = board.allTiles.value[0]
    const reload = board.reloadBoard()
    await server.answer('tableList', { type_code: 'a' }, [{ ...rowsA[0], order_id: ' oa9 ' }])
    await server.answer('billingList', { order_id: 'oa1' }, [{ seconds: 1, amount: 5000 }])
    expect(board.allTiles.value).toEqual([drawn])
    expect([drawn.orderId, drawn.amount]).toEqual(['oa1', 50])
    await server.answer('billingList', { order_id: ' oa9 ' }, [{ seconds: 1, amount: 700 }])
    await reload
    const reloaded = board.allTiles.value[0]
    expect(reloaded).not.toBe(drawn)
    expect([reloaded.orderId, reloaded.amount]).toEqual([' oa9 ', 7])
  })

  it('a late list for an order the reloaded table no longer holds is dropped', async () => {
    const { board, server } = setup()
    void board.loadBoard()
    await server.answer('typeList', {}, [TYPES[0]])
    await server.answer('tableList', { type_code: 'a' }, [rowsA[0]])
    const reload = board.reloadBoard()
    // Settled meanwhile: no order, so nothing waits and the swap is at once.
    await server.answer('tableList', { type_code: 'a' }, [{ ...rowsA[0], status: 1, order_id: '0' }])
    await reload
    await server.answer('billingList', { order_id: 'oa1' }, [{ seconds: 1, amount: 5000 }])
    expect(board.allTiles.value.map((t) => [t.status, t.amount])).toEqual([['idle', 0]])
  })
})

describe('a reload never blanks the board', () => {
  it('keeps the drawn tiles until every table and billing list is in, then replaces them in one step', async () => {
    const { board, server } = await loaded()
    const drawn = board.allTiles.value
    let swaps = 0
    watch(board.tilesByType, () => swaps++, { flush: 'sync' })
    const reload = board.reloadBoard()
    await server.answer('tableList', { type_code: 'b' }, rowsB)
    await server.answer('tableList', { type_code: 'a' }, [rowsA[0], { ...rowsA[3], status: 2 }])
    expect(server.pending().map((c) => c.arg.order_id)).toEqual(['ob1'])
    for (const order of ['ob1', 'ob2', 'ob3']) {
      expect(board.allTiles.value).toBe(drawn)
      await server.answer('billingList', { order_id: order }, [{ seconds: 5, amount: 300 }])
    }
    await server.answer('billingList', { order_id: 'oa1' }, [{ seconds: 5, amount: 900 }])
    await reload
    expect(swaps).toBe(1)
    expect(board.allTiles.value.map((t) => [t.no, t.status, t.amount])).toEqual([
      ['B1', 'active', 3],
      ['B2', 'soon', 3],
      ['B3', 'member', 3],
      ['A1', 'active', 9],
      ['A4', 'active', 0],
    ])
    expect(board.allTiles.value.some((t) => drawn.includes(t))).toBe(false)
    // Drawn with their clocks from the first frame on.
    expect(board.allTiles.value.map((t) => t.time)).toEqual(['00:00:05', null, null, '00:00:05', null])
  })

  it('a type whose list fails keeps its tiles, the others are replaced, and the reload fails', async () => {
    const { board, server } = await loaded()
    const drawnB = board.tilesByType.value.get('b')
    const reload = board.reloadBoard()
    await server.fail('tableList', { type_code: 'b' }, '服务器忙')
    await server.answer('tableList', { type_code: 'a' }, [rowsA[3]])
    await expect(reload).rejects.toThrow('服务器忙')
    expect(board.tilesByType.value.get('b')).toBe(drawnB)
    expect(board.tilesByType.value.get('a')!.map((t) => t.no)).toEqual(['A4'])
  })

  it('a reload overtaken by another ends with the newer lists for both callers', async () => {
    const { board, server } = await loaded()
    const first = board.reloadBoard()
    const second = board.reloadBoard()
    const lists = server.pending()
    expect(lists.map((c) => c.arg.type_code)).toEqual(['b', 'a', 'b', 'a'])
    let firstDone = false
    void first.then(() => (firstDone = true))
    lists[0].resolve([{ id: 11, number: 'old', status: 1 }])
    lists[1].resolve([])
    await flush()
    expect(firstDone).toBe(false)
    lists[2].resolve([{ id: 11, number: 'new', status: 1 }])
    lists[3].resolve([])
    await Promise.all([first, second])
    expect(board.allTiles.value.map((t) => t.no)).toEqual(['new'])
  })
})
