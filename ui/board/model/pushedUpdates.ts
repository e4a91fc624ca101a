// Table updates the server pushes while the board is shown: a billing
// notice reloads that order's billing list (once per table and order while
// it is in flight), any other table update patches the tile in place.
import type { BoardState } from './boardState'
import { orderKey } from './tableTile'
import { acceptTableUpdate, isBillingNotice, patchTile, updateOrderId, updateTableId } from './tableUpdate'
import type { TableTile } from './types'

export const PUSH_FAILURE = '[billing/list] Socket 计费内容同步失败'

type LoadBillingList = (
  tableId: string,
  orderId: string,
  target: () => TableTile | undefined,
  failureText: string,
) => Promise<void>

export function createPushedUpdates(state: BoardState, now: () => number, loadBillingList: LoadBillingList) {
  const pushBillingLoads = new Map<string, Promise<void>>()

  function reloadPushedBilling(tableId: string, orderId: string): Promise<void> {
    const key = `${tableId}:${orderId}`
    const running = pushBillingLoads.get(key)
    if (running) return running
    const target = () => state.allTiles.value.find((t) => t.id === tableId && orderKey(t.orderId) === orderId)
    const load = loadBillingList(tableId, orderId, target, PUSH_FAILURE)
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
    const tile = state.findTile(id)
    if (!tile) return
    if (isBillingNotice(part)) {
      const orderId = updateOrderId(part)
      if (orderId !== '0' && orderId === orderKey(tile.orderId)) await reloadPushedBilling(id, orderId)
      return
    }
    patchTile(tile, part, now())
    if (state.selectedIf(id)) state.selectTable(tile)
    state.tick()
  }

  return {
    reloadPushedBilling,
    applyTableUpdate,
  }
}
