// @vitest-environment node
import { describe, expect, it } from 'vitest'
import {
  buildCoachCards,
  buildCoachTabs,
  coachStatus,
  filterCoachCards,
  formatCoachPrice,
  mapCoachRecord,
  readCoachRows,
} from './coachCards'
import type { CoachCard, CoachRecord } from './coachCards'

describe('coachStatus: first rule that holds', () => {
  it.each<[string, CoachRecord, string]>([
    // not in the store
    ['disable 1', { disable: 1 }, '不在店'],
    ['disable "1"', { disable: '1' }, '不在店'],
    ['disable true', { disable: true }, '不在店'],
    ['status 0', { status: 0 }, '不在店'],
    ['status "0"', { status: '0' }, '不在店'],
    ['status false', { status: false }, '不在店'],
    ['status null counts as 0', { status: null }, '不在店'],
    ['status empty text', { status: '' }, '不在店'],
    ['disable 1 beats busy true', { disable: 1, busy: true }, '不在店'],
    ['status 0 beats work_status 2', { status: 0, work_status: 2 }, '不在店'],
    // busy
    ['work_status 2', { work_status: 2 }, '忙碌'],
    ['work_status "2"', { work_status: '2' }, '忙碌'],
    ['service_status 2 without work_status', { service_status: 2 }, '忙碌'],
    ['null work_status is absent: service_status 2 decides', { work_status: null, service_status: 2 }, '忙碌'],
    ['busy 2 when the other two are absent', { busy: 2 }, '忙碌'],
    ['work_status 1 but busy true', { work_status: 1, busy: true }, '忙碌'],
    ['work_status 2 whatever busy holds', { work_status: 2, busy: false, status: 1, disable: 0 }, '忙碌'],
    // idle
    ['none of the fields', {}, '空闲'],
    ['missing status does not make it absent from the store', { status: undefined }, '空闲'],
    ['work_status 1 hides service_status 2', { work_status: 1, service_status: 2 }, '空闲'],
    ['work_status 0 hides busy 2', { work_status: 0, busy: 2 }, '空闲'],
    ['disable 0, status 1', { disable: 0, status: 1 }, '空闲'],
    ['disable 2 is not 1', { disable: 2 }, '空闲'],
    ['busy "true" is text, not true', { busy: 'true' }, '空闲'],
    // the status fields are the row's, never the nested coach's
    ['a nested coach with disable 1', { coach: { disable: 1, work_status: 2 } }, '空闲'],
  ])('%s', (_name, row, status) => {
    expect(coachStatus(row)).toBe(status)
  })
})

describe('mapCoachRecord', () => {
  const base: CoachCard = { id: '', name: '未命名助教', no: '', status: '空闲', price: 0, hours: '0.0', cover: '' }
  it.each<[string, CoachRecord, Partial<CoachCard>]>([
    [
      'row fields',
      { id: 7, name: '林教练', number: 'C07', price: 120, hours: 36, avatar: 'https://img/a.png' },
      { id: '7', name: '林教练', no: 'C07', price: 120, hours: '36', cover: 'https://img/a.png' },
    ],
    [
      'the nested coach wins for id, name, number and avatar',
      { id: 1, name: 'row', number: 'R1', avatar: 'row.png', coach: { id: 9, name: '陈教练', number: 'C09', avatar: 'c.png' } },
      { id: '9', name: '陈教练', no: 'C09', cover: 'c.png' },
    ],
    ['a nested coach without fields falls back to the row', { id: 3, name: '周', number: 'N3', avatar: 'r.png', coach: {} }, { id: '3', name: '周', no: 'N3', cover: 'r.png' }],
    ['a nested coach that is not an object counts as none', { id: 3, coach: 'x' }, { id: '3', no: '3' }],
    ['null nested id is absent', { id: 4, coach: { id: null } }, { id: '4', no: '4' }],
    ['an empty nested name gives way to the row name', { id: 1, name: '吴', coach: { name: '' } }, { id: '1', no: '1', name: '吴' }],
    ['a name of 0 or false is empty', { name: 0, coach: { name: false } }, { name: '未命名助教' }],
    ['no name at all', { id: 1 }, { id: '1', no: '1', name: '未命名助教' }],
    ['user_num when there is no number', { user_num: 'U1' }, { no: 'U1' }],
    ['null number is absent', { number: null, user_num: 'U1' }, { no: 'U1' }],
    ['an empty number is not absent', { id: 1, number: '', user_num: 'U1' }, { id: '1', no: '' }],
    ['no number nor user_num: the id', { id: 12 }, { id: '12', no: '12' }],
    ['hour_price when there is no price', { hour_price: '98' }, { price: 98 }],
    ['coach_price last', { price: null, hour_price: null, coach_price: 66.5 }, { price: 66.5 }],
    ['price 0 is not absent', { price: 0, hour_price: 50 }, { price: 0 }],
    ['no price fields', {}, { price: 0 }],
    ['service_minutes when there is no hours', { service_minutes: 600 }, { hours: '600' }],
    ['hours 0 is kept', { hours: 0, service_minutes: 9 }, { hours: '0' }],
    ['no hour fields', {}, { hours: '0.0' }],
    ['an empty nested avatar gives way to the row avatar', { avatar: 'r.png', coach: { avatar: '' } }, { cover: 'r.png' }],
    ['no avatar', { avatar: null }, { cover: '' }],
  ])('%s', (_name, row, expected) => {
    expect(mapCoachRecord(row)).toEqual({ ...base, ...expected })
  })
})

