// The timer dialog's entry: what typing and the keypad leave in the field.

export const MAX_ENTRY_LENGTH = 6

/** The cleaning rules, in this order, after every typed or keyed change. */
export function cleanTimerEntry(raw: string): string {
  let text = raw.replace(/[^0-9.]/g, '')
  text = text.replace(/^0+(?=\d)/, '')
  if (text.indexOf('.') !== text.lastIndexOf('.')) {
    const last = text.lastIndexOf('.')
    text = text.slice(0, last) + text.slice(last + 1)
  }
  return text.slice(0, MAX_ENTRY_LENGTH)
}

/** The minutes value shown beside the entry: 0 when it reads as no number. */
export function entryMinutes(entry: string): number {
  const n = Number(entry)
  return Number.isFinite(n) ? n : 0
}

/** Minutes to confirm, or null when the entry cannot be confirmed. */
export function confirmableMinutes(entry: string): number | null {
  const n = Number(entry)
  return Number.isFinite(n) && n > 0 ? n : null
}

export function appendKey(entry: string, key: string): string {
  return cleanTimerEntry(entry + key)
}

export function backspaceEntry(entry: string): string {
  return entry.slice(0, -1)
}

export type TypedKey = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'isComposing'>

const ENTRY_KEY = /^[0-9.]$/

/**
 * Whether a key typed in the dialog outside its field is meant for the entry:
 * one that can edit it. Others (Tab, Enter and Space on a button, letters,
 * shortcuts) keep their own meaning.
 */
export function redirectsToEntry(event: TypedKey): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return false
  return ENTRY_KEY.test(event.key) || event.key === 'Backspace' || event.key === 'Delete'
}
