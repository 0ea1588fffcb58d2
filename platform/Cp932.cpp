// CP932 <-> UTF-8 through glibc iconv.
#include "platform/Cp932.h"

#include <cerrno>
#include <iconv.h>

namespace platform {

std::size_t CharLengthAt(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return 0;
    if (IsLeadByte(static_cast<unsigned char>(s[pos])) && pos + 1 < s.size()) return 2;
    return 1;
}

bool IsTrailPosition(std::string_view s, std::size_t pos) {
    std::size_t i = 0;
    while (i < pos && i < s.size()) {
        std::size_t n = CharLengthAt(s, i);
        if (i + n > pos) return true;  // pos lies inside this character
        i += n;
    }
    return false;
}

std::size_t SafeCut(std::string_view s, std::size_t n) {
    if (n >= s.size()) return s.size();
    return IsTrailPosition(s, n) ? n - 1 : n;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size();) {
        std::size_t n = CharLengthAt(a, i);
        if (n == 2) {
            if (CharLengthAt(b, i) != 2 || a.substr(i, 2) != b.substr(i, 2)) return false;
        } else {
            auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
            if (CharLengthAt(b, i) != 1 || lower(a[i]) != lower(b[i])) return false;
        }
        i += n;
    }
    return true;
}

bool EndsWithBackslash(std::string_view s) {
    return !s.empty() && s.back() == '\\' && !IsTrailPosition(s, s.size() - 1);
}

namespace {

// One converter per direction and thread, reset before each use.
class Converter {
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (m_cd != reinterpret_cast<iconv_t>(-1)) iconv_close(m_cd);
    }
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts input; onInvalid(in, left, out) handles an invalid or incomplete sequence
    // and returns the number of input bytes to skip, or 0 to fail.
    template <typename OnInvalid>
    bool Run(std::string_view input, std::string &out, OnInvalid onInvalid) {
        out.clear();
        if (!ok()) return false;
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char *in = const_cast<char *>(input.data());
        std::size_t inLeft = input.size();
        char buffer[1024];
        while (inLeft > 0) {
            char *o = buffer;
            std::size_t oLeft = sizeof buffer;
            std::size_t r = iconv(m_cd, &in, &inLeft, &o, &oLeft);
            out.append(buffer, static_cast<std::size_t>(o - buffer));
            if (r != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            if (errno != EILSEQ && errno != EINVAL) return false;
            std::size_t skip = onInvalid(std::string_view(in, inLeft), out);
            if (skip == 0) return false;
            skip = skip > inLeft ? inLeft : skip;
            in += skip;
            inLeft -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t m_cd;
};

Converter &ToUtf8() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}
Converter &ToCp932() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

// ASCII is the same in CP932 and UTF-8: such text needs no converter.
bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::size_t Utf8SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view sjis) {
    // ASCII is the same in both: copied as it is, only the runs of other characters are converted.
    std::string out, part;
    out.reserve(sjis.size() + sjis.size() / 4);
    for (std::size_t i = 0; i < sjis.size();) {
        std::size_t start = i;
        while (i < sjis.size() && static_cast<unsigned char>(sjis[i]) < 0x80) ++i;
        out.append(sjis.data() + start, i - start);
        start = i;
        while (i < sjis.size() && static_cast<unsigned char>(sjis[i]) >= 0x80) i += CharLengthAt(sjis, i);
        if (i == start) continue;
        const std::string_view run = sjis.substr(start, i - start);
        const bool ok = ToUtf8().Run(run, part, [](std::string_view, std::string &o) -> std::size_t {
            o += "\xEF\xBF\xBD";
            return 1;
        });
        if (!ok) {  // no converter: keep ASCII, replace the rest
            part.clear();
            for (unsigned char c : run) part += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\xEF\xBF\xBD";
        }
        out += part;
    }
    return out;
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    std::string out;
    if (!ToCp932().Run(utf8, out, [](std::string_view, std::string &) -> std::size_t { return 0; }))
        return std::nullopt;
    return out;
}

std::string Utf8ToCp932Lossy(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    std::string out;
    bool ok = ToCp932().Run(utf8, out, [](std::string_view rest, std::string &o) -> std::size_t {
        o += '?';
        return Utf8SequenceLength(static_cast<unsigned char>(rest[0]));
    });
    if (!ok) {
        out.clear();
        for (unsigned char c : utf8) out += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return out;
}

}  // namespace platform

namespace platform {

std::optional<std::string> Cp932ToUtf8Strict(std::string_view sjis) {
    if (IsAscii(sjis)) return std::string(sjis);
    std::string out;
    if (!ToUtf8().Run(sjis, out, [](std::string_view, std::string &) -> std::size_t { return 0; })) return std::nullopt;
    return out;
}

}  // namespace platform
