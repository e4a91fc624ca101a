// Runs inside the app's page for the benches that log in to the board (in
// the shell through the page hook, in Chromium as an init script). The bench
// replaces the argument line at the bottom.
//
// Once the login form is drawn and has sat still for SETTLE_MS, it fills in
// the account and presses "登录", like a user. It then posts:
//   "board <ms>"   the time from the press to the second animation frame
//                  after the board shows TILES tiles and each table named in
//                  MONEY shows its "¥" line;
//   "nodes <n>"    the page's DOM node count, at that moment and then every
//                  NODES_EVERY_MS (when that is above 0);
//   "calls <json>" with CALLS, just before "board": each API request since
//                  the press as the page's resource timing saw it, [path,
//                  start, end] in ms after the press.
;(function (TILES, MONEY_LIST, NODES_EVERY_MS, SETTLE_MS, CALLS) {
  if (window.top !== window) return
  var hook = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pluvPageHook
  function post(m) {
    if (hook) hook.postMessage(m)
    else window.pluvPageHook(m)
  }
  var MONEY = new Set(MONEY_LIST)
  function frames(n, fn) {
    requestAnimationFrame(function () {
      if (n > 1) frames(n - 1, fn)
      else fn()
    })
  }
  function nodeCount() {
    var walker = document.createTreeWalker(document, NodeFilter.SHOW_ALL)
    var n = 1
    while (walker.nextNode()) n++
    return n
  }
  function reportNodes() {
    post('nodes ' + nodeCount())
    if (NODES_EVERY_MS > 0) setTimeout(reportNodes, NODES_EVERY_MS)
  }
  function setValue(input, value) {
    input.focus()
    input.value = value
    input.dispatchEvent(new Event('input', { bubbles: true }))
  }
  function boardDrawn() {
    var list = document.querySelectorAll('.table-tile')
    if (list.length !== TILES) return false
    for (var i = 0; i < list.length; i++) {
      var no = list[i].querySelector('.table-tile__no')
      if (no && MONEY.has(no.textContent.trim()) && !list[i].querySelector('.table-tile__amount')) return false
    }
    return true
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
  var pressedAt = 0
  function watchBoard() {
    if (!boardDrawn()) return requestAnimationFrame(watchBoard)
    frames(2, function () {
      var ms = (performance.now() - pressedAt).toFixed(1)
      if (CALLS) post('calls ' + JSON.stringify(apiCallsSince(pressedAt)))
      post('board ' + ms)
      reportNodes()
    })
  }
  function press() {
    var inputs = document.querySelectorAll('.login-form input')
    setValue(inputs[0], 'admin')
    setValue(inputs[1], 'admin123')
    // The form takes the values on the next tick; press after it.
    setTimeout(function () {
      pressedAt = performance.now()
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
