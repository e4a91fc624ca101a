// The dimmed mask of a dialog closes it only when the press and the click
// both land on the mask itself: a text selection dragged out of the panel and
// released over the mask keeps the dialog and what was typed in it.
export function useMaskClose(close: () => void) {
  let pressedOnMask = false
  return {
    onMaskDown: (event: Event): void => {
      pressedOnMask = event.target === event.currentTarget
    },
    onMaskClick: (event: Event): void => {
      const onMask = pressedOnMask && event.target === event.currentTarget
      pressedOnMask = false
      if (onMask) close()
    },
  }
}
