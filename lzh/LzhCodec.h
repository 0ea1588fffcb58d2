// The codec entry points: every method's decoder and encoder behind one call each.
#pragma once
#include "LzhMethod.h"

namespace lzh {

// Decodes exactly originalSize bytes from at most packedSize input bytes. A match that runs past
// originalSize is cut there.
DecodeResult Decode(Method method, ByteSource &in, uint64_t packedSize, uint64_t originalSize, ByteSink &out);

// Compresses data with Lh1, Lh5, Lh6 or Lh7 (Lh0 copies). Lh5..Lh7 parse pieces of the input on
// up to `threads` threads (0: every core); the output does not depend on the number.
std::vector<uint8_t> Encode(Method method, const uint8_t *data, std::size_t size, int threads = 0);

// Compresses everything src delivers into out, as Encode does: Lh5..Lh7 through a buffer of a
// window and a few MiB per thread, Lh1 and copies with the input whole. False when out refused.
bool EncodeStream(Method method, ByteSource &src, ByteSink &out, int threads = 0);

// The cores this process may run on (its CPU affinity), at least 1.
int UsableCores();

}  // namespace lzh
