// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { candidateFigure, operationCandidates } from './operationCandidates'
import { mapTableRecord } from './tableTile'
import type { TableTile } from './types'

// Two types that both have a table 8; 中式 tiles are not adjacent.
const t = (id: number | string, no: string, group: string, status: number) =>
  mapTableRecord({ id, number: no, status }, group, 0)
const TILES: TableTile[] = [
  t(1, '8', '中式', 1),
  t(11, '8', '斯诺克', 1),
  t(2, '9', '中式', 2),
  t(12, '7', '斯诺克', 4),
  t(3, '10', '中式', 3),
  t(13, '6', '斯诺克', 5),
  t(4, '5', '中式', 1),
  t('', 'X1', '练习', 1),
  t('', 'X2', '练习', 2),
]
const byNo = (group: string, no: string) => TILES.find((tile) => tile.group === group && tile.no === no)!

describe('operationCandidates', () => {
  it.each([
    [
      'change from 中式 8 offers 斯诺克 8',
      'change',
      byNo('中式', '8'),
      [
        ['斯诺克', ['8']],
        ['中式', ['5']],
        ['练习', ['X1']],
      ],
    ],
    [
      'change from 斯诺克 8 offers 中式 8',
      'change',
      byNo('斯诺克', '8'),
      [
        ['中式', ['8', '5']],
        ['练习', ['X1']],
      ],
    ],
    [
      'merge offers active, soon and member, never idle or unavailable',
      'merge',
      byNo('中式', '9'),
      [
        ['斯诺克', ['7']],
        ['中式', ['10']],
        ['练习', ['X2']],
      ],
    ],
    [
      'a table without id is told apart by its number',
      'merge',
      byNo('练习', 'X2'),
      [
        ['中式', ['9', '10']],
        ['斯诺克', ['7']],
      ],
    ],
    [
      'any other mode is a merge',
      'join',
      byNo('中式', '10'),
      [
        ['中式', ['9']],
        ['斯诺克', ['7']],
        ['练习', ['X2']],
      ],
    ],
    [
      'without a current table nothing is left out',
      'change',
      null,
      [
        ['中式', ['8', '5']],
        ['斯诺克', ['8']],
        ['练习', ['X1']],
      ],
    ],
  ] as const)('%s', (_name, mode, current, expected) => {
    const groups = operationCandidates(TILES, current, mode)
    expect(groups.map((g) => [g.name, g.tiles.map((tile) => tile.no)])).toEqual(expected)
  })

  it('an empty tab, or one with only the selected table, offers nothing', () => {
    expect(operationCandidates([], null, 'change')).toEqual([])
    expect(operationCandidates([byNo('中式', '9')], byNo('中式', '9'), 'merge')).toEqual([])
  })

  it("offers the tiles themselves, so a chosen one is the board's", () => {
    expect(operationCandidates(TILES, null, 'change')[0].tiles[0]).toBe(TILES[0])
  })
})

describe('candidateFigure', () => {
  it.each([
    [{ amount: 12.5, status: 'active' }, '¥12.5'],
    [{ amount: 326, status: 'member' }, '¥326'],
    [{ amount: 0, status: 'idle' }, '空闲'],
    [{ amount: 0, status: 'soon' }, '即将到时'],
    [{ amount: 0, status: 'active' }, '使用中'],
    [{ amount: 0, status: 'member' }, '使用中'],
  ] as const)('%j -> %s', (tile, text) => {
    expect(candidateFigure(tile)).toBe(text)
  })
})
