import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'
import { useDialogFocus, type DialogFocusOptions } from './dialogFocus'

// A page with an opener and a dialog that holds the given fields.
function page(fields: 'input' | 'buttons', options: DialogFocusOptions = {}) {
  return defineComponent({
    setup() {
      const open = ref(false)
      const box = ref<HTMLElement | null>(null)
      useDialogFocus(box, () => open.value, options)
      return () =>
        h('div', [
          h('button', { id: 'opener', onClick: () => (open.value = true) }, 'open'),
          open.value
            ? h('div', { id: 'box', ref: box, tabindex: '-1', role: 'dialog' }, [
                h('button', { id: 'first' }, 'first'),
                fields === 'input' ? h('input', { id: 'field' }) : null,
                h('button', { id: 'last', onClick: () => (open.value = false) }, 'close'),
              ])
            : null,
        ])
    },
  })
}

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
})

async function openFrom(component: ReturnType<typeof page>) {
  wrapper = mount(component, { attachTo: document.body })
  const opener = document.getElementById('opener') as HTMLButtonElement
  opener.focus()
  opener.click()
  await nextTick()
  await nextTick()
  return opener
}

function tab(shift = false): void {
  const target = document.activeElement ?? document.body
  target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', keyCode: 9, shiftKey: shift, bubbles: true, cancelable: true }))
}

describe('useDialogFocus', () => {
  it.each([
    ['a dialog with a field focuses the field', page('input'), 'field'],
    ['a dialog without a field focuses its box', page('buttons'), 'box'],
    ['a dialog that asks for its box gets it, field or not', page('input', { initialFocus: 'box' }), 'box'],
  ])('%s', async (_name, component, expected) => {
    await openFrom(component)
    expect(document.activeElement?.id).toBe(expected)
  })

  it('keeps Tab and Shift+Tab inside the open dialog', async () => {
    await openFrom(page('input'))
    ;(document.getElementById('last') as HTMLElement).focus()
    tab()
    expect(document.activeElement?.id).toBe('first')
    tab(true)
    expect(document.activeElement?.id).toBe('last')
  })

  it('gives the focus back to the opener when the dialog closes', async () => {
    const opener = await openFrom(page('input'))
    ;(document.getElementById('last') as HTMLElement).click()
    await nextTick()
    await nextTick()
    expect(document.getElementById('box')).toBeNull()
    expect(document.activeElement).toBe(opener)
  })
})
