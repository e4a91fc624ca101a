#!/usr/bin/env node
// Size of the built UI as the shell embeds it: every file of dist/
// Brotli-compressed at quality 11, and the part the page needs to start
// (what index.html loads: entry script, style sheets, module preloads).
//   node bench/ui-size.mjs [dist-dir]
// Prints each size as a ratio to its reference, over its target or not
// (BENCH_TARGET_SCALE scales the targets, bench/lib/targets.mjs); it fails
// only without a UI build to measure.
import { readdirSync, readFileSync, statSync, existsSync } from 'node:fs'
import { join, resolve, dirname } from 'node:path'
import { fileURLToPath } from 'node:url'
import { brotliCompressSync, constants } from 'node:zlib'
import { target } from './lib/targets.mjs'

const REFERENCE_ALL = 761088
const REFERENCE_STARTUP = 458005
const TARGET_ALL = target(0.8)
const TARGET_STARTUP = target(0.7)

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..')
const dist = resolve(process.argv[2] ?? process.env.UI_DIST ?? join(root, 'dist'))
if (!existsSync(join(dist, 'index.html'))) {
  console.log(`ui-size: FAILED: no UI build at ${dist}`)
  process.exit(1)
}

function compressed(path) {
  return brotliCompressSync(readFileSync(path), {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: statSync(path).size,
    },
  }).length
}

function files(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(join(dir, e.name)) : [join(dir, e.name)],
  )
}

const sizes = new Map(files(dist).map((f) => [f, compressed(f)]))
const all = [...sizes.values()].reduce((a, b) => a + b, 0)

// What the page loads before anything runs.
const html = readFileSync(join(dist, 'index.html'), 'utf8')
const startupRefs = new Set()
for (const m of html.matchAll(/<script\b[^>]*\bsrc="([^"]+)"/g)) startupRefs.add(m[1])
for (const m of html.matchAll(/<link\b[^>]*>/g)) {
  const tag = m[0]
  if (/\brel="(stylesheet|modulepreload)"/.test(tag)) {
    const href = /\bhref="([^"]+)"/.exec(tag)
    if (href) startupRefs.add(href[1])
  }
}
let startup = 0
for (const ref of startupRefs) {
  const path = join(dist, ref.replace(/^\//, ''))
  startup += sizes.get(path) ?? 0
}

const kb = (n) => `${(n / 1024).toFixed(1)} KiB`
const line = (name, size, ref, limit) => {
  const ratio = size / ref
  console.log(
    `${name}: ${size} B brotli (${kb(size)}) / ${ref} B = ratio ${ratio.toFixed(3)} (target <= ${limit}) ${ratio <= limit ? 'ok' : 'over target'}`,
  )
}
console.log(`ui-size: ${dist}, ${sizes.size} files; start-up loads ${[...startupRefs].join(', ')}`)
line('all of dist', all, REFERENCE_ALL, TARGET_ALL)
line('start-up script + style sheet', startup, REFERENCE_STARTUP, TARGET_STARTUP)
