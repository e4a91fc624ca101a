// Figures as the pages show them: amounts, totals and points, each with
// exactly two decimals.

/**
 * A figure with exactly two decimals. Anything that holds no finite number
 * (missing, empty, other text) shows as 0.00 rather than NaN.
 */
export function formatFigure(value: unknown): string {
  let n = Number.NaN
  if (typeof value === 'number') n = value
  else if (typeof value === 'string' && value.trim() !== '') n = Number(value.trim())
  if (!Number.isFinite(n)) return '0.00'
  const text = n.toFixed(2)
  // A tiny negative amount rounds to zero; it reads as zero, unsigned.
  return text === '-0.00' ? '0.00' : text
}
