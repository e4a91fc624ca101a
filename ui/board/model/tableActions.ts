// The actions the server must know about: opening (plain, timed, or on to
// a picker), closing with its billing stop, settling, pausing and resuming.
// Each sends its request, toasts, and keeps the board in step.
import { isRecord, textOf } from '@/core/values'
import { clearBillingTimer } from './billing'
import { dropClockPause, keepPauseFor } from './clockPause'
import { messageOf, type BoardDeps } from './boardDeps'
import type { BoardState, Workspace } from './boardState'
import { followBillingPause, hasOrder, mapTableRecord, orderKey } from './tableTile'
import type { TableRecord, TileStatus, TimerSetting } from './types'

type TableAction = { kind: 'open'; stopAt?: number; minutes?: number } | { kind: 'close' }

export function createTableActions(state: BoardState, deps: BoardDeps, reloadBoard: () => Promise<void>) {
  const { selectedTable, findTile, selectedIf, selectTable, tick } = state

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
    if (!state.allTiles.value.includes(current)) {
      const fresh = findTile(current.id)
      if (fresh) selectTable(fresh)
    }
  }

  function mergeTableReply(row: TableRecord, openedMoment: number | null, status: TileStatus): void {
    const id = textOf(row.id)
    const tile = findTile(id) ?? selectedIf(id)
    if (!tile) return
    const now = deps.now()
    const fresh = mapTableRecord(row, tile.group, now)
    const billing = isRecord(row.billing) ? row.billing : null
    const billingHasId = billing !== null && billing.id !== undefined && billing.id !== null
    // A row silent about the billing keeps the tile's billing id and paused flag.
    if (!('billing_id' in row) && !billingHasId) fresh.billingId = tile.billingId
    if (billing === null || !('status' in billing)) fresh.billingPaused = tile.billingPaused
    const openedAt = status === 'active' ? (openedMoment ?? fresh.openedAt ?? tile.openedAt ?? now) : null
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
    // The clock stands still only for the order the reply leaves on the
    // table: a closed one has none, a row that names the billing's state
    // says it, and one silent about it keeps a pause of the same order.
    if (status !== 'active') dropClockPause(tile)
    else if (billing !== null && 'status' in billing) followBillingPause(tile, now)
    else keepPauseFor(tile, orderKey(tile.orderId), now)
    if (selectedIf(id)) selectTable(tile)
    tick()
  }

  async function openOrCloseTable(action: TableAction): Promise<boolean> {
    const selected = selectedTable.value
    if (!selected || !selected.id || state.tableActionBusy.value) return false
    const noted = { id: selected.id, billingId: selected.billingId, orderId: selected.orderId }
    state.tableActionBusy.value = true
    try {
      if (action.kind === 'open') {
        const body: { id: string; minutes?: number } = { id: noted.id }
        if (action.minutes !== undefined) body.minutes = action.minutes
        const reply = await deps.tableApi.open(body)
        if (isRecord(reply)) mergeTableReply(reply, deps.now(), 'active')
        const current = selectedIf(noted.id)
        if (current) {
          current.stopAt = action.stopAt ?? null
          tick()
        }
      } else {
        const reply = await deps.tableApi.close({ id: noted.id })
        if (isRecord(reply)) mergeTableReply(reply, null, 'idle')
        if (noted.billingId && noted.orderId) {
          await deps.billingApi.stop({ id: noted.billingId, order_id: noted.orderId })
        }
        const current = selectedIf(noted.id)
        if (current) {
          current.billingId = null
          current.billingPaused = false
          current.billings = null
          clearBillingTimer(current)
          dropClockPause(current)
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
      state.tableActionBusy.value = false
    }
  }

  function showWorkspace(target: Workspace): void {
    state.workspace.value = target
  }

  async function openWith(target: Exclude<Workspace, 'tables'>): Promise<void> {
    if (await openOrCloseTable({ kind: 'open' })) showWorkspace(target)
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
    if (!selected || !hasOrder(selected) || state.settleBusy.value) {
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
    if (
      state.settleBusy.value ||
      !current ||
      !hasOrder(current) ||
      orderKey(current.orderId) !== orderKey(noted.orderId)
    ) {
      deps.notify.warning('当前桌台没有可结账的订单')
      return
    }
    state.settleBusy.value = true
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
      state.settleBusy.value = false
    }
  }

  async function toggleBilling(): Promise<void> {
    const tile = selectedTable.value
    if (!tile || !tile.billingId || !tile.orderId || state.billingActionBusy.value) {
      deps.notify.warning('当前桌台没有可操作的计费记录')
      return
    }
    const resuming = tile.billingPaused
    state.billingActionBusy.value = true
    try {
      const body = { id: tile.billingId, order_id: tile.orderId }
      await (resuming ? deps.billingApi.resume(body) : deps.billingApi.pause(body))
      tile.billingPaused = !resuming
      // The clock stops, or goes on, at the moment the server said so,
      // whether the tile shows a clock now or only later.
      followBillingPause(tile, deps.now())
      tick()
      deps.notify.success(tile.billingPaused ? '计费已暂停' : '计费已恢复')
    } catch (error) {
      deps.notify.error(messageOf(error) || (resuming ? '恢复计费失败' : '暂停计费失败'))
    } finally {
      state.billingActionBusy.value = false
    }
  }

  return {
    mergeTableReply,
    openOrCloseTable,
    openIdleTable: () => openOrCloseTable({ kind: 'open' }),
    closeTable: () => openOrCloseTable({ kind: 'close' }),
    openWithProducts: () => openWith('products'),
    openWithAssistants: () => openWith('assistants'),
    openTableTimer: () => {
      state.timerDialogOpen.value = true
    },
    confirmTimer,
    settleOrder,
    toggleBilling,
    showWorkspace,
  }
}
