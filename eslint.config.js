// Lint rules for the UI, the shell's start-up script, the stand-in back-end,
// the end-to-end tests and the benchmarks. Formatting is Prettier's alone
// (.prettierrc.json); the rules that would argue with it are switched off by
// eslint-config-prettier, last.
import js from '@eslint/js'
import prettier from 'eslint-config-prettier/flat'
import pluginVue from 'eslint-plugin-vue'
import { defineConfig } from 'eslint/config'
import globals from 'globals'
import tseslint from 'typescript-eslint'

const here = import.meta.dirname

export default defineConfig(
  {
    ignores: ['dist/', 'dist-*/', 'build/', 'build-*/', 'out/', 'tests/server/.cert/'],
  },

  js.configs.recommended,
  {
    rules: {
      // Leaving out a field by destructuring the rest is how a copy without
      // it is made here.
      'no-unused-vars': ['error', { ignoreRestSiblings: true }],
    },
  },

  // The UI: TypeScript with its own tsconfig, type-aware. The type checker
  // behind these rules sees a `.vue` import through its `*.vue` declaration
  // (env.d.ts), not as vue-tsc does; the few rules that judge a component's
  // own type are told so where they fire.
  {
    files: ['ui/**/*.ts', 'ui/**/*.vue'],
    extends: [tseslint.configs.recommendedTypeChecked],
    languageOptions: {
      globals: globals.browser,
      parserOptions: {
        projectService: true,
        tsconfigRootDir: `${here}/ui`,
        extraFileExtensions: ['.vue'],
      },
    },
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
      // Services, store actions and the tests' fakes of them are
      // asynchronous by contract: their callers await them, and a throw in
      // one must come back as a rejection. A body with nothing to wait for
      // is no fault.
      '@typescript-eslint/require-await': 'off',
      // Ids, codes and cells from the server or a file are `unknown` and
      // are made text with String() on purpose, whatever they hold; the
      // rule cannot tell that from an object printed by mistake.
      '@typescript-eslint/no-base-to-string': 'off',
      // A failure caught or reported elsewhere is passed on as it came, so
      // that its callers see the very error; only made-up reasons must be
      // Errors.
      '@typescript-eslint/prefer-promise-reject-errors': [
        'error',
        { allowThrowingAny: true, allowThrowingUnknown: true },
      ],
    },
  },
  {
    // `expect(fake.method)` reads a mock to inspect it; it never calls it
    // without its object.
    files: ['ui/**/*.test.ts', 'ui/**/test-support/**'],
    rules: { '@typescript-eslint/unbound-method': 'off' },
  },
  {
    files: ['ui/**/*.vue'],
    extends: [pluginVue.configs['flat/recommended']],
    languageOptions: {
      parserOptions: { parser: tseslint.parser },
    },
  },
  {
    files: ['ui/vite.config.ts'],
    languageOptions: { globals: globals.node },
  },
  {
    files: ['ui/core/offline/sw.template.js'],
    languageOptions: { globals: globals.serviceworker },
  },

  // Node scripts: the stand-in, the test runners and the benchmarks. The
  // browser specs and benchmarks also hand functions to the page, which run
  // there with the browser's globals.
  {
    files: ['tests/**/*.mjs', 'bench/**/*.mjs', '*.js'],
    languageOptions: { globals: globals.node },
  },
  {
    files: ['tests/e2e/browser/**/*.mjs', 'bench/**/*.mjs'],
    languageOptions: { globals: globals.browser },
  },
  {
    // Page scripts: the shell's start-up script, the probe page, and what the
    // benches run inside the app's page.
    files: ['src/**/*.js', 'tests/e2e/shell/probe/**/*.js', 'bench/lib/*.js'],
    languageOptions: { globals: globals.browser, sourceType: 'script' },
  },

  prettier,
)
