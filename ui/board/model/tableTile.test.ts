// @vitest-environment node
import { describe, expect, it } from 'vitest'
import {
  buildAllTiles,
  buildBoardTabs,
  buildTypeTiles,
  hasOrder,
  mapTableRecord,
  mapTableStatus,
  parseServerTime,
  prepareTableTypes,
  typeKey,
} from './tableTile'
import type { TableTile } from './types'
import { useFixedZone } from './test-support/fixedZone'

useFixedZone('Asia/Shanghai')

describe('mapTableStatus', () => {
  it.each([
    [2, 'active'],
    ['2', 'active'],
    [3, 'member'],
    [4, 'soon'],
    [5, 'unavailable'],
    [6, 'unavailable'],
    [1, 'idle'],
    [7, 'idle'],
    [0, 'idle'],
    [null, 'idle'],
    [undefined, 'idle'],
    ['x', 'idle'],
  ])('%j -> %s', (value, status) => {
    expect(mapTableStatus(value)).toBe(status)
  })
})

describe('parseServerTime (local time, Asia/Shanghai)', () => {
  it.each([
    ['2026-07-01 10:00:00', Date.UTC(2026, 6, 1, 2, 0, 0)],
    ['2026-07-01T10:00:00', Date.UTC(2026, 6, 1, 2, 0, 0)],
    ['2026-07-01 10:00', Date.UTC(2026, 6, 1, 2, 0, 0)],
    ['2026-07-01 10:00:00.250', Date.UTC(2026, 6, 1, 2, 0, 0, 250)],
    ['2026-02-30 10:00:00', null],
    ['2026-07-01 25:00:00', null],
    ['yesterday', null],
    ['', null],
    [1751335200000, null],
    [null, null],
  ])('%j', (value, expected) => {
    expect(parseServerTime(value)).toBe(expected)
  })
})

describe('hasOrder', () => {
  it.each([
    [null, false],
    ['', false],
    ['   ', false],
    ['0', false],
    [' 0 ', false],
    ['A1', true],
    [' 17 ', true],
  ])('%j -> %s', (orderId, expected) => {
    expect(hasOrder({ orderId })).toBe(expected)
  })
})

describe('mapTableRecord', () => {
  const base = { id: 11, status: 2, type_code: 3, sort: 1 }
  const AT = Date.UTC(2026, 6, 1, 2)
  const RUNNING = { order: null, since: null, leftOutMs: 0 }
  it.each([
    ['number wins over name', { number: 'A1', name: 'x' }, { no: 'A1' }],
    ['name stands in for an empty number', { number: '', name: '八号' }, { no: '八号' }],
    ['ids become text', { dimmer_id: 9, order_id: 0 }, { id: '11', typeId: '3', dimmerId: '9', orderId: '0' }],
    ['absent order id is none', {}, { orderId: null, billingId: null, billingPaused: false, billings: null }],
    ['billing_id wins', { billing_id: 5, billing: { id: 6, status: 2 } }, { billingId: '5', billingPaused: true }],
    ['billing.id stands in', { billing: { id: 6, status: '2' } }, { billingId: '6', billingPaused: true }],
    [
      'null billing_id falls back',
      { billing_id: null, billing: { id: 6, status: 1 } },
      { billingId: '6', billingPaused: false },
    ],
    ['billings list carried', { billings: [{ amount: 1 }] }, { billings: [{ amount: 1 }] }],
    ['billings not a list', { billings: { amount: 1 } }, { billings: null }],
    ['open_time read', { open_time: '2026-07-01 10:00:00' }, { openedAt: Date.UTC(2026, 6, 1, 2) }],
    [
      'start_time when open_time empty',
      { open_time: '', start_time: '2026-07-01 11:00:00' },
      { openedAt: Date.UTC(2026, 6, 1, 3) },
    ],
    ['unreadable time', { open_time: 'soon' }, { openedAt: null }],
    ['raw status kept', { status: 5 }, { status: 'unavailable', rawStatus: 5 }],
    // The clock stands still for the order whose billing is paused, only
    // while the table is in use, from the moment the row is read.
    [
      'a paused billing holds the clock for its order',
      { order_id: ' o7 ', billing: { status: 2 } },
      { billingPaused: true, clockPause: { order: 'o7', since: AT, leftOutMs: 0 } },
    ],
    ['a running billing holds nothing', { order_id: 'o7', billing: { status: 1 } }, { clockPause: RUNNING }],
    [
      'a closed table holds nothing, paused or not',
      { status: 1, order_id: 'o7', billing: { status: 2 } },
      { billingPaused: true, clockPause: RUNNING },
    ],
  ])('%s', (_name, extra, expected) => {
    const tile = mapTableRecord({ ...base, ...extra }, '中式八球', AT)
    expect(tile).toMatchObject({ group: '中式八球', amount: 0, ...expected })
    expect(tile).toMatchObject({
      time: null,
      timeLabel: null,
      stopAt: null,
      billingTimerSyncedAt: null,
      tag: null,
      people: null,
    })
  })
})

describe('table types and tiles', () => {
  it('sorts types stably by sort and keeps each key once', () => {
    const types = prepareTableTypes([
      { id: 1, code: 'b', name: 'B', sort: 2 },
      { id: 2, code: 'a', name: 'A' },
      { id: 3, code: null, name: 'C', sort: 0 },
      { id: 4, code: 'b', name: 'B2', sort: 1 },
      { id: 5, code: 'a', name: 'A2', sort: 0 },
    ])
    expect(types.map((t) => [typeKey(t), t.name])).toEqual([
      ['a', 'A'],
      ['3', 'C'],
      ['b', 'B2'],
    ])
  })

  it('keeps the first row of a table id after sorting', () => {
    const tiles = buildTypeTiles(
      [
        { id: 1, number: 'late', sort: 5 },
        { id: 1, number: 'early', sort: 1 },
        { id: '', number: 'X' },
        { id: '', number: 'X' },
      ],
      'G',
      0,
    )
    expect(tiles.map((t) => t.no)).toEqual(['X', 'early'])
  })

  it('shows a table of two types once in 全部 and counts it once', () => {
    const types = prepareTableTypes([
      { code: 'a', name: 'A' },
      { code: 'b', name: 'B' },
      { code: 'c', name: 'C' },
    ])
    const a = buildTypeTiles(
      [
        { id: 1, number: '1', status: 2 },
        { id: 2, number: '2' },
      ],
      'A',
      0,
    )
    const b = buildTypeTiles(
      [
        { id: 1, number: '1', status: 2 },
        { id: 3, number: '3', status: 5 },
      ],
      'B',
      0,
    )
    const map = new Map<string, TableTile[]>([
      ['a', a],
      ['b', b],
    ])
    const all = buildAllTiles(types, map)
    expect(all.map((t) => [t.id, t.group])).toEqual([
      ['1', 'A'],
      ['2', 'A'],
      ['3', 'B'],
    ])
    expect(buildBoardTabs(types, map, all, 'b')).toEqual([
      { id: 'all', name: '全部', count: '2/3', active: false },
      { id: 'a', name: 'A', count: '1/2', active: false },
      { id: 'b', name: 'B', count: '2/2', active: true },
      { id: 'c', name: 'C', count: '0/0', active: false },
    ])
  })

  it('an empty type list gives only 全部 with 0/0', () => {
    expect(buildBoardTabs([], new Map(), [], 'all')).toEqual([{ id: 'all', name: '全部', count: '0/0', active: true }])
  })
})
