// Where the push channel lives. It is the same server as the HTTP API, so a
// UI built for a server elsewhere needs no second address: the socket goes
// to that server, not to the page's own origin (which inside the desktop
// shell is the app's private scheme and serves no socket).

/**
 * The push-channel address for the two build settings: the socket setting
 * when it names one; else the API server's address (scheme wss:, same host,
 * port and base path, no query or fragment) with "/socket"; else "/socket"
 * on the page's own origin. A relative API address stays relative, on the
 * page's origin as the API calls are. The socket client resolves what is
 * left against the page and forces wss: either way.
 */
export function pushChannelAddress(socketSetting: string, apiBase: string): string {
  const configured = socketSetting.trim()
  if (configured !== '') return configured
  const base = apiBase.trim()
  let server: URL
  try {
    server = new URL(base)
  } catch {
    return `${base.replace(/[?#].*$/, '').replace(/\/+$/, '')}/socket`
  }
  return `wss://${server.host}${server.pathname.replace(/\/+$/, '')}/socket`
}
