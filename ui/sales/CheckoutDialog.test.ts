import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import CheckoutDialog from './CheckoutDialog.vue'
import type { FeeBreakdownRow, PaymentChoice } from './model/checkout'

// A host page with an opener button, as the product order page has.
function host(amount: number | string, feeItems?: FeeBreakdownRow[]) {
  const payments: PaymentChoice[] = []
  const open = ref(false)
  const Host = defineComponent({
    setup: () => () =>
      h('div', [
        h('button', { id: 'opener', onClick: () => (open.value = true) }, '结账'),
        h(CheckoutDialog, {
          modelValue: open.value,
          'onUpdate:modelValue': (v: boolean) => (open.value = v),
          amount,
          feeItems,
          onPayment: (c: PaymentChoice) => payments.push({ ...c, openAtPayment: open.value } as PaymentChoice),
        }),
      ]),
  })
  return { Host, open, payments }
}

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

async function openDialog(amount: number | string, feeItems?: FeeBreakdownRow[]) {
  const h = host(amount, feeItems)
  wrapper = mount(h.Host, { attachTo: document.body })
  const opener = document.getElementById('opener') as HTMLButtonElement
  opener.focus()
  opener.click()
  await nextTick()
  await nextTick()
  return { ...h, opener }
}

const dialog = () => document.querySelector<HTMLElement>('[role="dialog"]')
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((e) => e.textContent?.trim())
const button = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === text) as HTMLButtonElement

describe('CheckoutDialog', () => {
  it.each([
    ['a number', 184.7, '184.70'],
    ['text', '12.5', '12.50'],
    ['zero', 0, '0.00'],
    ['text without a number', 'abc', '0.00'],
  ])('shows the eight default rows for %s', async (_name, amount, shown) => {
    await openDialog(amount)
    expect(texts('.checkout-breakdown__label')).toEqual(['商品消费', '助理教练费用', '自营券费用', '商品减免', '优惠减免', '会员优惠', '平台代金券抵扣', '预付金额'])
    expect(texts('.checkout-breakdown__amount')).toEqual([shown, ...Array(7).fill('0.00')])
    expect(texts('.checkout-breakdown__total-amount')).toEqual([shown])
  })

  it('shows exactly the host rows, and the amount as the total', async () => {
    await openDialog(67, [
      { label: '台费', amount: '59' },
      { label: '商品', amount: 8 },
    ])
    expect(texts('.checkout-breakdown__label')).toEqual(['台费', '商品'])
    expect(texts('.checkout-breakdown__amount')).toEqual(['59.00', '8.00'])
    expect(texts('.checkout-breakdown__total-amount')).toEqual(['67.00'])
  })

  it('is a named modal dialog with the scan panel', async () => {
    await openDialog(1)
    const box = dialog()!
    expect(box.getAttribute('aria-modal')).toBe('true')
    expect(document.getElementById(box.getAttribute('aria-labelledby')!)?.textContent).toBe('结账')
    expect(box.querySelector('[aria-label="扫码支付"]')?.textContent).toContain('请使用扫码枪扫描顾客付款码')
    expect(box.querySelector('[aria-label="扫码设备图片预留区域"]')).not.toBeNull()
  })

  it.each([
    ['现金支付', 'cash'],
    ['离线扫码', 'offline-scan'],
    ['挂账', 'on-account'],
    ['聚合支付', 'aggregate'],
  ])('%s reports %s with the amount, then closes', async (text, method) => {
    const { payments, open } = await openDialog(36.5)
    button(text).click()
    await nextTick()
    expect(payments).toEqual([{ method, amount: 36.5, openAtPayment: true }])
    expect(open.value).toBe(false)
    expect(dialog()).toBeNull()
  })

  it.each([
    ['the close button', () => button('').click()],
    ['a click on the mask', () => {
      const mask = document.querySelector('.checkout-dialog')!
      mask.dispatchEvent(new Event('pointerdown', { bubbles: true }))
      mask.dispatchEvent(new MouseEvent('click', { bubbles: true }))
    }],
  ])('%s closes it without a payment', async (_name, act) => {
    const { payments, open } = await openDialog(10)
    act()
    await nextTick()
    expect([open.value, payments.length]).toEqual([false, 0])
  })

  it('stays open on clicks inside and on every key', async () => {
    const { open } = await openDialog(10)
    for (const selector of ['.checkout-breakdown', '.checkout-scan', '.checkout-dialog__header']) {
      const el = document.querySelector(selector)!
      el.dispatchEvent(new Event('pointerdown', { bubbles: true }))
      el.dispatchEvent(new MouseEvent('click', { bubbles: true }))
    }
    for (const key of ['Escape', 'Enter', 'Backspace']) {
      document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }))
    }
    await nextTick()
    expect(open.value).toBe(true)
    expect(dialog()).not.toBeNull()
  })

  it('takes the focus while open and gives it back on closing', async () => {
    const { opener } = await openDialog(10)
    expect(dialog()!.contains(document.activeElement)).toBe(true)
    button('现金支付').click()
    await nextTick()
    await nextTick()
    expect(document.activeElement).toBe(opener)
  })
})
