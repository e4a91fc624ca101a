// Placeholder until light control lands.
export interface LightController {
  start(): Promise<void>
  stop(): void
}

export function createLightController(): LightController {
  return { start: async () => {}, stop: () => {} }
}
