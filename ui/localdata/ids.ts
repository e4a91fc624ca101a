// Generated ids: the time in ms, a hyphen, and the hex fraction digits of
// a random number ("1719800000000-8f3a2b4c1d9e7"). The queue uploads in the
// text order of these ids, so each id issued sorts after every id before
// it, also within one millisecond and when the clock steps back: such an
// id keeps the last time and takes the next fraction after the last one.

export interface IdSource {
  now: () => number
  random: () => number
}

const defaultSource: IdSource = { now: () => Date.now(), random: () => Math.random() }

function fractionDigits(random: number): string {
  const digits = random.toString(16).split('.')[1] ?? ''
  return digits === '' ? '0' : digits
}

// The shortest hex text greater than `digits`: bump the last digit that can
// be bumped and drop what follows; "ff…f" gets one more digit.
function nextFraction(digits: string): string {
  for (let i = digits.length - 1; i >= 0; i--) {
    const d = parseInt(digits[i], 16)
    if (d < 15) return digits.slice(0, i) + (d + 1).toString(16)
  }
  return `${digits}1`
}

function split(id: string): { time: number; fraction: string } | null {
  const m = /^(\d+)-([0-9a-f]+)$/.exec(id)
  return m ? { time: Number(m[1]), fraction: m[2] } : null
}

export interface IdGenerator {
  /** A new id, later in text order than `floor` (when given) and than every id issued before. */
  next(floor?: string): string
}

export function createIdGenerator(source: IdSource = defaultSource): IdGenerator {
  let last = ''
  return {
    next(floor) {
      const bound = floor !== undefined && floor > last ? floor : last
      const now = Math.max(0, Math.floor(source.now()))
      let id = `${now}-${fractionDigits(source.random())}`
      if (bound !== '' && id <= bound) {
        const parts = split(bound)
        id = parts ? `${parts.time}-${nextFraction(parts.fraction)}` : `${bound}1`
      }
      last = id
      return id
    },
  }
}

const shared = createIdGenerator()

export function generateId(floor?: string): string {
  return shared.next(floor)
}
