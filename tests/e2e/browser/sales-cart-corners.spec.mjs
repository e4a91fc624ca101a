// The cart line's "删除" lies behind the line and must not show through the
// line's rounded corners once the line is shut: looked at on screenshots
// taken at four device pixels per CSS pixel, where the corners' smoothed
// edge is several pixels wide, in both themes.
import { test } from 'node:test'
import assert from 'node:assert/strict'
import { pollFor, screenshot, sharedStandin } from './support.mjs'
import { addProduct, cart, dragLine, openShell } from './salesPages.mjs'

const { standin, browser } = await sharedStandin()

const SCALE = 4
// CSS pixels of each corner looked at: the line's 6 px radius and a margin.
const CORNER = 8

// Red pixels in each of the line's four corner squares. The screenshot is
// decoded by the page itself (a canvas), so the test needs no image library.
// A pixel counts as red when red stands well above green and blue: the
// button's #f14c46 blended into either theme's background, faint as it may
// be at a smoothed edge; neither theme's own colours do that.
async function cornerRed(line) {
  const page = line.page()
  const png = await page.screenshot({ clip: await line.boundingBox() })
  return page.evaluate(
    async ({ data, size }) => {
      const image = new Image()
      image.src = `data:image/png;base64,${data}`
      await image.decode()
      const canvas = document.createElement('canvas')
      canvas.width = image.naturalWidth
      canvas.height = image.naturalHeight
      const context = canvas.getContext('2d', { willReadFrequently: true })
      context.drawImage(image, 0, 0)
      const right = canvas.width - size
      const bottom = canvas.height - size
      const corners = { topLeft: [0, 0], topRight: [right, 0], bottomLeft: [0, bottom], bottomRight: [right, bottom] }
      const counts = {}
      for (const [name, [x, y]] of Object.entries(corners)) {
        const pixels = context.getImageData(x, y, size, size).data
        let red = 0
        for (let i = 0; i < pixels.length; i += 4) {
          if (pixels[i] - Math.max(pixels[i + 1], pixels[i + 2]) > 24) red++
        }
        counts[name] = red
      }
      return counts
    },
    { data: png.toString('base64'), size: CORNER * SCALE },
  )
}

const NONE = { topLeft: 0, topRight: 0, bottomLeft: 0, bottomRight: 0 }

// A line at rest: not open, its content back at 0 and no slide running.
const atRest = (line) =>
  line.evaluate((el) => {
    const content = el.querySelector('.cart-line__content')
    const shift = new DOMMatrix(getComputedStyle(content).transform).m41
    return !el.classList.contains('is-open') && shift === 0 && content.getAnimations().length === 0
  })

for (const theme of ['dark', 'light']) {
  test(`${theme}: a shut cart line shows nothing of its delete button at its corners`, async (t) => {
    const page = await openShell(t, browser, standin, { path: '/business', theme, deviceScaleFactor: SCALE })
    await addProduct(page, '可乐')
    await addProduct(page, '台球擦粉')
    await addProduct(page, '冰茶')
    const [opened, presser, untouched] = [0, 1, 2].map((i) => cart(page).locator('.cart-line').nth(i))
    await untouched.waitFor()

    // The sampling sees the button where it is meant to show: the right
    // corners of an open line.
    await dragLine(opened, -60)
    await pollFor('the line to stand open', () =>
      opened.evaluate(
        (el) =>
          el.classList.contains('is-open') && el.querySelector('.cart-line__content').getAnimations().length === 0,
      ),
    )
    const open = await cornerRed(opened)
    assert.ok(open.topRight > 0 && open.bottomRight > 0, `red at an open line's right corners: ${JSON.stringify(open)}`)

    // A press on another line shuts it; once it has slid back, nothing red.
    await dragLine(presser, 0)
    await page.mouse.move(1, 1)
    await pollFor('the line to slide back', () => atRest(opened))
    let seen
    await pollFor('a shut line to show no red at its corners', async () => {
      seen = await cornerRed(opened)
      return Object.values(seen).every((n) => n === 0)
    }).catch((error) => assert.fail(`${error.message}; red pixels per corner: ${JSON.stringify(seen)}`))
    // A line never slid shows none either, and the one pressed stays shut.
    assert.deepEqual(await cornerRed(untouched), NONE, 'a line never opened')
    assert.deepEqual(await cornerRed(presser), NONE, 'the line pressed')

    await screenshot(page, `sales-cart-shut-line-${theme}-x${SCALE}`, { clip: await cart(page).boundingBox() })
  })
}
