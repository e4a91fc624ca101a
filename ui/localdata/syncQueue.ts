// The local store and its queue of pending operations arrive with the
// local-data pages. Until then nothing is ever queued, so binding the
// online upload has nothing to send.

export type UploadOperation = (operation: unknown) => Promise<void>

export function bindOnlineFlush(_upload: UploadOperation): () => void {
  return () => {}
}
