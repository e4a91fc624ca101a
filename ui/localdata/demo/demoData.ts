// The built-in demonstration tables: three members and two of their orders.
import type { LocalSnapshot } from '../store/types'

export const DEMO_SOURCE_NAME = 'demo-local-data'
export const DEMO_MEMBERS = 'demo_members'
export const DEMO_ORDERS = 'demo_orders'

export function demoSnapshot(importedAt: string): LocalSnapshot {
  return {
    sourceName: DEMO_SOURCE_NAME,
    importedAt,
    tables: [
      {
        name: DEMO_MEMBERS,
        columns: ['id', 'name', 'phone', 'level', 'balance'],
        rows: [
          { id: 1, name: 'Lin Qiao', phone: '13800138001', level: 'Normal', balance: 120 },
          { id: 2, name: 'Zhou Min', phone: '13912345602', level: 'VIP', balance: 860 },
          { id: 3, name: 'Han Yue', phone: '13700001003', level: 'Trial', balance: 30 },
        ],
      },
      {
        name: DEMO_ORDERS,
        columns: ['id', 'memberId', 'memberName', 'amount', 'status', 'createdAt'],
        rows: [
          {
            id: 1001,
            memberId: 1,
            memberName: 'Lin Qiao',
            amount: 56,
            status: 'done',
            createdAt: '2026-07-01 10:00:00',
          },
          {
            id: 1002,
            memberId: 2,
            memberName: 'Zhou Min',
            amount: 128,
            status: 'processing',
            createdAt: '2026-07-01 10:20:00',
          },
        ],
      },
    ],
  }
}
