// What the local database page shows of a row and what it saves back.
import { textOf } from '@/core/values'
import { setField } from '../store/rowKey'
import type { LocalRow, LocalTablePage, RowKey } from '../store/types'

export type RowForm = Record<string, string>

export function cellOf(row: LocalRow, column: string): unknown {
  return Object.prototype.hasOwnProperty.call(row, column) ? row[column] : undefined
}

/** One text per column; kept on an object without a prototype, so any column name is a plain field. */
export function rowFormOf(row: LocalRow, columns: string[]): RowForm {
  const form = Object.create(null) as RowForm
  for (const column of columns) setField(form, column, textOf(cellOf(row, column)))
  return form
}

/**
 * The row to save: the stored row with the edited columns as text. A field
 * whose text was not changed keeps its stored value (a null stays null, a
 * number a number), and fields the columns do not list stay as they are.
 */
export function rowFromForm(stored: LocalRow, columns: string[], form: RowForm): LocalRow {
  const row: LocalRow = { ...stored }
  for (const column of columns) {
    const text = form[column] ?? ''
    if (text !== textOf(cellOf(stored, column))) setField(row, column, text)
  }
  return row
}

/**
 * A row being edited, with the name and columns of its table as they were
 * when the edit began: the save goes to that table, whatever the preview
 * shows by then.
 */
export interface RowEdit {
  tableName: string
  columns: string[]
  rowKey: RowKey
  stored: LocalRow
  form: RowForm
}

export function startRowEdit(table: Pick<LocalTablePage, 'name' | 'columns'>, rowKey: RowKey, row: LocalRow): RowEdit {
  const columns = [...table.columns]
  return { tableName: table.name, columns, rowKey, stored: row, form: rowFormOf(row, columns) }
}

/** What saving `form` writes for the edited row. */
export function rowToSave(edit: RowEdit, form: RowForm): LocalRow {
  return rowFromForm(edit.stored, edit.columns, form)
}
