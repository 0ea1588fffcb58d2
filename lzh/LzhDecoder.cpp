#include "LzhDecoder.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "LzhHost.h"
#include "platform/Cp932.h"
#include "platform/Events.h"

namespace {
constexpr int NC = 510;          // literals and lengths
constexpr int CBIT = 9;
constexpr int NT = 19;           // code-length codes
constexpr int TBIT = 5;
constexpr int THRESHOLD = 3;
constexpr int kTreeSize = 2 * NC - 1;
constexpr int kInputSize = 32768;
// Zero bytes a stream may run into past its end before it counts as damaged.
constexpr uint32_t kPaddingLimit = 64;
constexpr uint32_t kTreeMark = 0xFF;

const LzhMethod kMethods[] = {
    {"-lh0-", 0, 0, 0},
    {"-lh5-", 13, 14, 4},
    {"-lh6-", 15, 17, 5},
};
}  // namespace

const LzhMethod *FindLzhMethod(const char *methodId)
{
    for (const auto &m : kMethods)
        if (strncasecmp(methodId, m.id, 5) == 0)
            return &m;
    return nullptr;
}

// Table entries hold the symbol in the low 16 bits and its code length above, or
// kTreeMark above a tree node for codes longer than the table's index.
struct LzhDecoder::Tables {
    uint32_t charTable[4096];
    uint32_t ptTable[256];
    uint16_t left[kTreeSize];
    uint16_t right[kTreeSize];
    uint8_t charLen[NC];
    uint8_t ptLen[128];
};

LzhDecoder::LzhDecoder() = default;

LzhDecoder::~LzhDecoder()
{
    delete m_tables;
    delete[] m_input;
}

bool LzhDecoder::LoadInput()
{
    if (m_readLeft == 0)
        return false;
    const std::size_t want = std::min<std::size_t>(m_inputSize, m_readLeft);
    const std::size_t got = std::fread(m_input, 1, want, m_source);
    m_readLeft = got < want ? 0 : m_readLeft - static_cast<uint32_t>(want);
    m_inPos = m_input;
    m_inEnd = m_input + got;
    return got > 0;
}

void LzhDecoder::RefillSlow()
{
    while (m_bitCount <= 56) {
        if (m_inPos == m_inEnd && !LoadInput()) {
            // Past the end of the compressed data only zero bits follow.
            if (++m_padding > kPaddingLimit && m_error == kOk)
                m_error = kDamaged;
            m_bitCount += 8;
            continue;
        }
        m_bitBuffer |= static_cast<uint64_t>(*m_inPos++) << (56 - m_bitCount);
        m_bitCount += 8;
    }
}

inline void LzhDecoder::Refill()
{
    if (m_bitCount > 56)
        return;
    if (m_inEnd - m_inPos >= 8) {
        uint64_t v;
        std::memcpy(&v, m_inPos, 8);
        v = __builtin_bswap64(v);
        m_bitBuffer |= v >> m_bitCount;
        const int bytes = (64 - m_bitCount) >> 3;
        m_inPos += bytes;
        m_bitCount += bytes << 3;
    } else {
        RefillSlow();
    }
}

unsigned LzhDecoder::GetBits(int n)
{
    if (n == 0)
        return 0;
    if (m_bitCount < n)
        Refill();
    const auto v = static_cast<unsigned>(m_bitBuffer >> (64 - n));
    m_bitBuffer <<= n;
    m_bitCount -= n;
    return v;
}

