// The table board's state and every exchange it has with the server. The
// page creates one board when it is shown and drops it when it goes away.
// The server, the clock, the toasts and the push channel come in as
// dependencies so the rules can be exercised without a page.
import { computed, reactive, ref, shallowRef } from 'vue'
import { isRecord } from '@/core/http/envelope'
import { applyBillingList, clearBillingTimer, tickTimers } from './billing'
import { checkedAmount, createDemoOrderGroups, feeActionToast, toggleExpanded } from './orders'
import {
  buildAllTiles,
  buildBoardTabs,
  buildTypeTiles,
  hasOrder,
  mapTableRecord,
  orderKey,
  prepareTableTypes,
  textOf,
  typeKey,
  typeName,
} from './tableTile'
import { acceptTableUpdate, isBillingNotice, patchTile, updateOrderId, updateTableId } from './tableUpdate'
import type { BillingRecord, FeeItem, TableRecord, TableTile, TableType, TileStatus, TimerSetting } from './types'

export interface TableApiLike {
  typeList(params: { stadium_id: string }): Promise<unknown>
  list(params: { type_code: string }): Promise<unknown>
  open(body: { id: string; minutes?: number }): Promise<unknown>
  close(body: { id: string }): Promise<unknown>
}

export interface BillingBody {
  id: string
  order_id: string
}

export interface BillingApiLike {
  list(params: { order_id: string }): Promise<unknown>
  stop(body: BillingBody): Promise<unknown>
  pause(body: BillingBody): Promise<unknown>
  resume(body: BillingBody): Promise<unknown>
}

export interface OrderApiLike {
  settle(body: { id: string }): Promise<unknown>
}

export interface ConfirmOptions {
  type: 'warning'
  confirmButtonText: string
  cancelButtonText: string
}

export interface BoardDeps {
  tableApi: TableApiLike
  billingApi: BillingApiLike
  orderApi: OrderApiLike
  stadiumId: () => string
  now: () => number
  notify: {
    success(message: string): void
    warning(message: string): void
    error(message: string): void
  }
  confirm: (message: string, title: string, options: ConfirmOptions) => Promise<boolean>
  /** Diagnostic console line; never given a request or its headers. */
  logWarning: (text: string, detail: Record<string, unknown>) => void
  subscribe: (listener: (message: unknown) => void) => () => void
}

export type Workspace = 'tables' | 'products' | 'assistants'

export const TICK_INTERVAL_MS = 1000

/** The message a failure carries, or '' when it carries none. */
export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message
  if (typeof error === 'string') return error
  if (isRecord(error) && typeof error.message === 'string') return error.message
  return ''
}

class ListShapeError extends Error {}

interface TypeLoad {
  generation: number
  promise: Promise<void>
}

