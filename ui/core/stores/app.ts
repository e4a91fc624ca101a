// Theme, push-channel connection flag and the dock's main menu.
import { defineStore } from 'pinia'
import { THEME_KEY } from '@/core/session/keys'

export type Theme = 'dark' | 'light'

export interface DockItem {
  key: string
  label: string
  path: string
  permission: string
  /** Name of a globally registered icon component. */
  icon: string
}

function dockItem(key: string, label: string, icon: string): DockItem {
  return { key, label, path: `/${key}`, permission: `${key}:read`, icon }
}

// Dock order; several labels differ from the route titles on purpose.
export const DOCK_ITEMS: readonly DockItem[] = [
  dockItem('business', '商品', 'ShoppingCart'),
  dockItem('assistant', '助教', 'User'),
  dockItem('order', '挂账', 'Coin'),
  dockItem('goods', '结账', 'Goods'),
  dockItem('member', '会员', 'User'),
  dockItem('overview', 'VDX', 'House'),
  dockItem('stock', '预订', 'Box'),
  dockItem('data', '数据', 'DataAnalysis'),
  dockItem('setting', '更多', 'Grid'),
  dockItem('app', '应用', 'Operation'),
]

function storedTheme(): Theme {
  return localStorage.getItem(THEME_KEY) === 'light' ? 'light' : 'dark'
}

export const useAppStore = defineStore('app', {
  state: () => ({
    theme: storedTheme(),
    connected: true,
    currentMenu: 'overview',
    menuItems: DOCK_ITEMS.map((item) => ({ ...item })),
  }),

  actions: {
    setCurrentMenu(key: string) {
      this.currentMenu = key
    },
    setConnected(flag: boolean) {
      this.connected = flag
    },
    initTheme() {
      document.documentElement.setAttribute('data-theme', this.theme)
    },
    toggleTheme() {
      this.theme = this.theme === 'dark' ? 'light' : 'dark'
      localStorage.setItem(THEME_KEY, this.theme)
      document.documentElement.setAttribute('data-theme', this.theme)
    },
  },
})
