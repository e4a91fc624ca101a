export interface MoreOperation {
  key: string
  label: string
  icon: string
  tone: string
}

export const MORE_OPERATIONS: readonly MoreOperation[] = [
  { key: 'on-account', label: '挂账', icon: 'Money', tone: 'orange' },
  { key: 'product-management', label: '商品管理', icon: 'Shop', tone: 'cyan' },
  { key: 'shift-handover', label: '交接班', icon: 'Checked', tone: 'coral' },
  { key: 'switch-account', label: '切换账号', icon: 'SwitchButton', tone: 'amber' },
  { key: 'meituan', label: '美团授权', icon: 'Coin', tone: 'yellow' },
  { key: 'douyin', label: '抖音授权', icon: 'Promotion', tone: 'black' },
  { key: 'miaosport', label: '喵运动授权', icon: 'Connection', tone: 'lime' },
  { key: 'language', label: '语言', icon: 'Calendar', tone: 'blue' },
]