export function createTableBoard(deps: BoardDeps) {
  const orders = createDemoOrderGroups()
  const allOrderIds = () => orders.map((group) => group.id)

  const tableTypes = shallowRef<TableType[]>([])
  const tilesByType = shallowRef<Map<string, TableTile[]>>(new Map())
  const activeTab = ref('all')
  const selectedTable = shallowRef<TableTile | null>(null)
  const workspace = ref<Workspace>('tables')
  const timerDialogOpen = ref(false)
  const tableActionBusy = ref(false)
  const billingActionBusy = ref(false)
  const settleBusy = ref(false)
  const checkedOrderIds = ref<string[]>(['main'])
  const expandedOrderIds = ref<string[]>(allOrderIds())

  const typeLoads = new Map<string, TypeLoad>()
  const pushBillingLoads = new Map<string, Promise<void>>()
  let billingChain: Promise<void> = Promise.resolve()
  // Bumped by every reload: loads started before it never store their lists.
  let generation = 0

  const allTiles = computed(() => buildAllTiles(tableTypes.value, tilesByType.value))
  const visibleTiles = computed(() =>
    activeTab.value === 'all' ? allTiles.value : tilesByType.value.get(activeTab.value) ?? [],
  )
  const boardTabs = computed(() => buildBoardTabs(tableTypes.value, tilesByType.value, allTiles.value, activeTab.value))
  const selectedTableNo = computed(() => selectedTable.value?.no)
  const checkedTotal = computed(() => checkedAmount(orders, checkedOrderIds.value))

  function tick(): void {
    tickTimers(allTiles.value, deps.now())
  }

  function selectTable(tile: TableTile | null): void {
    if (tile === selectedTable.value) return
    selectedTable.value = tile
    if (tile) {
      checkedOrderIds.value = ['main']
      expandedOrderIds.value = allOrderIds()
    } else {
      workspace.value = 'tables'
    }
  }

  function findTile(id: string): TableTile | undefined {
    return allTiles.value.find((tile) => tile.id === id)
  }

  /** The selected tile when it is the table with this id. */
  function selectedIf(id: string): TableTile | undefined {
    const selected = selectedTable.value
    return selected && selected.id === id ? selected : undefined
  }

  function storeTypeTiles(key: string, tiles: TableTile[]): void {
    const next = new Map(tilesByType.value)
    next.set(key, tiles)
    tilesByType.value = next
  }

  // ---- loading ------------------------------------------------------------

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
      tick()
    } catch (error) {
      deps.logWarning(failureText, { tableId, orderId, error: messageOf(error) })
    }
  }

  function queueBillingLoad(key: string, tile: TableTile): Promise<void> {
    if (!hasOrder(tile)) return Promise.resolve()
    const tableId = tile.id
    const orderId = tile.orderId as string
    // Apply only to a tile that still holds the order the list is for: a
    // reload or a close may have given the table another order.
    const target = () => {
      const current = tilesByType.value.get(key)?.find((t) => t.id === tableId)
      return current && orderKey(current.orderId) === orderKey(orderId) ? current : undefined
    }
    const step = billingChain.then(() => loadBillingList(tableId, orderId, target, '[billing/list] 桌台计费内容加载失败'))
    billingChain = step
    return step
  }

  function loadTypeTables(type: TableType): Promise<void> {
    const key = typeKey(type)
    if (key === '' || tilesByType.value.has(key)) return Promise.resolve()
    const running = typeLoads.get(key)
    if (running && running.generation === generation) return running.promise
    const started = generation
    const promise = (async () => {
      const rows = await deps.tableApi.list({ type_code: key })
      if (!Array.isArray(rows)) throw new ListShapeError('')
      if (started !== generation) return
      const tiles = buildTypeTiles(rows as TableRecord[], typeName(type)).map((tile) => reactive(tile) as TableTile)
      storeTypeTiles(key, tiles)
      await Promise.all(tiles.filter(hasOrder).map((tile) => queueBillingLoad(key, tile)))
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
    await Promise.all(tableTypes.value.map((type) => loadTypeTables(type)))
  }

  async function reloadBoard(): Promise<void> {
    generation++
    tilesByType.value = new Map()
    await loadAllTypeTables()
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
      tableTypes.value = prepareTableTypes(types as TableType[])
      activeTab.value = 'all'
      await loadAllTypeTables()
    } catch (error) {
      deps.notify.error(messageOf(error) || '房台列表加载失败')
    }
  }

  async function chooseTab(tab: { id: string }): Promise<void> {
    activeTab.value = tab.id || 'all'
    try {
      if (activeTab.value === 'all') {
        await loadAllTypeTables()
        return
      }
      const type = tableTypes.value.find((t) => typeKey(t) === activeTab.value)
      if (type) await loadTypeTables(type)
    } catch (error) {
      deps.notify.error(messageOf(error) || '房台列表加载失败')
    }
  }

  // ---- table actions --------------------------------------------------------

  /**
   * After an action's reload: the acted-on table is selected again only when
   * it is still the selection, so a table picked meanwhile stays picked (as
   * the board's current tile of that table, when there is one).
   */
  function reselectAfterReload(actedId: string): void {
    const current = selectedTable.value
    if (!current) return
    if (current.id === actedId) {
      selectTable(findTile(actedId) ?? null)
      return
    }
    if (!allTiles.value.includes(current)) {
      const fresh = findTile(current.id)
      if (fresh) selectTable(fresh)
    }
  }

  function mergeTableReply(row: TableRecord, openedMoment: number | null, status: TileStatus): void {
    const id = textOf(row.id)
    const tile = findTile(id) ?? selectedIf(id)
    if (!tile) return
    const fresh = mapTableRecord(row, tile.group)
    const billing = isRecord(row.billing) ? row.billing : null
    const billingHasId = billing !== null && billing.id !== undefined && billing.id !== null
    // A row silent about the billing keeps the tile's billing id and paused flag.
    if (!('billing_id' in row) && !billingHasId) fresh.billingId = tile.billingId
    if (billing === null || !('status' in billing)) fresh.billingPaused = tile.billingPaused
    const openedAt = status === 'active' ? (openedMoment ?? fresh.openedAt ?? tile.openedAt ?? deps.now()) : null
    // stopAt, the clock and the billing timer fields are left as they are.
    tile.id = fresh.id
    tile.no = fresh.no
    tile.group = fresh.group
    tile.amount = fresh.amount
    tile.status = status
    tile.rawStatus = fresh.rawStatus
    tile.typeId = fresh.typeId
    tile.cleanStatus = fresh.cleanStatus
    tile.cleanSwitch = fresh.cleanSwitch
    tile.dimmerId = fresh.dimmerId
    tile.dimmerChannel = fresh.dimmerChannel
    tile.dimmerStatus = fresh.dimmerStatus
    tile.orderId = fresh.orderId
    tile.billingId = fresh.billingId
    tile.billingPaused = fresh.billingPaused
    tile.billings = fresh.billings
    tile.openedAt = openedAt
    if (selectedIf(id)) selectTable(tile)
    tick()
  }

  type TableAction = { kind: 'open'; stopAt?: number; minutes?: number } | { kind: 'close' }

  async function openOrCloseTable(action: TableAction): Promise<boolean> {
    const selected = selectedTable.value
    if (!selected || !selected.id || tableActionBusy.value) return false
    const noted = { id: selected.id, billingId: selected.billingId, orderId: selected.orderId }
    tableActionBusy.value = true
    try {
      if (action.kind === 'open') {
        const body: { id: string; minutes?: number } = { id: noted.id }
        if (action.minutes !== undefined) body.minutes = action.minutes
        const reply = await deps.tableApi.open(body)
        if (isRecord(reply)) mergeTableReply(reply as TableRecord, deps.now(), 'active')
        const current = selectedIf(noted.id)
        if (current) {
          current.stopAt = action.stopAt ?? null
          tick()
        }
      } else {
        const reply = await deps.tableApi.close({ id: noted.id })
        if (isRecord(reply)) mergeTableReply(reply as TableRecord, null, 'idle')
        if (noted.billingId && noted.orderId) {
          await deps.billingApi.stop({ id: noted.billingId, order_id: noted.orderId })
        }
        const current = selectedIf(noted.id)
        if (current) {
          current.billingId = null
          current.billingPaused = false
          current.billings = null
          clearBillingTimer(current)
        }
      }
      deps.notify.success(action.kind === 'open' ? '开台成功' : '关台成功')
      await reloadBoard()
      reselectAfterReload(noted.id)
      return true
    } catch (error) {
      deps.notify.error(messageOf(error) || (action.kind === 'open' ? '开台失败' : '关台失败'))
      return false
    } finally {
      tableActionBusy.value = false
    }
  }

  function openIdleTable(): Promise<boolean> {
    return openOrCloseTable({ kind: 'open' })
  }

  function closeTable(): Promise<boolean> {
    return openOrCloseTable({ kind: 'close' })
  }

  async function openWith(target: Exclude<Workspace, 'tables'>): Promise<void> {
    if (await openOrCloseTable({ kind: 'open' })) workspace.value = target
  }

  function openTableTimer(): void {
    timerDialogOpen.value = true
  }

  async function confirmTimer(setting: Pick<TimerSetting, 'minutes'>): Promise<void> {
    const selected = selectedTable.value
    if (!selected) return
    if (selected.status !== 'idle') {
      deps.notify.warning('当前桌台已开始计费，暂不支持修改定时截止时间')
      return
    }
    const stopAt = deps.now() + Math.trunc(setting.minutes * 60000)
    await openOrCloseTable({ kind: 'open', stopAt, minutes: setting.minutes })
  }

  async function settleOrder(): Promise<void> {
    const selected = selectedTable.value
    if (!selected || !hasOrder(selected) || settleBusy.value) {
      deps.notify.warning('当前桌台没有可结账的订单')
      return
    }
    // The box names the table and order it was opened for, and only that
    // order is settled: the board may reload while the box is open.
    const noted = { id: selected.id, orderId: selected.orderId as string, group: selected.group, no: selected.no }
    const confirmed = await deps.confirm(`确认结算${noted.group} ${noted.no}的当前订单吗？`, '确认结账', {
      type: 'warning',
      confirmButtonText: '确认结账',
      cancelButtonText: '取消',
    })
    if (!confirmed) return
    const current = findTile(noted.id) ?? selectedIf(noted.id)
    if (settleBusy.value || !current || !hasOrder(current) || orderKey(current.orderId) !== orderKey(noted.orderId)) {
      deps.notify.warning('当前桌台没有可结账的订单')
      return
    }
    settleBusy.value = true
    try {
      try {
        await deps.orderApi.settle({ id: noted.orderId })
      } catch (error) {
        deps.notify.error(messageOf(error) || '结账失败')
        return
      }
      deps.notify.success('结账成功')
      try {
        await reloadBoard()
        reselectAfterReload(noted.id)
      } catch (error) {
        const message = messageOf(error)
        deps.notify.warning(message ? `结账成功，但列表刷新失败：${message}` : '结账成功，但列表刷新失败')
      }
    } finally {
      settleBusy.value = false
    }
  }

  async function toggleBilling(): Promise<void> {
    const tile = selectedTable.value
    if (!tile || !tile.billingId || !tile.orderId || billingActionBusy.value) {
      deps.notify.warning('当前桌台没有可操作的计费记录')
      return
    }
    const resuming = tile.billingPaused
    billingActionBusy.value = true
    try {
      const body = { id: tile.billingId, order_id: tile.orderId }
      await (resuming ? deps.billingApi.resume(body) : deps.billingApi.pause(body))
      tile.billingPaused = !resuming
      deps.notify.success(tile.billingPaused ? '计费已暂停' : '计费已恢复')
    } catch (error) {
      deps.notify.error(messageOf(error) || (resuming ? '恢复计费失败' : '暂停计费失败'))
    } finally {
      billingActionBusy.value = false
    }
  }

  // ---- pushed updates --------------------------------------------------------

  function reloadPushedBilling(tableId: string, orderId: string): Promise<void> {
    const key = `${tableId}:${orderId}`
    const running = pushBillingLoads.get(key)
    if (running) return running
    const target = () => allTiles.value.find((t) => t.id === tableId && orderKey(t.orderId) === orderId)
    const load = loadBillingList(tableId, orderId, target, '[billing/list] Socket 计费内容同步失败')
    pushBillingLoads.set(key, load)
    void load.then(() => {
      if (pushBillingLoads.get(key) === load) pushBillingLoads.delete(key)
    })
    return load
  }

  async function applyTableUpdate(message: unknown): Promise<void> {
    const part = acceptTableUpdate(message)
    if (!part) return
    const id = updateTableId(part)
    const tile = findTile(id)
    if (!tile) return
    if (isBillingNotice(part)) {
      const orderId = updateOrderId(part)
      if (orderId !== '0' && orderId === orderKey(tile.orderId)) await reloadPushedBilling(id, orderId)
      return
    }
    patchTile(tile, part, deps.now())
    if (selectedIf(id)) selectTable(tile)
    tick()
  }

  // ---- side panel -------------------------------------------------------------

  function setCheckedOrderIds(ids: string[]): void {
    checkedOrderIds.value = [...ids]
  }

  function toggleOrder(id: string): void {
    expandedOrderIds.value = toggleExpanded(expandedOrderIds.value, id)
  }

  function feeItemAction(key: string, item: FeeItem): void {
    deps.notify.success(feeActionToast(key, item))
  }

  // ---- lifecycle -------------------------------------------------------------

  let timer: ReturnType<typeof setInterval> | null = null
  let unsubscribe: (() => void) | null = null
  let shownBefore = false

  // A page kept alive and shown again starts afresh, like a new visit.
  function resetState(): void {
    generation++
    typeLoads.clear()
    pushBillingLoads.clear()
    tableTypes.value = []
    tilesByType.value = new Map()
    activeTab.value = 'all'
    selectTable(null)
    timerDialogOpen.value = false
  }

  function start(): void {
    if (timer !== null) return
    if (shownBefore) resetState()
    shownBefore = true
    void loadBoard()
    tick()
    timer = setInterval(tick, TICK_INTERVAL_MS)
    unsubscribe = deps.subscribe((message) => {
      applyTableUpdate(message).catch((error) => {
        deps.logWarning('[billing/list] Socket 计费内容同步失败', { error: messageOf(error) })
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
    // state
    orders,
    tableTypes,
    tilesByType,
    activeTab,
    selectedTable,
    workspace,
    timerDialogOpen,
    tableActionBusy,
    billingActionBusy,
    settleBusy,
    checkedOrderIds,
    expandedOrderIds,
    // derived
    allTiles,
    visibleTiles,
    boardTabs,
    selectedTableNo,
    checkedAmount: checkedTotal,
    // operations
    tick,
    selectTable,
    loadBoard,
    loadTypeTables,
    loadAllTypeTables,
    reloadBoard,
    queueBillingLoad,
    chooseTab,
    mergeTableReply,
    openOrCloseTable,
    openIdleTable,
    closeTable,
    openWithProducts: () => openWith('products'),
    openWithAssistants: () => openWith('assistants'),
    openTableTimer,
    confirmTimer,
    settleOrder,
    toggleBilling,
    applyTableUpdate,
    reloadPushedBilling,
    setCheckedOrderIds,
    toggleOrder,
    feeItemAction,
    showWorkspace: (target: Workspace) => {
      workspace.value = target
    },
    start,
    stop,
  }
}

export type TableBoardState = ReturnType<typeof createTableBoard>
