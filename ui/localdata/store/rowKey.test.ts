// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { resolveRowKey, rowRecordId, setField } from './rowKey'

describe('row key rule', () => {
  const generated = () => 'gen-1'
  it.each([
    ['id wins over ID and fallback', { id: 7, ID: 8 }, 3, 7],
    ['a text id stays text', { id: 'a1' }, 3, 'a1'],
    ['ID when there is no id', { ID: 'x' }, 3, 'x'],
    ['a null id counts as absent', { id: null, ID: 9 }, 3, 9],
    ['null id and ID fall back', { id: null, ID: null }, 3, 3],
    ['an empty text id is an id', { id: '' }, 3, ''],
    ['no id, no fallback: generated', { name: 'n' }, undefined, 'gen-1'],
    ['a BigInt-free text of a big id stays text', { id: '9007199254740993' }, 0, '9007199254740993'],
  ])('%s', (_what, row, fallback, expected) => {
    expect(resolveRowKey(row as Record<string, unknown>, fallback, generated)).toStrictEqual(expected)
  })

  it('record ids put the key as text after the table name and a NUL', () => {
    expect(rowRecordId('t', 1001)).toBe('t\u00001001')
    expect(rowRecordId('t', '1001')).toBe(rowRecordId('t', 1001))
  })

  it('a field named __proto__ is kept as a value', () => {
    const row: Record<string, unknown> = {}
    setField(row, '__proto__', 'kept')
    expect(Object.getPrototypeOf(row)).toBe(Object.prototype)
    expect(Object.keys(row)).toEqual(['__proto__'])
    expect(structuredClone(row)['__proto__']).toBe('kept')
  })
})