describe('formatCoachPrice', () => {
  it.each([
    [88, '88'],
    [Number('88.00'), '88'],
    [88.5, '88.5'],
    [0, '0'],
    [Number('abc'), '--'],
  ])('%s -> %s', (price, shown) => expect(formatCoachPrice(price)).toBe(shown))
})

describe('reading a reply', () => {
  const rows = [{ id: 1 }, { id: 2 }]
  it('takes a list or an object holding one under list', () => {
    expect(readCoachRows(rows)).toBe(rows)
    expect(readCoachRows({ list: rows, total: 2 })).toBe(rows)
  })
  it.each([[null], [undefined], [{}], [{ list: 'x' }], ['rows'], [{ data: rows }]])('%j fails', (data) => {
    expect(() => readCoachRows(data)).toThrow('助教列表数据格式错误')
  })
  it('keeps the first card of each id, in the server order; rows without an id stay apart', () => {
    const cards = buildCoachCards({
      list: [
        { id: 1, name: 'first' },
        { coach: { id: 2 }, name: 'nested two' },
        { id: '1', name: 'same id as text' },
        { id: 2, name: 'row two' },
        { name: 'no id a' },
        { name: 'no id b' },
        null,
        'not a row',
      ],
    })
    expect(cards.map((c) => [c.id, c.name])).toEqual([
      ['1', 'first'],
      ['2', 'nested two'],
      ['', 'no id a'],
      ['', 'no id b'],
    ])
    expect(buildCoachTabs(cards)[0].label).toBe('全部(4)')
  })
})

describe('tabs and filter', () => {
  const card = (id: string, name: string, no: string, status: CoachCard['status']): CoachCard => ({
    id,
    name,
    no,
    status,
    price: 0,
    hours: '0.0',
    cover: '',
  })
  const cards = [
    card('1', 'Lily 林', 'A12', '空闲'),
    card('2', '周教练', 'C02', '忙碌'),
    card('3', 'ANNA', 'B7', '忙碌'),
    card('4', '吴教练', 'x312', '不在店'),
    card('5', '郑教练', 'C05', '空闲'),
  ]

  it('labels each tab with its count over the whole list, in the fixed order', () => {
    expect(buildCoachTabs(cards).map((t) => t.label)).toEqual(['全部(5)', '空闲(2)', '忙碌(2)', '不在店(1)'])
    expect(buildCoachTabs([]).map((t) => t.label)).toEqual(['全部(0)', '空闲(0)', '忙碌(0)', '不在店(0)'])
  })

  it.each<[string, string, string, string[]]>([
    ['everything', '全部', '', ['1', '2', '3', '4', '5']],
    ['one status', '忙碌', '', ['2', '3']],
    ['blanks and capitals around a name', '全部', '  LILY ', ['1']],
    ['a lower-case name part', '全部', 'ann', ['3']],
    ['two digits after a letter in the number', '全部', '12', ['1', '4']],
    ['the number in lower case', '全部', 'a12', ['1']],
    ['a Chinese name part', '全部', '教练', ['2', '4', '5']],
    ['status and search together', '忙碌', '教练', ['2']],
    ['no match', '全部', 'zzz', []],
    ['blanks only search nothing', '空闲', '   ', ['1', '5']],
  ])('%s', (_name, tab, search, ids) => {
    expect(filterCoachCards(cards, tab, search).map((c) => c.id)).toEqual(ids)
  })

  it('a search leaves the counts as they were', () => {
    expect(filterCoachCards(cards, '全部', 'zzz')).toEqual([])
    expect(buildCoachTabs(cards)[0].count).toBe(5)
  })
})
