// The table board: one shared state with its loading, its server actions,
// its on-screen actions and the updates the server pushes, put together,
// and the life of it while the page is shown. The page creates one board
// when it is shown and drops it when it goes away.
import { createBoardLoading } from './boardLoading'
import { messageOf, type BoardDeps } from './boardDeps'
import { createBoardState } from './boardState'
import { createPushedUpdates, PUSH_FAILURE } from './pushedUpdates'
import { createScreenActions } from './screenActions'
import { createTableActions } from './tableActions'

export type { BoardDeps } from './boardDeps'
export type { Workspace } from './boardState'
export { messageOf } from './boardDeps'

export const TICK_INTERVAL_MS = 1000

export function createTableBoard(deps: BoardDeps) {
  const state = createBoardState(deps.now)
  const loading = createBoardLoading(state, deps)
  const actions = createTableActions(state, deps, loading.reloadBoard)
  const screen = createScreenActions(state, deps.notify)
  const pushed = createPushedUpdates(state, deps.now, loading.loadBillingList)

  let timer: ReturnType<typeof setInterval> | null = null
  let unsubscribe: (() => void) | null = null

  function start(): void {
    if (timer !== null) return
    void loading.loadBoard()
    state.tick()
    timer = setInterval(state.tick, TICK_INTERVAL_MS)
    unsubscribe = deps.subscribe((message) => {
      pushed.applyTableUpdate(message).catch((error) => {
        deps.logWarning(PUSH_FAILURE, { error: messageOf(error) })
      })
    })
  }

  function stop(): void {
    if (timer !== null) clearInterval(timer)
    timer = null
    unsubscribe?.()
    unsubscribe = null
  }

  return {
    ...state,
    loadBoard: loading.loadBoard,
    loadTypeTables: loading.loadTypeTables,
    loadAllTypeTables: loading.loadAllTypeTables,
    reloadBoard: loading.reloadBoard,
    queueBillingLoad: loading.queueBillingLoad,
    chooseTab: loading.chooseTab,
    ...actions,
    ...screen,
    reloadPushedBilling: pushed.reloadPushedBilling,
    applyTableUpdate: pushed.applyTableUpdate,
    start,
    stop,
  }
}

export type TableBoardState = ReturnType<typeof createTableBoard>
