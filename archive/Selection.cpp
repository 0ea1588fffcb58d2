#include "archive/Selection.h"

#include "platform/Cp932.h"

std::string UpperCaseSjis(std::string_view text) {
    std::string upper(text);
    for (std::size_t i = 0; i < upper.size();) {
        const std::size_t n = platform::CharLengthAt(upper, i);
        if (n == 1 && upper[i] >= 'a' && upper[i] <= 'z') upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
        i += n;
    }
    return upper;
}

bool MatchSelectionPattern(std::string_view pattern, std::string_view name) {
    if (name.empty()) return false;  // a folder entry has no base name to match
    // The pattern's terminating zero takes part in the comparison, as a byte no name holds.
    auto at = [&](std::size_t j) { return j < pattern.size() ? pattern[j] : '\0'; };
    std::size_t j = 0, k = 0;
    bool star = false, match = true;
    while (k < name.size()) {
        const char p = at(j);
        if (p == '*' && j < pattern.size()) {
            star = true;
            ++j;
            if (j >= pattern.size()) break;
            match = false;
            ++k;
        } else if (p == '?' && j < pattern.size()) {
            ++j;
            ++k;
        } else if (star) {
            if (p == name[k]) {
                match = true;
                star = false;
                ++j;
            }
            ++k;
        } else {
            if (p != name[k]) {
                match = false;
                break;
            }
            ++j;
            ++k;
        }
    }
    return match;
}
