// The demonstration order that "写入订单组合示例" writes, drawn from the clock.
import type { DemoOrderInput } from './demoOrderRepository'

/** The order "写入订单组合示例" writes at the time `now`. */
export function demoOrderDraft(now: number): DemoOrderInput {
  const digits = String(Math.floor(now)).slice(-4)
  return {
    memberName: `本地会员${digits}`,
    phone: `139${digits.padStart(8, '0')}`,
    level: 'Local',
    amount: Number(digits) % 300,
    status: 'created',
  }
}
