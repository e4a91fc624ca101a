import { beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'

const list = vi.fn()
const showError = vi.fn()
vi.mock('../api/coachApi', () => ({ coachApi: { list: (params: unknown) => list(params) } }))
vi.mock('@/core/feedback', () => ({ notify: { error: (m: string) => showError(m) } }))

const { default: AssistantOrderPanel } = await import('../AssistantOrderPanel.vue')
const { default: ProductOrderPanel } = await import('../ProductOrderPanel.vue')

function mountPicker(component: typeof AssistantOrderPanel | typeof ProductOrderPanel, props = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  return mount(component, { props, global: { plugins: [pinia] } })
}

beforeEach(() => {
  list.mockReset()
  showError.mockReset()
  localStorage.clear()
})

describe('pickers on their own', () => {
  it.each([
    ['coach', AssistantOrderPanel],
    ['product', ProductOrderPanel],
  ])('%s picker: a back button by default, none and no column for it with showBack false', async (_name, component) => {
    list.mockResolvedValue([])
    const withBack = mountPicker(component)
    await withBack.get('button[aria-label="返回"]').trigger('click')
    expect(withBack.emitted('back')).toHaveLength(1)
    expect(withBack.get('.picker-frame__toolbar').classes()).toContain('has-back')

    const without = mountPicker(component, { showBack: false })
    expect(without.find('button[aria-label="返回"]').exists()).toBe(false)
    expect(without.get('.picker-frame__toolbar').classes()).not.toContain('has-back')
  })

  it('the light theme marks the root', () => {
    localStorage.setItem('app_theme', 'light')
    list.mockResolvedValue([])
    expect(mountPicker(ProductOrderPanel).classes()).toContain('is-light')
    localStorage.setItem('app_theme', 'dark')
    expect(mountPicker(AssistantOrderPanel).classes()).not.toContain('is-light')
  })

  it('coach picker: tabs filter, the choice goes up, the avatar is an image and never a style', async () => {
    const avatar = 'https://img.example/a.png"); position: fixed; inset: 0; ("'
    list.mockResolvedValue({
      list: [
        { id: 1, name: '林教练', number: 'A12', avatar, work_status: 2 },
        { id: 2, name: '周教练', number: 'C02' },
      ],
    })
    const wrapper = mountPicker(AssistantOrderPanel)
    await flushPromises()
    expect(list).toHaveBeenCalledWith({ stadium_id: '' })
    expect(wrapper.findAll('.picker-frame__tab').map((t) => t.text())).toEqual(['全部(2)', '空闲(1)', '忙碌(1)', '不在店(0)'])

    const image = wrapper.get('.coach-card__image')
    expect(image.attributes('src')).toBe(avatar)
    expect(wrapper.findAll('[style]')).toHaveLength(0)

    await wrapper.findAll('.picker-frame__tab')[2].trigger('click')
    expect(wrapper.findAll('.coach-card__name').map((n) => n.text())).toEqual(['林教练'])
    await wrapper.get('input').setValue(' a12 ')
    await wrapper.get('.coach-card__choose').trigger('click')
    expect(wrapper.emitted('addAssistant')?.[0]?.[0]).toMatchObject({ id: '1', no: 'A12', status: '忙碌' })
  })

  it('coach picker: a failure that comes after the picker is gone shows no toast', async () => {
    let fail!: (e: Error) => void
    list.mockReturnValue(new Promise((_resolve, reject) => (fail = reject)))
    const wrapper = mountPicker(AssistantOrderPanel)
    wrapper.unmount()
    fail(new Error('服务繁忙'))
    await flushPromises()
    expect(showError).not.toHaveBeenCalled()
  })

  it('product picker: "+" raises addProduct with the product each time', async () => {
    const wrapper = mountPicker(ProductOrderPanel)
    const glove = wrapper.findAll('.product-card').find((c) => c.text().includes('手套'))!
    expect(glove.get('.product-card__price').text()).toBe('¥0/只')
    await glove.get('.product-card__add').trigger('click')
    await glove.get('.product-card__add').trigger('click')
    const events = wrapper.emitted('addProduct') ?? []
    expect(events).toHaveLength(2)
    expect(events[0][0]).toBe(events[1][0])
    expect(events[0][0]).toMatchObject({ id: 2, name: '手套' })
  })
})
