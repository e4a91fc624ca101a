// The probe page of the shell's end-to-end tests. It asks the harness for
// work over loopback HTTPS (port fixed in harness.py), runs it against the
// shell's bridge and reports every answer and every event back.
//
// Work items (from GET /next):
//   {id, op: "invoke",   cmd, args}        -> shellInternals.invoke(cmd, args)
//   {id, op: "listen",   event}            -> listen with a lasting callback
//   {id, op: "unlisten", event, eventId}   -> unregisterListener, then unlisten
//   {id, op: "eval",     code}             -> body of an async function
// Reports (POST /report):
//   {kind: "hello", pageId, href, pathname, isNativeShell}
//   {kind: "result", id, ok, value | error, errorType}
//   {kind: "event", event, id, payload}
// Every event heard is also kept in the page, in `window.probeHeard`, at
// once: a report travels on its own request and may come late, while the
// page's own record is complete as soon as the shell has run the listeners.
;(function () {
  'use strict'
  var BASE = 'https://127.0.0.1:47831'
  var AsyncFunction = Object.getPrototypeOf(async function () {}).constructor
  var logBox = document.getElementById('log')
  // Names this page load, so the harness gives work only to the live page.
  var pageId = Math.random().toString(36).slice(2) + Date.now().toString(36)
  var heard = []
  Object.defineProperty(window, 'probeHeard', { value: heard })

  function log(text) {
    logBox.textContent = (text + '\n' + logBox.textContent).slice(0, 4000)
  }

  function sleep(ms) {
    return new Promise(function (r) {
      setTimeout(r, ms)
    })
  }

  // Reports are retried until the harness has them: none may be lost.
  async function report(item) {
    var body = JSON.stringify(item)
    for (var attempt = 0; attempt < 50; attempt++) {
      try {
        var res = await fetch(BASE + '/report', {
          method: 'POST',
          body: body,
          headers: { 'Content-Type': 'text/plain' },
        })
        if (res.ok) return
      } catch {
        // harness not there (yet); try again
      }
      await sleep(200)
    }
  }

  function errorText(e) {
    if (typeof e === 'string') return e
    return String(e && e.message ? e.message : e)
  }

  async function run(work) {
    var value
    try {
      if (work.op === 'invoke') {
        value = await window.shellInternals.invoke(work.cmd, work.args)
      } else if (work.op === 'listen') {
        var handler = window.shellInternals.transformCallback(function (ev) {
          heard.push({ event: ev.event, id: ev.id, payload: ev.payload })
          log('event ' + ev.event + ' ' + JSON.stringify(ev.payload))
          report({ kind: 'event', event: ev.event, id: ev.id, payload: ev.payload })
        })
        value = await window.shellInternals.invoke('plugin:event|listen', { event: work.event, handler: handler })
      } else if (work.op === 'unlisten') {
        window.shellEventInternals.unregisterListener(work.event, work.eventId)
        value = await window.shellInternals.invoke('plugin:event|unlisten', {
          event: work.event,
          eventId: work.eventId,
        })
      } else if (work.op === 'eval') {
        value = await new AsyncFunction(work.code)()
      } else {
        throw new Error('unknown op ' + work.op)
      }
      log(work.op + ' ' + (work.cmd || work.event || '') + ' -> ' + JSON.stringify(value))
      await report({ kind: 'result', id: work.id, ok: true, value: value === undefined ? null : value })
    } catch (e) {
      log(work.op + ' ' + (work.cmd || work.event || '') + ' !! ' + errorText(e))
      await report({ kind: 'result', id: work.id, ok: false, error: errorText(e), errorType: typeof e })
    }
  }

  async function main() {
    document.getElementById('flag').textContent = String(window.isNativeShell)
    document.getElementById('where').textContent = location.href
    await report({
      kind: 'hello',
      pageId: pageId,
      href: location.href,
      pathname: location.pathname,
      isNativeShell: window.isNativeShell === true,
    })
    for (;;) {
      var res
      try {
        res = await fetch(BASE + '/next?page=' + pageId, { cache: 'no-store' })
      } catch {
        await sleep(200)
        continue
      }
      if (res.status !== 200) {
        if (res.status !== 204) await sleep(200)
        continue
      }
      var work = await res.json()
      run(work) // not awaited: several calls may be in flight at once
    }
  }

  main()
})()
