import { defineStore } from 'pinia'
import { markRaw } from 'vue'
import { isRecord } from '@/core/values'
import { TOKEN_KEY } from '@/core/session/keys'
import { socketUrl } from '@/core/settings'
import { useAppStore } from '@/core/stores/app'
import { deliverSocketMessage, setSocketSender, type SocketMessage } from './bus'
import { SocketClient } from './socketClient'

/** One server notice (a pushed message of type "message") in the drawer. */
export interface MessageItem {
  id: number
  title: string
  content: string
  /** The notice's level: "system", "business", "warning" or whatever came. */
  type: string
  read: boolean
  createdAt: string
}

const DEFAULT_TITLE = '实时消息'
const DEFAULT_CONTENT = '收到一条新的实时推送。'
const DEFAULT_LEVEL = 'system'

// Ids start from the arrival time but never repeat: two frames handled in the
// same millisecond would otherwise share an id, and a click on one would mark
// the other.
let lastMessageId = 0
function nextMessageId(now: number): number {
  lastMessageId = Math.max(now, lastMessageId + 1)
  return lastMessageId
}

// A missing or empty field takes the default. Text is shown as it came, and
// so is a number (an id too long for a double arrives as text anyway); any
// other value (an object, a list, a flag) shows as empty, never as
// "[object Object]".
function textOr(value: unknown, fallback: string): string {
  if (value === undefined || value === null || value === '') return fallback
  if (typeof value === 'string') return value
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : ''
}

export function formatArrival(now: number): string {
  return new Date(now).toLocaleString('zh-CN', { hour12: false })
}

/** The notice record for `message`, or null when it is not a notice. */
export function toMessageItem(message: unknown, now: number): MessageItem | null {
  if (!isRecord(message) || message.type !== 'message') return null
  return {
    id: nextMessageId(now),
    title: textOr(message.title, DEFAULT_TITLE),
    content: textOr(message.content, DEFAULT_CONTENT),
    type: textOr(message.level, DEFAULT_LEVEL),
    read: false,
    createdAt: formatArrival(now),
  }
}

function readStoredToken(): string {
  try {
    return globalThis.localStorage?.getItem(TOKEN_KEY) ?? ''
  } catch {
    return ''
  }
}

export const useMessagesStore = defineStore('messages', {
  state: () => ({
    list: [] as MessageItem[],
    socket: null as SocketClient | null,
    initialized: false,
  }),
  getters: {
    unreadCount: (state) => state.list.filter((item) => !item.read).length,
  },
  actions: {
    async initMessageCenter() {
      if (this.initialized) return
      this.initialized = true
      this.connectSocket()
    },

    connectSocket() {
      if (this.socket) return
      const app = useAppStore()
      const token = readStoredToken()
      if (!token) {
        app.setConnected(false)
        console.warn('[Socket] skipped connection because no login token is available')
        return
      }
      // Only the store's current client may move the connection flag: the
      // late close event of a client that was stopped or replaced would
      // otherwise mark a live channel as down.
      const isCurrent = () => this.socket === client
      const client: SocketClient = markRaw(
        new SocketClient(
          socketUrl,
          {
            open: () => {
              if (isCurrent()) app.setConnected(true)
            },
            close: () => {
              if (isCurrent()) app.setConnected(false)
            },
            error: () => {
              if (isCurrent()) app.setConnected(false)
            },
            message: (message) => {
              if (!isCurrent()) return
              deliverSocketMessage(message)
              this.addSocketMessage(message)
            },
          },
          { token },
        ),
      )
      this.socket = client
      setSocketSender(client)
      client.connect()
    },

    addSocketMessage(message: SocketMessage) {
      const item = toMessageItem(message, Date.now())
      if (item) this.list.unshift(item)
    },

    markRead(id: number) {
      const item = this.list.find((entry) => entry.id === id)
      if (item) item.read = true
    },

    markAllRead() {
      for (const item of this.list) item.read = true
    },

    stopMessageCenter() {
      const client = this.socket
      this.socket = null
      this.initialized = false
      setSocketSender(null)
      if (client) {
        client.close()
        // The stopped client's own close event no longer counts, so the
        // flag is lowered here.
        useAppStore().setConnected(false)
      }
    },

    /** Forgets every notice; after a logout the next user starts empty. */
    clearMessages() {
      this.list = []
    },
  },
})
