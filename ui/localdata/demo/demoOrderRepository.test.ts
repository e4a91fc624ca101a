// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { localTables } from '../test-support/localTables'
import { MISSING_DEMO_TABLES_TEXT } from './demoOrderRepository'

describe('demonstration orders', () => {
  it('before seeding: no orders, and creating one fails and writes nothing', async () => {
    const { repo, service } = localTables()
    expect(await repo.getDemoOrderList()).toEqual({ rows: [], total: 0, offset: 0, limit: 50 })
    await expect(repo.createDemoOrder({ memberName: 'a', phone: '1', level: 'L', amount: 1 })).rejects.toThrow(
      MISSING_DEMO_TABLES_TEXT,
    )
    expect(await service.listTables()).toEqual([])
    expect(await service.listPendingSync()).toEqual([])
  })

  it('lists the seeded orders joined with their members', async () => {
    const { repo, service } = localTables()
    await service.seedDemoData()
    const list = await repo.getDemoOrderList()
    expect(list.total).toBe(2)
    expect(list.rows).toEqual([
      {
        orderId: '1001',
        memberId: '1',
        memberName: 'Lin Qiao',
        phone: '13800138001',
        level: 'Normal',
        amount: 56,
        status: 'done',
        createdAt: '2026-07-01 10:00:00',
      },
      {
        orderId: '1002',
        memberId: '2',
        memberName: 'Zhou Min',
        phone: '13912345602',
        level: 'VIP',
        amount: 128,
        status: 'processing',
        createdAt: '2026-07-01 10:20:00',
      },
    ])
  })

  it('creates a member keyed by the time and an order, queued as two creates, member first', async () => {
    const { repo, service, clock, db } = localTables()
    await service.seedDemoData()
    const row = await repo.createDemoOrder({
      memberName: '本地会员1234',
      phone: '13900001234',
      level: 'Local',
      amount: 34,
    })
    expect(row).toEqual({
      orderId: String(clock.now + 500),
      memberId: String(clock.now),
      memberName: '本地会员1234',
      phone: '13900001234',
      level: 'Local',
      amount: 34,
      status: 'created',
      createdAt: new Date(clock.now).toISOString(),
    })
    expect(await db.getLocalRow('demo_members', clock.now)).toEqual({
      id: clock.now,
      name: '本地会员1234',
      phone: '13900001234',
      level: 'Local',
      balance: 0,
    })
    const ops = await service.listPendingSync()
    expect(ops.map((o) => [o.tableName, o.action])).toEqual([
      ['demo_members', 'create'],
      ['demo_orders', 'create'],
    ])
  })

  it('never hands out an order id already in use', async () => {
    // Every random draw lands on order 1001's id.
    const { repo, service, clock } = localTables({ random: () => 0 })
    clock.now = 1001
    await service.seedDemoData()
    const a = await repo.createDemoOrder({ memberName: 'a', phone: '', level: '', amount: 1, memberId: 1 })
    const b = await repo.createDemoOrder({ memberName: 'b', phone: '', level: '', amount: 1, memberId: 2 })
    expect([a.orderId, b.orderId]).toEqual(['1003', '1004'])
    expect((await repo.getDemoOrderList()).rows.map((r) => r.orderId)).toEqual(['1001', '1002', '1003', '1004'])
  })

  it('updates an order with its member; ids become text but keep their rows', async () => {
    const { repo, service, db } = localTables()
    await service.seedDemoData()
    const [first] = (await repo.getDemoOrderList()).rows
    const changed = await repo.updateDemoOrder({ ...first, memberName: 'New Name', amount: 60, status: '' })
    expect(changed).toMatchObject({
      orderId: '1001',
      memberName: 'New Name',
      amount: 60,
      status: 'done',
      createdAt: '2026-07-01 10:00:00',
    })
    expect(await db.getLocalRow('demo_orders', 1001)).toEqual({
      id: '1001',
      memberId: '1',
      memberName: 'New Name',
      amount: 60,
      status: 'done',
      createdAt: '2026-07-01 10:00:00',
    })
    expect(await db.getLocalRow('demo_members', 1)).toEqual({
      id: '1',
      name: 'New Name',
      phone: '13800138001',
      level: 'Normal',
      balance: 120,
    })
    expect((await repo.getDemoOrderList()).total).toBe(2)
    expect((await service.listPendingSync()).map((o) => o.action)).toEqual(['update', 'update'])
  })

  it('deleting an order keeps its member; a deleted order can be neither updated nor deleted', async () => {
    const { repo, service } = localTables()
    await service.seedDemoData()
    const [first] = (await repo.getDemoOrderList()).rows
    await repo.deleteDemoOrder('1001')
    await expect(repo.updateDemoOrder(first)).rejects.toThrow('订单不存在：1001')
    await expect(repo.deleteDemoOrder('1001')).rejects.toThrow('订单不存在：1001')
    expect((await service.getTable('demo_members'))?.rowCount).toBe(3)
    expect((await service.listPendingSync()).map((o) => [o.tableName, o.action])).toEqual([['demo_orders', 'delete']])
  })

  it('an order whose member is gone keeps its own name with an empty phone and level', async () => {
    const { repo, service } = localTables()
    await service.seedDemoData()
    await service.deleteRow('demo_members', 2)
    const [, second] = (await repo.getDemoOrderList()).rows
    expect(second).toMatchObject({ memberName: 'Zhou Min', phone: '', level: '' })
  })
})
