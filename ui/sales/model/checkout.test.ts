// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { formatFigure } from '@/core/figures'
import { breakdownRows } from './checkout'

describe('breakdownRows', () => {
  const LABELS = [
    '商品消费',
    '助理教练费用',
    '自营券费用',
    '商品减免',
    '优惠减免',
    '会员优惠',
    '平台代金券抵扣',
    '预付金额',
  ]

  it.each([
    ['no rows given', undefined],
    ['an empty list', []],
  ])('%s: the eight default rows, the first holding the amount', (_name, items) => {
    const rows = breakdownRows(items, 36)
    expect(rows.map((r) => r.label)).toEqual(LABELS)
    expect(rows.map((r) => formatFigure(r.amount))).toEqual(['36.00', ...Array<string>(7).fill('0.00')])
  })

  it('the host rows replace the defaults whole', () => {
    const host = [
      { label: '台费', amount: '59' },
      { label: '商品', amount: 8 },
    ]
    expect(breakdownRows(host, 67)).toEqual(host)
  })
})
