#include "LzhMethod.h"

#include <algorithm>
#include <array>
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
    // The ids are put together at run time, never kept as text: the self-extracting stub links this
    // table, and an id in its image reads as a member header to LZH readers that search for the
    // archive behind a stub.
    static const auto ids = [] {
        static volatile char dash = '-';
        const char *const cores = "lh0lh1lh2lh3lh4lh5lh6lh7lzslz5lz4lhd???";
        std::array<std::array<char, 6>, static_cast<int>(Method::Unknown) + 1> t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            t[i][0] = t[i][4] = dash;
            std::memcpy(&t[i][1], cores + 3 * i, 3);
        }
        return t;
    }();
    const int i = static_cast<int>(m);
    return ids[i >= 0 && i <= static_cast<int>(Method::Unknown) ? i : static_cast<int>(Method::Unknown)].data();
}

bool CanDecode(Method m) { return m != Method::Unknown; }

bool CanEncode(Method m) {
    return m == Method::Lh0 || m == Method::Lh1 || m == Method::Lh5 || m == Method::Lh6 || m == Method::Lh7;
}

}  // namespace lzh
