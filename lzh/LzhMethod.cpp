#include "LzhMethod.h"

#include <algorithm>
#include <cstring>
#include <memory>


namespace lzh {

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

}  // namespace lzh
