// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { formatFigure } from './figures'

describe('formatFigure', () => {
  it.each([
    [12.5, '12.50'],
    ['12.5', '12.50'],
    [0, '0.00'],
    ['0', '0.00'],
    [184.70000000000002, '184.70'],
    [1888, '1888.00'],
    [-650.11, '-650.11'],
    [-0.001, '0.00'],
    [' 7 ', '7.00'],
    [undefined, '0.00'],
    [null, '0.00'],
    ['', '0.00'],
    ['   ', '0.00'],
    ['abc', '0.00'],
    ['12元', '0.00'],
    [Number.NaN, '0.00'],
    [Number.POSITIVE_INFINITY, '0.00'],
    [{}, '0.00'],
    [326, '326.00'],
    [0.01, '0.01'],
  ])('%j -> %s', (value, text) => expect(formatFigure(value)).toBe(text))
})
