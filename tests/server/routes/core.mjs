// Health, login, profile, logout, messages and the sync upload.
import { ACCOUNTS, DEMO_MESSAGES, STADIUMS, profileOf } from '../data/accounts.mjs'

export default function register(api) {
  // Per session: the read marks of the demo messages.
  let messages = new Map()
  let syncOperations = []
  api.onReset(() => {
    messages = new Map()
    syncOperations = []
  })

  const messagesOf = (token) => {
    if (!messages.has(token))
      messages.set(
        token,
        DEMO_MESSAGES.map((m) => ({ ...m })),
      )
    return messages.get(token)
  }

  api.get('/health', () => api.ok({ status: 'ok' }), { auth: false })

  api.post(
    '/admin/login',
    ({ body }) => {
      if (!body || typeof body !== 'object') return api.fail('请求参数错误')
      const account = ACCOUNTS.find((a) => a.account === body.account)
      if (!account || account.password !== body.password) return api.fail('账号或密码错误')
      const wanted = String(body.stadium_id ?? '0')
      let stadiumId
      if (wanted === '0' || wanted === '') {
        if (account.stadiums.length > 1) {
          return api.envelope(312, '请选择要登录的店铺', { list: account.stadiums.map((id) => ({ ...STADIUMS[id] })) })
        }
        stadiumId = account.stadiums[0]
      } else {
        stadiumId = account.stadiums.find((id) => String(id) === wanted)
        if (stadiumId === undefined) return api.fail('该账号不属于所选店铺')
      }
      const session = api.sessions.create(account.account, stadiumId)
      return api.ok({ token: session.token, stadium_id: String(stadiumId) }, '登录成功')
    },
    { auth: false },
  )

  api.get('/admin/profile', ({ session }) => {
    const account = ACCOUNTS.find((a) => a.account === session.account)
    return api.ok(profileOf(account, Number(session.stadiumId)))
  })

  api.post('/admin/logout', ({ token }) => {
    api.sessions.delete(token)
    return api.ok(null, '已退出登录')
  })

  api.get('/messages', ({ token }) => api.ok(messagesOf(token)))
  api.patch('/messages/:id/read', ({ token, params }) => {
    const item = messagesOf(token).find((m) => m.id === params.id)
    if (!item) return api.fail('消息不存在')
    item.read = true
    return api.ok(item)
  })
  api.post('/messages/read-all', ({ token }) => {
    for (const m of messagesOf(token)) m.read = true
    return api.ok(null)
  })

  api.post('/sync/local-operation', ({ body }) => {
    const valid =
      body &&
      typeof body === 'object' &&
      typeof body.id === 'string' &&
      typeof body.tableName === 'string' &&
      ['create', 'update', 'delete'].includes(body.action)
    if (!valid) return api.fail('同步数据无效')
    syncOperations.push(body)
    return api.ok({ id: body.id })
  })
  api.control('GET', '/sync/operations', () => ({ status: 200, body: syncOperations }))
}
