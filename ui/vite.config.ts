import { readFileSync } from 'node:fs'
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vitest/config'
import type { Plugin } from 'vite'
import vue from '@vitejs/plugin-vue'
import Components from 'unplugin-vue-components/vite'
import { ElementPlusResolver } from 'unplugin-vue-components/resolvers'

const SW_TEMPLATE = fileURLToPath(new URL('./core/offline/sw.template.js', import.meta.url))
const SHELL_ASSETS_MARK = '/*__SHELL_ASSETS__*/ []'

// Writes /sw.js with the hashed names of every script, style sheet and
// WebAssembly module of this build, so the worker stores them at install
// and the whole app, a file import included, works offline, not only the
// pages visited before.
function appShellWorker(): Plugin {
  return {
    name: 'pluv-app-shell-worker',
    apply: 'build',
    generateBundle(_options, bundle) {
      const assets = Object.values(bundle)
        .map((file) => file.fileName)
        .filter((name) => /\.(js|css|wasm)$/.test(name))
        .map((name) => `/${name}`)
        .sort()
      const template = readFileSync(SW_TEMPLATE, 'utf8')
      if (!template.includes(SHELL_ASSETS_MARK)) this.error(`sw template lacks ${SHELL_ASSETS_MARK}`)
      this.emitFile({
        type: 'asset',
        fileName: 'sw.js',
        source: template.replace(SHELL_ASSETS_MARK, JSON.stringify(assets)),
      })
    },
  }
}

// The shell embeds whatever lands in ../dist, so the UI is built there.
// Element Plus components are pulled in per use (with their styles), so the
// start-up bundle carries only what the first pages need.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  plugins: [
    vue(),
    Components({
      dirs: [],
      dts: false,
      resolvers: [ElementPlusResolver({ importStyle: 'css' })],
    }),
    appShellWorker(),
  ],
  resolve: {
    alias: { '@': fileURLToPath(new URL('.', import.meta.url)) },
  },
  build: {
    outDir: fileURLToPath(new URL('../dist', import.meta.url)),
    emptyOutDir: true,
  },
  test: {
    environment: 'happy-dom',
    include: ['**/*.test.ts'],
    // A test's time is no verdict here (the benches measure speed); on a
    // loaded two-core machine the SQLite engine's start alone has taken
    // longer than the default five seconds.
    testTimeout: 30_000,
    exclude: ['node_modules/**'],
    // Element Plus components import their style sheets; run them through
    // Vite so component tests can load them.
    server: { deps: { inline: ['element-plus'] } },
  },
})
