// The side panel's order groups and fee lines. This version shows a fixed
// demonstration list; its fee-line actions only answer with a toast.
import { hasOrder } from './tableTile'
import type { FeeItem, OrderGroup, TableTile } from './types'

// The same for every table; nothing changes these groups or their lines.
export const demoOrderGroups: OrderGroup[] = [
  {
    id: 'main',
    name: '主单',
    amount: 0,
    items: [
      { type: 'table', tag: '台', name: '金腿中式台球', desc: '59.00/小时', time: '0秒', amount: '0.00' },
      { type: 'assistant', tag: '助', name: '陪打助教', desc: '88.00/小时', time: '0秒', amount: '0.00' },
    ],
  },
  {
    id: 'extra-1',
    name: '单子2',
    amount: 26,
    items: [
      { type: 'assistant', tag: '助', name: '助教 A', desc: '88.00/小时', time: '1小时', amount: '88.00' },
      { type: 'assistant', tag: '助', name: '助教 B', desc: '88.00/小时', time: '1小时', amount: '88.00' },
    ],
  },
  {
    id: 'extra-2',
    name: '单子3',
    amount: 58,
    items: [{ type: 'table', tag: '台', name: '临时加时', desc: '桌台加时', time: '30分钟', amount: '58.00' }],
  },
]

export function checkedAmount(groups: readonly OrderGroup[], checkedIds: readonly string[]): number {
  let sum = 0
  for (const group of groups) if (checkedIds.includes(group.id)) sum += group.amount
  return sum
}

export function toggleExpanded(expanded: readonly string[], id: string): string[] {
  return expanded.includes(id) ? expanded.filter((x) => x !== id) : [...expanded, id]
}

export function toggleChecked(checked: readonly string[], id: string, on: boolean): string[] {
  const without = checked.filter((x) => x !== id)
  return on ? [...without, id] : without
}

const FEE_ACTION_LABELS = {
  inquiry: '询问',
  'change-assistant': '换教',
  discount: '打折',
  schedule: '定时',
  'add-time': '补时',
  performance: '业绩关联',
  details: '详情',
} as const

type FeeActionKey = keyof typeof FEE_ACTION_LABELS

export const feeActionLabels: Readonly<Record<string, string>> = FEE_ACTION_LABELS

export type FeeActionTone = 'primary' | 'warning' | 'accent'

export interface FeeAction {
  key: string
  label: string
  tone: FeeActionTone
}

// The buttons carry the same labels as the toasts.
function actions(...entries: [key: FeeActionKey, tone: FeeActionTone][]): readonly FeeAction[] {
  return entries.map(([key, tone]) => ({ key, label: FEE_ACTION_LABELS[key], tone }))
}

const ACTIONS_BY_TYPE: Readonly<Record<string, readonly FeeAction[]>> = {
  assistant: actions(['inquiry', 'primary'], ['change-assistant', 'primary'], ['discount', 'warning'], ['schedule', 'accent']),
  table: actions(['add-time', 'warning'], ['discount', 'primary'], ['performance', 'warning'], ['details', 'accent']),
}

/** A line of any other type has no actions and does not slide. */
export function feeActionsFor(item: Pick<FeeItem, 'type'>): readonly FeeAction[] {
  return ACTIONS_BY_TYPE[item.type] ?? []
}

export function feeActionToast(key: string, item: Pick<FeeItem, 'name'>): string {
  return `已选择${item.name}的${feeActionLabels[key] ?? key}操作`
}

export type PanelFace = 'venue' | 'open-table' | 'unavailable' | 'order'

export function choosePanelFace(tile: TableTile | null): PanelFace {
  if (!tile) return 'venue'
  const order = hasOrder(tile)
  if (tile.status === 'idle' && !order) return 'open-table'
  if (tile.status === 'unavailable' && !order) return 'unavailable'
  return 'order'
}
