import { afterEach, describe, expect, it } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { closeAll, mountAndOpen, settleFocus } from '@/core/test-support/openDialog'
import TableTimerDialog from './TableTimerDialog.vue'

// The board's way of using the dialog: an opener button and the open flag.
const Page = defineComponent({
  setup() {
    const open = ref(false)
    return () =>
      h('div', [
        h('button', { id: 'opener', onClick: () => (open.value = true) }, '开台并定时'),
        h(TableTimerDialog, { modelValue: open.value, 'onUpdate:modelValue': (v: boolean) => (open.value = v) }),
      ])
  },
})

afterEach(closeAll)

async function openDialog() {
  const { opener } = await mountAndOpen(Page)
  const box = document.querySelector('.timer-dialog__box') as HTMLElement
  const field = box.querySelector('input') as HTMLInputElement
  return { opener, box, field }
}

const key = (target: Element, k: string, extra: KeyboardEventInit = {}) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...extra }))

describe('TableTimerDialog and the keyboard', () => {
  it('takes the focus on its box, not the field, and hands it back to the opener on closing', async () => {
    const { opener, box } = await openDialog()
    expect(document.activeElement).toBe(box)
    ;(box.querySelector('[aria-label="关闭"]') as HTMLButtonElement).click()
    await settleFocus()
    expect(document.querySelector('.timer-dialog__box')).toBeNull()
    expect(document.activeElement).toBe(opener)
  })

  it.each([
    ['a digit', '4', {}, true],
    ['"."', '.', {}, true],
    ['Backspace', 'Backspace', {}, true],
    ['a letter', 'a', {}, false],
    ['Enter', 'Enter', {}, false],
    ['Space', ' ', {}, false],
    ['a shortcut', '1', { ctrlKey: true }, false],
  ])('%s typed on the box goes to the field with its text selected: %s', async (_name, k, extra, redirected) => {
    const { box, field } = await openDialog()
    key(box, k, extra)
    expect(document.activeElement).toBe(redirected ? field : box)
    if (redirected) expect([field.selectionStart, field.selectionEnd]).toEqual([0, 2])
  })

  it('a digit typed on a keypad button goes to the field too', async () => {
    const { box, field } = await openDialog()
    const keypadKey = box.querySelector('.timer-dialog__key') as HTMLButtonElement
    keypadKey.focus()
    key(keypadKey, '7')
    expect(document.activeElement).toBe(field)
  })
})
