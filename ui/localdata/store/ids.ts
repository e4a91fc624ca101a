// Generated ids: the time in ms, a hyphen, and thirteen lower-case hex
// fraction digits of a random number ("1719800000000-8f3a2b4c1d9e7"). The
// queue uploads in the text order of these ids, so each id issued sorts
// after every id before it, also within one millisecond and when the clock
// steps back. Such an id moves its time part on instead (the later of now
// and the last time + 1); the fraction keeps its length, so an id stays as
// short however long the clock stays behind.

export interface IdSource {
  now: () => number
  random: () => number
}

const FRACTION_DIGITS = 13

const defaultSource: IdSource = { now: () => Date.now(), random: () => Math.random() }

function fractionDigits(random: number): string {
  const digits = random.toString(16).split('.')[1] ?? ''
  return digits.slice(0, FRACTION_DIGITS).padEnd(FRACTION_DIGITS, '0')
}

function timeOf(id: string): number | null {
  const m = /^(\d+)-[0-9a-f]+$/.exec(id)
  return m ? Number(m[1]) : null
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
      const fraction = fractionDigits(source.random())
      let id = `${now}-${fraction}`
      if (bound !== '' && id <= bound) {
        const boundTime = timeOf(bound)
        // Only an id of another form can be left behind by a later time.
        id = boundTime === null ? `${bound}1` : `${Math.max(now, boundTime + 1)}-${fraction}`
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
