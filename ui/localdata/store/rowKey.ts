// How a row is named in the local store: its `id`, else its `ID`, else what
// the caller falls back to, else a generated id. A null id names nothing,
// so such a row falls through to the next rule.
import type { LocalRow, RowKey } from './types'

const own = (row: LocalRow, field: string) => Object.prototype.hasOwnProperty.call(row, field)

function usable(row: LocalRow, field: string): boolean {
  return own(row, field) && row[field] !== null && row[field] !== undefined
}

/** The key a row names for itself (`id`, else `ID`), or undefined. */
export function ownRowKey(row: LocalRow): unknown {
  if (usable(row, 'id')) return row.id
  if (usable(row, 'ID')) return row.ID
  return undefined
}

/** A key in the caller's form: numbers stay numbers, anything else is text. */
export function asRowKey(value: unknown): RowKey {
  return typeof value === 'number' ? value : String(value)
}

export function resolveRowKey(row: LocalRow, fallback: RowKey | undefined, generate: () => string): RowKey {
  const key = ownRowKey(row)
  if (key !== undefined) return asRowKey(key)
  if (fallback !== undefined) return fallback
  return generate()
}

/** Keys are compared as text: 1001 and "1001" name the same row. */
export function rowKeyText(key: unknown): string {
  return String(key)
}

export function rowRecordId(tableName: string, key: unknown): string {
  return `${tableName}\u0000${rowKeyText(key)}`
}

/**
 * The ids from the table's name and a NUL on: all the table's records, and
 * only those as long as no table's name holds a NUL itself (a record of
 * "a" keyed "b\u0000c" and one of "a\u0000b" keyed "c" share an id).
 */
export function tableRecordRange(tableName: string): IDBKeyRange {
  return IDBKeyRange.bound(`${tableName}\u0000`, `${tableName}\u0001`, false, true)
}

// Field writes that can never reach the prototype, so a column named
// "__proto__" is kept as a value like any other.
export function setField(target: LocalRow, field: string, value: unknown): void {
  Object.defineProperty(target, field, { value, writable: true, enumerable: true, configurable: true })
}
