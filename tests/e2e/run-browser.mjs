#!/usr/bin/env node
// Runs every tests/e2e/browser/*.spec.mjs with node:test and fails when any
// spec fails. Optional arguments pick specs whose file name contains them:
//   node tests/e2e/run-browser.mjs core board
// E2E_DIST names the UI build to drive (default dist/); E2E_CONCURRENCY how
// many spec files run at once (default 2: CI has two cores).
import { spawn } from 'node:child_process'
import { existsSync, readdirSync } from 'node:fs'
import { dirname, join } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = dirname(fileURLToPath(import.meta.url))
const specDir = join(here, 'browser')
const filters = process.argv.slice(2)

const specs = readdirSync(specDir)
  .filter((f) => f.endsWith('.spec.mjs'))
  .filter((f) => filters.length === 0 || filters.some((w) => f.includes(w)))
  .sort()
  .map((f) => join(specDir, f))

if (specs.length === 0) {
  console.error(filters.length ? `no browser spec matches ${filters.join(', ')}` : 'no browser specs found')
  process.exit(1)
}
const dist = process.env.E2E_DIST || join(here, '..', '..', 'dist')
if (!existsSync(join(dist, 'index.html'))) {
  console.error(`no UI build at ${dist} (build it, or set E2E_DIST)`)
  process.exit(1)
}

const concurrency = Number(process.env.E2E_CONCURRENCY) || 2
const child = spawn(process.execPath, [
  '--test',
  `--test-concurrency=${concurrency}`,
  '--test-timeout=300000',
  ...specs,
], { stdio: 'inherit', cwd: join(here, '..', '..') })
child.on('exit', (code, signal) => process.exit(signal ? 1 : code ?? 1))
