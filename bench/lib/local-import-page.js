// Runs inside the app's page for the local import bench (in the shell
// through the page hook, in Chromium as an init script); the bench replaces
// the argument line at the bottom. One page does one of two jobs, each in a
// fresh engine with a fresh profile on disk:
//
//   "floor"  the same records the import makes, put one by one in one
//            transaction into a database of the same layout, timed from the
//            first put to the transaction's completion;
//   "import" the app's own import of the file, picked in the local database
//            page's file control, timed from the pick to the page's
//            "已导入" message, with a gap probe running meanwhile; then
//            the same file picked again over the table it has just made,
//            timed the same way.
//
// It posts "floor <ms>", or "import <ms> <longest stall ms> ..." and
// "reimport <ms> ..." after it; after each, "stored <rows> <ok|wrong: what>"
// ("restored" after the re-import) after reading the store back and
// comparing every record and the meta with what the file holds, and that
// every record was written by that import.
//
// The stall probe: a chain of animation frames and a chain of 10 ms timers,
// each noting the longest gap between two of its turns. WebKitGTK has no
// long-task entries, and a page that runs tasks but draws no frame stalls
// as much as one that runs one long task, so the longer gap of the two counts.
;(function (MODE, FILE_URL, ROWS, SOURCE) {
  if (window.top !== window) return
  var hook = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pluvPageHook
  function post(m) {
    if (hook) hook.postMessage(m)
    else window.pluvPageHook(m)
  }
  var TABLE = 'members'
  var COLUMNS = ['id', 'name', 'phone', 'level', 'balance', 'created_at']
  var LEVELS = ['VIP', 'Normal', 'Trial']

  function pad(n, width) {
    var s = String(n)
    while (s.length < width) s = '0' + s
    return s
  }
  // Row i as the file holds it (bench/local-import.mjs makes the file).
  function fileRow(i) {
    var at = new Date((1780000000 + i * 60) * 1000)
    var created =
      at.getUTCFullYear() +
      '-' +
      pad(at.getUTCMonth() + 1, 2) +
      '-' +
      pad(at.getUTCDate(), 2) +
      ' ' +
      pad(at.getUTCHours(), 2) +
      ':' +
      pad(at.getUTCMinutes(), 2) +
      ':' +
      pad(at.getUTCSeconds(), 2)
    return {
      id: i,
      name: 'member ' + i,
      phone: '139' + pad(i, 8),
      level: LEVELS[i % 3],
      balance: (i % 1000) * 1.5,
      created_at: created,
    }
  }
  function recordId(key) {
    return TABLE + '\u0000' + String(key)
  }

  function request(r) {
    return new Promise(function (resolve, reject) {
      r.onsuccess = function () {
        resolve(r.result)
      }
      r.onerror = function () {
        reject(r.error)
      }
    })
  }
  function done(tx) {
    return new Promise(function (resolve, reject) {
      tx.oncomplete = function () {
        resolve()
      }
      tx.onabort = tx.onerror = function () {
        reject(tx.error)
      }
    })
  }

  function floor() {
    var open = indexedDB.open('bench-floor', 1)
    open.onupgradeneeded = function () {
      var rows = open.result.createObjectStore('rows', { keyPath: 'id' })
      rows.createIndex('tableName', 'tableName', { unique: false })
    }
    return request(open).then(function (db) {
      var records = []
      var updatedAt = Date.now()
      for (var i = 1; i <= ROWS; i++) {
        records.push({ id: recordId(i), tableName: TABLE, rowKey: i, row: fileRow(i), updatedAt: updatedAt })
      }
      var t0 = performance.now()
      var tx = db.transaction(['rows'], 'readwrite')
      var store = tx.objectStore('rows')
      for (var j = 0; j < records.length; j++) store.put(records[j])
      return done(tx).then(function () {
        var ms = performance.now() - t0
        return request(db.transaction(['rows']).objectStore('rows').count()).then(function (n) {
          db.close()
          post('floor ' + ms.toFixed(1))
          post('stored ' + n + ' ' + (n === ROWS ? 'ok' : 'wrong: ' + n + ' records'))
        })
      })
    })
  }

  function probe(t0) {
    var state = { on: true, gaps: [] }
    var lastFrame = performance.now()
    var lastTimer = lastFrame
    // The longest gaps seen, with where they began (ms after t0), for the detail line.
    function note(kind, from, to) {
      if (to - from < 50) return
      state.gaps.push({ kind: kind, at: from - t0, ms: to - from })
    }
    function frame() {
      var now = performance.now()
      note('frame', lastFrame, now)
      lastFrame = now
      if (state.on) requestAnimationFrame(frame)
    }
    function timer() {
      var now = performance.now()
      note('timer', lastTimer, now)
      lastTimer = now
      if (state.on) setTimeout(timer, 10)
    }
    requestAnimationFrame(frame)
    setTimeout(timer, 10)
    return {
      stop: function () {
        state.on = false
        var now = performance.now()
        note('frame', lastFrame, now)
        note('timer', lastTimer, now)
        return state.gaps.sort(function (a, b) {
          return b.ms - a.ms
        })
      },
    }
  }

  function same(a, b) {
    return JSON.stringify(a) === JSON.stringify(b)
  }

  // Every record of the table, its key and row, and the meta, against the
  // file; every record written by the import that wrote the meta (its
  // time), and that import another than the one before (`before`, the
  // earlier meta's importedAt). Posts "<tag> <records> <verdict>" and
  // answers the meta's importedAt.
  function check(tag, before) {
    return request(indexedDB.open('pluv-local-db')).then(function (db) {
      var tx = db.transaction(['local_table_meta', 'local_table_rows'])
      var meta = request(tx.objectStore('local_table_meta').getAll())
      var rows = request(tx.objectStore('local_table_rows').getAll())
      return Promise.all([meta, rows]).then(function (got) {
        db.close()
        var metas = got[0]
        var records = got[1]
        var wrong = []
        if (metas.length !== 1) wrong.push(metas.length + ' tables')
        var m = metas[0] || {}
        if (m.name !== TABLE || !same(m.columns, COLUMNS) || m.rowCount !== ROWS || m.sourceName !== SOURCE) {
          wrong.push('meta ' + JSON.stringify([m.name, m.columns, m.rowCount, m.sourceName]))
        }
        if (before !== undefined && m.importedAt === before) wrong.push('the meta of the import before')
        if (records.length !== ROWS) wrong.push(records.length + ' records')
        var seen = new Set()
        for (var k = 0; k < records.length && wrong.length < 3; k++) {
          var r = records[k]
          var i = r.rowKey
          if (typeof i !== 'number' || seen.has(i) || i < 1 || i > ROWS) {
            wrong.push('key ' + JSON.stringify(i))
            continue
          }
          seen.add(i)
          if (r.id !== recordId(i) || r.tableName !== TABLE || !same(r.row, fileRow(i))) {
            wrong.push('record ' + JSON.stringify(r))
          } else if (r.updatedAt !== m.updatedAt) {
            wrong.push('record ' + i + ' not written by this import')
          }
        }
        post(tag + ' ' + records.length + ' ' + (wrong.length ? 'wrong: ' + wrong.join('; ') : 'ok'))
        return m.importedAt
      })
    })
  }

  // Picks the file in the page's file control and times it to a new
  // "已导入" message; posts "<tag> <ms> <longest stall> <longest stall
  // while storing> <stored at ms>" and the longest gaps. Answers once the
  // store has been checked, with its meta's importedAt. `before`: the
  // importedAt of the table's meta before the pick (undefined: none).
  function pick(blob, tag, stored, before) {
    return new Promise(function (resolve, reject) {
      var input = document.querySelector('.local-db__upload input[type=file]')
      var files = new DataTransfer()
      files.items.add(new File([blob], SOURCE))
      // A message still shown from an earlier import is not this one's.
      var earlier = new Set(document.querySelectorAll('.el-message'))
      var t0 = performance.now()
      var stall = probe(t0)
      var watch = new MutationObserver(function () {
        var shown = document.querySelectorAll('.el-message')
        for (var i = 0; i < shown.length; i++) {
          if (earlier.has(shown[i]) || shown[i].textContent.indexOf('已导入') < 0) continue
          var ms = performance.now() - t0
          watch.disconnect()
          var gaps = stall.stop()
          var storing = gaps.filter(function (g) {
            return storedAt !== null && g.at < storedAt
          })
          post(
            tag +
              ' ' +
              ms.toFixed(1) +
              ' ' +
              (gaps.length ? gaps[0].ms : 0).toFixed(1) +
              ' ' +
              (storing.length ? storing[0].ms : 0).toFixed(1) +
              ' ' +
              (storedAt === null ? -1 : storedAt).toFixed(0),
          )
          post(
            'gaps ' +
              tag +
              ' ' +
              gaps
                .slice(0, 4)
                .map(function (g) {
                  return g.kind + ' ' + g.ms.toFixed(0) + ' ms at ' + g.at.toFixed(0)
                })
                .join(', '),
          )
          check(stored, before).then(resolve, reject)
          return
        }
      })
      watch.observe(document.body, { childList: true, subtree: true })
      // When every row is stored: the table's meta, asked for again and
      // again, shows this import only after the import's transaction, which
      // writes it with the rows, has completed.
      var storedAt = null
      var asker = indexedDB.open('pluv-local-db')
      asker.onsuccess = function () {
        var db = asker.result
        function ask() {
          var q = db.transaction(['local_table_meta']).objectStore('local_table_meta').get(TABLE)
          q.onsuccess = function () {
            if (q.result && q.result.importedAt !== before) {
              storedAt = performance.now() - t0
              db.close()
            } else setTimeout(ask, 250)
          }
        }
        ask()
      }
      input.files = files.files
      input.dispatchEvent(new Event('change', { bubbles: true }))
    })
  }

  // Resolves once the page's toolbar is no longer busy (the control takes
  // no file while it is).
  function idle() {
    return new Promise(function (resolve) {
      ;(function look() {
        if (document.querySelector('.local-db__toolbar .is-loading')) requestAnimationFrame(look)
        else resolve()
      })()
    })
  }

  // The import of the file into an empty store, then again over the table
  // it made.
  function importFile() {
    return fetch(FILE_URL)
      .then(function (reply) {
        return reply.blob()
      })
      .then(function (blob) {
        return pick(blob, 'import', 'stored', undefined).then(function (importedAt) {
          return idle().then(function () {
            return pick(blob, 'reimport', 'restored', importedAt)
          })
        })
      })
  }

  // The page's file control (the local database page, after the login).
  function waitPage() {
    if (document.querySelector('.local-db__upload input[type=file]')) {
      // Let the page's own opening of the store and its first toast pass.
      setTimeout(function () {
        var run = MODE === 'floor' ? floor : importFile
        run().catch(function (e) {
          post('failed ' + e)
        })
      }, 1500)
      return
    }
    requestAnimationFrame(waitPage)
  }

  function setValue(input, value) {
    input.focus()
    input.value = value
    input.dispatchEvent(new Event('input', { bubbles: true }))
  }
  function waitLogin() {
    if (document.querySelector('.local-db__upload')) return waitPage()
    var submit = document.querySelector('.login-form .login-submit')
    if (!submit) return requestAnimationFrame(waitLogin)
    // Once the form has been drawn and has sat still a moment, as a user.
    setTimeout(function () {
      var inputs = document.querySelectorAll('.login-form input')
      setValue(inputs[0], 'admin')
      setValue(inputs[1], 'admin123')
      setTimeout(function () {
        submit.click()
        requestAnimationFrame(waitPage)
      }, 0)
    }, 500)
  }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', waitLogin)
  else waitLogin()
})(/*ARGS*/)
