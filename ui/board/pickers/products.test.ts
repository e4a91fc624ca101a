// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { PRODUCT_CATALOGUE, PRODUCT_TABS, filterProducts } from './products'

const ids = (tab: string, search = '') => filterProducts(PRODUCT_CATALOGUE, tab, search).map((p) => p.id)

describe('product picker', () => {
  it('has fourteen products with unique ids and the seven tabs in order', () => {
    expect(PRODUCT_CATALOGUE.map((p) => p.id)).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14])
    expect(PRODUCT_TABS).toEqual(['热门', '零食', '饮料', '白酒', '槟榔', '器材', 'LONG1'])
  })

  it.each<[string, number[]]>([
    ['热门', [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14]],
    ['饮料', [1, 4, 9, 10, 12, 14]],
    ['器材', [2, 3, 8]],
    ['零食', [5, 6]],
    ['白酒', [13]],
    ['槟榔', [11]],
    ['LONG1', []],
  ])('tab %s lists %j', (tab, expected) => {
    expect(ids(tab)).toEqual(expected)
  })

  it.each<[string, string, string, number[]]>([
    ['a name part on 热门 searches the whole catalogue', '热门', '茶', [10, 12]],
    ['a name part on another tab searches that tab only', '零食', '茶', []],
    ['a name with a digit', '饮料', ' 红茶1 ', [10]],
    ['not the id', '热门', '14', []],
    ['not the category', '热门', '饮料', []],
    ['not the price', '热门', '52.9', []],
  ])('%s', (_name, tab, search, expected) => {
    expect(ids(tab, search)).toEqual(expected)
  })

  it('compares names in lower case, the search trimmed', () => {
    const items = [{ ...PRODUCT_CATALOGUE[0], id: 99, name: 'Cola Zero' }]
    expect(filterProducts(items, '热门', '  COLA z ').map((p) => p.id)).toEqual([99])
  })

  it('the free glove reads 0 per 只', () => {
    const glove = PRODUCT_CATALOGUE.find((p) => p.id === 2)
    expect([glove?.name, glove?.price, glove?.unit]).toEqual(['手套', '0', '只'])
  })
})
