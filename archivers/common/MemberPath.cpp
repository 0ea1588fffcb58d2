/*
 * Turns member names stored in an archive into names that can be written, reported or shown.
 * Confinement cuts a name into parts at its separators and rebuilds a relative path from those
 * that may stay; the two note builders word the outcome for the extract loop. The other functions
 * work on encodings: guessing UTF-8, converting it to CP932 and masking characters unfit for
 * display. They share no state.
 */
#include "MemberPath.h"

#include <vector>

#include "platform/Cp932.h"

namespace archivers {

// Parts of ".." are dropped, not resolved: "C:\a\..\b" gives "a\b" with changed set. Dropping "."
// or a doubled separator leaves changed alone, so the extract loop gives no warning for it.
std::optional<ConfinedPath> ConfineMemberPath(std::string_view name) {
    ConfinedPath out;
    std::size_t i = 0;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        i = 2;
        out.changed = true;
    }
    std::vector<std::string> parts;
    std::string part;
    bool lastWasSeparator = false;
    bool leading = true;
    auto endPart = [&]() {
        if (part.empty() || part == ".") {
            // doubled separator or "." : nothing to drop
        } else if (part == "..") {
            out.changed = true;
        } else {
            parts.push_back(part);
        }
        part.clear();
    };
    while (i < name.size()) {
        std::size_t len = platform::CharLengthAt(name, i);
        char c = name[i];
        // The length test matters because the second byte of a CP932 character can be 0x5C, the
        // code of a backslash.
        if (len == 1 && (c == '\\' || c == '/')) {
            if (leading && parts.empty() && part.empty()) {
                out.changed = true;  // absolute name
            } else {
                endPart();
            }
            lastWasSeparator = true;
            ++i;
            continue;
        }
        leading = false;
        lastWasSeparator = false;
        part.append(name.substr(i, len));
        i += len;
    }
    // A last part without a separator after it is still pending here; an ending separator marks a
    // folder.
    if (!part.empty()) {
        endPart();
    } else if (lastWasSeparator) {
        out.isFolder = true;
    }
    // Nothing usable remained, as with "..\" or "C:\".
    if (parts.empty()) return std::nullopt;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out.path.push_back('\\');
        out.path += parts[k];
    }
    return out;
}

std::string ConfinementNote(std::string_view original, const ConfinedPath &confined) {
    return std::string(original) + platform::Sjis(" : 展開先フォルダの外を指す名前を ") + confined.path +
           platform::Sjis(" に変えました。") + "\r\n";
}

std::string RejectedNameNote(std::string_view original) {
    return std::string(original) + platform::Sjis(" : 書き出せる名前がないため飛ばしました。") + "\r\n";
}

std::string NameFromUtf8(std::string_view utf8, bool &lossy) {
    lossy = false;
    if (auto whole = platform::Utf8ToCp932(utf8)) return *whole;
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length: 0xE3 >> 4 is 14, so 3 bytes. A stray 0x80 counts as 1,
        // which keeps the loop moving.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + n > utf8.size()) n = utf8.size() - i;
        auto one = platform::Utf8ToCp932(utf8.substr(i, n));
        if (one && one->size() <= 2) {
            out += *one;
        } else {
            out.push_back('_');
            lossy = true;
        }
        i += n;
    }
    return out;
}

std::string DisplayName(std::string_view name) {
    bool plain = true;  // printable ASCII only: nothing to replace
    for (unsigned char c : name) plain &= c >= 0x20 && c < 0x7F && c != '"';
    if (plain) return std::string(name);
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        std::size_t len = platform::CharLengthAt(name, i);
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (len == 1 && (c < 0x20 || c == 0x7F || c == '"'))
            out.push_back('_');
        else
            out.append(name.substr(i, len));
        i += len;
    }
    return out;
}

// Pure ASCII gives false, since it reads the same either way; a sequence cut off at the end also
// gives false.
bool LooksLikeUtf8(std::string_view s) {
    bool nonAscii = false;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0) return false;
        for (int k = 1; k <= n; ++k)
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        if (n) nonAscii = true;
        i += n + 1;
    }
    return nonAscii;
}

}  // namespace archivers
