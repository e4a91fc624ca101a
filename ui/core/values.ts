// Reading values of unknown shape, as they come from the server, the local
// store or a file.

/** A record of named fields: an object that is neither null nor a list. */
export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
}

/** A value as text: missing and null are empty, anything else is `String(value)`. */
export function textOf(value: unknown): string {
  return value === undefined || value === null ? '' : String(value)
}
