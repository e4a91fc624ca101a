// The built UI, with history fallback: a path that names no file and has no
// file ending gets index.html, so deep links of the router load the app.
// A missing file with an ending (a stale asset name) is a plain 404, which
// is what the service worker must see to leave its stored copy alone.
import { existsSync, readFileSync, statSync } from 'node:fs'
import { extname, join, resolve, sep } from 'node:path'

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.jpg': 'image/jpeg',
  '.webp': 'image/webp',
  '.woff': 'font/woff',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8',
  '.map': 'application/json; charset=utf-8',
}

function fileIn(root, pathname) {
  let decoded
  try {
    decoded = decodeURIComponent(pathname)
  } catch {
    return null
  }
  if (decoded.includes('\0')) return null
  const full = resolve(root, '.' + decoded)
  if (full !== root && !full.startsWith(root + sep)) return null
  return full
}

function isFile(p) {
  try {
    return statSync(p).isFile()
  } catch {
    return false
  }
}

function fileReply(path) {
  return {
    status: 200,
    headers: {
      'Content-Type': TYPES[extname(path).toLowerCase()] ?? 'application/octet-stream',
      // Always revalidate, so a rebuilt UI or a new worker is seen at once.
      'Cache-Control': 'no-cache',
    },
    body: readFileSync(path),
  }
}

export function serveStatic(dist, pathname, method) {
  if (method !== 'GET' && method !== 'HEAD') {
    return {
      status: 405,
      headers: { 'Content-Type': 'text/plain; charset=utf-8', Allow: 'GET, HEAD' },
      body: 'method not allowed',
    }
  }
  const root = dist ? resolve(dist) : ''
  const index = root ? join(root, 'index.html') : ''
  if (!root || !existsSync(index)) {
    return {
      status: 404,
      headers: { 'Content-Type': 'text/plain; charset=utf-8' },
      body: 'no UI build found (start the server with --dist <dir>)',
    }
  }
  const full = fileIn(root, pathname)
  if (full && isFile(full)) return fileReply(full)
  if (full && isFile(join(full, 'index.html'))) return fileReply(join(full, 'index.html'))
  const last = pathname.split('/').pop() ?? ''
  if (last.includes('.')) {
    return { status: 404, headers: { 'Content-Type': 'text/plain; charset=utf-8' }, body: 'not found' }
  }
  return fileReply(index)
}
