#include "LzhMethod.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "LzhBlockDecoder.h"
#include "LzhCrc.h"
#include "LzhMethodDecoders.h"

namespace lzh {

namespace {
constexpr std::size_t kChunk = 65536;  // bytes handed to the sink at a time

}  // namespace

std::size_t MemorySource::Read(uint8_t *buffer, std::size_t size) {
    const std::size_t n = std::min(size, m_size - m_pos);
    std::memcpy(buffer, m_data + m_pos, n);
    m_pos += n;
    return n;
}

Method MethodFromId(std::string_view id) {
    for (int m = 0; m < static_cast<int>(Method::Unknown); ++m)
        if (id == MethodId(static_cast<Method>(m))) return static_cast<Method>(m);
    return Method::Unknown;
}

const char *MethodId(Method m) {
    switch (m) {
    case Method::Lh0: return "-lh0-";
    case Method::Lh1: return "-lh1-";
    case Method::Lh2: return "-lh2-";
    case Method::Lh3: return "-lh3-";
    case Method::Lh4: return "-lh4-";
    case Method::Lh5: return "-lh5-";
    case Method::Lh6: return "-lh6-";
    case Method::Lh7: return "-lh7-";
    case Method::Lzs: return "-lzs-";
    case Method::Lz5: return "-lz5-";
    case Method::Lz4: return "-lz4-";
    case Method::Lhd: return "-lhd-";
    default: return "-\?\?\?-";
    }
}

bool CanDecode(Method m) { return m != Method::Unknown; }

bool CanEncode(Method m) {
    return m == Method::Lh0 || m == Method::Lh1 || m == Method::Lh5 || m == Method::Lh6 || m == Method::Lh7;
}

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
            ok = s != DecodeStatus::BadData;
            break;
        }
        }
        if (!ok) status = in.Truncated() ? DecodeStatus::Truncated : DecodeStatus::BadData;
    }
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
