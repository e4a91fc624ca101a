// The search text of the coach and product pickers, as both compare it:
// without the blanks around it and without case.

export function normaliseSearch(search: string): string {
  return search.trim().toLowerCase()
}
