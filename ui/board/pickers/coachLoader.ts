// Loading of one shown coach picker. The picker may be gone before the
// server answers (the user went back to the tiles); such a late reply, a
// failure included, must leave no trace on the screen.
import { shallowRef } from 'vue'
import { COACH_LIST_FAILED, buildCoachCards } from './coachCards'
import type { CoachCard } from './coachCards'

export interface CoachLoaderDeps {
  list(params: { stadium_id: string }): Promise<unknown>
  /** The current store, read once per load. */
  stadiumId: () => string
  showError: (message: string) => void
}

function failureMessage(error: unknown): string {
  return error instanceof Error && error.message !== '' ? error.message : COACH_LIST_FAILED
}

export function createCoachLoader(deps: CoachLoaderDeps) {
  const cards = shallowRef<CoachCard[]>([])
  let disposed = false

  async function load(): Promise<void> {
    let next: CoachCard[]
    try {
      next = buildCoachCards(await deps.list({ stadium_id: deps.stadiumId() ?? '' }))
    } catch (error) {
      // A failed load keeps the list as it was.
      if (!disposed) deps.showError(failureMessage(error))
      return
    }
    if (!disposed) cards.value = next
  }

  return {
    cards,
    load,
    /** The picker is gone: whatever arrives from now on is dropped. */
    dispose: () => {
      disposed = true
    },
  }
}
