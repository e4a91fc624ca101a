// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { clampPage, pageCount, pageSlice } from './paging'
import { HANG_TABS, createHangRows, hangPage, rowsOfTab } from './hangAccount'
import { MEMBER_CARDS, MEMBER_RECORDS, cardRecords, recordsPage, recordsPageCount } from './member'

describe('paging', () => {
  it.each([
    [0, 7, 1],
    [1, 7, 1],
    [7, 7, 1],
    [8, 7, 2],
    [14, 7, 2],
    [15, 7, 3],
    [6, 6, 1],
  ])('%d rows of %d a page -> %d pages', (total, size, pages) => expect(pageCount(total, size)).toBe(pages))

  it.each([
    [1, 3, 1],
    [3, 3, 3],
    [4, 3, 3],
    [9, 1, 1],
    [0, 2, 1],
  ])('page %d of %d pages -> %d', (page, count, kept) => expect(clampPage(page, count)).toBe(kept))

  it('a page holds its rows and a later page the rest', () => {
    const list = Array.from({ length: 9 }, (_, i) => i + 1)
    expect(pageSlice(list, 1, 7)).toEqual([1, 2, 3, 4, 5, 6, 7])
    expect(pageSlice(list, 2, 7)).toEqual([8, 9])
    expect(pageSlice(list, 3, 7)).toEqual([])
  })
})

describe('on-account tabs', () => {
  const rows = createHangRows()
  it.each([
    ['open', ['cashier', 'nine-ball-10']],
    ['hang', ['snooker-s2', 'brand-4-a', 'brand-4-b', 'brand-1', 'chess-666']],
    ['settled', ['cashier-settled']],
  ] as const)('%s holds its rows in table order', (tab, ids) => {
    const page = hangPage(rowsOfTab(rows, tab), 1)
    expect(page.rows.map((r) => r.id)).toEqual(ids)
    expect(page.pageCount).toBe(1)
  })

  it('the tabs, in order', () => expect(HANG_TABS.map((t) => t.label)).toEqual(['开台中订单', '已挂账订单', '已结账订单']))

  it('ids are unique', () => expect(new Set(rows.map((r) => r.id)).size).toBe(rows.length))

  it('more than 7 rows make a second page; a page past the end falls back to the last', () => {
    const many = Array.from({ length: 9 }, (_, i) => ({ ...rows[0], id: `r${i}` }))
    expect(hangPage(many, 2)).toMatchObject({ page: 2, pageCount: 2 })
    expect(hangPage(many, 2).rows.map((r) => r.id)).toEqual(['r7', 'r8'])
    // Fewer rows than the page needs: the page number becomes the page count.
    expect(hangPage(many.slice(0, 3), 2)).toMatchObject({ page: 1, pageCount: 1 })
    expect(hangPage([], 1)).toEqual({ page: 1, pageCount: 1, rows: [] })
  })
})

describe('member records', () => {
  it('super holds six records on one page; every other card one', () => {
    const counts = MEMBER_CARDS.map((card) => cardRecords(MEMBER_RECORDS, card.id).length)
    expect(counts).toEqual([6, 1, 1, 1, 1, 1])
    for (const card of MEMBER_CARDS) expect(recordsPageCount(cardRecords(MEMBER_RECORDS, card.id))).toBe(1)
    expect(recordsPage(cardRecords(MEMBER_RECORDS, 'super'), 1).map((r) => r.id)).toEqual([1, 2, 3, 4, 5, 6])
  })

  it('seven records would make a second page of one', () => {
    expect(recordsPageCount(MEMBER_RECORDS.slice(0, 7))).toBe(2)
    expect(recordsPage(MEMBER_RECORDS.slice(0, 7), 2).map((r) => r.id)).toEqual([7])
  })
})