bool LzhDecoder::MakeTable(int nchar, const uint8_t *bitlen, int tablebits, uint32_t *table)
{
    uint32_t count[17] = {}, weight[17], start[18];
    for (int i = 0; i < nchar; ++i) {
        if (bitlen[i] > 16)
            return false;
        ++count[bitlen[i]];
    }
    start[1] = 0;
    for (int i = 1; i <= 16; ++i)
        start[i + 1] = start[i] + (count[i] << (16 - i));
    bool empty = true;
    for (int i = 1; i <= 16; ++i)
        if (count[i]) empty = false;
    if (start[17] != (1u << 16) && !empty)
        return false;

    const int jutbits = 16 - tablebits;
    for (int i = 1; i <= tablebits; ++i) {
        start[i] >>= jutbits;
        weight[i] = 1u << (tablebits - i);
    }
    for (int i = tablebits + 1; i <= 16; ++i)
        weight[i] = 1u << (16 - i);

    const uint32_t tableSize = 1u << tablebits;
    uint32_t i = empty ? 0 : start[tablebits + 1] >> jutbits;
    for (; i < tableSize; ++i)
        table[i] = 0;

    auto &t = *m_tables;
    int avail = nchar;
    const uint32_t mask = 1u << (15 - tablebits);
    for (int ch = 0; ch < nchar; ++ch) {
        const int len = bitlen[ch];
        if (len == 0)
            continue;
        const uint32_t nextcode = start[len] + weight[len];
        if (len <= tablebits) {
            if (nextcode > tableSize)
                return false;
            for (uint32_t k = start[len]; k < nextcode; ++k)
                table[k] = static_cast<uint32_t>(ch) | static_cast<uint32_t>(len) << 16;
        } else {
            uint32_t k = start[len];
            if ((k >> jutbits) >= tableSize)
                return false;
            uint32_t &slot = table[k >> jutbits];
            if (slot == 0) {
                if (avail >= kTreeSize)
                    return false;
                t.right[avail] = t.left[avail] = 0;
                slot = static_cast<uint32_t>(avail++) | kTreeMark << 16;
            }
            if ((slot >> 16) != kTreeMark)
                return false;
            uint16_t *p = (k & mask) ? &t.right[slot & 0xFFFF] : &t.left[slot & 0xFFFF];
            k <<= 1;
            for (int n = len - tablebits - 1; n > 0; --n) {
                if (*p == 0) {
                    if (avail >= kTreeSize)
                        return false;
                    t.right[avail] = t.left[avail] = 0;
                    *p = static_cast<uint16_t>(avail++);
                }
                if (*p >= kTreeSize)
                    return false;
                p = (k & mask) ? &t.right[*p] : &t.left[*p];
                k <<= 1;
            }
            *p = static_cast<uint16_t>(ch);
        }
        start[len] = nextcode;
    }
    return true;
}

bool LzhDecoder::ReadPtLen(int nn, int nbit, int special)
{
    auto &t = *m_tables;
    const int n = static_cast<int>(GetBits(nbit));
    if (n == 0) {
        const unsigned c = GetBits(nbit);
        if (c >= static_cast<unsigned>(nn))
            return false;
        std::fill(t.ptLen, t.ptLen + nn, 0);
        std::fill(t.ptTable, t.ptTable + 256, c);
        return true;
    }
    if (n > nn)
        return false;
    int i = 0;
    while (i < n) {
        Refill();
        int c = static_cast<int>(m_bitBuffer >> 61);
        if (c == 7) {
            uint64_t mask = 1ull << 60;
            while (m_bitBuffer & mask) {
                mask >>= 1;
                if (++c > 16)
                    return false;
            }
        }
        const int used = c < 7 ? 3 : c - 3;
        m_bitBuffer <<= used;
        m_bitCount -= used;
        t.ptLen[i++] = static_cast<uint8_t>(c);
        if (i == special) {
            int z = static_cast<int>(GetBits(2));
            if (i + z > nn)
                return false;
            while (z-- > 0)
                t.ptLen[i++] = 0;
        }
    }
    while (i < nn)
        t.ptLen[i++] = 0;
    return MakeTable(nn, t.ptLen, 8, t.ptTable);
}

bool LzhDecoder::ReadCLen()
{
    auto &t = *m_tables;
    const int n = static_cast<int>(GetBits(CBIT));
    if (n == 0) {
        const unsigned c = GetBits(CBIT);
        if (c >= static_cast<unsigned>(NC))
            return false;
        std::fill(t.charLen, t.charLen + NC, 0);
        std::fill(t.charTable, t.charTable + 4096, c);
        return true;
    }
    if (n > NC)
        return false;
    int i = 0;
    while (i < n) {
        Refill();
        const uint32_t entry = t.ptTable[m_bitBuffer >> 56];
        unsigned c = entry & 0xFFFF;
        if ((entry >> 16) == kTreeMark) {
            uint64_t mask = 1ull << 55;
            do {
                if (!mask || c >= kTreeSize)
                    return false;
                c = (m_bitBuffer & mask) ? t.right[c] : t.left[c];
                mask >>= 1;
            } while (c >= NT);
        }
        if (c >= NT)
            return false;
        m_bitBuffer <<= t.ptLen[c];
        m_bitCount -= t.ptLen[c];
        if (c <= 2) {
            int zeros = c == 0 ? 1 : c == 1 ? static_cast<int>(GetBits(4)) + 3 : static_cast<int>(GetBits(CBIT)) + 20;
            if (i + zeros > NC)
                return false;
            while (zeros-- > 0)
                t.charLen[i++] = 0;
        } else {
            t.charLen[i++] = static_cast<uint8_t>(c - 2);
        }
    }
    while (i < NC)
        t.charLen[i++] = 0;
    return MakeTable(NC, t.charLen, 12, t.charTable);
}

