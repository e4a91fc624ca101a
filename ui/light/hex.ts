// Conversions between byte lists and the hexadecimal text the server uses
// for light-control frames and the relay uses for the controller's answers.

/** Every byte as two lower-case digits, one blank between; [] gives "". */
export function bytesToHex(bytes: ArrayLike<number>): string {
  const parts: string[] = []
  for (let i = 0; i < bytes.length; i++) {
    parts.push((bytes[i] & 0xff).toString(16).padStart(2, '0'))
  }
  return parts.join(' ')
}

/**
 * Reads pairs of hexadecimal digits, ignoring any white space between them.
 * Anything else, or an odd digit count, is refused with the text as given.
 */
export function hexToBytes(text: string): number[] {
  const digits = text.replace(/\s+/g, '')
  if (digits.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(digits)) {
    throw new Error(`非法十六进制串: ${text}`)
  }
  const bytes: number[] = []
  for (let i = 0; i < digits.length; i += 2) {
    bytes.push(Number.parseInt(digits.slice(i, i + 2), 16))
  }
  return bytes
}
