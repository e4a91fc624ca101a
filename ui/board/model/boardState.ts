// The one state of a table board that its loading, its actions and its
// pushed updates share: the lists, the selection, the dialogs' open flags
// and the values derived from them.
import { computed, ref, shallowRef } from 'vue'
import { tickTimers } from './billing'
import { checkedAmount, demoOrderGroups } from './orders'
import { buildAllTiles, buildBoardTabs, tileKey } from './tableTile'
import type { TableTile, TableType } from './types'

export type Workspace = 'tables' | 'products' | 'assistants'
export type OperationMode = 'change' | 'merge'

const allOrderIds = () => demoOrderGroups.map((group) => group.id)

export function createBoardState(now: () => number) {
  const tableTypes = shallowRef<TableType[]>([])
  const tilesByType = shallowRef<Map<string, TableTile[]>>(new Map())
  const activeTab = ref('all')
  const selectedTable = shallowRef<TableTile | null>(null)
  const workspace = ref<Workspace>('tables')

  const timerDialogOpen = ref(false)
  const operationDialogOpen = ref(false)
  const groupPurchaseOpen = ref(false)
  const memberBindingOpen = ref(false)
  const operationMode = ref<OperationMode>('change')

  const tableActionBusy = ref(false)
  const billingActionBusy = ref(false)
  const settleBusy = ref(false)

  const checkedOrderIds = ref<string[]>(['main'])
  const expandedOrderIds = ref<string[]>(allOrderIds())
  /** Tile keys of the tables whose light was switched off on screen. */
  const lightOffTables = ref<string[]>([])

  const allTiles = computed(() => buildAllTiles(tableTypes.value, tilesByType.value))
  const visibleTiles = computed(() =>
    activeTab.value === 'all' ? allTiles.value : tilesByType.value.get(activeTab.value) ?? [],
  )
  const boardTabs = computed(() => buildBoardTabs(tableTypes.value, tilesByType.value, allTiles.value, activeTab.value))
  // Tables are told apart by their key: two types may both have a table 8.
  const selectedTableKey = computed(() => (selectedTable.value ? tileKey(selectedTable.value) : undefined))
  const checkedTotal = computed(() => checkedAmount(demoOrderGroups, checkedOrderIds.value))
  const lightOn = computed(() => {
    const key = selectedTableKey.value
    return key === undefined || !lightOffTables.value.includes(key)
  })

  function tick(): void {
    tickTimers(allTiles.value, now())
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

  return {
    orders: demoOrderGroups,
    tableTypes,
    tilesByType,
    activeTab,
    selectedTable,
    workspace,
    timerDialogOpen,
    operationDialogOpen,
    groupPurchaseOpen,
    memberBindingOpen,
    operationMode,
    tableActionBusy,
    billingActionBusy,
    settleBusy,
    checkedOrderIds,
    expandedOrderIds,
    lightOffTables,
    allTiles,
    visibleTiles,
    boardTabs,
    selectedTableKey,
    checkedAmount: checkedTotal,
    lightOn,
    tick,
    selectTable,
    findTile,
    selectedIf,
  }
}

export type BoardState = ReturnType<typeof createBoardState>
