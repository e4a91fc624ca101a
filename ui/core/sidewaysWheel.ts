// A vertical wheel scrolls a one-row strip sideways when it holds more than
// fits, so every entry can be reached without a horizontal wheel. A strip
// that fits, and a wheel that already scrolls sideways, are left alone.
export function scrollSideways(event: WheelEvent): void {
  const strip = event.currentTarget as HTMLElement
  if (strip.scrollWidth <= strip.clientWidth || Math.abs(event.deltaX) > Math.abs(event.deltaY)) return
  strip.scrollLeft += event.deltaY
  event.preventDefault()
}
