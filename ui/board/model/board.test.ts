// @vitest-environment node
import { describe, expect, it, vi } from 'vitest'
import { loaded, useBoardClock } from './test-support/boardHarness'

useBoardClock()

describe('ticking and the push subscription', () => {
  it('ticks every second with one clock reading per pass, only while started', async () => {
    const { board, now, hasListener } = await loaded({ start: true })
    expect(hasListener()).toBe(true)
    const tile = board.allTiles.value[0]
    const before = tile.time
    now.mockClear()
    vi.advanceTimersByTime(1000)
    expect(now).toHaveBeenCalledTimes(1)
    expect(tile.time).not.toBe(before)
    board.stop()
    expect(hasListener()).toBe(false)
    const stopped = tile.time
    vi.advanceTimersByTime(5000)
    expect(tile.time).toBe(stopped)
  })
})

