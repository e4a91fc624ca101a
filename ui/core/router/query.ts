import type { LocationQueryRaw } from 'vue-router'

// Query values are written fully encoded, so a remembered target such as
// "/member?tab=2" stays one opaque value in the address
// ("redirect=%2Fmember%3Ftab%3D2").
export function stringifyQuery(query: LocationQueryRaw | undefined): string {
  const parts: string[] = []
  for (const [key, raw] of Object.entries(query ?? {})) {
    const values = Array.isArray(raw) ? raw : [raw]
    for (const value of values) {
      if (value === undefined) continue
      parts.push(
        value === null ? encodeURIComponent(key) : `${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`,
      )
    }
  }
  return parts.join('&')
}
