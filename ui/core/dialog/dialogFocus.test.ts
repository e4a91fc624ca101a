import { afterEach, describe, expect, it, vi } from 'vitest'
import { Teleport, defineComponent, h, ref } from 'vue'
import { openerOf, useDialogFocus, useLibraryDialogFocus, type DialogFocusOptions } from './dialogFocus'
import { closeAll, mountAndOpen, settleFocus } from '../test-support/openDialog'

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

afterEach(closeAll)

async function openFrom(component: ReturnType<typeof page>) {
  return (await mountAndOpen(component)).opener
}

function tab(shift = false): void {
  const target = document.activeElement ?? document.body
  target.dispatchEvent(
    new KeyboardEvent('keydown', { key: 'Tab', keyCode: 9, shiftKey: shift, bubbles: true, cancelable: true }),
  )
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
    await settleFocus()
    expect(document.getElementById('box')).toBeNull()
    expect(document.activeElement).toBe(opener)
  })
})

describe('useDialogFocus from a menu entry', () => {
  it('gives the focus back to the menu button, the entry being gone', async () => {
    const Menu = defineComponent({
      setup() {
        const open = ref(false)
        const box = ref<HTMLElement | null>(null)
        useDialogFocus(box, () => open.value)
        return () =>
          h('div', [
            h('button', { id: 'menu-button', 'aria-controls': 'menu' }, 'more'),
            open.value
              ? null
              : h('ul', { role: 'menu', id: 'menu' }, [
                  h('li', { id: 'entry', tabindex: '-1', onClick: () => (open.value = true) }),
                ]),
            open.value
              ? h('div', { id: 'box', ref: box, tabindex: '-1' }, [
                  h('button', { id: 'close', onClick: () => (open.value = false) }),
                ])
              : null,
          ])
      },
    })
    await mountAndOpen(Menu, 'entry')
    expect(document.activeElement?.id).toBe('box')
    ;(document.getElementById('close') as HTMLElement).click()
    await settleFocus()
    expect(document.activeElement?.id).toBe('menu-button')
  })
})

describe('openerOf', () => {
  it.each([
    ['a plain button is its own opener', 'plain', 'plain'],
    ['a menu entry hands back to the button that controls the menu', 'entry-a', 'menu-button-a'],
    ['or to the button that labels it', 'entry-b', 'menu-button-b'],
    ['an entry of a menu without a button is its own opener', 'entry-c', 'entry-c'],
  ])('%s', (_name, from, expected) => {
    document.body.innerHTML = `
      <button id="plain"></button>
      <button id="menu-button-a" aria-controls="menu-a"></button>
      <ul role="menu" id="menu-a"><li id="entry-a" tabindex="-1"></li></ul>
      <button id="menu-button-b"></button>
      <ul role="menu" aria-labelledby="menu-button-b"><li id="entry-b" tabindex="-1"></li></ul>
      <ul role="menu"><li id="entry-c" tabindex="-1"></li></ul>`
    expect(openerOf(document.getElementById(from))?.id).toBe(expected)
    document.body.innerHTML = ''
  })
})

// A library dialog stand-in: it renders its box outside #app and, like the
// library's drop-down, the page may pull the focus back behind it.
function libraryPage(fields: 'input' | 'buttons' = 'buttons', options: DialogFocusOptions = {}) {
  return defineComponent({
    setup() {
      const open = ref(false)
      const box = ref<HTMLElement | null>(null)
      useLibraryDialogFocus(
        () => box.value,
        () => open.value,
        options,
      )
      return () =>
        h('div', [
          h('button', { id: 'menu-button', 'aria-controls': 'menu' }, 'user'),
          h('ul', { role: 'menu', id: 'menu' }, [
            h('li', { id: 'entry', tabindex: '-1', onClick: () => (open.value = true) }, 'open'),
          ]),
          h('button', { id: 'behind' }, 'behind'),
          h(
            Teleport,
            { to: 'body' },
            open.value
              ? [
                  h('div', { id: 'drawer', ref: box, role: 'dialog', tabindex: '-1' }, [
                    h('div', { id: 'frame', tabindex: '-1' }),
                    h('button', { id: 'inside' }, 'inside'),
                    fields === 'input' ? h('input', { id: 'field', disabled: true }) : null,
                    fields === 'input' ? h('input', { id: 'field-2' }) : null,
                    h('button', { id: 'close', onClick: () => (open.value = false) }, 'close'),
                  ]),
                ]
              : [],
          ),
        ])
    },
  })
}

describe('useLibraryDialogFocus', () => {
  it('sends focus that lands on the page behind back into the dialog, and hands it to the menu button on closing', async () => {
    vi.useFakeTimers()
    try {
      const app = document.createElement('div')
      app.id = 'app'
      document.body.appendChild(app)
      await mountAndOpen(libraryPage(), 'entry', app)
      const inside = document.getElementById('inside') as HTMLElement
      inside.focus()
      // The menu closes and gives its button the focus, behind the dialog.
      ;(document.getElementById('menu-button') as HTMLElement).focus()
      expect(document.activeElement).toBe(inside)
      ;(document.getElementById('behind') as HTMLElement).focus()
      expect(document.activeElement).toBe(inside)

      ;(document.getElementById('close') as HTMLElement).click()
      await settleFocus()
      vi.runAllTimers()
      expect(document.getElementById('drawer')).toBeNull()
      expect(document.activeElement?.id).toBe('menu-button')
    } finally {
      vi.useRealTimers()
      closeAll()
      document.getElementById('app')?.remove()
    }
  })

  // The library's trap puts the focus on a frame of the box; from there it
  // goes to the first field that can be edited, once, unless told 'box'.
  it.each([
    ['a dialog with fields', 'frame', 'field-2', 'input', {}],
    ["a dialog with fields told 'box'", 'frame', 'frame', 'input', { initialFocus: 'box' }],
    ['a dialog without fields', 'frame', 'frame', 'buttons', {}],
    ['the box itself', 'drawer', 'field-2', 'input', {}],
    ['a button clicked first', 'inside', 'inside', 'input', {}],
  ] as const)('%s: the library focusing %s ends on %s', async (_what, focusedByLibrary, expected, fields, options) => {
    const app = document.createElement('div')
    app.id = 'app'
    document.body.appendChild(app)
    try {
      await mountAndOpen(libraryPage(fields, options), 'entry', app)
      document.getElementById(focusedByLibrary)!.focus()
      expect(document.activeElement?.id).toBe(expected)
      // Only the first focus is handed on: the frame may take it later.
      document.getElementById('frame')!.focus()
      expect(document.activeElement?.id).toBe('frame')
    } finally {
      closeAll()
      app.remove()
    }
  })
})
