// Toasts and confirmation boxes, the two ways the app speaks to the user.
// The component library's message and message box, with their styles, are
// a chunk of their own: nothing on the way to the first screen speaks, so
// they stay out of the start-up bundle and load on the first toast or box.
// Every call waits on that one load, so toasts keep the order of the calls.
import type { ElMessageBoxOptions } from 'element-plus'

export type ToastKind = 'success' | 'warning' | 'error' | 'info'

type FeedbackParts = typeof import('./feedbackParts')

let parts: Promise<FeedbackParts> | null = null

function loadParts(): Promise<FeedbackParts> {
  if (!parts) {
    parts = import('./feedbackParts')
    // A failed load (an offline browser that never fetched the chunk) is
    // tried again by the next call.
    parts.catch(() => {
      parts = null
    })
  }
  return parts
}

// Texts from the server go in as plain text, never as markup.
export function toast(kind: ToastKind, message: string): void {
  loadParts().then(
    ({ ElMessage }) => {
      ElMessage({ type: kind, message, dangerouslyUseHTMLString: false })
    },
    () => undefined,
  )
}

export const notify = {
  success: (m: string) => toast('success', m),
  warning: (m: string) => toast('warning', m),
  error: (m: string) => toast('error', m),
  info: (m: string) => toast('info', m),
}

// Resolves true on the confirm button, false on cancel, close or Escape.
export async function confirmBox(message: string, title: string, options: ElMessageBoxOptions = {}): Promise<boolean> {
  try {
    const { ElMessageBox } = await loadParts()
    await ElMessageBox.confirm(message, title, { ...options, dangerouslyUseHTMLString: false })
    return true
  } catch {
    return false
  }
}
