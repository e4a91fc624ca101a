// A bench's targets, scaled by BENCH_TARGET_SCALE=<factor> when it is set:
// 0.01, say, puts every figure over its target, to see that such a run is
// reported as over target and still exits 0.
const scale = Number(process.env.BENCH_TARGET_SCALE)

export function target(value) {
  // Rounded, so that 1.1 x 0.01 prints as 0.011.
  return scale > 0 ? Number((value * scale).toPrecision(12)) : value
}
