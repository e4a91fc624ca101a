// JSON from the server, read so that no digit of an id is lost. The server's
// ids are integers that may lie beyond what a double holds exactly (±2^53);
// JSON.parse would round them, and a settle or close would then go out for
// another order. Such integers arrive as their decimal text instead (ids are
// handled as text anyway); every other number is a plain number.
import { isInteger, parse } from 'lossless-json'

function readNumber(digits: string): number | string {
  const value = Number(digits)
  return isInteger(digits) && !Number.isSafeInteger(value) ? digits : value
}

/** Parses `text` as JSON.parse does, but keeps unsafe integers as text. Throws on invalid JSON. */
export function parseServerJson(text: string): unknown {
  return parse(text, null, {
    parseNumber: readNumber,
    // As JSON.parse: a repeated key keeps its last value.
    onDuplicateKey: ({ newValue }) => newValue,
  })
}
