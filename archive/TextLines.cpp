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

// Byte classes of the split's fast path: one cell, lead byte, anything else.
enum : uint8_t { kOneCell = 0, kLead = 1, kSpecial = 2 };

struct ClassTable {
    uint8_t cls[256];
    constexpr ClassTable() : cls() {
        for (int b = 0; b < 256; ++b) {
            const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            cls[b] = b < 0x20 ? kSpecial : lead ? kLead : kOneCell;
        }
    }
};
constexpr ClassTable kClasses;

// Eight bytes that are all printable ASCII (0x20-0x7E).
inline bool AllPrintable(const uint8_t *p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const uint64_t below20 = (x - ones * 0x20) & ~x;  // high bit set where a byte < 0x20 (or above a borrow)
    const uint64_t above7e = (x + ones) | x;          // high bit set where a byte >= 0x7F
    return ((below20 | above7e) & highs) == 0;
}

// The sixteenth byte of a full row is a lead byte that the row's ASCII column leaves open.
bool OpenLeadAtRowEnd(const uint8_t *row) {
    int i = 0;
    while (i < 15) i += (IsLeadByte(row[i]) && IsTrailByte(row[i + 1])) ? 2 : 1;
    return i == 15 && IsLeadByte(row[15]);
}

inline bool IsPrintable(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || platform::IsHalfWidthKana(b); }

}  // namespace

void LineIndex::Clear() {
    starts.clear();
    lengths.clear();
    leading.clear();
    hasControlCodes = false;
}

void LineIndex::ShrinkToFit() {
    starts.shrink_to_fit();
    lengths.shrink_to_fit();
    leading.shrink_to_fit();
}

SplitResult SplitLines(const uint8_t *d, uint32_t size, int W, int T, LineIndex &ix, int step,
                       const SplitProgress &progress) {
    W = std::clamp(W, 1, kMaxWrapWidth);
    T = std::clamp(T, 1, kMaxTabWidth);
    ix.Clear();
    try {
        const std::size_t estimate = size / uint32_t(W) + 1;
        ix.starts.reserve(estimate);
        ix.lengths.reserve(estimate);
        ix.leading.reserve(estimate);
    } catch (const std::bad_alloc &) {}
    bool control = false;
    uint32_t p = 0, start = 0;
    int col = 0, leading = 0;
    bool lineEnd = false, pending = false, lastTab = false, lastControl = false;
    int count = 0;

    auto record = [&](uint32_t end) -> bool {
        try {
            ix.starts.push_back(start);
            ix.lengths.push_back(uint16_t(end - start));
            ix.leading.push_back(uint16_t(leading));
        } catch (const std::bad_alloc &) {
            ix.starts.resize(std::size_t(count));
            ix.lengths.resize(std::size_t(count));
            ix.leading.resize(std::size_t(count));
            return false;
        }
        ++count;
        return true;
    };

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
            if (!record(p)) {
                ix.hasControlCodes = control;
                return SplitResult::kOutOfMemory;
            }
            start = p;
            leading = next;
            col = next;
            lineEnd = false;
            lastControl = false;
            if (step > 0 && count % step == 0 && progress && !progress(count)) {
                ix.hasControlCodes = control;
                return SplitResult::kStopped;
            }
            if (p >= size) break;
        }

        // Fast path: printable ASCII, other one-cell bytes and whole double-byte characters.
        if (!pending) {
            const uint32_t from = p;
            while (col < W) {
                if (col + 8 <= W && p + 8 <= size && AllPrintable(d + p)) {
                    col += 8;
                    p += 8;
                    continue;
                }
                if (p >= size) break;
                const uint8_t c = kClasses.cls[d[p]];
                if (c == kOneCell) {
                    ++col;
                    ++p;
                } else if (c == kLead) {
                    if (p + 1 < size && IsTrailByte(d[p + 1])) {
                        if (col + 2 > W) break;
                        col += 2;
                        p += 2;
                    } else {
                        ++col;
                        ++p;
                    }
                } else {
                    break;
                }
            }
            if (p != from) {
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
    if (p > start && !record(p)) {
        ix.hasControlCodes = control;
        return SplitResult::kOutOfMemory;
    }
    ix.hasControlCodes = control;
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
    const uint8_t *s = data + ix.starts[std::size_t(line)];
    const int n = ix.lengths[std::size_t(line)];
    char *out = row.cells.data();
    int cell = ix.leading[std::size_t(line)];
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
    out.length = cap;
    if (r < 0 || r >= HexRowCount(size)) return;
    char *c = out.cells.data();
    static const char digits[] = "0123456789ABCDEF";
    const uint32_t offset = uint64_t(r) * 16;
    // Offset: the row number in seven hex digits (rows of a 32-bit size fit), the digit 0, two blanks.
    char head[24];
    std::snprintf(head, sizeof head, "%07X0  ", unsigned(r) & 0xFFFFFFFu);
    std::memcpy(c, head, 10);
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
        const uint16_t n = ix.lengths[std::size_t(k)];
        if (n > 0 && data[ix.starts[std::size_t(k)] + n - 1] == 0x0A) ++lines;
    }
    return lines;
}

int FindInRow(std::string_view row, std::string_view pattern, bool ignoreCase, bool up, int after, int before) {
    const int n = int(pattern.size());
    const int L = int(row.size());
    if (n == 0 || L - n <= 0) return -1;
    auto upper = [](unsigned char ch) { return (ch >= 'a' && ch <= 'z') ? ch - 32 : ch; };
    const unsigned char first = ignoreCase ? upper(pattern[0]) : static_cast<unsigned char>(pattern[0]);
    int found = -1;
    bool skip = false;
    for (int pos = 0; pos < L - n; ++pos) {
        if (skip) {
            skip = false;
            continue;
        }
        const unsigned char b = static_cast<unsigned char>(row[std::size_t(pos)]);
        skip = IsLeadByte(b);
        if (pos <= after) continue;
        if (pos >= before) break;
        if ((ignoreCase ? upper(b) : b) != first) continue;
        const std::string_view here = row.substr(std::size_t(pos), std::size_t(n));
        if (ignoreCase ? platform::EqualNoCase(here, pattern) : here == pattern) {
            found = pos;
            if (!up) break;
        }
    }
    return found;
}

}  // namespace textlines
