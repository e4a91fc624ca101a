// Table types, tables, billing and settling of the table board. State
// lives per reset; POST /__control/board/fixture swaps the data.
import { boardFixture, largeBoardFixture, localText } from '../fixtures/board.mjs'

const LIVE_CLOCK = process.env.STANDIN_LIVE_CLOCK === '1'

const FEN_PER_HOUR = 6000

// The billed time of an order: it runs while the order's billing runs and
// stands still while it is paused and once it has stopped.
function billingClock(now, running) {
  return { ranMs: 0, since: running ? now : null }
}
function clockStop(clock, now) {
  if (clock.since !== null) clock.ranMs += now - clock.since
  clock.since = null
}
function clockRun(clock, now) {
  if (clock.since === null) clock.since = now
}
const clockSeconds = (clock, now) => Math.floor((clock.ranMs + (clock.since !== null ? now - clock.since : 0)) / 1000)

export default function register(api) {
  let state

  function load(fixture) {
    let seq = 1
    const loadedAt = Date.now()
    const orders = new Map()
    const tables = fixture.tables.map((t) => {
      const table = {
        id: t.id,
        number: t.number ?? '',
        name: t.name ?? '',
        type_code: t.type_code,
        sort: t.sort ?? 0,
        status: t.status ?? 1,
        clean_status: t.clean_status ?? 0,
        clean_switch: t.clean_switch ?? 0,
        dimmer_id: t.dimmer_id ?? `d-${t.id}`,
        dimmer_channel: t.dimmer_channel ?? 1,
        dimmer_status: t.dimmer_status ?? 0,
        order_id: t.order_id ?? '0',
        billing: null,
        open_time: t.open_time ?? '',
      }
      if (t.order_id) {
        const billing = t.billing_id ? { id: t.billing_id, status: t.billing_status ?? 1, stopped: false } : null
        const clock = billingClock(loadedAt, billing !== null && billing.status !== 2)
        orders.set(t.order_id, { id: t.order_id, tableId: t.id, paid: false, billing, rows: t.rows ?? [], clock })
        table.billing = billing
      }
      return table
    })
    state = { types: fixture.types, tables, orders, nextId: () => seq++ }
  }

  api.onReset(() => load(boardFixture()))

  const tableRecord = (t) => ({
    id: t.id,
    number: t.number,
    name: t.name,
    status: t.status,
    type_code: t.type_code,
    sort: t.sort,
    clean_status: t.clean_status,
    clean_switch: t.clean_switch,
    dimmer_id: t.dimmer_id,
    dimmer_channel: t.dimmer_channel,
    dimmer_status: t.dimmer_status,
    order_id: t.order_id,
    billing_id: t.billing && !t.billing.stopped ? t.billing.id : null,
    billing: t.billing && !t.billing.stopped ? { id: t.billing.id, status: t.billing.status } : null,
    open_time: t.open_time,
    start_time: t.open_time,
  })

  const findTable = (id) => state.tables.find((t) => String(t.id) === String(id))

  // Rows of an order: fixed ones from the fixture, or one live row for an
  // order opened here (60 yuan an hour, paused time not billed).
  function billingRows(order, now = Date.now()) {
    const seconds = clockSeconds(order.clock, now)
    const live = order.live
    if (!live) {
      // The tests want the fixed rows as they are; the `make run` demo wants
      // their billed time to go on, so a reload never sets a clock back.
      const ran = LIVE_CLOCK ? seconds : 0
      return order.rows.map((r) =>
        ran && typeof r.seconds === 'number' ? { ...r, seconds: r.seconds + ran } : { ...r },
      )
    }
    const row = { id: `r-${order.id}`, seconds, amount: Math.round((seconds * FEN_PER_HOUR) / 3600) }
    if (live.stopAt !== null)
      Object.assign(row, { start_time: localText(live.startedAt), stop_time: localText(live.stopAt), duration: 0 })
    return [row]
  }

  api.get('/table/type/list', ({ query, session }) => {
    const stadiumId = String(query.stadium_id ?? '')
    if (stadiumId === '') return api.fail('缺少店铺参数')
    if (stadiumId !== String(session.stadiumId)) return api.fail('无权查看该店铺')
    return api.ok(state.types)
  })

  api.get('/table/list', ({ query }) => {
    const code = String(query.type_code ?? '')
    if (code === '') return api.fail('缺少类型参数')
    return api.ok(state.tables.filter((t) => String(t.type_code) === code).map(tableRecord))
  })

  api.post('/table/open', ({ body }) => {
    const table = findTable(body?.id)
    if (!table) return api.fail('桌台不存在')
    if (typeof body.id !== 'string') return api.fail('桌台编号应为文本')
    if (table.status !== 1 || table.order_id !== '0') return api.fail('桌台当前不可开台')
    let minutes = null
    if ('minutes' in body) {
      if (typeof body.minutes !== 'number' || !Number.isFinite(body.minutes) || body.minutes <= 0)
        return api.fail('定时时长无效')
      minutes = body.minutes
    }
    const n = state.nextId()
    const now = Date.now()
    const billing = { id: `b-new-${n}`, status: 1, stopped: false }
    const order = {
      id: `o-new-${n}`,
      tableId: table.id,
      paid: false,
      billing,
      rows: [],
      clock: billingClock(now, true),
      live: { startedAt: now, stopAt: minutes === null ? null : now + Math.round(minutes * 60000) },
    }
    state.orders.set(order.id, order)
    Object.assign(table, { status: 2, order_id: order.id, billing, open_time: localText(now) })
    return api.ok(tableRecord(table), '开台成功')
  })

  api.post('/table/close', ({ body }) => {
    const table = findTable(body?.id)
    if (!table) return api.fail('桌台不存在')
    if (table.status === 1 && table.order_id === '0') return api.fail('桌台未开台')
    // The order stays on the table until it is settled.
    Object.assign(table, { status: 1, open_time: '' })
    return api.ok(tableRecord(table), '关台成功')
  })

  function billingCommand(body) {
    const order = state.orders.get(String(body?.order_id ?? ''))
    if (!order || !order.billing || order.billing.id !== String(body?.id ?? ''))
      return { error: api.fail('计费记录不存在') }
    return { order, billing: order.billing }
  }

  api.get('/billing/list', ({ query }) => {
    const order = state.orders.get(String(query.order_id ?? ''))
    if (!order) return api.fail('订单不存在')
    return api.ok(billingRows(order))
  })

  api.post('/billing/stop', ({ body }) => {
    const { error, order, billing } = billingCommand(body)
    if (error) return error
    billing.stopped = true
    clockStop(order.clock, Date.now())
    return api.ok(null, '计费已停止')
  })

  api.post('/billing/pause', ({ body }) => {
    const { error, order, billing } = billingCommand(body)
    if (error) return error
    if (billing.stopped) return api.fail('计费已停止')
    if (billing.status === 2) return api.fail('计费已暂停')
    billing.status = 2
    clockStop(order.clock, Date.now())
    return api.ok(null, '计费已暂停')
  })

  api.post('/billing/resume', ({ body }) => {
    const { error, order, billing } = billingCommand(body)
    if (error) return error
    if (billing.stopped) return api.fail('计费已停止')
    if (billing.status !== 2) return api.fail('计费未暂停')
    billing.status = 1
    clockRun(order.clock, Date.now())
    return api.ok(null, '计费已恢复')
  })

  api.post('/order/settle', ({ body }) => {
    const order = state.orders.get(String(body?.id ?? ''))
    if (!order || order.paid) return api.fail('订单不存在或已结账')
    order.paid = true
    if (order.billing) order.billing.stopped = true
    clockStop(order.clock, Date.now())
    const table = findTable(order.tableId)
    if (table && table.order_id === order.id)
      Object.assign(table, { status: 1, order_id: '0', billing: null, open_time: '' })
    return api.ok(null, '结账成功')
  })

  // Control: swap the data ({name: "board" | "large", tables, active, types}
  // or a whole {types, tables} fixture), and read it back.
  api.control('POST', '/board/fixture', ({ body = {} }) => {
    if (Array.isArray(body.types) && Array.isArray(body.tables)) load(body)
    else if (body.name === 'large') load(largeBoardFixture(body))
    else load(boardFixture())
    return { status: 200, body: { types: state.types.length, tables: state.tables.length } }
  })
  api.control('GET', '/board/state', () => ({
    status: 200,
    body: {
      tables: state.tables.map(tableRecord),
      orders: [...state.orders.values()].map((o) => ({
        id: o.id,
        tableId: o.tableId,
        paid: o.paid,
        billing: o.billing,
        rows: billingRows(o),
      })),
    },
  }))
}
