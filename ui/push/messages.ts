import { defineStore } from 'pinia'

// Placeholder until the push channel lands.
export const useMessagesStore = defineStore('messages', {
  state: () => ({}),
  actions: {
    initMessageCenter() {},
    stopMessageCenter() {},
    clearMessages() {},
  },
})
