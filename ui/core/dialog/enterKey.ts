// When Enter in a dialog's form is the user's "confirm": a plain Enter on a
// single-line field. The Enter that picks a candidate of an input method
// (how Chinese is typed) belongs to the composition: it is flagged while the
// composition lasts, and some engines only give it key code 229. A
// multi-line field takes Enter as a new line, and Enter with a modifier is
// left to whatever the field or the page does with it.
export type EnterKey = Pick<
  KeyboardEvent,
  'key' | 'keyCode' | 'isComposing' | 'shiftKey' | 'ctrlKey' | 'altKey' | 'metaKey' | 'target'
>

export function confirmsForm(event: EnterKey): boolean {
  if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return false
  if (event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return false
  return !(event.target instanceof HTMLTextAreaElement)
}
