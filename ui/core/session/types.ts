export type UserRole = 'admin' | 'regular'

export interface AuthUser {
  id: string
  username: string
  nickname: string
  role: UserRole
  permissions: string[]
}

export interface AdminRecord {
  id?: unknown
  account?: unknown
  name?: unknown
  root?: unknown
  [key: string]: unknown
}

// The profile reply's `data`, kept whole; these are the fields read.
export interface AdminProfile {
  admin: AdminRecord
  permissions?: unknown
  stadium?: { id?: unknown; [key: string]: unknown } | null
  [key: string]: unknown
}

export interface LoginForm {
  stadium_id: string
  account: string
  password: string
  device_type: number
  device_id: string
}

export interface LoginResult {
  needStadium: boolean
  stadiums?: unknown[]
  message?: string
}

export interface StadiumOption {
  id: string
  name: string
  address: string
}
