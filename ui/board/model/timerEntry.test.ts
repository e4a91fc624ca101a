// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { appendKey, backspaceEntry, cleanTimerEntry, confirmableMinutes, entryMinutes } from './timerEntry'

describe('cleanTimerEntry', () => {
  it.each([
    ['90', '90'],
    ['9a0', '90'],
    ['１2', '2'],
    ['007', '7'],
    ['000', '0'],
    ['00.5', '0.5'],
    ['0', '0'],
    ['0.', '0.'],
    ['.5', '.5'],
    ['1.2.', '1.2'],
    ['1.2.3', '1.23'],
    ['1.2.3.4', '1.2.34'],
    ['1234567', '123456'],
    ['0001234567', '123456'],
    ['', ''],
  ])('%j -> %j', (raw, cleaned) => {
    expect(cleanTimerEntry(raw)).toBe(cleaned)
  })
})

describe('keypad and confirmation', () => {
  it.each([
    ['', ['00'], '0'],
    ['', ['00', '5'], '5'],
    ['', ['.', '5'], '.5'],
    ['12', ['.', '.'], '12.'],
    ['123456', ['7'], '123456'],
    ['60', ['0', '0', '0', '0'], '600000'],
  ])('%j + %j -> %j', (start, keys, result) => {
    expect(keys.reduce(appendKey, start)).toBe(result)
  })

  it('backspace does not clean', () => {
    expect(backspaceEntry('0.5')).toBe('0.')
    expect(backspaceEntry('')).toBe('')
  })

  it.each([
    ['.5', 0.5, 0.5],
    ['90', 90, 90],
    ['0.', 0, null],
    ['0', 0, null],
    ['', 0, null],
    ['.', 0, null],
    ['1.2.34', 0, null],
  ])('%j: minutes %d, confirms %j', (entry, minutes, confirmed) => {
    expect(entryMinutes(entry)).toBe(minutes)
    expect(confirmableMinutes(entry)).toBe(confirmed)
  })
})
