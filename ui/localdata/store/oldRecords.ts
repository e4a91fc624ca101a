// How an import deletes the old records of the tables it writes, inside
// its own transaction, before it writes the new ones. Writing over records
// one by one costs both engines far more than deleting them first and
// writing into the space (a re-import over the same keys took up to twice
// a fresh import's time in WebKit), so it takes the fewest requests that
// delete those records and no others:
//  - the whole row store at once, when every table stored is one the
//    import writes (every record belongs to a stored table: nothing writes
//    a row without its table's meta, and nothing deletes a meta); WebKit
//    clears a store in half the time it deletes the same records by a key
//    range, and counting the records instead would cost both engines a
//    walk over them;
//  - else one key range per table, when no table's name holds a NUL (see
//    tableRecordRange);
//  - else each old record by its key.
import { tableRecordRange } from './rowKey'
import { META_STORE, ROW_STORE, TABLE_NAME_INDEX } from './schema'
import type { TransactionScope } from './transaction'

/**
 * The deletes to make, as a count and the request of each; `atOnce` when
 * they are one request per table or fewer, to be made together.
 */
export type OldRecordDeletes = (count: number, remove: (i: number) => IDBRequest, atOnce: boolean) => void

const nothing = (): never => {
  throw new Error('no old record to delete')
}

export function deleteOldRecords(
  { tx, guard }: Pick<TransactionScope<unknown>, 'tx' | 'guard'>,
  tableNames: string[],
  then: OldRecordDeletes,
): void {
  const rows = tx.objectStore(ROW_STORE)
  const stored = tx.objectStore(META_STORE).getAllKeys()
  stored.onsuccess = guard(() => {
    const names = stored.result.map(String)
    const writing = new Set(tableNames)
    const old = names.filter((name) => writing.has(name))
    if (old.length === 0) return then(0, nothing, true)
    if (old.length === names.length) return then(1, () => rows.clear(), true)
    if (!names.some((name) => name.includes('\u0000'))) {
      return then(old.length, (i) => rows.delete(tableRecordRange(old[i])), true)
    }
    const index = rows.index(TABLE_NAME_INDEX)
    const keys: IDBValidKey[] = []
    let listed = 0
    for (const name of old) {
      const request = index.getAllKeys(IDBKeyRange.only(name))
      request.onsuccess = guard(() => {
        for (const key of request.result) keys.push(key)
        if (++listed === old.length) then(keys.length, (i) => rows.delete(keys[i]), false)
      })
    }
  })
}
