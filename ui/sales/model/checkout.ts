// What the checkout dialog shows: the breakdown rows and their figures.

export interface FeeBreakdownRow {
  label: string
  /** yuan; text from a host is read as a number */
  amount: number | string
}

export type PaymentMethod = 'cash' | 'offline-scan' | 'on-account' | 'aggregate'

export interface PaymentChoice {
  method: PaymentMethod
  /** the dialog's amount as the host gave it */
  amount: number | string
}

export interface PaymentButton {
  text: string
  method: PaymentMethod
  tone: 'teal' | 'orange' | 'blue'
}

export const PAYMENT_GROUPS: readonly (readonly PaymentButton[])[] = [
  [
    { text: '现金支付', method: 'cash', tone: 'teal' },
    { text: '离线扫码', method: 'offline-scan', tone: 'teal' },
  ],
  [
    { text: '挂账', method: 'on-account', tone: 'orange' },
    { text: '聚合支付', method: 'aggregate', tone: 'blue' },
  ],
]

const DEFAULT_ZERO_LABELS = [
  '助理教练费用',
  '自营券费用',
  '商品减免',
  '优惠减免',
  '会员优惠',
  '平台代金券抵扣',
  '预付金额',
]

/** The host's rows when it gives any, else the eight default rows; never both. */
export function breakdownRows(feeItems: readonly FeeBreakdownRow[] | undefined, amount: unknown): FeeBreakdownRow[] {
  if (feeItems && feeItems.length > 0) return [...feeItems]
  return [
    { label: '商品消费', amount: amount as number | string },
    ...DEFAULT_ZERO_LABELS.map((label) => ({ label, amount: 0 })),
  ]
}
