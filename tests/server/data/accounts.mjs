// Demo stores and accounts of the stand-in. These are test fixtures for a
// loopback server, documented in tests/server/README.md.

export const STADIUMS = {
  1001: { id: 1001, stadium_id: '1001', stadium_name: 'Brenvik总店', address: '滨江路88号' },
  1002: { id: 1002, stadium_id: '1002', stadium_name: 'Brenvik东区店', address: '东湖大道12号' },
  1003: { id: 1003, stadium_id: '1003', stadium_name: 'Brenvik西区店' },
}

// `root` 1 marks an administrator; `permissions` are the profile's entries.
export const ACCOUNTS = [
  {
    id: 1,
    account: 'admin',
    password: 'admin123',
    name: '店长',
    root: 1,
    stadiums: [1001],
    permissions: [],
  },
  {
    id: 2,
    account: 'staff',
    password: 'staff123',
    name: '前台小王',
    root: 0,
    stadiums: [1001],
    permissions: ['overview:read', 'business:read', 'assistant:read', 'member:read'],
  },
  {
    id: 3,
    account: 'multi',
    password: 'multi123',
    name: '区域经理',
    root: 1,
    stadiums: [1001, 1002, 1003],
    permissions: [],
  },
  {
    id: 4,
    account: 'guest',
    password: 'guest123',
    name: '',
    root: 0,
    stadiums: [1002],
    permissions: ['member:read'],
  },
]

const PERMISSION_NAMES = {
  'overview:read': '概况',
  'business:read': '商品',
  'goods:read': '商品管理',
  'assistant:read': '助教',
  'stock:read': '库存',
  'member:read': '会员',
  'order:read': '订单',
  'report:read': '报表',
  'setting:read': '设置',
  'data:read': '数据',
  'app:read': '应用',
}

export function profileOf(account, stadiumId) {
  const stadium = STADIUMS[stadiumId] ?? STADIUMS[account.stadiums[0]]
  return {
    admin: { id: account.id, account: account.account, name: account.name, root: account.root },
    permissions: account.permissions.map((url, i) => ({ id: i + 1, url, name: PERMISSION_NAMES[url] ?? url })),
    stadium: { id: stadium.id, name: stadium.stadium_name },
  }
}

export const DEMO_MESSAGES = [
  {
    id: '1',
    title: '系统通知',
    content: '今晚 23:00 系统维护 10 分钟。',
    level: 'info',
    read: false,
    created_at: '2026-07-01 09:00:00',
  },
  {
    id: '2',
    title: '营业提醒',
    content: '3 号台已开台超过 4 小时。',
    level: 'warning',
    read: false,
    created_at: '2026-07-01 10:30:00',
  },
]
