import { httpClient } from '@/core/http/client'
import type { ApiEnvelope } from '@/core/http/envelope'

export const messageApi = {
  list: () => httpClient.get<ApiEnvelope>('/messages'),
  markRead: (id: string | number) => httpClient.patch<ApiEnvelope>(`/messages/${encodeURIComponent(String(id))}/read`),
  markAllRead: () => httpClient.post<ApiEnvelope>('/messages/read-all'),
}
