// Keeps the keyboard inside an open dialog or drawer, so that Tab, Enter or
// typed digits can never act on the page behind its mask.
//
//   const box = ref<HTMLElement | null>(null)
//   useDialogFocus(box, () => props.modelValue)
//   <div v-if="modelValue" ref="box" tabindex="-1" role="dialog" ...>
//
// While `isOpen()` is true and the element exists, focus moves into it: to
// its first form field, or to the box itself when it has none or when
// `initialFocus: 'box'` asks for it (a box with its own keypad must not raise
// a touch keyboard). The box needs tabindex="-1" to take that focus. Tab and
// Shift+Tab cycle inside the box. On closing, focus goes back to the element
// that held it when the dialog was asked to open.
//
// The trap never closes the dialog itself: Escape and clicks outside are left
// to the dialog, which closes only in the ways it already does. A dialog that
// opens a message box or another overlay in front of itself calls `pause()`
// while that overlay is up and `resume()` afterwards.
//
// A dialog opened from an entry of a drop-down menu hands the focus back to
// the menu's button: the entry itself is gone once the menu has closed.
//
// The component library's own dialogs and drawers hold Tab themselves; they
// use `useLibraryDialogFocus` instead (see there).
import { createFocusTrap, type FocusTrap } from 'focus-trap'
import { onBeforeUnmount, watch, type Ref } from 'vue'

export interface DialogFocusOptions {
  /** 'field' (default): the first form field, else the box; 'box': the box. */
  initialFocus?: 'field' | 'box'
}

const FIELD_SELECTOR = [
  'input:not([type="hidden"]):not([disabled])',
  'textarea:not([disabled])',
  'select:not([disabled])',
  '[contenteditable="true"]',
].join(',')

// One stack for every trap of the page, so that a dialog opened over another
// pauses the one behind and hands the keyboard back when it closes.
const trapStack: FocusTrap[] = []

// Layout-free DOMs (unit tests) report every element as hidden; there the
// box itself is the only place focus can go unless visibility is not checked.
function hasLayout(el: HTMLElement): boolean {
  return el.getClientRects().length > 0
}

export function firstField(box: HTMLElement): HTMLElement | null {
  return box.querySelector<HTMLElement>(FIELD_SELECTOR)
}

/**
 * The element to give the focus back to when a dialog opened while `active`
 * held it closes: `active` itself, or for an entry of a menu the button that
 * controls the menu.
 */
export function openerOf(active: Element | null): HTMLElement | null {
  if (!(active instanceof HTMLElement) || active === document.body) return null
  const menu = active.closest<HTMLElement>('[role="menu"]')
  if (!menu) return active
  const byControls = menu.id ? document.querySelector<HTMLElement>(`[aria-controls="${CSS.escape(menu.id)}"]`) : null
  const labelledBy = menu.getAttribute('aria-labelledby')
  const byLabel = labelledBy ? document.getElementById(labelledBy) : null
  return byControls ?? byLabel ?? active
}

function canTakeFocus(el: HTMLElement | null): el is HTMLElement {
  return el !== null && el.isConnected && (!hasLayout(document.body) || hasLayout(el))
}

