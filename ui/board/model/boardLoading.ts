// Loading the board: the type list once per showing, each type's tables,
// every order's billing list through one chain, and the reload after an
// action. A reload keeps the drawn tiles until every new list is in and
// then puts them up in one step, so the board never shows empty meanwhile.
import { reactive } from 'vue'
import { applyBillingList } from './billing'
import { ListShapeError, messageOf, type BoardDeps } from './boardDeps'
import type { BoardState } from './boardState'
import { buildTypeTiles, hasOrder, orderKey, prepareTableTypes, typeKey, typeName } from './tableTile'
import type { BillingRecord, TableRecord, TableTile, TableType } from './types'

const LOAD_FAILED = '房台列表加载失败'
const CHAIN_FAILURE = '[billing/list] 桌台计费内容加载失败'

interface TypeLoad {
  generation: number
  promise: Promise<void>
}

export function createBoardLoading(state: BoardState, deps: BoardDeps) {
  const typeLoads = new Map<string, TypeLoad>()
  let billingChain: Promise<void> = Promise.resolve()
  // Bumped by every reload: loads started before it never store their lists.
  let generation = 0
  let reloadCount = 0
  let latestReload: Promise<void> = Promise.resolve()

  function storeTypeTiles(key: string, tiles: TableTile[]): void {
    const next = new Map(state.tilesByType.value)
    next.set(key, tiles)
    state.tilesByType.value = next
  }

  /**
   * One billing-list request for an order. The list goes on the tile that
   * `target` finds when it arrives (none: the list is dropped); a failure is
   * only logged, under `failureText`.
   */
  async function loadBillingList(
    tableId: string,
    orderId: string,
    target: () => TableTile | undefined,
    failureText: string,
  ): Promise<void> {
    try {
      const rows = await deps.billingApi.list({ order_id: orderId })
      if (!Array.isArray(rows)) throw new ListShapeError('计费列表格式不正确')
      const tile = target()
      if (!tile) return
      applyBillingList(tile, rows as BillingRecord[], deps.now())
      state.tick()
    } catch (error) {
      deps.logWarning(failureText, { tableId, orderId, error: messageOf(error) })
    }
  }

  /**
   * One step on the billing chain. Its list goes on `own` while `ownFirst`
   * says so (a reload's tiles before they are shown); otherwise on the
   * stored tile of that table, and only while it still holds the order the
   * list is for: a reload or a close may have given the table another one.
   */
  function queueBillingLoad(key: string, tile: TableTile, ownFirst: () => boolean = () => false): Promise<void> {
    if (!hasOrder(tile)) return Promise.resolve()
    const tableId = tile.id
    const orderId = tile.orderId as string
    const target = () => {
      if (ownFirst()) return tile
      const current = state.tilesByType.value.get(key)?.find((t) => t.id === tableId)
      return current && orderKey(current.orderId) === orderKey(orderId) ? current : undefined
    }
    const step = billingChain.then(() => loadBillingList(tableId, orderId, target, CHAIN_FAILURE))
    billingChain = step
    return step
  }

  async function fetchTypeTiles(key: string, type: TableType): Promise<TableTile[]> {
    const rows = await deps.tableApi.list({ type_code: key })
    if (!Array.isArray(rows)) throw new ListShapeError('')
    return buildTypeTiles(rows as TableRecord[], typeName(type), deps.now()).map((tile) => reactive<TableTile>(tile))
  }

  function waitForBillings(key: string, tiles: TableTile[], ownFirst?: () => boolean): Promise<unknown> {
    return Promise.all(tiles.filter(hasOrder).map((tile) => queueBillingLoad(key, tile, ownFirst)))
  }

  function loadTypeTables(type: TableType): Promise<void> {
    const key = typeKey(type)
    if (key === '' || state.tilesByType.value.has(key)) return Promise.resolve()
    const running = typeLoads.get(key)
    if (running && running.generation === generation) return running.promise
    const started = generation
    const promise = (async () => {
      const tiles = await fetchTypeTiles(key, type)
      if (started !== generation) return
      storeTypeTiles(key, tiles)
      await waitForBillings(key, tiles)
    })()
    const entry: TypeLoad = { generation: started, promise }
    typeLoads.set(key, entry)
    const settle = () => {
      if (typeLoads.get(key) === entry) typeLoads.delete(key)
    }
    promise.then(settle, settle)
    return promise
  }

  async function loadAllTypeTables(): Promise<void> {
    await Promise.all(state.tableTypes.value.map((type) => loadTypeTables(type)))
  }

  /**
   * Every type's tables and billing lists afresh. The tiles on the board
   * stay until all of them are in; then the new lists replace them in one
   * step. A type whose list fails keeps its old tiles, and the reload fails
   * with the first failure. When a newer reload starts meanwhile, this one
   * ends with it, so its caller finds the newest tiles.
   */
  function reloadBoard(): Promise<void> {
    generation++
    const started = generation
    const mine = ++reloadCount
    const current = () => started === generation
    const run = (async (): Promise<void> => {
      const types = state.tableTypes.value.filter((type) => typeKey(type) !== '')
      const results = await Promise.allSettled(
        types.map(async (type) => {
          const key = typeKey(type)
          const tiles = await fetchTypeTiles(key, type)
          await waitForBillings(key, tiles, current)
          return [key, tiles] as const
        }),
      )
      if (mine !== reloadCount) return latestReload
      // The board was started afresh meanwhile: these lists are for no one.
      if (!current()) return
      const next = new Map(state.tilesByType.value)
      let failure: { reason: unknown } | null = null
      for (const result of results) {
        if (result.status === 'fulfilled') next.set(result.value[0], result.value[1])
        else failure ??= result
      }
      state.tilesByType.value = next
      // The new tiles' clocks, before they are first drawn.
      state.tick()
      if (failure) throw failure.reason
    })()
    latestReload = run
    return run
  }

  async function loadBoard(): Promise<void> {
    const stadiumId = deps.stadiumId()
    if (!stadiumId) {
      deps.notify.warning('未获取到当前登录店铺，请重新登录后再查看房台')
      return
    }
    try {
      const types = await deps.tableApi.typeList({ stadium_id: stadiumId })
      if (!Array.isArray(types)) throw new ListShapeError('')
      state.tableTypes.value = prepareTableTypes(types as TableType[])
      state.activeTab.value = 'all'
      await loadAllTypeTables()
    } catch (error) {
      deps.notify.error(messageOf(error) || LOAD_FAILED)
    }
  }

  async function chooseTab(tab: { id: string }): Promise<void> {
    state.activeTab.value = tab.id || 'all'
    try {
      if (state.activeTab.value === 'all') {
        await loadAllTypeTables()
        return
      }
      const type = state.tableTypes.value.find((t) => typeKey(t) === state.activeTab.value)
      if (type) await loadTypeTables(type)
    } catch (error) {
      deps.notify.error(messageOf(error) || LOAD_FAILED)
    }
  }

  return {
    loadBillingList,
    queueBillingLoad,
    loadTypeTables,
    loadAllTypeTables,
    reloadBoard,
    loadBoard,
    chooseTab,
  }
}
