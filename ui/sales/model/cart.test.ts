// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { formatFigure } from '@/core/figures'
import {
  cartReducer,
  cartTotal,
  lineAmount,
  productPrice,
  type CartAction,
  type CartLine,
  type CartProduct,
} from './cart'

const product = (id: number, price: string, name = `p${id}`): CartProduct => ({ id, name, price, cover: `c${id}` })
const COLA = product(9, '8', '可乐')
const CHALK = product(3, '10', '台球擦粉')
const BOX = product(8, '52.9')
const GLOVE = product(2, '0', '手套')

const add = (p: CartProduct): CartAction => ({ type: 'add', product: p })
const inc = (id: number): CartAction => ({ type: 'increment', id })
const dec = (id: number): CartAction => ({ type: 'decrement', id })
const del = (id: number): CartAction => ({ type: 'remove', id })

const run = (actions: CartAction[]): CartLine[] => actions.reduce(cartReducer, [] as CartLine[])
const summary = (lines: CartLine[]) => lines.map((l) => `${l.id}x${l.quantity}`)

describe('cartReducer', () => {
  it.each([
    ['first add appends one line', [add(COLA)], ['9x1'], '8.00'],
    ['the same product twice is one line of 2', [add(COLA), add(COLA)], ['9x2'], '16.00'],
    ['lines keep the order of first adding', [add(COLA), add(CHALK), add(COLA)], ['9x2', '3x1'], '26.00'],
    [
      'the sequence of the front desk',
      [add(COLA), add(COLA), add(CHALK), add(BOX), add(BOX), add(BOX)],
      ['9x2', '3x1', '8x3'],
      '184.70',
    ],
    ['three lines of 52.9', [add(BOX), inc(8), inc(8)], ['8x3'], '158.70'],
    ['plus adds one', [add(CHALK), inc(3)], ['3x2'], '20.00'],
    ['minus takes one off', [add(CHALK), inc(3), dec(3)], ['3x1'], '10.00'],
    ['minus at 1 deletes the line', [add(COLA), add(CHALK), dec(9)], ['3x1'], '10.00'],
    ['delete removes a line of any quantity', [add(COLA), add(COLA), add(CHALK), del(9)], ['3x1'], '10.00'],
    ['the last line gone leaves an empty cart', [add(COLA), dec(9)], [], '0.00'],
    ['a price of "0" counts nothing', [add(GLOVE), add(GLOVE)], ['2x2'], '0.00'],
    ['actions on a line not in the cart change nothing', [add(COLA), inc(5), dec(5), del(5)], ['9x1'], '8.00'],
  ])('%s', (_name, actions, lines, total) => {
    const cart = run(actions)
    expect(summary(cart)).toEqual(lines)
    expect(formatFigure(cartTotal(cart))).toBe(total)
  })

  it('copies what a line needs from the product and leaves the input alone', () => {
    const before = run([add(BOX)])
    const after = cartReducer(before, inc(8))
    expect(before[0]).toEqual({ id: 8, name: 'p8', price: 52.9, cover: 'c8', quantity: 1 })
    expect(after[0].quantity).toBe(2)
    expect(formatFigure(lineAmount(after[0]))).toBe('105.80')
  })
})

describe('productPrice', () => {
  it.each([
    ['52.9', 52.9],
    ['10', 10],
    ['0', 0],
    ['', 0],
    ['  ', 0],
    ['abc', 0],
    [' 8 ', 8],
  ])('%j -> %d', (text, price) => expect(productPrice(text)).toBe(price))
})
