/*
 * Decodes one member according to its method: Lhd gives a default result, Unknown gives
 * Unsupported, stored data is copied, and the rest goes through a bit reader into the decoder for
 * that method. Every path writes into one Window, which hands the bytes to the sink and supplies
 * the count and CRC reported at the end.
 */
#include "LzhCodec.h"

#include <algorithm>

#include "LzhBlockDecoder.h"
#include "LzhMethodDecoders.h"
#include "LzhWindow.h"

namespace lzh {

namespace {
constexpr std::size_t kChunk = 65536;  // bytes handed to the sink at a time
}  // namespace

DecodeResult Decode(Method method, ByteSource &src, uint64_t packedSize, uint64_t originalSize, ByteSink &out) {
    DecodeResult r;
    if (method == Method::Lhd) return r;
    if (method == Method::Unknown) {
        r.status = DecodeStatus::Unsupported;
        return r;
    }
    Window w(std::max(DictionaryBits(method), 12), originalSize, kChunk, out);
    DecodeStatus status = DecodeStatus::Ok;
    if (method == Method::Lh0 || method == Method::Lz4) {
        status = CopyStored(src, packedSize, w);
    } else {
        BitInput in(src, packedSize);
        bool ok = true;
        switch (method) {
        case Method::Lh1: ok = DecodeLh1(in, w); break;
        case Method::Lh2: ok = DecodeLh2(in, w); break;
        case Method::Lh3: ok = DecodeLh3(in, w); break;
        case Method::Lzs: ok = DecodeLzs(in, w); break;
        case Method::Lz5: ok = DecodeLz5(in, w); break;
        default: {
            BlockDecoder d(DictionaryBits(method), PositionCodes(method), PositionBits(method));
            const DecodeStatus s = d.Run(in, w);
            // A stop is not a data error; the window reports it below.
            ok = s != DecodeStatus::BadData;
            break;
        }
        }
        if (!ok) status = in.Truncated() ? DecodeStatus::Truncated : DecodeStatus::BadData;
    }
    // Runs even after a failure, and before Stopped is read, since the sink can still refuse this
    // last piece.
    w.FlushRest();
    r.written = w.Written();
    r.crc = w.Crc();
    if (w.Stopped())
        r.status = DecodeStatus::Stopped;
    else
        r.status = status;
    return r;
}

}  // namespace lzh
