// The coach list of the coach picker. POST /__control/coach/fixture swaps
// the rows ({name: "demo" | "rules"} or {rows: [...]}) and the reply's shape
// ({shape: "object"}, the default, answers {list: rows}; "list" the rows).
import { demoCoaches, ruleCoaches } from '../fixtures/coaches.mjs'

export default function register(api) {
  let rows
  let shape

  api.onReset(() => {
    rows = demoCoaches()
    shape = 'object'
  })

  api.get('/coach/list', ({ query, session }) => {
    if (String(query.stadium_id ?? '') !== String(session.stadiumId)) return api.fail('无权查看该店铺')
    return api.ok(shape === 'list' ? rows : { list: rows })
  })

  api.control('POST', '/coach/fixture', ({ body = {} }) => {
    if (Array.isArray(body.rows)) rows = body.rows
    else rows = body.name === 'rules' ? ruleCoaches() : demoCoaches()
    shape = body.shape === 'list' ? 'list' : 'object'
    return { status: 200, body: { rows: rows.length, shape } }
  })
}