export function useDialogFocus(
  box: Ref<HTMLElement | null | undefined>,
  isOpen: () => boolean,
  options: DialogFocusOptions = {},
) {
  let trap: FocusTrap | null = null
  let trapped: HTMLElement | null = null
  let opener: HTMLElement | null = null

  // Read before the dialog renders: by then focus may already have moved.
  watch(
    isOpen,
    (open) => {
      if (open && !trap) opener = openerOf(document.activeElement)
    },
    { flush: 'sync', immediate: true },
  )

  function start(el: HTMLElement): void {
    trapped = el
    const back = opener
    trap = createFocusTrap(el, {
      trapStack,
      initialFocus: () => (options.initialFocus === 'box' ? el : (firstField(el) ?? el)),
      fallbackFocus: el,
      // Focus must be inside before the next key arrives.
      delayInitialFocus: false,
      escapeDeactivates: false,
      clickOutsideDeactivates: false,
      allowOutsideClick: true,
      returnFocusOnDeactivate: true,
      delayReturnFocus: false,
      setReturnFocus: (previous) => (canTakeFocus(back) ? back : previous),
      preventScroll: true,
      tabbableOptions: { displayCheck: hasLayout(el) ? 'full' : 'none' },
    })
    trap.activate()
  }

  function stop(): void {
    const current = trap
    trap = null
    trapped = null
    current?.deactivate()
    opener = null
  }

  watch(
    () => [isOpen(), box.value] as const,
    ([open, el]) => {
      if (open && el) {
        if (trap && trapped !== el) {
          trapped = el
          trap.updateContainerElements(el)
        } else if (!trap) {
          start(el)
        }
      } else if (trap) {
        stop()
      }
    },
    { flush: 'post', immediate: true },
  )

  onBeforeUnmount(stop)

  return {
    pause: (): void => void trap?.pause(),
    resume: (): void => void trap?.unpause(),
  }
}

/**
 * For a dialog or drawer of the component library, which traps Tab and
 * handles Escape itself. It mends three gaps of that trap. On opening the
 * library puts the focus on the box's frame, where typing goes nowhere: it
 * goes on to the first form field instead, if there is one (unless
 * `initialFocus: 'box'` asks to keep it there). A drop-down menu that closes
 * right after opening the dialog from one of its entries takes the focus
 * back to its button, on the page behind the mask; and on closing the focus
 * goes back to the entry, which is gone by then. So while the dialog is
 * open, focus that lands on the page behind (inside `#app`) goes back to
 * where it last was inside the dialog; on closing it goes to the opener
 * (for a menu entry, the menu's button).
 *
 * `container` gives the dialog's element (role "dialog") once it is rendered.
 * `isOpen` should turn false when the dialog starts to close (its "close"
 * event), not only once its closing transition has ended.
 */
export function useLibraryDialogFocus(
  container: () => HTMLElement | null | undefined,
  isOpen: () => boolean,
  options: DialogFocusOptions = {},
): void {
  let opener: HTMLElement | null = null
  let lastInside: HTMLElement | null = null
  let restoreTimer: ReturnType<typeof setTimeout> | undefined
  // Until the library has put the focus inside the box.
  let awaitingFirstFocus = false

  // The library's own first focus lands on a frame (tabindex -1), never on a control.
  function isFrame(box: HTMLElement, el: HTMLElement): boolean {
    return el === box || (el.getAttribute('tabindex') === '-1' && !el.matches(FIELD_SELECTOR))
  }

  function onFocusIn(event: FocusEvent): void {
    const box = container()
    const target = event.target
    if (!box || !(target instanceof HTMLElement)) return
    if (box.contains(target)) {
      const handOver = awaitingFirstFocus && options.initialFocus !== 'box' && isFrame(box, target)
      awaitingFirstFocus = false
      const field = handOver ? firstField(box) : null
      if (field) return void field.focus({ preventScroll: true })
      lastInside = target
    } else if (target.closest('#app')) {
      const back = canTakeFocus(lastInside) && box.contains(lastInside) ? lastInside : box
      back.focus({ preventScroll: true })
    }
  }

  function restore(): void {
    const back = opener
    opener = null
    lastInside = null
    if (canTakeFocus(back)) back.focus({ preventScroll: true })
  }

  function stop(): void {
    document.removeEventListener('focusin', onFocusIn, true)
  }

  watch(
    isOpen,
    (open, wasOpen) => {
      if (open && !wasOpen) {
        clearTimeout(restoreTimer)
        opener = openerOf(document.activeElement)
        awaitingFirstFocus = true
        document.addEventListener('focusin', onFocusIn, true)
      } else if (!open && wasOpen) {
        stop()
        // After the library's own trap has let go and put the focus back
        // where it thinks it belongs.
        restoreTimer = setTimeout(restore, 0)
      }
    },
    { flush: 'sync', immediate: true },
  )

  onBeforeUnmount(() => {
    stop()
    clearTimeout(restoreTimer)
  })
}
