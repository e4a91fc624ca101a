// What every dialog on the frame relies on: the ways it closes and the ways
// it does not, where the focus goes on opening, and the name it is known by.
import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { closeAll, mountAndOpen, settleFocus } from '../test-support/openDialog'
import ModalDialog from './ModalDialog.vue'

function page(initialFocus?: 'field' | 'box') {
  const open = ref(false)
  const Page = defineComponent({
    setup: () => () =>
      h('div', [
        h('button', { id: 'opener', onClick: () => (open.value = true) }, '打开'),
        h(
          ModalDialog,
          {
            modelValue: open.value,
            'onUpdate:modelValue': (v: boolean) => (open.value = v),
            name: 'sample-dialog',
            title: '示例',
            closeLabel: '关闭示例弹窗',
            initialFocus,
          },
          () => [h('button', { type: 'button', class: 'inside' }, '选择'), h('input', { class: 'field' })],
        ),
      ]),
  })
  return { Page, open }
}

async function openFrame(initialFocus?: 'field' | 'box') {
  const { Page, open } = page(initialFocus)
  const { opener } = await mountAndOpen(Page)
  const q = (selector: string) => document.querySelector<HTMLElement>(selector)!
  return { open, opener, q }
}

const press = (el: Element, ...targets: Element[]) => {
  el.dispatchEvent(new Event('pointerdown', { bubbles: true }))
  for (const t of targets) t.dispatchEvent(new MouseEvent('click', { bubbles: true }))
}

afterEach(closeAll)

describe('ModalDialog', () => {
  it.each([
    ['the close button', (q: (s: string) => HTMLElement) => q('[aria-label="关闭示例弹窗"]').click(), false],
    [
      'a press and a click on the mask',
      (q: (s: string) => HTMLElement) => press(q('.sample-dialog'), q('.sample-dialog')),
      false,
    ],
    [
      'a press in the box released over the mask',
      (q: (s: string) => HTMLElement) => press(q('.field'), q('.sample-dialog')),
      true,
    ],
    ['a click in the box', (q: (s: string) => HTMLElement) => press(q('.inside'), q('.inside')), true],
    [
      'Escape',
      (q: (s: string) => HTMLElement) =>
        q('.field').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })),
      true,
    ],
  ])('%s (stays open: %s)', async (_what, act, stays) => {
    const { open, opener, q } = await openFrame()
    act(q)
    await settleFocus()
    expect(open.value).toBe(stays)
    expect(document.querySelector('.sample-dialog__box') !== null).toBe(stays)
    if (!stays) expect(document.activeElement).toBe(opener)
  })

  it.each([
    ['the first field by default', undefined, '.field'],
    ['the box when asked', 'box' as const, '.sample-dialog__box'],
  ])('takes the focus on %s, and is named by its title', async (_what, initialFocus, focused) => {
    const { q } = await openFrame(initialFocus)
    expect(document.activeElement).toBe(q(focused))
    const box = q('[role="dialog"]')
    expect(box.getAttribute('aria-modal')).toBe('true')
    expect(document.getElementById(box.getAttribute('aria-labelledby')!)?.textContent).toBe('示例')
  })
})
