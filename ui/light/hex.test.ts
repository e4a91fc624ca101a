import { describe, expect, it } from 'vitest'
import { bytesToHex, hexToBytes } from './hex'

describe('bytesToHex', () => {
  it.each([
    [[0, 15, 16], '00 0f 10'],
    [[1, 171, 255], '01 ab ff'],
    [[], ''],
  ])('%j gives "%s"', (bytes, text) => {
    expect(bytesToHex(bytes)).toBe(text)
  })
})

describe('hexToBytes', () => {
  it.each([
    ['a0 0B\n1f', [160, 11, 31]],
    ['\t01  02\r\n03 ', [1, 2, 3]],
    ['AbCd', [0xab, 0xcd]],
    ['', []],
    ['  \n ', []],
  ])('reads %j', (text, bytes) => {
    expect(hexToBytes(text)).toEqual(bytes)
  })

  it.each([
    ['abc', '非法十六进制串: abc'], // odd length
    ['0x10', '非法十六进制串: 0x10'],
    [' 0g ', '非法十六进制串:  0g '], // the text as given, blanks and all
    ['1 2 3', '非法十六进制串: 1 2 3'],
  ])('refuses %j', (text, message) => {
    expect(() => hexToBytes(text)).toThrow(new Error(message))
  })
})
