import { afterEach, describe, expect, it, vi } from 'vitest'
import { buildConnectionUrl } from '@/push/socketClient'
import { pushChannelAddress } from './pushAddress'

// The shell's page origin: an address left relative lands there.
const SHELL_ORIGIN = 'pluv://app.localhost'

describe('push-channel address from the build settings', () => {
  it.each([
    // what, VITE_SOCKET_URL, VITE_API_BASE_URL, address, what the shell's page opens
    ['both empty: the page origin', '', '', '/socket', 'wss://app.localhost/socket?token=t'],
    ['blank socket setting counts as empty', '  ', '', '/socket', 'wss://app.localhost/socket?token=t'],
    [
      'API address alone',
      '',
      'https://api.example.test',
      'wss://api.example.test/socket',
      'wss://api.example.test/socket?token=t',
    ],
    [
      'API address with a port',
      '',
      'https://127.0.0.1:8443',
      'wss://127.0.0.1:8443/socket',
      'wss://127.0.0.1:8443/socket?token=t',
    ],
    [
      'API address with a base path and a port',
      '',
      'https://api.example.test:9443/club/',
      'wss://api.example.test:9443/club/socket',
      'wss://api.example.test:9443/club/socket?token=t',
    ],
    [
      'plain http API still gets wss, its port kept',
      '',
      'http://10.0.0.5:8080/base',
      'wss://10.0.0.5:8080/base/socket',
      'wss://10.0.0.5:8080/base/socket?token=t',
    ],
    [
      'query, fragment and user name of the API address left out',
      '',
      'https://u:p@api.example.test/base?a=1#top',
      'wss://api.example.test/base/socket',
      'wss://api.example.test/base/socket?token=t',
    ],
    [
      'relative API address stays on the page origin',
      '',
      '/backend/',
      '/backend/socket',
      'wss://app.localhost/backend/socket?token=t',
    ],
    [
      'both set: the socket setting wins',
      'wss://push.example.test/ws',
      'https://api.example.test/base',
      'wss://push.example.test/ws',
      'wss://push.example.test/ws?token=t',
    ],
  ])('%s', (_what, socketSetting, apiBase, address, opened) => {
    expect(pushChannelAddress(socketSetting, apiBase)).toBe(address)
    expect(buildConnectionUrl(address, SHELL_ORIGIN, 't')).toBe(opened)
  })
})

describe('settings', () => {
  afterEach(() => {
    vi.unstubAllEnvs()
  })

  it('a UI built with the API address alone pushes to that server', async () => {
    vi.stubEnv('VITE_API_BASE_URL', 'https://127.0.0.1:8443/')
    vi.stubEnv('VITE_SOCKET_URL', '')
    // The socket client above has loaded the settings already.
    vi.resetModules()
    const { apiBaseUrl, socketUrl } = await import('./settings')
    expect(apiBaseUrl).toBe('https://127.0.0.1:8443')
    expect(socketUrl).toBe('wss://127.0.0.1:8443/socket')
  })
})
