import { describe, expect, it } from 'vitest'
import { parseServerJson } from './json'

describe('parseServerJson', () => {
  it.each([
    ['an id beyond 2^53 keeps every digit', '{"id":1234567890123456789}', { id: '1234567890123456789' }],
    ['so does a negative one', '[-9007199254740993]', ['-9007199254740993']],
    ['2^53 itself is beyond the safe range', '9007199254740992', '9007199254740992'],
    ['the largest safe integer stays a number', '9007199254740991', 9007199254740991],
    ['fractions and exponents stay numbers', '[0.5,-12.25,1e3,0]', [0.5, -12.25, 1000, 0]],
    ['a repeated key keeps its last value, as JSON.parse does', '{"a":1,"a":2}', { a: 2 }],
    ['"__proto__" is an own key, not a prototype', '{"__proto__":{"x":1}}', JSON.parse('{"__proto__":{"x":1}}')],
  ])('%s', (_name, text, expected) => {
    expect(parseServerJson(text)).toEqual(expected)
  })

  it.each(['', '{"type":', 'hello', '{a:1}'])('%j is not JSON and throws', (text) => {
    expect(() => parseServerJson(text)).toThrow(SyntaxError)
  })
})
