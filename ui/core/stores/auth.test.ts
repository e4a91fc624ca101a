import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'

const api = vi.hoisted(() => ({ login: vi.fn(), profile: vi.fn(), logout: vi.fn() }))
vi.mock('@/core/api/authApi', () => ({ authApi: api }))

import { defaultLoginForm, useAuthStore } from './auth'

const KEYS = ['access_token', 'auth_user', 'admin_profile', 'stadium_id']
const stored = () => Object.fromEntries(KEYS.map((k) => [k, localStorage.getItem(k)]))

const profileReply = (over: Record<string, unknown> = {}) => ({
  code: 1,
  msg: '',
  data: {
    admin: { id: 9, account: 'lee', name: '小李', root: 0 },
    permissions: [{ url: 'overview:read' }, { url: 'member:read' }],
    ...over,
  },
})

function form(over: Partial<ReturnType<typeof defaultLoginForm>> = {}) {
  return { ...defaultLoginForm(), account: 'lee', password: 'pw', ...over }
}

beforeEach(() => {
  localStorage.clear()
  vi.resetAllMocks()
  setActivePinia(createPinia())
})

describe('login', () => {
  it.each([
    [
      'records list, empty msg',
      { code: 312, msg: '', data: { records: [{ id: 1 }, { id: 2 }] } },
      [{ id: 1 }, { id: 2 }],
      '请选择要登录的店铺',
    ],
    ['data null', { code: 312, msg: '选店', data: null }, [], '选店'],
  ])('code 312 (%s) asks for a store and leaves the session alone', async (_n, reply, stadiums, message) => {
    api.login.mockResolvedValue(reply)
    const auth = useAuthStore()
    expect(await auth.login(form())).toEqual({ needStadium: true, stadiums, message })
    expect(auth.isLoggedIn).toBe(false)
    expect(api.profile).not.toHaveBeenCalled()
    expect(auth.loading).toBe(false)
  })

  it.each([
    ['"312" as text is a login without token', { code: '312', msg: '', data: { list: [] } }, '登录接口未返回 token'],
    ['a numeric token', { code: 1, msg: '', data: { token: 123 } }, '登录接口未返回 token'],
    ['no token, with msg', { code: 0, msg: '账号或密码错误', data: null }, '账号或密码错误'],
  ])('%s fails and leaves no session', async (_n, reply, message) => {
    api.login.mockResolvedValue(reply)
    const auth = useAuthStore()
    await expect(auth.login(form())).rejects.toThrow(message)
    expect(stored()).toEqual({ access_token: null, auth_user: null, admin_profile: null, stadium_id: null })
  })

  it.each([
    ['no store anywhere keeps the form value', {}, undefined, '0'],
    ['the login reply names the store', { stadium_id: 1002 }, undefined, '1002'],
    ['stadiumId when stadium_id is 0', { stadium_id: 0, stadiumId: '1003' }, undefined, '1003'],
    ['the profile names the store', { stadium_id: 1002 }, { id: 1001 }, '1001'],
    ['a profile store of "0" changes nothing', { stadium_id: 1002 }, { id: '0' }, '1002'],
  ])('current store: %s', async (_n, loginData, stadium, expected) => {
    api.login.mockResolvedValue({ code: 1, msg: '', data: { token: 't1', ...loginData } })
    api.profile.mockResolvedValue(profileReply(stadium ? { stadium } : {}))
    const auth = useAuthStore()
    expect(await auth.login(form())).toEqual({ needStadium: false })
    expect(auth.stadiumId).toBe(expected)
    expect(localStorage.getItem('stadium_id')).toBe(expected)
  })

  it('a full login stores the token, the mapped user and the whole profile', async () => {
    api.login.mockResolvedValue({ code: 0, msg: '', data: { access_token: 't2' } })
    api.profile.mockResolvedValue(profileReply())
    const auth = useAuthStore()
    await auth.login(form())
    expect(auth.user).toEqual({
      id: '9',
      username: 'lee',
      nickname: '小李',
      role: 'regular',
      permissions: ['overview:read', 'member:read'],
    })
    expect(JSON.parse(localStorage.getItem('auth_user')!)).toEqual(auth.user)
    expect(JSON.parse(localStorage.getItem('admin_profile')!)).toEqual(profileReply().data)
    expect(localStorage.getItem('access_token')).toBe('t2')
  })

  it.each([
    ['a failing envelope', { code: 0, msg: '' }, '获取用户资料失败'],
    ['no admin record', { code: 1, msg: '资料缺失', data: { permissions: [] } }, '资料缺失'],
  ])('a profile step that fails (%s) clears the half-made session', async (_n, reply, message) => {
    api.login.mockResolvedValue({ code: 1, data: { token: 't3' } })
    api.profile.mockResolvedValue(reply)
    const auth = useAuthStore()
    await expect(auth.login(form())).rejects.toThrow(message)
    expect(auth.token).toBe('')
    expect(stored()).toEqual({ access_token: null, auth_user: null, admin_profile: null, stadium_id: null })
  })

  it('refuses a second login while one runs', async () => {
    let answer!: (v: unknown) => void
    api.login.mockReturnValue(new Promise((r) => (answer = r)))
    api.profile.mockResolvedValue(profileReply())
    const auth = useAuthStore()
    const first = auth.login(form())
    await expect(auth.login(form({ account: 'other' }))).rejects.toThrow()
    expect(api.login).toHaveBeenCalledTimes(1)
    expect(auth.loading).toBe(true)
    answer({ code: 1, data: { token: 't4' } })
    await first
    expect(auth.loading).toBe(false)
    expect(auth.token).toBe('t4')
  })

  it('sends the same device id on every login of a page load', async () => {
    const a = defaultLoginForm()
    const b = defaultLoginForm()
    expect(a.device_id).toMatch(/^[1-9]\d{7}$/)
    expect(b.device_id).toBe(a.device_id)
    expect(a).toMatchObject({ stadium_id: '0', device_type: 101, account: '', password: '' })
  })
})

