// Tagging by a wildcard pattern.
#pragma once
#include <string>
#include <string_view>

// Upper-cases the single-byte letters of a Shift-JIS text (trail bytes stay as they are).
std::string UpperCaseSjis(std::string_view text);

// Byte-wise match of an upper-cased pattern against an upper-cased base name: '*' takes at
// least one name byte, '?' exactly one; the name must be used up, pattern bytes left over when
// the name ends do not prevent a match ("*.*" needs a dot, "A?C" also takes "AB"). An empty
// name (a folder entry) matches nothing.
bool MatchSelectionPattern(std::string_view pattern, std::string_view name);
