// Reading the server's login and profile replies into the session's own
// records. Pure functions; the auth store calls them.
import { isRecord, textOf } from '@/core/values'
import type { AdminProfile, AuthUser, StadiumOption } from './types'

export const STADIUM_CHOICE_CODE = 312
export const CHOOSE_STADIUM_TEXT = '请选择要登录的店铺'

// The store list of a code-312 reply: `data` itself when it is a list, else
// the first of its fields that holds one.
export function readStadiumList(data: unknown): unknown[] {
  if (Array.isArray(data)) return data
  if (isRecord(data)) {
    for (const field of ['list', 'records', 'rows', 'data', 'stadiums']) {
      const value = data[field]
      if (Array.isArray(value)) return value
    }
  }
  return []
}

// Only a non-empty text counts as a token.
export function readLoginToken(data: unknown): string {
  if (!isRecord(data)) return ''
  for (const field of ['token', 'access_token']) {
    const value = data[field]
    if (typeof value === 'string' && value !== '') return value
  }
  return ''
}

// A store id counts when it is set and neither zero nor empty.
export function storeIdText(value: unknown): string {
  if (value === undefined || value === null) return ''
  const text = String(value).trim()
  if (text === '' || Number(text) === 0) return ''
  return text
}

export function readLoginStadiumId(data: unknown, fallback: string): string {
  if (isRecord(data)) {
    for (const field of ['stadium_id', 'stadiumId']) {
      const id = storeIdText(data[field])
      if (id) return id
    }
  }
  return fallback
}

export function isAdminProfile(data: unknown): data is AdminProfile {
  return isRecord(data) && isRecord(data.admin)
}

// Permission keys are the `url` texts of the profile's entries. A missing
// list, or entries that are not records with a text `url`, give nothing:
// a malformed profile means fewer rights, never a broken start.
export function readPermissions(entries: unknown): string[] {
  if (!Array.isArray(entries)) return []
  const out: string[] = []
  for (const entry of entries) {
    if (isRecord(entry) && typeof entry.url === 'string' && entry.url !== '') out.push(entry.url)
  }
  return out
}

export function mapProfileUser(profile: AdminProfile): AuthUser {
  const admin = profile.admin
  const account = textOf(admin.account)
  const name = textOf(admin.name)
  return {
    id: textOf(admin.id),
    username: account,
    nickname: name || account,
    role: admin.root === 1 ? 'admin' : 'regular',
    permissions: readPermissions(profile.permissions),
  }
}

export function profileStadiumId(profile: AdminProfile): string {
  return isRecord(profile.stadium) ? storeIdText(profile.stadium.id) : ''
}

function firstText(record: Record<string, unknown>, fields: string[]): string {
  for (const field of fields) {
    const value = record[field]
    if (value !== undefined && value !== null && value !== '') return String(value)
  }
  return ''
}

export function readStadiumOption(raw: unknown): StadiumOption {
  const record = isRecord(raw) ? raw : {}
  const id = firstText(record, ['stadium_id', 'stadiumId', 'id'])
  return {
    id,
    name: firstText(record, ['stadium_name', 'stadiumName', 'shop_name', 'shopName', 'name']) || id,
    address: firstText(record, ['address', 'stadium_address']),
  }
}

// A provisional user between the login reply and the profile.
export function provisionalUser(account: string, now = Date.now()): AuthUser {
  return { id: String(now), username: account, nickname: account, role: 'admin', permissions: ['*'] }
}

// 8 decimal digits, 10000000 to 99999999.
export function makeDeviceId(random: () => number = Math.random): string {
  return String(10000000 + Math.floor(random() * 90000000))
}
