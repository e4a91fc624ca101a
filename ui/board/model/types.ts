// Records of the table board: what the server sends, and the board's own
// view of a table. Server records keep the server's field names.

export type TileStatus = 'idle' | 'active' | 'soon' | 'member' | 'unavailable'

export interface TableType {
  id?: unknown
  code?: unknown
  name?: unknown
  sort?: unknown
  [field: string]: unknown
}

export interface BillingRecord {
  seconds?: unknown
  amount?: unknown
  start_time?: unknown
  stop_time?: unknown
  duration?: unknown
  [field: string]: unknown
}

export interface TableRecord {
  id?: unknown
  number?: unknown
  name?: unknown
  status?: unknown
  type_code?: unknown
  clean_status?: unknown
  clean_switch?: unknown
  dimmer_id?: unknown
  dimmer_channel?: unknown
  dimmer_status?: unknown
  order_id?: unknown
  billing_id?: unknown
  billing?: unknown
  billings?: unknown
  open_time?: unknown
  start_time?: unknown
  sort?: unknown
  [field: string]: unknown
}

export interface TableTile {
  id: string
  no: string
  group: string
  /** yuan, two decimals */
  amount: number
  status: TileStatus
  rawStatus: number
  typeId: string
  cleanStatus: unknown
  cleanSwitch: unknown
  dimmerId: string
  dimmerChannel: unknown
  dimmerStatus: unknown
  orderId: string | null
  billingId: string | null
  billingPaused: boolean
  billings: BillingRecord[] | null
  /** ms since the epoch */
  openedAt: number | null
  /** seconds billed when the last billing list arrived */
  billingDuration: number | null
  /** ms since the epoch: when the last billing list arrived */
  billingTimerSyncedAt: number | null
  /** whole seconds left, at arrival, of a timed billing */
  billingCountdownDuration: number | null
  /** ms since the epoch: end of a timed billing */
  stopAt: number | null
  time: string | null
  timeLabel: string | null
  tag: string | null
  people: number | null
  /** The clock's stand-still while billing is paused; written by clockPause.ts alone. */
  clockPause: ClockPause
}

export interface ClockPause {
  /**
   * The order whose paused billing holds the clock still (its trimmed id);
   * null while the clock runs. Held by order, not by the paused flag, so
   * that whatever ends the order lets the clock go.
   */
  order: string | null
  /** ms since the epoch: when the stand-still began; null while the clock runs */
  since: number | null
  /** ms of paused time left out of the clock since its billing list arrived */
  leftOutMs: number
}

export interface BoardTab {
  id: string
  name: string
  count: string
  active: boolean
}

export type FeeItemType = 'table' | 'assistant'

export interface FeeItem {
  type: FeeItemType | (string & {})
  tag: string
  name: string
  desc: string
  time: string
  amount: string
}

export interface OrderGroup {
  id: string
  name: string
  amount: number
  items: FeeItem[]
}

export interface TimerSetting {
  mode: string
  minutes: number
  chargeMode: 'duration'
  method: 'from-open-time' | 'from-class-start'
}
