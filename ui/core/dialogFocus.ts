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
      if (open && !trap) {
        const active = document.activeElement
        opener = active instanceof HTMLElement && active !== document.body ? active : null
      }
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
      setReturnFocus: (previous) => (back && back.isConnected ? back : previous),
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
