// Page of the board benchmark (bench/board-render.mjs): the board's real
// state, tiles and side panel, fed by an in-page server that answers from a
// fixture, so only the board's own work is timed.
import { createApp, h, nextTick, type App } from 'vue'
import TableBoard from '../TableBoard.vue'
import TableSidePanel from '../TableSidePanel.vue'
import { createTableBoard, type TableBoardState } from '../model/board'

interface Fixture {
  types: Record<string, unknown>[]
  tables: (Record<string, unknown> & { rows?: unknown[] })[]
}

interface LoadResult {
  /** ms from the last billing reply to the board laid out with it */
  laidOut: number
  /** ms from the last billing reply to the next animation frame after that */
  frame: number
  tiles: number
  active: number
}

const T0 = new Date(2026, 6, 1, 10, 0, 0).getTime()
let now = T0
let app: App | null = null
let board: TableBoardState | null = null

const envelopeLess = <T>(value: T) => new Promise<T>((resolve) => setTimeout(() => resolve(value), 0))
const frame = () => new Promise<number>((resolve) => requestAnimationFrame(() => resolve(performance.now())))
const layout = () => document.querySelector('.table-board__grid')?.getBoundingClientRect()

function mount(fixture: Fixture, onLastReply: () => void): TableBoardState {
  app?.unmount()
  const orders = new Map(fixture.tables.filter((t) => t.order_id).map((t) => [String(t.order_id), t.rows ?? []]))
  let replies = 0
  const state = createTableBoard({
    tableApi: {
      typeList: () => envelopeLess(fixture.types),
      list: ({ type_code }) => envelopeLess(fixture.tables.filter((t) => t.type_code === type_code).map(({ rows: _r, ...row }) => row)),
      open: () => envelopeLess(null),
      close: () => envelopeLess(null),
    },
    billingApi: {
      list: ({ order_id }) =>
        new Promise((resolve) =>
          setTimeout(() => {
            replies++
            if (replies === orders.size) onLastReply()
            resolve(orders.get(order_id) ?? [])
          }, 0),
        ),
      stop: () => envelopeLess(null),
      pause: () => envelopeLess(null),
      resume: () => envelopeLess(null),
    },
    orderApi: { settle: () => envelopeLess(null) },
    stadiumId: () => '1001',
    now: () => now,
    notify: { success() {}, warning() {}, error() {} },
    confirm: async () => true,
    logWarning: (text, detail) => console.warn(text, detail),
    subscribe: () => () => {},
  })
  const root = {
    setup() {
      return () =>
        h('div', { class: 'bench-shell vdx-shell theme-dark' }, [
          h('section', { class: 'table-dashboard' }, [
            h(TableSidePanel, {
              class: 'table-dashboard__side',
              selectedTable: state.selectedTable.value,
              orders: state.orders,
              checkedOrderIds: state.checkedOrderIds.value,
              expandedOrderIds: state.expandedOrderIds.value,
              checkedAmount: state.checkedAmount.value,
              lightOn: true,
            }),
            h('div', { class: 'table-dashboard__workspace' }, [
              h(TableBoard, {
                tabs: state.boardTabs.value,
                tables: state.visibleTiles.value,
                selectedTableKey: state.selectedTableKey.value,
                onSelect: state.selectTable,
                onSelectTab: state.chooseTab,
              }),
            ]),
          ]),
        ])
    },
  }
  app = createApp(root)
  app.mount('#app')
  return state
}

async function load(fixture: Fixture): Promise<LoadResult> {
  now = T0
  let lastReply = 0
  board = mount(fixture, () => {
    lastReply = performance.now()
  })
  await board.loadBoard()
  await nextTick()
  layout()
  const laidOut = performance.now()
  const painted = await frame()
  return {
    laidOut: laidOut - lastReply,
    frame: painted - lastReply,
    tiles: document.querySelectorAll('.table-tile').length,
    active: document.querySelectorAll('.table-tile__clock').length,
  }
}

/** One second of board time: the tick over every tile and the redraw. */
async function tick(): Promise<number> {
  if (!board) throw new Error('load first')
  now += 1000
  const start = performance.now()
  board.tick()
  await nextTick()
  layout()
  return performance.now() - start
}

declare global {
  interface Window {
    boardBench: { load: typeof load; tick: typeof tick }
  }
}

window.boardBench = { load, tick }
