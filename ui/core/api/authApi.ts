import { httpClient } from '@/core/http/client'
import type { ApiEnvelope } from '@/core/http/envelope'
import type { LoginForm } from '@/core/session/types'

export const authApi = {
  login: (form: LoginForm) => httpClient.post<ApiEnvelope>('/admin/login', form),
  profile: () => httpClient.get<ApiEnvelope>('/admin/profile'),
  logout: () => httpClient.post<ApiEnvelope>('/admin/logout', undefined, { silent: true }),
}
