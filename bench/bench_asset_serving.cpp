// Serving the largest embedded asset, per request, against a bare Brotli
// decode of the same bytes into a new buffer of the known size. The shell
// decompresses on every request; this shows what its own work (lookup,
// streaming in 4 KiB steps into a growing buffer, content type, answer)
// adds. Target: ratio <= 1.1 (times BENCH_TARGET_SCALE when set). A ratio
// over target is printed as such; an empty asset table, with nothing to
// serve, fails.

#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/config.hpp"
#include "assets/asset_server.hpp"
#include "assets/asset_table.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// BENCH_TARGET_SCALE=<factor> scales the target, e.g. 0.01 to see the
// verdict of a ratio over target.
double target() {
  constexpr double kTarget = 1.1;
  const char* scale = std::getenv("BENCH_TARGET_SCALE");
  double factor = scale != nullptr ? std::strtod(scale, nullptr) : 0;
  return factor > 0 ? kTarget * factor : kTarget;
}

template <class F>
double median_us(int rounds, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  auto table = pluv::assets::embedded_assets();
  if (table.empty()) {
    std::puts("bench_asset_serving: FAILED: the asset table is empty, nothing was served");
    return 1;
  }
  const auto& largest = *std::max_element(table.begin(), table.end(),
                                          [](const auto& a, const auto& b) { return a.decoded_size < b.decoded_size; });
  pluv::assets::AssetServer server(table, std::string(pluv::config::kOrigin));
  std::string url = std::string(pluv::config::kOrigin) + std::string(largest.name);

  std::size_t sink = 0;
  auto bare = [&] {
    std::vector<std::uint8_t> out(largest.decoded_size);
    std::size_t size = out.size();
    if (BrotliDecoderDecompress(largest.data.size(), largest.data.data(), &size, out.data()) !=
        BROTLI_DECODER_RESULT_SUCCESS)
      std::abort();
    sink += size;
  };
  auto serve = [&] {
    auto response = server.serve(url);
    if (response.status != 200 || response.body.size() != largest.decoded_size) std::abort();
    sink += response.body.size();
  };

  // Warm up, then interleave the two so drift hits both alike.
  for (int i = 0; i < 5; ++i) bare(), serve();
  std::vector<double> ratios;
  double bare_us = 0, serve_us = 0;
  for (int block = 0; block < 5; ++block) {
    double b = median_us(15, bare);
    double s = median_us(15, serve);
    ratios.push_back(s / b);
    bare_us += b / 5;
    serve_us += s / 5;
  }
  std::sort(ratios.begin(), ratios.end());
  double ratio = ratios[ratios.size() / 2];

  std::printf("largest asset: %.*s (%zu -> %zu bytes)\n", static_cast<int>(largest.name.size()), largest.name.data(),
              largest.data.size(), largest.decoded_size);
  std::printf("bare brotli decode: %.0f us, serve request: %.0f us\n", bare_us, serve_us);
  const double limit = target();
  std::printf("asset serving ratio: %.3f (target <= %.3g) %s\n", ratio, limit, ratio <= limit ? "ok" : "over target");
  return sink == 0 ? 1 : 0;
}
