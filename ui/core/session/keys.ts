// Local-storage keys of the login session.
export const TOKEN_KEY = 'access_token'
export const USER_KEY = 'auth_user'
export const PROFILE_KEY = 'admin_profile'
export const STADIUM_KEY = 'stadium_id'

export const SESSION_STORAGE_KEYS = [TOKEN_KEY, USER_KEY, PROFILE_KEY, STADIUM_KEY] as const

export const THEME_KEY = 'app_theme'
