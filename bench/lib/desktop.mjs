// Pieces of the benches that run the shell on a virtual display: Xvfb with
// openbox, the stand-in on the port the test shell's UI is built against,
// and the ending of a process group.
import { spawn } from 'node:child_process'
import { cpus, loadavg } from 'node:os'
import { dirname, join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..')

// As the shell e2e harness runs WebKit: Xvfb has no GPU.
export const WEBKIT_ENV = {
  WEBKIT_DISABLE_COMPOSITING_MODE: '1',
  WEBKIT_DISABLE_DMABUF_RENDERER: '1',
  LIBGL_ALWAYS_SOFTWARE: '1',
  NO_AT_BRIDGE: '1',
  GDK_BACKEND: 'x11',
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

export function median(xs) {
  const s = [...xs].sort((a, b) => a - b)
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2
}

export function machineLoad() {
  const [one, five] = loadavg()
  return `load average ${one.toFixed(1)} (1 min), ${five.toFixed(1)} (5 min) on ${cpus().length} cores`
}

export async function waitFor(what, read, timeout = 30000, interval = 5) {
  const until = Date.now() + timeout
  for (;;) {
    const value = await read()
    if (value) return value
    if (Date.now() > until) throw new Error(`timed out after ${timeout} ms waiting for ${what}`)
    await sleep(interval)
  }
}

function exited(child) {
  return child.exitCode !== null || child.signalCode !== null
}

// Ends a child started with `detached: true` together with its group (the
// shell's web processes), and waits until the group has gone.
export async function stopGroup(child, signal = 'SIGTERM') {
  if (!exited(child)) {
    const gone = new Promise((r) => child.once('exit', r))
    try {
      process.kill(-child.pid, signal)
    } catch {
      // already gone
    }
    await Promise.race([gone, sleep(10000)])
  }
  for (let i = 0; i < 250; i++) {
    try {
      process.kill(-child.pid, 0)
    } catch {
      return
    }
    await sleep(20)
  }
  try {
    process.kill(-child.pid, 'SIGKILL')
  } catch {
    // gone meanwhile
  }
}

// Xvfb on a display it picks itself, with openbox so the shell's window is
// maximized as on a desktop.
export async function startDisplay(size = '1440x900') {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${size}x24`, '-nolisten', 'tcp', '-noreset'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    detached: true,
  })
  const number = await new Promise((resolveNumber, reject) => {
    let text = ''
    xvfb.stdio[3].on('data', (d) => {
      text += d
      if (text.includes('\n')) resolveNumber(text.trim())
    })
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)))
  })
  const env = { DISPLAY: `:${number}` }
  delete process.env.WAYLAND_DISPLAY
  const wm = spawn('openbox', ['--sm-disable'], { stdio: 'ignore', env: { ...process.env, ...env }, detached: true })
  await waitFor(
    'openbox',
    () =>
      new Promise((r) => {
        const p = spawn('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env: { ...process.env, ...env } })
        let out = ''
        p.stdout.on('data', (d) => (out += d))
        p.on('close', () => r(out.includes('window id')))
      }),
    15000,
    100,
  )
  return {
    env,
    async stop() {
      await stopGroup(wm)
      await stopGroup(xvfb)
    },
  }
}

// The stand-in back-end on a fixed port (the test shell's UI names it).
export async function startStandin(port, dist) {
  const child = spawn(
    process.execPath,
    [join(REPO, 'tests', 'server', 'server.mjs'), '--port', String(port), '--dist', dist],
    {
      stdio: ['ignore', 'pipe', 'pipe'],
      detached: true,
    },
  )
  let stderr = ''
  child.stderr.on('data', (d) => (stderr += d))
  await new Promise((resolveStart, reject) => {
    let out = ''
    child.stdout.on('data', (d) => {
      out += d
      if (out.includes('listening')) resolveStart()
    })
    child.once('exit', (code) => reject(new Error(`stand-in ended with ${code} (is port ${port} taken?): ${stderr}`)))
  })
  child.stdout.resume()
  return { stop: () => stopGroup(child) }
}
