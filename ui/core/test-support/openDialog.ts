// Mounts a page and opens its dialog as a user would: the opener takes the
// focus, then the click; answers once the dialog has rendered and taken the
// focus. The page is unmounted by `closeAll` (call it in afterEach).
import { nextTick, type Component } from 'vue'
import { mount, type VueWrapper } from '@vue/test-utils'

const mounted: VueWrapper[] = []

export async function mountAndOpen(page: Component, openerId = 'opener', attachTo: Element = document.body) {
  const wrapper = mount(page, { attachTo })
  mounted.push(wrapper)
  const opener = document.getElementById(openerId) as HTMLElement
  opener.focus()
  opener.click()
  await settleFocus()
  return { wrapper, opener }
}

/** One render, then the focus move that follows it. */
export async function settleFocus(): Promise<void> {
  await nextTick()
  await nextTick()
}

export function closeAll(): void {
  while (mounted.length) mounted.pop()!.unmount()
}
