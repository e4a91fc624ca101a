// Self-signed certificate for the loopback stand-in, made with the openssl
// CLI the first time and kept in tests/server/.cert/ afterwards. Several
// servers may start at once (parallel specs), so key and certificate are
// kept together in one file that is written under a temporary name and
// renamed into place: a reader never sees half a pair or a mixed pair.
import { execFileSync } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'

const KEY_RE = /-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]+?-----END [A-Z ]*PRIVATE KEY-----\s*/
const CERT_RE = /-----BEGIN CERTIFICATE-----[\s\S]+?-----END CERTIFICATE-----\s*/

function readPair(file) {
  if (!existsSync(file)) return null
  const text = readFileSync(file, 'utf8')
  const key = text.match(KEY_RE)
  const cert = text.match(CERT_RE)
  return key && cert ? { key: key[0], cert: cert[0] } : null
}

export function loadCertificate(dir) {
  const file = join(dir, 'standin.pem')
  const cached = readPair(file)
  if (cached) return cached
  mkdirSync(dir, { recursive: true, mode: 0o700 })
  const tag = `${process.pid}-${Date.now()}`
  const tmpKey = join(dir, `key-${tag}.tmp`)
  const tmpCert = join(dir, `cert-${tag}.tmp`)
  const tmpPair = join(dir, `pair-${tag}.tmp`)
  try {
    execFileSync(
      'openssl',
      [
        'req',
        '-x509',
        '-nodes',
        '-newkey',
        'ec',
        '-pkeyopt',
        'ec_paramgen_curve:prime256v1',
        '-keyout',
        tmpKey,
        '-out',
        tmpCert,
        '-days',
        '3650',
        '-subj',
        '/CN=127.0.0.1',
        '-addext',
        'subjectAltName=IP:127.0.0.1,DNS:localhost',
      ],
      { stdio: ['ignore', 'ignore', 'pipe'] },
    )
    writeFileSync(tmpPair, readFileSync(tmpKey, 'utf8') + readFileSync(tmpCert, 'utf8'), { mode: 0o600 })
    renameSync(tmpPair, file)
  } finally {
    for (const f of [tmpKey, tmpCert, tmpPair]) rmSync(f, { force: true })
  }
  const made = readPair(file)
  if (!made) throw new Error(`could not make a certificate in ${dir}`)
  return made
}
