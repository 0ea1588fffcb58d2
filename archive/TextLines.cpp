#include "archive/TextLines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/Cp932.h"

namespace textlines {

namespace {

using platform::IsLeadByte;
using platform::IsTrailByte;

// Byte classes of the split's fast path.
enum : uint8_t { kOneCell, kLead, kControl, kTab, kEofMark, kLineEnd };  // order matters

struct ClassTable {
    uint8_t cls[256];
    constexpr ClassTable() : cls() {
        for (int b = 0; b < 256; ++b) {
            const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            cls[b] = b == 0x09                  ? kTab
                     : (b == 0x0A || b == 0x0D) ? kLineEnd
                     : b == 0x1A                ? kEofMark
                     : b < 0x20                 ? kControl
                     : lead                     ? kLead
                                                : kOneCell;
        }
    }
};
constexpr ClassTable kClasses;

struct TrailTable {
    uint8_t trail[256];
    constexpr TrailTable() : trail() {
        for (int b = 0; b < 256; ++b) trail[b] = b >= 0x40 && b <= 0xFC && b != 0x7F;
    }
};
constexpr TrailTable kTrails;

// Mask with the high bit set in every byte of the eight at p below 0x20; bits above the first
// such byte may be set too.
inline uint64_t Below20(const uint8_t *p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    return (x - ones * 0x20) & ~x & highs;
}

inline bool IsAscii(uint8_t b) { return b >= 0x20 && b <= 0x7E; }

// The sixteenth byte of a full row is a lead byte that the row's ASCII column leaves open.
bool OpenLeadAtRowEnd(const uint8_t *row) {
    int i = 0;
    while (i < 15) i += (IsLeadByte(row[i]) && IsTrailByte(row[i + 1])) ? 2 : 1;
    return i == 15 && IsLeadByte(row[15]);
}

inline bool IsPrintable(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || platform::IsHalfWidthKana(b); }

}  // namespace

void LineIndex::Clear() {
    lines.clear();
    hasControlCodes = false;
}

int LineIndex::LineOfByte(uint32_t offset) const {
    const auto it = std::upper_bound(lines.begin(), lines.end(), offset,
                                     [](uint32_t o, const DisplayLine &l) { return o < l.start; });
    return std::max(int(it - lines.begin()) - 1, 0);
}

SplitResult SplitLines(const uint8_t *d, uint32_t size, int W, int T, LineIndex &ix, int step,
                       const SplitProgress &progress) {
    W = std::clamp(W, 1, kMaxWrapWidth);
    T = std::clamp(T, 1, kMaxTabWidth);
    ix.Clear();
    try {
        ix.lines.reserve(size / 40 + 16);
    } catch (const std::bad_alloc &) {}
    bool control = false;
    uint32_t p = 0, start = 0;
    int col = 0, leading = 0;
    bool lineEnd = false, pending = false, lastTab = false, lastControl = false;
    int untilProgress = step > 0 ? step : -1;

    while (p < size) {
        // Wrap check: end the line before this byte.
        if (lineEnd || col >= W) {
            int next = 0;
            if (pending) {
                // The lead byte of this trail byte begins the next line (unless it is the line's only byte).
                if (p - 1 > start)
                    --p;
                else
                    ++p;
                pending = false;
            } else if (lastTab) {
                // The part of the tab beyond the edge carries over (never a whole line of blanks).
                next = col >= W ? std::min(col - W, W - 1) : 0;
            } else if (lastControl && col > W && p - 1 > start) {
                --p;  // a two-cell sign that did not fit moves whole
            }
            try {
                ix.lines.push_back(DisplayLine{start, uint16_t(p - start), uint16_t(leading)});
            } catch (const std::bad_alloc &) {
                ix.hasControlCodes = control;
                return SplitResult::kOutOfMemory;
            }
            start = p;
            leading = next;
            col = next;
            lineEnd = false;
            lastControl = false;
            if (--untilProgress == 0) {
                untilProgress = step;
                ix.hasControlCodes = control;  // readable while the split runs
                if (progress && !progress(ix.Count())) {
                    ix.hasControlCodes = control;
                    return SplitResult::kStopped;
                }
            }
            if (p >= size) break;
        }

        // Fast path. Every byte from 0x20 up takes one cell (a double-byte character two bytes and
        // two cells), so a stretch without bytes below 0x20 is consumed by counting; caret signs and
        // tabs that fit go in between. Only the edge needs the character boundaries.
        if (!pending) {
            const uint32_t from = p;
            while (col < W && p < size) {
                const uint32_t room = std::min(uint32_t(W - col), size - p);
                uint32_t k = 0;
                while (k + 8 <= room) {
                    const uint64_t low = Below20(d + p + k);
                    if (low != 0) {
                        k += uint32_t(__builtin_ctzll(low) / 8);
                        goto counted;
                    }
                    k += 8;
                }
                while (k < room && d[p + k] >= 0x20) ++k;
            counted:
                p += k;
                col += int(k);
                if (col >= W || p >= size) break;
                const uint8_t c = kClasses.cls[d[p]];
                if (c == kControl || (c == kEofMark && p != start)) {
                    if (col + 2 > W) break;
                    ++p;
                    col += 2;
                    control = true;
                } else if (c == kTab) {
                    const int stop = col - col % T + T;
                    if (stop >= W) break;
                    ++p;
                    col = stop;
                } else {
                    break;  // line ends, and the end-of-file mark at a line start
                }
            }
            if (p != from) {
                if (col >= W && p < size && IsTrailByte(d[p])) {
                    // The line is full: its last byte begins a double-byte character when it ends a run
                    // of lead bytes of odd length (the run starts afresh after any other byte).
                    uint32_t j = p;
                    while (j > from && IsLeadByte(d[j - 1])) --j;
                    pending = (p - j) % 2 == 1;
                }
                lastTab = false;
                lastControl = false;
                continue;
            }
        }

        const uint8_t b = d[p];
        if (b == 0x0D && p + 1 < size && d[p + 1] == 0x0A) {
            // CR LF: the CR takes one cell, the LF none.
            col += 1;
            p += 2;
            lineEnd = true;
            lastTab = false;
            lastControl = false;
            continue;
        }
        if (pending)
            pending = false;
        else if (IsLeadByte(b) && p + 1 < size && IsTrailByte(d[p + 1]))
            pending = true;
        lastControl = false;
        if (b == 0x09) {
            col = col - col % T + T;
            lastTab = true;
        } else if (b == 0x1A && p == start) {
            // The end-of-file mark at a line start is a line of its own ("[EOF]").
            col += 2;
            lineEnd = true;
            lastTab = false;
        } else if (b < 0x20) {
            if (b == 0x0A || b == 0x0D) lineEnd = true;
            col += 2;  // caret sign
            lastControl = true;
            control = true;
            lastTab = false;
        } else {
            col += 1;
            lastTab = false;
        }
        ++p;
    }
    ix.hasControlCodes = control;
    if (p > start) {
        try {
            ix.lines.push_back(DisplayLine{start, uint16_t(p - start), uint16_t(leading)});
        } catch (const std::bad_alloc &) {
            return SplitResult::kOutOfMemory;
        }
    }
    return SplitResult::kDone;
}

void ComposeTextLine(const uint8_t *data, const LineIndex &ix, int line, int W, int T, RowStyle style, TextRow &row,
                     CellMap *map) {
    W = std::clamp(W, 1, kMaxWrapWidth);
    T = std::clamp(T, 1, kMaxTabWidth);
    const int cap = W + 3;
    row.cells.assign(std::size_t(cap), ' ');
    row.length = 0;
    row.breakCell = row.eofCell = -1;
    row.hasTab = false;
    if (map) {
        map->first.assign(std::size_t(cap), 0);
        map->end.assign(std::size_t(cap), 0);
    }
    if (line < 0 || line >= ix.Count()) return;
    const DisplayLine &l = ix[line];
    const uint8_t *s = data + l.start;
    const int n = l.length;
    char *out = row.cells.data();
    int cell = l.leading;
    const bool viewer = style == RowStyle::kViewer;

    auto put = [&](int at, char c) {
        if (at < cap) out[at] = c;
    };
    auto mark = [&](int from, int to, int first, int end) {
        if (!map) return;
        for (int c = from; c < to && c < cap; ++c) {
            map->first[std::size_t(c)] = uint16_t(first);
            map->end[std::size_t(c)] = uint16_t(end);
        }
    };

    int i = 0, textEnd = -1;
    while (i < n) {
        const uint8_t b = s[i];
        if (IsAscii(b)) {
            // A run of printable ASCII as it is.
            int run = 1;
            while (i + run < n && IsAscii(s[i + run])) ++run;
            const int fit = std::max(0, std::min(run, cap - cell));
            std::memcpy(out + cell, s + i, std::size_t(fit));
            if (map)
                for (int k = 0; k < run; ++k) mark(cell + k, cell + k + 1, i + k, i + k + 1);
            cell += run;
            i += run;
            continue;
        }
        if (b == 0x09) {
            if (viewer) {
                const int next = cell - cell % T + T;
                mark(cell, next, i, i + 1);
                cell = next;
            } else {
                row.hasTab = true;
                put(cell, '\t');
                mark(cell, cell + 1, i, i + 1);
                ++cell;
            }
            ++i;
        } else if ((b == 0x0D || (viewer && b == 0x1A && i > 0)) && i + 1 < n && s[i + 1] == 0x0A) {
            mark(cell, cell + 2, i, i + 2);
            row.breakCell = cell + 1;
            textEnd = cell;
            cell += 2;
            i += 2;
            break;
        } else if (b == 0x1A && i == 0) {
            row.eofCell = cell;
            if (viewer) {
                std::memcpy(out, "[EOF]", std::min(5, cap));
            } else {
                put(cell, char(b));
            }
            mark(cell, cell + 2, i, i + 1);
            cell += 2;
            ++i;
        } else if (b < 0x20) {
            put(cell, '^');
            put(cell + 1, char(b + 0x40));
            mark(cell, cell + 2, i, i + 1);
            cell += 2;
            ++i;
        } else if (IsLeadByte(b) && i + 1 < n && IsTrailByte(s[i + 1])) {
            put(cell, char(b));
            put(cell + 1, char(s[i + 1]));
            mark(cell, cell + 2, i, i + 2);
            cell += 2;
            i += 2;
        } else {
            // A lead byte without its trail byte stays blank; the next byte is judged on its own.
            if (!IsLeadByte(b)) put(cell, IsPrintable(b) ? char(b) : '.');
            mark(cell, cell + 1, i, i + 1);
            ++cell;
            ++i;
        }
    }
    row.length = std::min(textEnd >= 0 ? textEnd : cell, cap);
    if (map && n > 0) mark(cell, cap, n - 1, n);
}

void ComposeHexLine(const uint8_t *data, uint32_t size, int r, int rowCells, TextRow &out) {
    const int cap = std::max(rowCells, kHexRowCells);
    out.cells.assign(std::size_t(cap), ' ');
    out.breakCell = out.eofCell = -1;
    out.hasTab = false;
    out.length = kHexRowCells;
    if (r < 0 || r >= HexRowCount(size)) return;
    char *c = out.cells.data();
    static const char digits[] = "0123456789ABCDEF";
    const uint32_t offset = uint64_t(r) * 16;
    // Offset: the row number in seven hex digits (rows of a 32-bit size fit), the digit 0, two blanks.
    for (int k = 0; k < 7; ++k) c[k] = digits[(unsigned(r) >> (4 * (6 - k))) & 15];
    c[7] = '0';
    const uint32_t count = std::min<uint32_t>(16, size - offset);
    const uint8_t *row = data + offset;
    for (uint32_t i = 0; i < count; ++i) {
        const int at = 10 + int(i) * 3;
        c[at] = digits[row[i] >> 4];
        c[at + 1] = digits[row[i] & 15];
        c[at + 2] = i == 7 ? '-' : ' ';
    }
    c[10 + int(count) * 3] = ' ';
    c[59] = '|';
    c[78] = '|';
    char *ascii = c + 61;
    uint32_t i = 0;
    if (r > 0 && count > 0 && OpenLeadAtRowEnd(row - 16) && IsTrailByte(row[0])) {
        // A character split between two rows is shown whole at the start of the second.
        ascii[-1] = char(row[-1]);
        ascii[0] = char(row[0]);
        i = 1;
    }
    for (; i < count; ++i) {
        const uint8_t b = row[i];
        if (IsLeadByte(b)) {
            if (i + 1 < count && IsTrailByte(row[i + 1])) {
                ascii[i] = char(b);
                ascii[i + 1] = char(row[i + 1]);
                ++i;
            } else if (i < 15) {
                ascii[i] = '.';
            }
            // A lead byte in the row's last cell stays blank.
            continue;
        }
        if (b == 0x20 || (b >= 0x09 && b <= 0x0D))
            ascii[i] = ' ';
        else
            ascii[i] = IsPrintable(b) ? char(b) : '.';
    }
}

int SourceLine(const uint8_t *data, const LineIndex &ix, int line) {
    int lines = 1;
    const int end = std::min(line, ix.Count());
    for (int k = 0; k < end; ++k) {
        const DisplayLine &l = ix[k];
        if (l.length > 0 && data[l.start + l.length - 1] == 0x0A) ++lines;
    }
    return lines;
}

std::string LiteralPart(std::string_view pattern, bool hex) {
    auto literal = [hex](unsigned char b) {
        // Blanks, caret signs (^ and @ A-Z [ \ ] ^ _), dots and "[EOF]" are made by the composition.
        if (b <= 0x20 || b == '.' || (b >= '@' && b <= '_')) return false;
        return !hex || !((b >= '0' && b <= '9') || b == '-' || b == '|');
    };
    std::string_view best;
    std::size_t runStart = 0, i = 0;
    auto close = [&](std::size_t end) {
        if (end - runStart > best.size()) best = pattern.substr(runStart, end - runStart);
    };
    while (i < pattern.size()) {
        const unsigned char b = static_cast<unsigned char>(pattern[i]);
        if (IsLeadByte(b) && i + 1 < pattern.size() && IsTrailByte(static_cast<unsigned char>(pattern[i + 1]))) {
            i += 2;
        } else if (literal(b) && !IsLeadByte(b)) {
            ++i;
        } else {
            close(i);
            runStart = ++i;
        }
    }
    close(i);
    return std::string(best);
}

bool LineHolds(const uint8_t *data, const LineIndex &index, int line, std::string_view part) {
    if (part.empty()) return true;
    const DisplayLine &l = index[line];
    return memmem(data + l.start, l.length, part.data(), part.size()) != nullptr;
}

bool HexRowHolds(const uint8_t *data, uint32_t size, int row, std::string_view part) {
    if (part.empty()) return true;
    const uint32_t from = uint32_t(row) * 16, first = from > 0 ? from - 1 : 0;
    const uint32_t end = std::min<uint32_t>(size, from + 16);
    return first < end && memmem(data + first, end - first, part.data(), part.size()) != nullptr;
}

int FindInRow(std::string_view row, std::string_view pattern, bool ignoreCase, bool up, int after, int before) {
    const int n = int(pattern.size());
    const int limit = int(row.size()) - n;  // candidates lie below it
    if (n == 0 || limit <= 0) return -1;
    auto other = [](unsigned char ch) -> unsigned char {
        if (ch >= 'a' && ch <= 'z') return ch - 32;
        if (ch >= 'A' && ch <= 'Z') return ch + 32;
        return ch;
    };
    const unsigned char first = static_cast<unsigned char>(pattern[0]);
    const unsigned char second = ignoreCase ? other(first) : first;
    const char *base = row.data();
    int found = -1;
    int walk = 0;  // the candidates are the positions this walk visits (a lead byte takes two)
    int pos = 0;
    while (pos < limit) {
        // The next position holding the pattern's first byte.
        const void *a = std::memchr(base + pos, first, std::size_t(limit - pos));
        const void *b = second != first ? std::memchr(base + pos, second, std::size_t(limit - pos)) : nullptr;
        if (!a && !b) break;
        const char *hit = static_cast<const char *>(!a ? b : !b ? a : std::min(a, b));
        const int q = int(hit - base);
        while (walk < q) walk += IsLeadByte(static_cast<unsigned char>(base[walk])) ? 2 : 1;
        pos = q + 1;
        if (walk != q) continue;  // the second byte of a candidate lead byte
        if (q >= before) break;
        if (q <= after) continue;
        const std::string_view here = row.substr(std::size_t(q), std::size_t(n));
        if (ignoreCase ? platform::EqualNoCase(here, pattern) : here == pattern) {
            found = q;
            if (!up) break;
        }
    }
    return found;
}

}  // namespace textlines
