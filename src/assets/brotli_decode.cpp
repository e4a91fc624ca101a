/*
 * Decompresses one Brotli stream with the library's streaming decoder, feeding input and draining
 * output through 4 KiB windows. The decoder state is held by a unique_ptr, so every return path
 * destroys it.
 */
#include "assets/brotli_decode.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace pluv::assets {

namespace {
struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};
constexpr std::size_t kStep = 4096;
}  // namespace

Result<std::vector<std::uint8_t>, std::string> brotli_decompress(std::span<const std::uint8_t> compressed,
                                                                 std::size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return Err{std::string("brotli: cannot create a decoder")};

  std::vector<std::uint8_t> out;
  // The hint comes from our own build step; a wrong one only costs a regrowth.
  out.reserve(size_hint > 0 && size_hint <= (std::size_t{1} << 30) ? size_hint : compressed.size());
  std::uint8_t buffer[kStep];

  std::size_t offset = 0;
  std::size_t avail_in = 0;
  const std::uint8_t* next_in = nullptr;
  for (;;) {
    // A new input window is handed over only once the decoder has consumed the last one; `offset`
    // counts how much of `compressed` has been handed over so far.
    if (avail_in == 0 && offset < compressed.size()) {
      next_in = compressed.data() + offset;
      avail_in = std::min(kStep, compressed.size() - offset);
      offset += avail_in;
    }
    std::size_t avail_out = kStep;
    std::uint8_t* next_out = buffer;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Whatever the result, this call wrote kStep minus the space left in avail_out, so those bytes
    // are kept before the result is examined.
    out.insert(out.end(), buffer, buffer + (kStep - avail_out));
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Input left after the stream's end, either unconsumed in the window or not yet handed
        // over, is refused rather than ignored.
        if (avail_in != 0 || offset < compressed.size())
          return Err{std::string("brotli: data after the end of the stream")};
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder wants more while all input has been given: the data is truncated.
        if (avail_in == 0 && offset >= compressed.size()) return Err{std::string("brotli: unexpected end of data")};
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        // The library's error text names the failure, for example a corrupt stream.
        return Err{std::string("brotli: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))};
    }
  }
}

}  // namespace pluv::assets
