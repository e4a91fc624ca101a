// Test helper: runs a test file's local-time reading in one fixed zone and
// gives the worker its zone back afterwards.
import { afterAll } from 'vitest'

export function useFixedZone(zone: string): void {
  const previous = process.env.TZ
  process.env.TZ = zone
  afterAll(() => {
    if (previous === undefined) delete process.env.TZ
    else process.env.TZ = previous
  })
}
