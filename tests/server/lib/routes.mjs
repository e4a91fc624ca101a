// The route table that route modules fill in. A module under routes/ gets
// the registration object below; paths are written below "/api" and may
// hold ":name" parts, which reach the handler as ctx.params.name.

export class RouteTable {
  constructor() {
    this.routes = []
  }

  add(method, pattern, handler, options = {}, owner = '?') {
    method = method.toUpperCase()
    if (typeof handler !== 'function') throw new Error(`${owner}: handler for ${method} ${pattern} is not a function`)
    const clash = this.routes.find((r) => r.method === method && r.pattern === pattern)
    if (clash) throw new Error(`${owner}: ${method} ${pattern} is already registered by ${clash.owner}`)
    this.routes.push({ method, pattern, parts: split(pattern), handler, options, owner })
  }

  match(method, path) {
    const parts = split(path)
    let pathKnown = false
    for (const route of this.routes) {
      const params = matchParts(route.parts, parts)
      if (!params) continue
      pathKnown = true
      if (route.method === method) return { route, params }
    }
    return { route: null, params: null, pathKnown }
  }
}

function split(path) {
  return path.split('/').filter(Boolean)
}

function matchParts(pattern, parts) {
  if (pattern.length !== parts.length) return null
  const params = {}
  for (let i = 0; i < pattern.length; i++) {
    const p = pattern[i]
    if (p.startsWith(':')) {
      try {
        params[p.slice(1)] = decodeURIComponent(parts[i])
      } catch {
        return null
      }
    } else if (p !== parts[i]) {
      return null
    }
  }
  return params
}
