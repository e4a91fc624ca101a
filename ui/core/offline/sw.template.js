// App-shell worker: keeps the page and the assets it fetched, so the app
// can start without the network. The build writes the list of the app's
// scripts and style sheets into SHELL_ASSETS (their names carry a content
// hash), so they are stored at install, before any page asked for them.
const CACHE_NAME = 'pluv-app-shell-v3'
const APP_SHELL = ['/', '/index.html']
const SHELL_ASSETS = /*__SHELL_ASSETS__*/ []

self.addEventListener('install', (event) => {
  event.waitUntil(
    caches
      .open(CACHE_NAME)
      .then((cache) => cache.addAll([...APP_SHELL, ...SHELL_ASSETS]))
      .then(() => self.skipWaiting()),
  )
})

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches
      .keys()
      .then((names) => Promise.all(names.filter((name) => name !== CACHE_NAME).map((name) => caches.delete(name))))
      .then(() => self.clients.claim()),
  )
})

function isApiPath(pathname) {
  return pathname === '/api' || pathname.startsWith('/api/')
}

function store(key, response) {
  caches
    .open(CACHE_NAME)
    .then((cache) => cache.put(key, response))
    .catch(() => {})
}

// Network first. Only a good page replaces the stored one: an error page
// or a redirect must never become what the app starts from offline.
async function answerNavigation(request) {
  try {
    const response = await fetch(request)
    if (response.ok && !response.redirected && response.type !== 'opaqueredirect')
      store('/index.html', response.clone())
    return response
  } catch (error) {
    const cache = await caches.open(CACHE_NAME)
    const stored = await cache.match('/index.html')
    if (stored) return stored
    throw error
  }
}

// Stored copy first, refreshed from the network in the background.
async function answerAsset(event) {
  const request = event.request
  const cache = await caches.open(CACHE_NAME)
  const network = fetch(request).then((response) => {
    if (response.ok) store(request, response.clone())
    return response
  })
  network.catch(() => {})
  const stored = await cache.match(request)
  if (stored) {
    event.waitUntil(
      network.then(
        () => {},
        () => {},
      ),
    )
    return stored
  }
  return network
}

self.addEventListener('fetch', (event) => {
  const request = event.request
  if (request.method !== 'GET') return
  const url = new URL(request.url)
  if (url.origin !== self.location.origin) return
  if (isApiPath(url.pathname)) return
  if (request.mode === 'navigate') {
    event.respondWith(answerNavigation(request))
    return
  }
  event.respondWith(answerAsset(event))
})
