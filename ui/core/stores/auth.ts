// The login session: token, user, profile and current store, mirrored in
// local storage so a reload keeps it.
import { defineStore } from 'pinia'
import { authApi } from '@/core/api/authApi'
import { replyMsg } from '@/core/http/envelope'
import { isRecord } from '@/core/values'
import { PROFILE_KEY, SESSION_STORAGE_KEYS, STADIUM_KEY, TOKEN_KEY, USER_KEY } from '@/core/session/keys'
import {
  CHOOSE_STADIUM_TEXT,
  STADIUM_CHOICE_CODE,
  isAdminProfile,
  makeDeviceId,
  mapProfileUser,
  profileStadiumId,
  provisionalUser,
  readLoginStadiumId,
  readLoginToken,
  readStadiumList,
} from '@/core/session/mapping'
import type { AdminProfile, AuthUser, LoginForm, LoginResult } from '@/core/session/types'
import { loginPrefill } from '@/core/settings'

export type { AdminProfile, AuthUser, LoginForm, LoginResult }

// Drawn once per page load; every login of this page load sends it.
const DEVICE_ID = makeDeviceId()

export function defaultLoginForm(): LoginForm {
  return {
    stadium_id: '0',
    account: loginPrefill.account,
    password: loginPrefill.password,
    device_type: 101,
    device_id: DEVICE_ID,
  }
}

function readText(key: string): string {
  return localStorage.getItem(key) ?? ''
}

// A stored value that cannot be read is dropped rather than trusted.
function readJson<T>(key: string, valid: (v: unknown) => boolean): T | null {
  const raw = localStorage.getItem(key)
  if (raw === null) return null
  try {
    const value: unknown = JSON.parse(raw)
    if (valid(value)) return value as T
  } catch {
    // fall through
  }
  localStorage.removeItem(key)
  return null
}

export class LoginBusyError extends Error {
  constructor() {
    super('正在登录，请稍候')
    this.name = 'LoginBusyError'
  }
}

export const useAuthStore = defineStore('auth', {
  state: () => ({
    token: readText(TOKEN_KEY),
    user: readJson<AuthUser>(USER_KEY, isRecord),
    profile: readJson<AdminProfile>(PROFILE_KEY, isAdminProfile),
    stadiumId: readText(STADIUM_KEY),
    loading: false,
  }),

  getters: {
    isLoggedIn: (state): boolean => state.token !== '',
    permissions: (state): string[] => (Array.isArray(state.user?.permissions) ? state.user.permissions : []),
    isAdmin(): boolean {
      return this.user?.role === 'admin' || this.permissions.includes('*')
    },
  },

  actions: {
    hasPermission(key?: string | null): boolean {
      if (!key) return true
      return this.isAdmin || this.permissions.includes(key)
    },

    async login(form: LoginForm): Promise<LoginResult> {
      // One login at a time: a second one while the first runs is refused
      // instead of racing it for the session.
      if (this.loading) throw new LoginBusyError()
      this.loading = true
      try {
        const reply: unknown = await authApi.login(form)
        const body = isRecord(reply) ? reply : {}
        if (body.code === STADIUM_CHOICE_CODE) {
          return {
            needStadium: true,
            stadiums: readStadiumList(body.data),
            message: replyMsg(body, CHOOSE_STADIUM_TEXT),
          }
        }
        const data = body.data ?? {}
        const token = readLoginToken(data)
        if (!token) throw new Error(replyMsg(body, '登录接口未返回 token'))

        this.token = token
        this.user =
          isRecord(data) && isRecord(data.user) ? (data.user as unknown as AuthUser) : provisionalUser(form.account)
        this.stadiumId = readLoginStadiumId(data, form.stadium_id)
        localStorage.setItem(TOKEN_KEY, this.token)
        localStorage.setItem(USER_KEY, JSON.stringify(this.user))
        localStorage.setItem(STADIUM_KEY, this.stadiumId)

        await this.fetchProfile()
        return { needStadium: false }
      } catch (error) {
        this.clearSession()
        throw error
      } finally {
        this.loading = false
      }
    },

    async fetchProfile(): Promise<void> {
      if (!this.token) return
      const reply: unknown = await authApi.profile()
      const body = isRecord(reply) ? reply : {}
      if (body.code !== 1 || !isAdminProfile(body.data)) throw new Error(replyMsg(body, '获取用户资料失败'))
      const profile = body.data
      this.profile = profile
      this.user = mapProfileUser(profile)
      const stadium = profileStadiumId(profile)
      if (stadium) this.stadiumId = stadium
      localStorage.setItem(USER_KEY, JSON.stringify(this.user))
      localStorage.setItem(PROFILE_KEY, JSON.stringify(profile))
      localStorage.setItem(STADIUM_KEY, this.stadiumId)
    },

    clearSession(): void {
      this.token = ''
      this.stadiumId = ''
      this.user = null
      this.profile = null
      for (const key of SESSION_STORAGE_KEYS) localStorage.removeItem(key)
    },

    async logout(): Promise<void> {
      if (this.token) {
        try {
          await authApi.logout()
        } catch {
          // The session ends here whatever the server said.
        }
      }
      this.clearSession()
    },
  },
})
