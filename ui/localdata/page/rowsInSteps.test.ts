// The preview's rows drawn over animation frames: all of them in the end,
// the latest page only, and no frame left running after the page is gone.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { computed, defineComponent, h, nextTick, shallowRef } from 'vue'
import { mount } from '@vue/test-utils'
import { useRowsInSteps } from './rowsInSteps'
import { handFrames, type HandFrames } from '../test-support/handFrames'

let frames: HandFrames
const runFrame = () => frames.run()

beforeEach(() => {
  frames = handFrames()
})
afterEach(() => vi.unstubAllGlobals())

interface Page {
  table: string
  rows: number[]
}
const pageOf = (table: string, count: number): Page => ({ table, rows: Array.from({ length: count }, (_, i) => i) })

function drawn(first: Page) {
  const page = shallowRef(first)
  let shown: Readonly<{ value: readonly number[] }> = { value: [] }
  const wrapper = mount(
    defineComponent({
      setup() {
        shown = useRowsInSteps(
          computed(() => page.value.rows),
          () => page.value.table,
        )
        return () => h('div')
      },
    }),
  )
  const show = async (next: Page) => {
    page.value = next
    await nextTick()
  }
  return { wrapper, show, count: () => shown.value.length, first: () => shown.value[0] }
}

describe('preview rows drawn in steps', () => {
  it('draws a first slice at once and the rest a slice per frame, then asks for no more frames', () => {
    const view = drawn(pageOf('a', 100))
    const counts = [view.count()]
    while (frames.pending > 0) {
      runFrame()
      counts.push(view.count())
    }
    expect(counts).toEqual([10, 20, 30, 40, 50, 60, 70, 80, 90, 100])
  })

  it.each([
    ['another table starts again from its first slice', 'b', 10],
    ['the same table re-read keeps what was drawn', 'a', 30],
  ])('%s', async (_, table, expected) => {
    const view = drawn(pageOf('a', 100))
    runFrame()
    runFrame()
    await view.show({ table, rows: pageOf(table, 100).rows.map((n) => n + 1000) })
    expect([view.count(), view.first()]).toEqual([expected, 1000])
    while (frames.pending > 0) runFrame()
    expect(view.count()).toBe(100)
  })

  it('leaves no frame running once the page is gone', () => {
    const view = drawn(pageOf('a', 100))
    view.wrapper.unmount()
    expect(frames.pending).toBe(0)
  })
})