describe('stored session at start', () => {
  it('drops an unreadable user or profile but keeps the token', () => {
    localStorage.setItem('access_token', 'kept')
    localStorage.setItem('auth_user', '{broken')
    localStorage.setItem('admin_profile', '"no admin"')
    const auth = useAuthStore()
    expect([auth.token, auth.user, auth.profile]).toEqual(['kept', null, null])
    expect([localStorage.getItem('auth_user'), localStorage.getItem('admin_profile')]).toEqual([null, null])
  })

  it('a failed profile fetch outside login leaves the session as it was', async () => {
    localStorage.setItem('access_token', 'kept')
    api.profile.mockRejectedValue(new Error('网络异常'))
    const auth = useAuthStore()
    await expect(auth.fetchProfile()).rejects.toThrow('网络异常')
    expect(auth.token).toBe('kept')
  })
})

describe('logout', () => {
  it.each([
    ['without a token sends nothing', null, undefined, 0],
    ['a failing request still clears', 'tok', new Error('down'), 1],
    ['a normal logout', 'tok', null, 1],
  ])('%s', async (_n, token, failure, calls) => {
    if (token) localStorage.setItem('access_token', token)
    localStorage.setItem('stadium_id', '1001')
    if (failure) api.logout.mockRejectedValue(failure)
    else api.logout.mockResolvedValue({ code: 1 })
    const auth = useAuthStore()
    await auth.logout()
    expect(api.logout).toHaveBeenCalledTimes(calls)
    expect(stored()).toEqual({ access_token: null, auth_user: null, admin_profile: null, stadium_id: null })
    expect(auth.stadiumId).toBe('')
  })
})

describe('hasPermission', () => {
  const user = (role: string, permissions: unknown) => ({ id: '1', username: 'u', nickname: 'u', role, permissions })
  it.each([
    ['admin role, any key', user('admin', []), 'report:read', true],
    ['"*" grants all', user('regular', ['*']), 'report:read', true],
    ['held key', user('regular', ['overview:read', 'member:read']), 'member:read', true],
    ['missing key', user('regular', ['overview:read', 'member:read']), 'report:read', false],
    ['key must match exactly', user('regular', ['overview:read ']), 'overview:read', false],
    ['no key, no permissions', user('regular', []), undefined, true],
    ['empty key', null, '', true],
    ['no user', null, 'overview:read', false],
    ['stored permissions not a list', user('regular', 'overview:read'), 'overview:read', false],
  ])('%s', (_n, u, key, allowed) => {
    const auth = useAuthStore()
    auth.user = u as never
    expect(auth.hasPermission(key)).toBe(allowed)
  })
})
