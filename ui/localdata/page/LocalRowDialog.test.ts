// Enter in a field of "编辑本地数据" saves what was typed, as the button does,
// but not the Enter an input method takes to end its composition, nor one
// with a modifier.
import { afterEach, describe, expect, it } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import LocalRowDialog from './LocalRowDialog.vue'
import type { RowForm } from './rowForm'

let wrapper: VueWrapper | null = null
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  document.body.innerHTML = ''
})

async function openDialog() {
  const form = Object.assign(Object.create(null), { id: '1', name: 'old' }) as RowForm
  wrapper = mount(LocalRowDialog, {
    props: { modelValue: true, columns: ['id', 'name'], form },
    attachTo: document.body,
  })
  await flushPromises()
  const field = document.querySelectorAll<HTMLInputElement>('.el-dialog input')[1]
  field.value = 'typed'
  field.dispatchEvent(new Event('input'))
  await flushPromises()
  return field
}

const saves = () => (wrapper!.emitted('save') ?? []).map(([form]) => ({ ...(form as RowForm) }))

describe('LocalRowDialog and Enter', () => {
  it.each([
    ['a plain Enter saves the typed row', { key: 'Enter' }, 1],
    ['an Enter ending an input-method composition does not', { key: 'Enter', isComposing: true }, 0],
    ['nor one an input method reports only by key code 229', { key: 'Enter', keyCode: 229 }, 0],
    ['nor Shift+Enter', { key: 'Enter', shiftKey: true }, 0],
    ['nor Ctrl+Enter', { key: 'Enter', ctrlKey: true }, 0],
    ['nor another key', { key: 'a' }, 0],
  ] as [string, KeyboardEventInit, number][])('%s', async (_what, init, count) => {
    const field = await openDialog()
    const event = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })
    field.dispatchEvent(event)
    await flushPromises()
    expect(saves()).toEqual(Array.from({ length: count }, () => ({ id: '1', name: 'typed' })))
    expect(event.defaultPrevented).toBe(count > 0)
  })

  it('saves the same row as the button', async () => {
    await openDialog()
    ;[...document.querySelectorAll<HTMLButtonElement>('.el-dialog button')]
      .find((b) => b.textContent?.includes('保存到本地库'))!
      .click()
    await flushPromises()
    expect(saves()).toEqual([{ id: '1', name: 'typed' }])
  })
})
