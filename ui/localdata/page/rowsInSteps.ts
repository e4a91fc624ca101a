// The rows of a preview as drawn so far: a new page shows its first slice
// at once and the rest over the next animation frames (see drawnRows), so
// no single frame lays out the whole table.
import { onBeforeUnmount, shallowRef, watch, type Ref } from 'vue'
import { rowsAfterFrame, rowsAtOnce } from './drawnRows'

/** `tableOf` names the table the rows are of, so a re-read of the same table keeps what is drawn. */
export function useRowsInSteps<T>(
  rows: Readonly<Ref<readonly T[]>>,
  tableOf: () => string | undefined,
): Readonly<Ref<readonly T[]>> {
  const shown = shallowRef<readonly T[]>([])
  let frame = 0
  let drawnFor: string | undefined

  const stop = () => {
    if (frame !== 0) cancelAnimationFrame(frame)
    frame = 0
  }
  const drawUpTo = (all: readonly T[], count: number) => {
    shown.value = all.slice(0, count)
    const next = rowsAfterFrame(count, all.length)
    frame = next > count ? requestAnimationFrame(() => drawUpTo(all, next)) : 0
  }

  watch(
    rows,
    (all) => {
      stop()
      const table = tableOf()
      const shownBefore = table !== undefined && table === drawnFor ? shown.value.length : 0
      drawnFor = table
      drawUpTo(all, rowsAtOnce(all.length, shownBefore))
    },
    { immediate: true },
  )
  onBeforeUnmount(stop)
  return shown
}
