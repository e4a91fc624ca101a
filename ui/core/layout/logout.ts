// "退出登录", from the dock's user menu and from the forbidden page alike:
// the push channel goes first, then the session, then the page.
import { useRouter } from 'vue-router'
import { useAuthStore } from '@/core/stores/auth'
import { useMessagesStore } from '@/push/messages'

export function useLogout(): () => Promise<void> {
  const auth = useAuthStore()
  const messages = useMessagesStore()
  const router = useRouter()
  return async () => {
    messages.stopMessageCenter()
    await auth.logout()
    messages.clearMessages()
    await router.replace('/login')
  }
}
