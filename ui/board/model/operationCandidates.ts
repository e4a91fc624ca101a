// The target tables that the change and merge dialog offers, grouped under
// their type.
import { tileKey } from './tableTile'
import type { TableTile, TileStatus } from './types'

export interface CandidateGroup {
  name: string
  tiles: TableTile[]
}

const MERGE_TARGETS: readonly TileStatus[] = ['active', 'soon', 'member']

/**
 * A change goes to an idle table, a merge to one in use. The selected table
 * is never offered; another type's table with the same number is another
 * table and is. Groups come in the order of their first tile.
 */
export function operationCandidates(
  tables: readonly TableTile[],
  current: TableTile | null,
  mode: string,
): CandidateGroup[] {
  const currentKey = current ? tileKey(current) : null
  const wanted = (tile: TableTile) => (mode === 'change' ? tile.status === 'idle' : MERGE_TARGETS.includes(tile.status))
  const groups = new Map<string, TableTile[]>()
  for (const tile of tables) {
    if (tileKey(tile) === currentKey || !wanted(tile)) continue
    const list = groups.get(tile.group)
    if (list) list.push(tile)
    else groups.set(tile.group, [tile])
  }
  return [...groups].map(([name, tiles]) => ({ name, tiles }))
}

const STATE_WORDS: Partial<Record<TileStatus, string>> = {
  idle: '空闲',
  soon: '即将到时',
  active: '使用中',
  member: '使用中',
}

/** The amount as a plain number (¥12.5, ¥326), or the state in words. */
export function candidateFigure(tile: Pick<TableTile, 'amount' | 'status'>): string {
  return tile.amount !== 0 ? `¥${tile.amount}` : STATE_WORDS[tile.status] ?? ''
}
