// The lines the board benches print: a ratio against a reference with its
// verdict, and where the time went between the API calls of a run.
import { median } from './desktop.mjs'

// The median of the rounds' shell / reference ratios, against its target.
export function verdictLine(times, reference, target) {
  const ratio = median(times.shell.map((s, i) => s / times[reference][i]))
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
