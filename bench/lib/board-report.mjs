// The lines the board benches print: a ratio against a reference with its
// verdict, and where the time went between the API calls of a run.
import { median } from './desktop.mjs'

// The median of the rounds' a / b ratios.
export function ratioOf(times, a, b) {
  return median(times[a].map((x, i) => x / times[b][i]))
}

// The median of the rounds' shell / reference ratios, against its target.
export function verdictLine(times, reference, target) {
  const ratio = ratioOf(times, 'shell', reference)
  const verdict = ratio <= target ? 'ok' : 'over target'
  return `  ratio shell / ${reference}: median ${ratio.toFixed(2)} (target <= ${target}) ${verdict}`
}

// Each API call of a run as the stand-in saw it arrive, in ms after the
// first; "*" marks a call that came on a new connection.
export function callSteps(name, list) {
  const t0 = list[0]?.time ?? 0
  const steps = list.map((r) => `${r.time - t0}${r.reusedConnection ? '' : '*'} ${r.method} ${r.path}`)
  const lists = list.filter((r) => r.path === '/api/billing/list').map((r) => r.time)
  const gaps = lists.slice(1).map((t, i) => t - lists[i])
  const fresh = list.filter((r) => !r.reusedConnection).length
  return (
    `  ${name} API calls (ms after the first; * on a new connection, ${fresh} of ${list.length}): ${steps.join(', ')}\n` +
    `  ${name} billing lists: ${lists.length}, gaps first three ${gaps.slice(0, 3).join(' ')} ms, ` +
    `median of the rest ${gaps.length > 3 ? median(gaps.slice(3)) : '-'} ms`
  )
}

// The steps of one run: from each API path's first call to the next new
// path's first call, then the gaps between the billing lists.
function runSteps(list) {
  const steps = new Map()
  const firsts = []
  for (const r of list) if (!firsts.some((f) => f.path === r.path)) firsts.push(r)
  firsts.slice(1).forEach((r, i) => {
    const from = firsts[i].path.replace('/api/', '')
    steps.set(`${from} -> ${r.path.replace('/api/', '')}`, r.time - firsts[i].time)
  })
  const lists = list.filter((r) => r.path === '/api/billing/list').map((r) => r.time)
  const gaps = lists.slice(1).map((t, i) => t - lists[i])
  gaps.slice(0, 3).forEach((g, i) => steps.set(`billing list ${i + 1} -> ${i + 2}`, g))
  if (gaps.length > 3) steps.set('later billing lists, median gap', median(gaps.slice(3)))
  steps.set('calls on a new connection', list.filter((r) => !r.reusedConnection).length)
  return steps
}

// Each step's median over the rounds (ms; connections counted).
export function stepMedians(name, runs) {
  const all = runs.map(runSteps)
  const labels = [...new Set(all.flatMap((s) => [...s.keys()]))]
  const parts = labels.map((label) => {
    const xs = all.map((s) => s.get(label)).filter((x) => x !== undefined)
    return `${label} ${median(xs).toFixed(0)}`
  })
  return `  ${name} steps, medians of ${runs.length} rounds (ms): ${parts.join(', ')}`
}

// As the page saw its billing lists (its "calls" message: [path, start,
// end] after the press): each request's time on the way (start to its
// reply's end: the engine's loading and the stand-in) and the time from a
// reply to the next request (the page's own work in between), medians over
// the rounds, for the first three and for the rest.
// With the rounds' times (press to drawn), also the press to the first
// request and the last reply to the drawing.
export function pageSteps(name, callRuns, times = []) {
  const per = callRuns.map((calls, round) => {
    const lists = calls.filter((c) => c[0] === '/api/billing/list').sort((a, b) => a[1] - b[1])
    const first = Math.min(...calls.map((c) => c[1]))
    const last = Math.max(...calls.map((c) => c[2]))
    return {
      way: lists.map((c) => c[2] - c[1]),
      page: lists.slice(1).map((c, i) => c[1] - lists[i][2]),
      press: calls.length ? [first] : [],
      drawing: calls.length && times[round] !== undefined ? [times[round] - last] : [],
    }
  })
  const med = (pick, from, to) => {
    const xs = per.flatMap((p) => pick(p).slice(from, to))
    return xs.length ? median(xs).toFixed(0) : '-'
  }
  return (
    `  ${name} billing lists as the page saw them (ms, medians of ${callRuns.length} rounds): ` +
    `request -> reply ${med((p) => p.way, 0, 3)} for the first three, ${med((p) => p.way, 3)} later; ` +
    `reply -> next request ${med((p) => p.page, 0, 3)} for the first three, ${med((p) => p.page, 3)} later; ` +
    `press -> first request ${med((p) => p.press)}, last reply -> drawn ${med((p) => p.drawing)}`
  )
}

// The page's "calls" message of a run, parsed.
export function postedCalls(messages) {
  const line = messages.find((m) => m.startsWith('calls '))
  return line ? JSON.parse(line.slice(6)) : []
}
