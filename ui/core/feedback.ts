// Toasts and confirmation boxes, the two ways the app speaks to the user.
// Pulled from the component library one by one, with their styles, since
// these are called from code rather than used in templates.
import { ElMessage, ElMessageBox } from 'element-plus'
import type { ElMessageBoxOptions } from 'element-plus'
import 'element-plus/es/components/message/style/css'
import 'element-plus/es/components/message-box/style/css'

export type ToastKind = 'success' | 'warning' | 'error' | 'info'

// Texts from the server go in as plain text, never as markup.
export function toast(kind: ToastKind, message: string): void {
  ElMessage({ type: kind, message, dangerouslyUseHTMLString: false })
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
    await ElMessageBox.confirm(message, title, { ...options, dangerouslyUseHTMLString: false })
    return true
  } catch {
    return false
  }
}
