// The product order page's cart with its swipe state, as one piece of page
// state: created when the page is entered, dropped when it is left.
import { computed, reactive, ref } from 'vue'
import { closeCartSwipe, createCartSwipe, forgetCartLine } from './cartSwipe'
import { cartReducer, cartTotal, type CartAction, type CartLine, type CartProduct } from './cart'

export function useCart() {
  const lines = ref<CartLine[]>([])
  const swipe = reactive(createCartSwipe())
  const total = computed(() => cartTotal(lines.value))

  function apply(action: CartAction): void {
    lines.value = cartReducer(lines.value, action)
  }

  function dropSwipeIfGone(id: number): void {
    if (!lines.value.some((line) => line.id === id)) forgetCartLine(swipe, id)
  }

  return {
    lines,
    swipe,
    total,
    add(product: CartProduct): void {
      closeCartSwipe(swipe)
      apply({ type: 'add', product })
    },
    increment(id: number): void {
      apply({ type: 'increment', id })
    },
    decrement(id: number): void {
      apply({ type: 'decrement', id })
      dropSwipeIfGone(id)
    },
    remove(id: number): void {
      apply({ type: 'remove', id })
      dropSwipeIfGone(id)
    },
  }
}

export type Cart = ReturnType<typeof useCart>
