import { describe, expect, it } from 'vitest'
import {
  makeDeviceId,
  mapProfileUser,
  profileStadiumId,
  readLoginStadiumId,
  readLoginToken,
  readStadiumList,
  readStadiumOption,
} from './mapping'
import type { AdminProfile } from './types'

const A = { stadium_id: '1' }
const B = { stadium_id: '2' }

describe('store list of a 312 reply', () => {
  it.each([
    ['data is the list', [A, B], [A, B]],
    ['data.list', { list: [A] }, [A]],
    ['data.records', { records: [A, B] }, [A, B]],
    ['data.rows', { rows: [B] }, [B]],
    ['data.data', { data: [A] }, [A]],
    ['data.stadiums', { stadiums: [B] }, [B]],
    ['first field that holds a list wins', { list: 'no', records: [A], stadiums: [B] }, [A]],
    ['data null', null, []],
    ['no list anywhere', { list: { a: 1 } }, []],
    ['text', 'stores', []],
  ])('%s', (_name, data, expected) => {
    expect(readStadiumList(data)).toEqual(expected)
  })
})

describe('login reply', () => {
  it.each([
    [{ token: 'abc' }, 'abc'],
    [{ access_token: 'def' }, 'def'],
    [{ token: '', access_token: 'def' }, 'def'],
    [{ token: 12345 }, ''],
    [null, ''],
    [[], ''],
  ])('token of %j', (data, token) => {
    expect(readLoginToken(data)).toBe(token)
  })

  it.each([
    [{ stadium_id: 1002 }, '1002'],
    [{ stadium_id: 0, stadiumId: '1003' }, '1003'],
    [{ stadium_id: '', stadiumId: null }, '0'],
    [{}, '0'],
  ])('store id of %j (form sent "0")', (data, id) => {
    expect(readLoginStadiumId(data, '0')).toBe(id)
  })
})

describe('profile mapping', () => {
  const base = (over: Partial<AdminProfile> & { admin?: Record<string, unknown> }): AdminProfile => ({
    admin: { id: 7, account: 'amy', name: 'Amy', root: 1 },
    permissions: [],
    ...over,
  })

  it.each([
    ['administrator', base({}), { id: '7', username: 'amy', nickname: 'Amy', role: 'admin', permissions: [] }],
    ['root 2 is regular', base({ admin: { id: 7, account: 'amy', name: 'Amy', root: 2 } }), { role: 'regular' }],
    [
      'root "1" as text is regular',
      base({ admin: { id: 7, account: 'amy', name: 'Amy', root: '1' } }),
      { role: 'regular' },
    ],
    [
      'empty name shows the account',
      base({ admin: { id: 7, account: 'amy', name: '', root: 0 } }),
      { nickname: 'amy' },
    ],
    [
      'urls in order, empty ones left out',
      base({ permissions: [{ url: 'overview:read' }, { url: '' }, { url: 'member:read' }] }),
      { permissions: ['overview:read', 'member:read'] },
    ],
    ['no permissions list', base({ permissions: undefined }), { permissions: [] }],
    ['permissions not a list', base({ permissions: { url: 'overview:read' } }), { permissions: [] }],
    [
      'entries without a text url',
      base({ permissions: [null, 'overview:read', { url: 5 }, { name: 'x' }, { url: 'data:read' }] }),
      { permissions: ['data:read'] },
    ],
  ])('%s', (_name, profile, expected) => {
    expect(mapProfileUser(profile)).toMatchObject(expected)
  })

  it.each([
    [{ id: 1002 }, '1002'],
    [{ id: '0' }, ''],
    [{ id: 0 }, ''],
    [{}, ''],
    [null, ''],
  ])('profile store %j', (stadium, id) => {
    expect(profileStadiumId(base({ stadium }))).toBe(id)
  })
})

describe('store options offered by the login page', () => {
  it.each([
    [
      { stadium_id: 5, stadium_name: '总店', address: '路1号' },
      { id: '5', name: '总店', address: '路1号' },
    ],
    [
      { stadiumId: '6', shopName: '东店', stadium_address: '路2号' },
      { id: '6', name: '东店', address: '路2号' },
    ],
    [
      { stadium_id: '', id: 7, shop_name: '', name: '西店' },
      { id: '7', name: '西店', address: '' },
    ],
    [{ id: 8 }, { id: '8', name: '8', address: '' }],
    [{ stadium_name: '无编号店' }, { id: '', name: '无编号店', address: '' }],
    [null, { id: '', name: '', address: '' }],
  ])('%j', (raw, option) => {
    expect(readStadiumOption(raw)).toEqual(option)
  })
})

it('device ids are 8 digits from 10000000 to 99999999', () => {
  expect([makeDeviceId(() => 0), makeDeviceId(() => 0.999999999)]).toEqual(['10000000', '99999999'])
})
