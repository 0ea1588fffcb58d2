// CP932 (Shift-JIS) text: byte classes and conversion at the edges.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// First byte of a double-byte character.
inline bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
// Byte that may follow a lead byte.
inline bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
// Half-width katakana (one byte, one cell).
inline bool IsHalfWidthKana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }

// Length in bytes of the character starting at pos (1 or 2; 1 for a lead byte at the end).
std::size_t CharLengthAt(std::string_view s, std::size_t pos);
// True when byte pos is the second byte of a double-byte character (scans from the start).
bool IsTrailPosition(std::string_view s, std::size_t pos);
// Largest cut <= n that does not split a double-byte character.
std::size_t SafeCut(std::string_view s, std::size_t n);

// Case-insensitive comparison of CP932 text: ASCII letters fold, double-byte characters
// compare exactly (a trail byte is never folded).
bool EqualNoCase(std::string_view a, std::string_view b);
// True when the text ends in a single-byte '\' (not the trail byte of a double-byte character).
bool EndsWithBackslash(std::string_view s);

// CP932 -> UTF-8; undecodable bytes become U+FFFD.
std::string Cp932ToUtf8(std::string_view sjis);
// CP932 -> UTF-8; nullopt when some byte sequence has no Unicode form.
std::optional<std::string> Cp932ToUtf8Strict(std::string_view sjis);
// UTF-8 -> CP932; nullopt when some character has no CP932 form (or the input is not UTF-8).
std::optional<std::string> Utf8ToCp932(std::string_view utf8);
// UTF-8 -> CP932 with '?' for characters that have no CP932 form.
std::string Utf8ToCp932Lossy(std::string_view utf8);

}  // namespace platform

namespace platform {
// A program text written in UTF-8 in the source, as CP932 bytes (lossy).
inline std::string Sjis(std::string_view utf8) { return Utf8ToCp932Lossy(utf8); }
}  // namespace platform
