// Start-up script of the app's page. The shell injects it into the top frame
// before any script of the page runs. It tells the page that it runs inside
// the shell and gives it the bridge to the native side:
//
//   window.isNativeShell                     true, read-only
//   window.shellInternals.invoke(cmd, args)  -> Promise (rejects with a text)
//   window.shellInternals.transformCallback(fn, once = false) -> callback id
//   window.shellInternals.metadata           labels of the window and web view
//   window.shellEventInternals.unregisterListener(event, eventId)
//
// Calls go through a native function that the shell's web process module
// puts on the top window of the app's pages before this script runs; it is
// taken into this closure and removed from the window, and no frame has any
// other way to the shell. Calls carry a token that only this closure knows
// (the shell puts it in before injecting), so even a script that got hold
// of the function would be refused. The page's own scripts must not learn
// it either: every function used on a message is taken below, before they
// run, and a message is built without a prototype and with defined fields,
// so that no accessor a page script puts on Object.prototype (a setter for
// "args", a getter for "toJSON" or for a descriptor's "get") is ever called
// with it.
;(function () {
  'use strict'
  if (window.top !== window) return

  var TOKEN = '@@PLUV_BRIDGE_TOKEN@@'
  var LISTEN = 'plugin:event|listen'

  // Without the module there is no way to the shell: every call fails at
  // once with this text (the shell has said why on its standard error).
  var NO_CHANNEL = 'the shell cannot be called: its web process module is not loaded'
  var post = Object.getOwnPropertyDescriptor(window, '__pluvShellPost')
  post = post && typeof post.value === 'function' ? post.value : null
  delete window.__pluvShellPost

  // Taken now, so that later changes by page scripts cannot reach the bridge.
  var stringify = JSON.stringify
  var parse = JSON.parse
  var PromiseCtor = Promise
  var random = crypto.getRandomValues.bind(crypto)
  var isView = ArrayBuffer.isView
  var toBytes = Array.from
  var create = Object.create
  var defineProperty = Object.defineProperty

  var callbacks = new Map() // callback id -> { fn, once }
  var listeners = new Map() // event -> Map(eventId -> callback id)
  var unregistered = new Set() // eventIds the page has let go of

  // Adds an enumerable field as its own data property. The descriptor has
  // no prototype either: defineProperty reads "get", "set" and the rest from
  // it, and would find a page's accessors on Object.prototype otherwise.
  function field(target, key, value) {
    defineProperty(target, key, { __proto__: null, value: value, enumerable: true, writable: true, configurable: true })
    return target
  }

  function errorText(e) {
    if (typeof e === 'string') return e
    if (e && typeof e.message === 'string') return e.message
    return String(e)
  }

  function reportLater(e) {
    if (typeof reportError === 'function') {
      reportError(e)
      return
    }
    setTimeout(function () {
      throw e
    }, 0)
  }

  function transformCallback(fn, once) {
    var id
    var cell = new Uint32Array(1)
    do {
      random(cell)
      id = cell[0]
    } while (id === 0 || callbacks.has(id))
    callbacks.set(id, { fn: fn, once: once === true })
    return id
  }

  function runCallback(id, arg) {
    var entry = callbacks.get(id)
    if (!entry) return
    if (entry.once) callbacks.delete(id)
    try {
      if (typeof entry.fn === 'function') entry.fn(arg)
    } catch (e) {
      reportLater(e)
    }
  }

  function remember(event, eventId, handler) {
    var byId = listeners.get(event)
    if (!byId) {
      byId = new Map()
      listeners.set(event, byId)
    }
    byId.set(eventId, handler)
  }

  // The message's text: the token, the command and either the argument
  // object or the bytes of a binary body.
  function messageText(cmd, args) {
    var message = field(field(create(null), 'token', TOKEN), 'cmd', cmd)
    if (args instanceof ArrayBuffer) field(message, 'raw', toBytes(new Uint8Array(args)))
    else if (isView(args)) field(message, 'raw', toBytes(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)))
    else field(message, 'args', args)
    return stringify(message)
  }

  function invoke(cmd, args) {
    if (args === undefined) args = {}
    return new PromiseCtor(function (resolve, reject) {
      var text
      try {
        text = messageText(cmd, args)
      } catch (e) {
        reject(errorText(e))
        return
      }
      if (!post) {
        reject(NO_CHANNEL)
        return
      }
      try {
        post(text, answered)
      } catch (e) {
        reject(errorText(e))
      }

      function answered(replyText) {
        var reply
        try {
          reply = typeof replyText === 'string' ? parse(replyText) : null
        } catch {
          reply = null
        }
        if (replyText === null) {
          reject('the shell sent no answer')
        } else if (!reply || typeof reply !== 'object') {
          reject('malformed answer from the shell')
        } else if (reply.ok === true) {
          if (cmd === LISTEN && args && typeof args === 'object') remember(args.event, reply.value, args.handler)
          resolve(reply.value)
        } else {
          reject(typeof reply.error === 'string' ? reply.error : 'malformed answer from the shell')
        }
      }
    })
  }

  function unregisterListener(event, eventId) {
    var byId = listeners.get(event)
    if (byId) {
      byId.delete(eventId)
      if (byId.size === 0) listeners.delete(event)
    }
    unregistered.add(eventId)
  }

  // Called by the shell with [[callback id, {event, id, payload}], ...].
  function deliver(batch) {
    for (var i = 0; i < batch.length; i++) {
      var handler = batch[i][0]
      var ev = batch[i][1]
      if (unregistered.has(ev.id)) continue
      runCallback(handler, ev)
    }
  }

  var label = function () {
    return Object.freeze({ label: 'main' })
  }

  defineProperty(window, 'isNativeShell', { value: true, writable: false, enumerable: true, configurable: false })
  defineProperty(window, 'shellInternals', {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      metadata: Object.freeze({ currentWindow: label(), currentWebview: label() }),
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  })
  defineProperty(window, 'shellEventInternals', {
    value: Object.freeze({ unregisterListener: unregisterListener }),
    writable: false,
    enumerable: false,
    configurable: false,
  })
  defineProperty(window, '__pluvShellDeliver', {
    value: deliver,
    writable: false,
    enumerable: false,
    configurable: false,
  })
})()