bool LzhDecoder::ReadBlock()
{
    m_blockSize = GetBits(16);
    return ReadPtLen(NT, TBIT, 3) && ReadCLen() && ReadPtLen(m_np, m_pbit, -1);
}

bool LzhDecoder::Flush(const uint8_t *data, uint32_t n)
{
    ++m_flushes;
    if (--m_progressCountdown == 0) {
        m_progressCountdown = 4;
        char title[64];
        const int percent = m_unpackedSize ? static_cast<int>(uint64_t{m_written} * 100 / m_unpackedSize) : 0;
        std::snprintf(title, sizeof title, platform::Sjis("解凍中..%3d%%").c_str(), percent);
        lzhhost::SetFrameTitle(m_titleWindow, title);
        ++m_titleUpdates;
        if (lzhhost::PumpEventsInterrupted())
            return false;
    }
    m_crc = m_fastCrc ? UpdateCrc16Fast(m_crc, data, n) : UpdateCrc16(*m_crcTable, m_crc, data, n);
    m_written += n;
    return true;
}

MemoryBlock LzhDecoder::Decode(void *window, std::FILE *source, uint32_t unpackedSize, uint32_t packedSize,
                               const LzhMethod &method, const CrcTable &crcTable)
{
    m_error = kOk;
    m_crc = 0;
    m_written = 0;
    m_flushes = 0;
    m_titleUpdates = 0;
    m_crcTable = &crcTable;
    m_fastCrc = crcTable == SharedCrcTable();
    m_source = source;
    m_unpackedSize = unpackedSize;

    if (method.dictionaryBits == 0 && unpackedSize > packedSize) {
        m_error = kDamaged;  // stored data is never larger than its packed size
        return {};
    }
    MemoryBlock output = MemoryBlock::Allocate((std::size_t{unpackedSize} & ~std::size_t{3}) + 4);
    if (!output)
        return {};
    uint8_t *const out = output.data();

    if (method.dictionaryBits == 0) {
        const std::size_t got = std::fread(out, 1, unpackedSize, source);
        (void)got;  // a short read leaves zeros, which the CRC then reports
        m_crc = m_fastCrc ? UpdateCrc16Fast(0, out, unpackedSize) : UpdateCrc16(crcTable, 0, out, unpackedSize);
        m_written = unpackedSize;
        return output;
    }

    const uint32_t dictionarySize = 1u << method.dictionaryBits;
    m_np = method.positionCodes;
    m_pbit = method.positionBits;
    if (!m_tables)
        m_tables = new Tables;
    std::memset(m_tables, 0, sizeof *m_tables);
    m_inputSize = std::min<uint32_t>(packedSize, kInputSize) + 1;
    delete[] m_input;
    m_input = new uint8_t[m_inputSize + 8];
    m_inPos = m_inEnd = m_input;
    m_readLeft = packedSize;
    m_progressCountdown = 8;
    m_padding = 0;

    m_titleWindow = window;
    const std::string savedTitle = lzhhost::FrameTitle(window);
    platform::InterruptWatch watch;
    platform::PollUserInterrupt();  // forget presses made before decoding started

    m_bitBuffer = 0;
    m_bitCount = 0;
    Refill();
    m_blockSize = 0;

    auto &t = *m_tables;
    const uint32_t dictionaryMask = dictionarySize - 1;
    const unsigned np = static_cast<unsigned>(m_np);
    uint32_t count = 0;
    // The bit input lives in locals here, so that stores into the output cannot make the
    // compiler reload it; it is handed back to the members around every call.
    uint64_t bits = m_bitBuffer;
    int bitCount = m_bitCount;
    const uint8_t *inPos = m_inPos;
    const uint8_t *inEnd = m_inEnd;
    auto save = [&] { m_bitBuffer = bits; m_bitCount = bitCount; m_inPos = inPos; m_inEnd = inEnd; };
    auto load = [&] { bits = m_bitBuffer; bitCount = m_bitCount; inPos = m_inPos; inEnd = m_inEnd; };
    auto consume = [&](unsigned n) { bits <<= n; bitCount -= static_cast<int>(n); };
    uint32_t blockSize = 0;
    uint64_t nextFlush = dictionarySize;
    while (count < unpackedSize) {
        if (bitCount <= 56) {
            if (inEnd - inPos >= 8) {
                uint64_t v;
                std::memcpy(&v, inPos, 8);
                bits |= __builtin_bswap64(v) >> bitCount;
                const int bytes = (64 - bitCount) >> 3;
                inPos += bytes;
                bitCount += bytes << 3;
            } else {
                save();
                RefillSlow();
                load();
                if (m_error)
                    break;
            }
        }
        if (blockSize == 0) {
            save();
            const bool ok = ReadBlock();
            Refill();
            load();
            blockSize = m_blockSize;
            if (!ok) {
                m_error = kDamaged;
                break;
            }
        }
        blockSize = (blockSize - 1) & 0xFFFF;

        const uint32_t entry = t.charTable[bits >> 52];
        unsigned c = entry & 0xFFFF;
        if ((entry >> 16) != kTreeMark) {
            consume(entry >> 16);
        } else {
            uint64_t mask = 1ull << 51;
            do {
                if (mask < (1ull << 48) || c >= kTreeSize) { c = NC; break; }
                c = (bits & mask) ? t.right[c] : t.left[c];
                mask >>= 1;
            } while (c >= NC);
            if (c >= NC) {
                m_error = kDamaged;
                break;
            }
            consume(t.charLen[c]);
        }

        if (c <= 255) {
            out[count++] = static_cast<uint8_t>(c);
            // Runs of literals whose codes are in the bit buffer already need no refill.
            while (bitCount >= 16 && blockSize != 0 && count < unpackedSize) {
                const uint32_t next = t.charTable[bits >> 52];
                if ((next & 0xFFFF) > 255 || (next >> 16) == kTreeMark)
                    break;
                consume(next >> 16);
                blockSize = (blockSize - 1) & 0xFFFF;
                out[count++] = static_cast<uint8_t>(next);
            }
        } else {
            const uint32_t length = c - (256 - THRESHOLD);
            const uint32_t pentry = t.ptTable[bits >> 56];
            unsigned j = pentry & 0xFFFF;
            if ((pentry >> 16) != kTreeMark) {
                consume(pentry >> 16);
            } else {
                uint64_t mask = 1ull << 55;
                do {
                    if (mask < (1ull << 48) || j >= kTreeSize) { j = np; break; }
                    j = (bits & mask) ? t.right[j] : t.left[j];
                    mask >>= 1;
                } while (j >= np);
                if (j >= np) {
                    m_error = kDamaged;
                    break;
                }
                consume(t.ptLen[j]);
            }
            uint32_t distance = 0;
            if (j != 0) {
                const unsigned extra = j - 1;
                distance = (1u << extra) + (extra ? static_cast<uint32_t>(bits >> (64 - extra)) : 0);
                consume(extra);
            }
            if (length > unpackedSize - count) {
                m_error = kDamaged;  // a match past the member's end
                break;
            }
            // Distance back within the dictionary ring; before the start it holds blanks.
            uint32_t back = (distance + 1) & dictionaryMask;
            if (back == 0)
                back = dictionarySize;
            uint8_t *d = out + count;
            if (back > count) {
                for (uint32_t k = 0; k < length; ++k) {
                    const int64_t from = int64_t{count} + k - back;
                    d[k] = from < 0 ? ' ' : out[from];
                }
            } else if (back >= 8 && count + length + 8 <= unpackedSize) {
                const uint8_t *src = d - back;
                for (uint32_t k = 0; k < length; k += 8)
                    std::memcpy(d + k, src + k, 8);
            } else if (back == 1) {
                std::memset(d, d[-1], length);
            } else {
                const uint8_t *src = d - back;
                for (uint32_t k = 0; k < length; ++k)
                    d[k] = src[k];
            }
            count += length;
        }
        if (count >= nextFlush) {
            while (count - m_written >= dictionarySize && Flush(out + m_written, dictionarySize)) {
            }
            if (count - m_written >= dictionarySize) {
                m_error = kCancelled;
                break;
            }
            nextFlush = uint64_t{m_written} + dictionarySize;
        }
    }
    save();
    if (m_error == kOk && count > m_written && !Flush(out + m_written, count - m_written))
        m_error = kCancelled;

    delete[] m_input;
    m_input = nullptr;
    lzhhost::SetFrameTitle(window, savedTitle);
    if (m_error != kOk)
        return {};
    return output;
}
