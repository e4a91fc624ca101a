// The member-binding dialog's demonstration members and binding methods.
// Phones are shown masked: the first three digits, four asterisks, the last
// four.

export interface MemberRow {
  phone: string
  name: string
}

export type BindingMethod = 'password' | 'sms' | 'member-code' | 'direct'

export const demoMembers: readonly MemberRow[] = [
  { phone: '138****2046', name: '林晓岚' },
  { phone: '159****7731', name: '周子航' },
  { phone: '186****0958', name: '陈雨桐' },
]

export interface BindingMethodInfo {
  method: BindingMethod
  tab: string
  /** the second field's label and placeholder; none for a direct binding */
  field: { label: string; placeholder: string } | null
}

export const bindingMethods: readonly BindingMethodInfo[] = [
  { method: 'password', tab: '密码', field: { label: '密码', placeholder: '请输入消费密码' } },
  { method: 'sms', tab: '短信验证码', field: { label: '短信验证码', placeholder: '请输入短信验证码' } },
  { method: 'member-code', tab: '会员码', field: { label: '会员码', placeholder: '请输入会员码' } },
  { method: 'direct', tab: '直接绑定', field: null },
]
