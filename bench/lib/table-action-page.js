// Runs inside the app's page for the table-action bench (in the shell and
// the floor through the page hook, in Chromium as an init script). The bench
// replaces the argument line at the bottom.
//
// It logs in as board-page.js does and waits for the board: TILES tiles,
// each table named in MONEY with its "¥" line. It then picks the idle table
// IDLE, waits until its "直接开台" button is drawn and has sat still for
// SETTLE_MS, notes every money line's text, and asks the bench to change
// the stand-in's bills ("wait swap": every order's amount goes up, so the
// reload that follows the action changes every money line). Then it presses
// "直接开台" and posts:
//   "action <ms>"  the time from the press to the second animation frame
//                  after IDLE's tile is open and every money line shows its
//                  new amount: every tile redrawn from the reloaded lists;
//   "calls <json>" just before "action": each API request since the press
//                  as the page's resource timing saw it, [path, start, end]
//                  in ms after the press;
//   "fail <why>"   when the board is not what the bench expects.
;(function (TILES, MONEY_LIST, IDLE, SETTLE_MS) {
  if (window.top !== window) return
  var handlers = window.webkit && window.webkit.messageHandlers
  function post(m) {
    if (handlers && handlers.pluvPageHook) handlers.pluvPageHook.postMessage(m)
    else window.pluvPageHook(m)
  }
  function waitBench(name) {
    if (handlers && handlers.pluvPageHookWait) return handlers.pluvPageHookWait.postMessage(name)
    return window.pluvPageHookWait(name)
  }
  function frames(n, fn) {
    requestAnimationFrame(function () {
      if (n > 1) frames(n - 1, fn)
      else fn()
    })
  }
  function setValue(input, value) {
    input.focus()
    input.value = value
    input.dispatchEvent(new Event('input', { bubbles: true }))
  }
  function tiles() {
    var out = new Map()
    var list = document.querySelectorAll('.table-tile')
    for (var i = 0; i < list.length; i++) {
      var no = list[i].querySelector('.table-tile__no')
      if (no) out.set(no.textContent.trim(), list[i])
    }
    return out
  }
  function amountOf(tile) {
    var line = tile.querySelector('.table-tile__amount')
    return line ? line.textContent.trim() : null
  }
  function boardDrawn() {
    var all = tiles()
    if (all.size !== TILES) return false
    return MONEY_LIST.every(function (no) {
      return all.has(no) && amountOf(all.get(no)) !== null
    })
  }
  function openButton() {
    var buttons = document.querySelectorAll('.table-card__button')
    for (var i = 0; i < buttons.length; i++) if (buttons[i].textContent.trim() === '直接开台') return buttons[i]
    return null
  }

  // The API requests that began after `since`: [path, start, end], ms after it.
  function apiCallsSince(since) {
    return performance
      .getEntriesByType('resource')
      .filter(function (e) {
        return e.name.indexOf('/api/') !== -1 && e.startTime >= since
      })
      .map(function (e) {
        var path = e.name.slice(e.name.indexOf('/api/')).split('?')[0]
        return [path, Math.round(e.startTime - since), Math.round(e.responseEnd - since)]
      })
  }

  var before = new Map()
  var pressedAt = 0
  function redrawn() {
    var all = tiles()
    if (all.size !== TILES) return false
    var idle = all.get(IDLE)
    if (!idle || !idle.classList.contains('is-active')) return false
    return MONEY_LIST.every(function (no) {
      var now = all.has(no) ? amountOf(all.get(no)) : null
      return now !== null && now !== before.get(no)
    })
  }
  function watchAction() {
    if (!redrawn()) return requestAnimationFrame(watchAction)
    frames(2, function () {
      var ms = (performance.now() - pressedAt).toFixed(1)
      post('calls ' + JSON.stringify(apiCallsSince(pressedAt)))
      post('action ' + ms)
    })
  }
  function pressOpen() {
    var all = tiles()
    MONEY_LIST.forEach(function (no) {
      before.set(no, amountOf(all.get(no)))
    })
    waitBench('swap').then(function () {
      pressedAt = performance.now()
      openButton().click()
      requestAnimationFrame(watchAction)
    })
  }
  function waitOpenButton() {
    if (!openButton()) return requestAnimationFrame(waitOpenButton)
    frames(2, function () {
      setTimeout(pressOpen, SETTLE_MS)
    })
  }
  function pickIdle() {
    var idle = tiles().get(IDLE)
    if (!idle || idle.classList.contains('is-active')) return post('fail no idle table ' + IDLE + ' on the board')
    idle.click()
    waitOpenButton()
  }
  function watchBoard() {
    if (!boardDrawn()) return requestAnimationFrame(watchBoard)
    frames(2, function () {
      setTimeout(pickIdle, SETTLE_MS)
    })
  }
  function press() {
    var inputs = document.querySelectorAll('.login-form input')
    setValue(inputs[0], 'admin')
    setValue(inputs[1], 'admin123')
    // The form takes the values on the next tick; press after it.
    setTimeout(function () {
      document.querySelector('.login-form .login-submit').click()
      requestAnimationFrame(watchBoard)
    }, 0)
  }
  function waitLogin() {
    if (document.querySelector('.login-form .login-submit')) {
      frames(2, function () {
        setTimeout(press, SETTLE_MS)
      })
    } else {
      requestAnimationFrame(waitLogin)
    }
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', waitLogin)
  else waitLogin()
})(/*ARGS*/)
