// The front desk's built-in product catalogue and the product picker's
// tabs and search. The catalogue never changes: choosing a product alters
// nothing on it, its stock included.
import { normaliseSearch } from './search'

export interface ProductItem {
  id: number
  name: string
  category: string
  /** yuan, shown as it stands */
  price: string
  unit: string
  stock: number
  discount: boolean
  /** background of the picture area, a colour gradient */
  cover: string
}

export const HOT_PRODUCTS_TAB = '热门'
export const PRODUCT_TABS: readonly string[] = Object.freeze([
  HOT_PRODUCTS_TAB,
  '零食',
  '饮料',
  '白酒',
  '槟榔',
  '器材',
  'LONG1',
])

const ROUND = 'radial-gradient(circle, #f59e0b 0 35%, #111827 36% 48%, #11b4b2 49%)'

function product(
  id: number,
  name: string,
  category: string,
  price: string,
  unit: string,
  stock: number,
  discount: boolean,
  cover: string,
): ProductItem {
  return Object.freeze({ id, name, category, price, unit, stock, discount, cover })
}

export const PRODUCT_CATALOGUE: readonly ProductItem[] = Object.freeze([
  product(1, '泉语矿泉水', '饮料', '10', '瓶', 28, true, 'linear-gradient(135deg, #f7f7f7, #d84a42)'),
  product(
    2,
    '手套',
    '器材',
    '0',
    '只',
    9,
    true,
    'radial-gradient(circle, #2fb7a2 0 38%, #f6cc4f 39% 52%, #14232d 53%)',
  ),
  product(3, '台球擦粉', '器材', '10', '盒', 22, false, 'linear-gradient(135deg, #111827, #11b4b2)'),
  product(4, '雪岭冰啤', '饮料', '14', '瓶', 34, true, 'linear-gradient(135deg, #f6fbff, #78c4d4)'),
  product(5, '咔滋薯片', '零食', '6', '包', 34, true, ROUND),
  product(6, '日式纯白面66', '零食', '3', '包', 58, true, ROUND),
  product(7, '麻辣小棒', '热门', '8', '支', 5, false, ROUND),
  product(8, '星途球具', '器材', '52.9', '盒', 13, true, 'linear-gradient(135deg, #ff4c4c, #fff2b2)'),
  product(9, '可乐', '饮料', '8', '瓶', 68, false, ROUND),
  product(10, '冰红茶1', '饮料', '5', '瓶', 51, false, ROUND),
  product(11, '青果槟榔', '槟榔', '55', '盒', 24, false, 'linear-gradient(135deg, #435334, #f7d385)'),
  product(12, '冰茶', '饮料', '8', '瓶', 24, true, 'linear-gradient(135deg, #ffffff, #d6f0ff)'),
  product(13, '云岭老窖', '白酒', '100', '瓶', 25, true, 'linear-gradient(135deg, #eeeeee, #fafafa)'),
  product(14, '酸奶果羊', '饮料', '1888', '瓶', 19, true, 'linear-gradient(135deg, #b7f0c2, #efffed)'),
])

/**
 * "热门" lists the whole catalogue; every other tab lists exactly its own
 * category, so a product filed under "热门" shows under no other tab. The
 * search looks at names only.
 */
export function filterProducts(products: readonly ProductItem[], tab: string, search: string): ProductItem[] {
  const query = normaliseSearch(search)
  return products.filter(
    (item) =>
      (tab === HOT_PRODUCTS_TAB || item.category === tab) && (query === '' || item.name.toLowerCase().includes(query)),
  )
}
