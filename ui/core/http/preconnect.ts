// The server is on another origin than the page inside the desktop shell (and
// wherever the UI is built against a server address). Its first call, the
// login or the board's first list, would otherwise wait for a new
// connection and its TLS handshake; asking for the connection when the app
// starts has it ready by then. Calls without credentials, as the client
// makes them, use the anonymous connection that this opens.
export function preconnectToServer(apiBaseUrl: string, doc: Document = document): void {
  let server: URL
  try {
    server = new URL(apiBaseUrl)
  } catch {
    return // empty or relative: the page's own origin, already connected
  }
  if (server.origin === doc.location.origin) return
  const link = doc.createElement('link')
  link.rel = 'preconnect'
  link.href = server.origin
  link.crossOrigin = 'anonymous'
  doc.head.appendChild(link)
}
