import { afterEach, describe, expect, it } from 'vitest'
import { preconnectToServer } from './preconnect'

const links = () => [...document.head.querySelectorAll('link[rel="preconnect"]')] as HTMLLinkElement[]

afterEach(() => {
  for (const link of links()) link.remove()
})

describe('preconnect to the server', () => {
  it('asks for an anonymous connection to a server on another origin', () => {
    preconnectToServer('https://127.0.0.1:8443/base')
    expect(links().map((l) => [l.href, l.crossOrigin])).toEqual([['https://127.0.0.1:8443/', 'anonymous']])
  })

  it.each([
    ['no address: the page origin', ''],
    ['a path on the page origin', '/backend'],
    ['the page origin itself', `${location.origin}/x`],
  ])('does nothing for %s', (_name, base) => {
    preconnectToServer(base)
    expect(links()).toEqual([])
  })
})
