// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { useCart, type Cart } from './useCart'

const product = (id: number) => ({ id, name: `p${id}`, price: '5', cover: '' })

// A cart with lines 1, 2 (quantity 2) and 3, line 2 slid open.
function cartWithOpenLine() {
  const cart = useCart()
  for (const id of [1, 2, 2, 3]) cart.add(product(id))
  cart.swipe.openId = 2
  return cart
}

describe('useCart keeps the swipe with the lines', () => {
  it.each([
    ['adding any product closes the open line', (c: Cart) => c.add(product(1)), null],
    ['plus keeps it open', (c: Cart) => c.increment(2), 2],
    ['minus on the open line above 1 keeps it open', (c: Cart) => c.decrement(2), 2],
    ['minus removing another line keeps it open', (c: Cart) => c.decrement(3), 2],
    ['deleting another line keeps it open', (c: Cart) => c.remove(1), 2],
    ['deleting the open line closes it', (c: Cart) => c.remove(2), null],
    [
      'minus removing the open line closes it',
      (c: Cart) => {
        c.decrement(2)
        c.decrement(2)
      },
      null,
    ],
  ])('%s', (_name, act, openAfter) => {
    const cart = cartWithOpenLine()
    act(cart)
    expect(cart.swipe.openId).toBe(openAfter)
  })

  it('the total follows the lines', () => {
    const cart = cartWithOpenLine()
    expect(cart.total.value).toBe(20)
    cart.remove(2)
    expect(cart.total.value).toBe(10)
  })
})
