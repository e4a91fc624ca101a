// The board's actions that act on the screen only and send nothing to the
// server, the push channel or the serial port: change and merge, the light
// switch, the fee-line actions, the order groups' ticks and folds, and the
// group-purchase and member-binding dialogs.
import type { BoardDeps } from './boardDeps'
import type { BoardState, OperationMode } from './boardState'
import { feeActionToast, toggleExpanded } from './orders'
import { tileKey } from './tableTile'
import { addAmounts, changeToast, copyTileState, mergeToast, resetTile } from './tileOperations'
import type { FeeItem, TableTile } from './types'

export function createScreenActions(state: BoardState, notify: BoardDeps['notify']) {
  const { selectedTable } = state

  function openTableAction(mode: OperationMode): void {
    if (!selectedTable.value) return
    state.operationMode.value = mode
    state.operationDialogOpen.value = true
  }

  function applyTableOperation(target: TableTile): void {
    const source = selectedTable.value
    // Onto itself a change would copy and then wipe the table.
    if (!source || tileKey(source) === tileKey(target)) return
    if (state.operationMode.value === 'change') {
      copyTileState(source, target)
      resetTile(source)
      state.selectTable(target)
      notify.success(changeToast(target))
    } else {
      target.amount = addAmounts(target.amount, source.amount)
      resetTile(source)
      state.selectTable(target)
      notify.success(mergeToast(target))
    }
  }

  function toggleTableLight(): void {
    const tile = selectedTable.value
    if (!tile) return
    const key = tileKey(tile)
    const off = state.lightOffTables.value
    if (off.includes(key)) {
      state.lightOffTables.value = off.filter((k) => k !== key)
      notify.success('已开启桌台灯光')
    } else {
      state.lightOffTables.value = [...off, key]
      notify.success('已关闭桌台灯光')
    }
  }

  return {
    openTableAction,
    applyTableOperation,
    toggleTableLight,
    feeItemAction: (key: string, item: FeeItem) => notify.success(feeActionToast(key, item)),
    setCheckedOrderIds: (ids: string[]) => {
      state.checkedOrderIds.value = [...ids]
    },
    toggleOrder: (id: string) => {
      state.expandedOrderIds.value = toggleExpanded(state.expandedOrderIds.value, id)
    },
    openGroupPurchase: () => {
      state.groupPurchaseOpen.value = true
    },
    openMemberBinding: () => {
      state.memberBindingOpen.value = true
    },
  }
}
