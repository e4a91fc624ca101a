import { describe, expect, it, vi } from 'vitest'

const shown: string[] = []
const confirm = vi.fn(async () => 'confirm')
vi.mock('./feedbackParts', () => ({
  ElMessage: (options: { type: string; message: string; dangerouslyUseHTMLString: boolean }) => {
    shown.push(`${options.type}:${options.message}:${options.dangerouslyUseHTMLString}`)
  },
  ElMessageBox: { confirm },
}))

const { confirmBox, notify } = await import('./feedback')

describe('feedback loaded on first use', () => {
  it('shows toasts in the order of the calls, as plain text, once the parts have loaded', async () => {
    notify.error('<b>一</b>')
    notify.success('二')
    notify.info('三')
    expect(shown).toEqual([])
    await vi.waitFor(() => expect(shown).toHaveLength(3))
    expect(shown).toEqual(['error:<b>一</b>:false', 'success:二:false', 'info:三:false'])
  })

  it('a confirmation box answers true on confirm and false when it is dismissed', async () => {
    expect(await confirmBox('确认吗？', '标题', { confirmButtonText: '确认' })).toBe(true)
    expect(confirm).toHaveBeenLastCalledWith('确认吗？', '标题', { confirmButtonText: '确认', dangerouslyUseHTMLString: false })
    confirm.mockRejectedValueOnce('cancel')
    expect(await confirmBox('确认吗？', '标题')).toBe(false)
  })
})
