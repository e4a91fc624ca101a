#!/usr/bin/env node
// Stand-in back-end for the e2e tests and `make run`.
//   node tests/server/server.mjs --port <n|0> --dist <dir> [--host 127.0.0.1] [--sessions <file>]
// With --sessions, logins are kept in that file and outlive a restart.
// Prints "listening <port>" on stdout once it accepts connections; a port
// it cannot listen on is one line on stderr and exit code 1.
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { createStandin } from './lib/standin.mjs'

const here = dirname(fileURLToPath(import.meta.url))

function parseArgs(argv) {
  const out = { port: 8443, dist: join(here, '..', '..', 'dist'), host: '127.0.0.1', sessions: null }
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i]
    const [flag, inline] = a.includes('=') ? a.split(/=(.*)/s, 2) : [a, undefined]
    const value = () => inline ?? argv[++i]
    if (flag === '--port') out.port = Number(value())
    else if (flag === '--dist') out.dist = resolve(value())
    else if (flag === '--host') out.host = value()
    else if (flag === '--sessions') out.sessions = resolve(value())
    else if (flag === '--help' || flag === '-h') {
      console.log('usage: server.mjs --port <n|0> --dist <dir> [--host <addr>] [--sessions <file>]')
      process.exit(0)
    } else {
      console.error(`unknown argument: ${a}`)
      process.exit(2)
    }
  }
  if (!Number.isInteger(out.port) || out.port < 0 || out.port > 65535) {
    console.error('--port must be a number from 0 to 65535')
    process.exit(2)
  }
  return out
}

const args = parseArgs(process.argv.slice(2))
const standin = await createStandin({
  dist: args.dist,
  host: args.host,
  port: args.port,
  sessionsFile: args.sessions,
  certDir: join(here, '.cert'),
  routesDir: join(here, 'routes'),
})
// A port that cannot be had is told in one line, not as a stack trace: it
// is the one thing the person starting the stand-in needs to read.
let port
try {
  port = await standin.listen()
} catch (err) {
  const where = `${args.host}:${args.port}`
  console.error(
    err.code === 'EADDRINUSE'
      ? `the stand-in cannot listen on ${where}: the port is taken (STANDIN_PORT=<n> picks another)`
      : `the stand-in cannot listen on ${where}: ${err.message}`,
  )
  process.exit(1)
}
process.stdout.write(`listening ${port}\n`)

let closing = false
async function stop() {
  if (closing) return
  closing = true
  await standin.close()
  process.exit(0)
}
process.on('SIGTERM', stop)
process.on('SIGINT', stop)
