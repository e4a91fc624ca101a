// Two local tables used together: the demonstration orders listed with
// their members, and an order written together with its member. Every
// write is queued for upload like any other row change.
import { textOf } from '@/core/values'
import { localDb as defaultDb, type LocalDb } from '../store/localDb'
import { DEMO_MEMBERS, DEMO_ORDERS } from './demoData'
import { rowKeyText } from '../store/rowKey'
import type { DemoOrderRow, LocalRow, RowKey } from '../store/types'

export const MISSING_DEMO_TABLES_TEXT = '请先写入测试数据，确保 demo_members 和 demo_orders 两张表存在'
export const MISSING_ORDER_TEXT = '订单不存在：'

export interface DemoOrderInput {
  memberName: string
  phone: string
  level: string
  amount: number
  memberId?: RowKey
  status?: string
  createdAt?: string
}

export interface DemoOrderList {
  rows: DemoOrderRow[]
  total: number
  offset: number
  limit: number
}

export interface DemoOrderRepository {
  getDemoOrderList(offset?: number, limit?: number): Promise<DemoOrderList>
  createDemoOrder(input: DemoOrderInput): Promise<DemoOrderRow>
  updateDemoOrder(row: DemoOrderRow): Promise<DemoOrderRow>
  deleteDemoOrder(orderId: RowKey): Promise<void>
}

export const asNumber = (value: unknown): number => {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN
  return Number.isFinite(n) ? n : 0
}
const isKey = (value: unknown): value is RowKey => typeof value === 'number' || typeof value === 'string'
const given = (value: RowKey | undefined): value is RowKey => value !== undefined && value !== null && value !== ''

export interface RepositoryOptions {
  db?: LocalDb
  now?: () => number
  random?: () => number
}

export function createDemoOrderRepository(options: RepositoryOptions = {}): DemoOrderRepository {
  const db = options.db ?? defaultDb
  const now = options.now ?? (() => Date.now())
  const random = options.random ?? (() => Math.random())
  // Ids handed out by this page, so two creations at once never share one.
  const issued = new Set<string>()

  async function freeOrderId(): Promise<number> {
    let id = now() + Math.floor(random() * 1000)
    while (issued.has(rowKeyText(id)) || (await db.getLocalRow(DEMO_ORDERS, id)) !== null) id += 1
    issued.add(rowKeyText(id))
    return id
  }

  function memberRow(
    stored: LocalRow | null,
    id: RowKey,
    input: { memberName: string; phone: string; level: string },
  ): LocalRow {
    return {
      ...stored,
      id,
      name: input.memberName,
      phone: input.phone,
      level: input.level,
      balance: stored?.balance ?? 0,
    }
  }

  return {
    async getDemoOrderList(offset = 0, limit = 50) {
      const page = await db.getLocalTable(DEMO_ORDERS, offset, limit)
      if (!page) return { rows: [], total: 0, offset, limit }
      const memberIds = page.rows.map((o) => o.memberId).filter(isKey)
      const members = await db.getLocalRowsByKeys(DEMO_MEMBERS, memberIds)
      const rows = page.rows.map((order): DemoOrderRow => {
        const member = isKey(order.memberId) ? members.get(rowKeyText(order.memberId)) : undefined
        return {
          orderId: textOf(order.id),
          memberId: textOf(order.memberId),
          memberName: member ? textOf(member.name) : textOf(order.memberName),
          phone: member ? textOf(member.phone) : '',
          level: member ? textOf(member.level) : '',
          amount: asNumber(order.amount),
          status: textOf(order.status),
          createdAt: textOf(order.createdAt),
        }
      })
      return { rows, total: page.rowCount, offset, limit }
    },

    async createDemoOrder(input) {
      const [members, orders] = await Promise.all([
        db.getLocalTableMeta(DEMO_MEMBERS),
        db.getLocalTableMeta(DEMO_ORDERS),
      ])
      if (!members || !orders) throw new Error(MISSING_DEMO_TABLES_TEXT)
      const memberId: RowKey = given(input.memberId) ? input.memberId : now()
      const orderId = await freeOrderId()
      const createdAt = input.createdAt || new Date(now()).toISOString()
      const status = input.status || 'created'
      const stored = await db.getLocalRow(DEMO_MEMBERS, memberId)
      await db.upsertLocalRow(DEMO_MEMBERS, memberRow(stored, memberId, input), memberId)
      const order: LocalRow = {
        id: orderId,
        memberId,
        memberName: input.memberName,
        amount: input.amount,
        status,
        createdAt,
      }
      await db.upsertLocalRow(DEMO_ORDERS, order, orderId)
      return {
        orderId: String(orderId),
        memberId: String(memberId),
        memberName: input.memberName,
        phone: input.phone,
        level: input.level,
        amount: input.amount,
        status,
        createdAt,
      }
    },

    async updateDemoOrder(row) {
      const [order, member] = await Promise.all([
        db.getLocalRow(DEMO_ORDERS, row.orderId),
        db.getLocalRow(DEMO_MEMBERS, row.memberId),
      ])
      if (!order) throw new Error(`${MISSING_ORDER_TEXT}${row.orderId}`)
      const createdAt = row.createdAt || textOf(order.createdAt)
      const status = row.status || textOf(order.status)
      await db.upsertLocalRow(DEMO_MEMBERS, memberRow(member, row.memberId, row), row.memberId)
      const changed: LocalRow = {
        ...order,
        id: row.orderId,
        memberId: row.memberId,
        memberName: row.memberName,
        amount: row.amount,
        status,
        createdAt,
      }
      await db.upsertLocalRow(DEMO_ORDERS, changed, row.orderId)
      return { ...row, orderId: textOf(row.orderId), memberId: textOf(row.memberId), status, createdAt }
    },

    async deleteDemoOrder(orderId) {
      if ((await db.getLocalRow(DEMO_ORDERS, orderId)) === null) throw new Error(`${MISSING_ORDER_TEXT}${orderId}`)
      await db.deleteLocalRow(DEMO_ORDERS, orderId)
    },
  }
}

export const demoOrderRepository: DemoOrderRepository = createDemoOrderRepository()
