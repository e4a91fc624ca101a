// The front-desk cart: one line per product, in the order products were
// first added. Lives only on the screen; nothing here is stored or sent.
import type { ProductItem } from '@/board/pickers/products'
export interface CartLine {
  id: number
  name: string
  /** unit price in yuan */
  price: number
  cover: string
  quantity: number
}

/** What the cart needs of a catalogue product (its price is text, "52.9"). */
export type CartProduct = Pick<ProductItem, 'id' | 'name' | 'price' | 'cover'>

export type CartAction =
  | { type: 'add'; product: CartProduct }
  | { type: 'increment'; id: number }
  | { type: 'decrement'; id: number }
  | { type: 'remove'; id: number }

/** The catalogue's price text as a number; text holding no number counts 0. */
export function productPrice(text: string): number {
  const trimmed = text.trim()
  const value = trimmed === '' ? 0 : Number(trimmed)
  return Number.isFinite(value) ? value : 0
}

function changeQuantity(lines: readonly CartLine[], id: number, by: number): CartLine[] {
  return lines.map((line) => (line.id === id ? { ...line, quantity: line.quantity + by } : line))
}

export function cartReducer(lines: readonly CartLine[], action: CartAction): CartLine[] {
  switch (action.type) {
    case 'add': {
      const { product } = action
      if (lines.some((line) => line.id === product.id)) return changeQuantity(lines, product.id, 1)
      return [
        ...lines,
        { id: product.id, name: product.name, price: productPrice(product.price), cover: product.cover, quantity: 1 },
      ]
    }
    case 'increment':
      return changeQuantity(lines, action.id, 1)
    case 'decrement': {
      const line = lines.find((l) => l.id === action.id)
      if (!line) return [...lines]
      return line.quantity <= 1 ? lines.filter((l) => l.id !== action.id) : changeQuantity(lines, action.id, -1)
    }
    case 'remove':
      return lines.filter((l) => l.id !== action.id)
  }
}

export function lineAmount(line: Pick<CartLine, 'price' | 'quantity'>): number {
  return line.price * line.quantity
}

export function cartTotal(lines: readonly CartLine[]): number {
  return lines.reduce((sum, line) => sum + lineAmount(line), 0)
}

