// The bzip2 decoder against libbz2, which makes the streams and decodes them as the oracle: run
// lengths at their edges, every byte value, several blocks, input in awkward pieces, an old
// randomised block, selectors past the usual count, and damage at every place of a small stream.
#include <bzlib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "Bzip2.h"
#include "ZipTestKit.h"

extern "C" int BZ2_rNums[512];  // libbz2's mask table, exported by it

namespace {

std::string Compress(const std::string &data, int level) {
    std::string out(data.size() + data.size() / 100 + 1000, '\0');
    unsigned n = unsigned(out.size());
    EXPECT_EQ(
        BZ2_bzBuffToBuffCompress(out.data(), &n, const_cast<char *>(data.data()), unsigned(data.size()), level, 0, 0),
        BZ_OK);
    out.resize(n);
    return out;
}

// libbz2's verdict and output (of at most room bytes).
bool Oracle(const std::string &stream, std::string &out, std::size_t room = 50u << 20) {
    out.assign(room, '\0');
    unsigned n = unsigned(out.size());
    const int r =
        BZ2_bzBuffToBuffDecompress(out.data(), &n, const_cast<char *>(stream.data()), unsigned(stream.size()), 0, 0);
    out.resize(r == BZ_OK ? n : 0);
    return r == BZ_OK;
}

// Decodes stream handing over at most piece bytes a time; false when the decoder failed.  workers:
// the stream's blocks on that many worker threads, the stream's size given; 0: on this thread.
bool Decode(unzip32::Bzip2Decoder &d, const std::string &stream, std::size_t piece, std::string &out,
            unsigned workers = 0) {
    out.clear();
    if (workers) setenv("TANSU_BZIP2_THREADS", std::to_string(workers).c_str(), 1);
    struct Unset {
        ~Unset() { unsetenv("TANSU_BZIP2_THREADS"); }
    } unset;
    const std::thread::id caller = std::this_thread::get_id();
    return d.Run(
        ziptest::PieceReader(stream, piece),
        [&](const unsigned char *p, std::size_t n) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            out.append(reinterpret_cast<const char *>(p), n);
            return true;
        },
        workers ? stream.size() : 0);
}

std::string Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char &c : s) c = char(rng());
    return s;
}

std::string Text(std::size_t n) {
    std::mt19937 rng(5);
    const char *words[] = {"block ", "selector ", "table ", "run ", "origin ", "stream ", "\n", "  "};
    std::string s;
    while (s.size() < n) s += words[rng() % 8];
    s.resize(n);
    return s;
}

// Bits of a stream, first bit highest in each byte.
struct BitString {
    std::string bytes;
    uint64_t Get(std::size_t at, int n) const {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i, ++at) v = v << 1 | ((uint8_t(bytes[at >> 3]) >> (7 - (at & 7))) & 1);
        return v;
    }
    void Set(std::size_t at, int n, uint64_t v) {
        for (int i = n - 1; i >= 0; --i, ++at) {
            const uint8_t mask = uint8_t(0x80 >> (at & 7));
            bytes[at >> 3] = char((v >> i) & 1 ? bytes[at >> 3] | mask : bytes[at >> 3] & ~mask);
        }
    }
    // count zero bits put in at bit at.
    void InsertZeros(std::size_t at, std::size_t count) {
        const std::size_t total = bytes.size() * 8;
        BitString out{std::string((total + count + 7) / 8, '\0')};
        for (std::size_t i = 0; i < at; ++i) out.Set(i, 1, Get(i, 1));
        for (std::size_t i = at; i < total; ++i) out.Set(i + count, 1, Get(i, 1));
        bytes = out.bytes;
    }
};

uint32_t Crc(const std::string &s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= uint32_t(b) << 24;
        for (int k = 0; k < 8; ++k) c = c & 0x80000000u ? c << 1 ^ 0x04C11DB7u : c << 1;
    }
    return ~c;
}

// The bit at which the end-of-stream marker of a stream of one block begins.
std::size_t EndMarker(const BitString &b) {
    const std::size_t total = b.bytes.size() * 8;
    for (std::size_t at = total - 80; at + 88 > total; --at)
        if (b.Get(at, 48) == 0x177245385090) return at;
    ADD_FAILURE() << "no end marker";
    return 0;
}

}  // namespace

TEST(Bzip2, MatchesLibbz2OnEveryKindOfInput) {
    const std::string text = Text(1500000);
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    struct Case {
        const char *what;
        std::string data;
    };
    const Case cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"4 equal", "aaaa"},
        {"5 equal", "aaaaa"},
        {"255 equal", std::string(255, 'a')},
        {"256 equal", std::string(256, 'a')},
        {"259 equal between others", "x" + std::string(259, 'a') + "y"},
        {"2 MB of one byte", std::string(2000000, '\0')},
        {"runs of every length",
         [] {
             std::string s;
             for (int n = 1; n < 600; ++n) s += std::string(std::size_t(n), char('a' + n % 3));
             return s;
         }()},
        {"all byte values", bytes + bytes + std::string(300, '\xFF') + bytes},
        {"random", Random(300000, 1)},
        {"text, several blocks at level 1", text},
        {"text and noise", text.substr(0, 400000) + Random(50000, 2) + text.substr(0, 300000)},
    };
    unzip32::Bzip2Decoder d;  // one decoder for all: nothing of one stream may leak into the next
    for (const Case &c : cases)
        for (int level : {1, 9}) {
            SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
            const std::string stream = Compress(c.data, level);
            std::string want, out;
            ASSERT_TRUE(Oracle(stream, want));
            ASSERT_EQ(want, c.data);
            for (std::size_t piece : {std::size_t(1) << 16, std::size_t(4093), std::size_t(7)}) {
                EXPECT_TRUE(Decode(d, stream, piece, out));
                EXPECT_TRUE(out == want) << out.size() << " bytes of " << want.size() << ", pieces of " << piece;
            }
        }
    // Byte by byte, and data after the stream's end left alone.
    const std::string stream = Compress(text.substr(0, 200000), 1);
    std::string out;
    EXPECT_TRUE(Decode(d, stream + "BZh9 and more", 1, out));
    EXPECT_TRUE(out == text.substr(0, 200000));
}

// A block put through the mask of old encoders: made from an ordinary one, its bytes chosen without
// runs so that the block holds them as they are, flagged, and given the CRCs of the masked bytes.
TEST(Bzip2, RandomisedBlock) {
    std::string plain = Random(300000, 3);  // past 512 steps of the mask table
    for (std::size_t i = 3; i < plain.size(); ++i)
        if (plain[i] == plain[i - 1] && plain[i] == plain[i - 2] && plain[i] == plain[i - 3]) plain[i] ^= 0x40;
    BitString b{Compress(plain, 9)};
    ASSERT_EQ(b.Get(32, 48), 0x314159265359u);
    // The masked bytes, then their runs let out: what the stream now holds.
    std::string masked = plain;
    for (std::size_t i = 0, table = 0, toGo = 0; i < masked.size(); ++i) {
        if (toGo == 0) toGo = std::size_t(BZ2_rNums[table++ % 512]);
        if (--toGo == 1) masked[i] ^= 1;
    }
    std::string want;
    for (std::size_t i = 0, same = 0; i < masked.size(); ++i) {
        if (same == 4) {
            want.append(std::size_t(uint8_t(masked[i])), want.back());
            same = 0;
            continue;
        }
        same = !want.empty() && want.back() == masked[i] ? same + 1 : 1;
        want += masked[i];
    }
    ASSERT_NE(want, plain);
    const uint32_t crc = Crc(want);
    b.Set(80, 32, crc);  // the block's CRC, and the stream's, which for one block is the same
    b.Set(112, 1, 1);
    b.Set(EndMarker(b) + 48, 32, crc);
    std::string oracle, out;
    ASSERT_TRUE(Oracle(b.bytes, oracle));
    ASSERT_TRUE(oracle == want);
    unzip32::Bzip2Decoder d;
    EXPECT_TRUE(Decode(d, b.bytes, 1 << 16, out));
    EXPECT_TRUE(out == want);
}

// More selectors than 18002 in the count (those past it read and dropped) decode as libbz2 decodes
// them; a count of 0 and a selector past the number of codes fail.
TEST(Bzip2, SelectorCounts) {
    const std::string data = Text(20000);
    const BitString plain{Compress(data, 9)};
    // After the header, the block's magic, CRC, flag and origin: the map of bytes used.
    const std::size_t map = 32 + 48 + 32 + 1 + 24;
    std::size_t at = map + 16;
    for (int i = 0; i < 16; ++i)
        if (plain.Get(map, 16) & (0x8000u >> i)) at += 16;
    const int groups = int(plain.Get(at, 3));
    const std::size_t countAt = at + 3;
    const std::size_t selectors = plain.Get(countAt, 15);
    std::size_t end = countAt + 15;
    for (std::size_t i = 0; i < selectors; ++i)
        while (plain.Get(end++, 1)) {}
    unzip32::Bzip2Decoder d;
    std::string oracle, out;
    for (std::size_t count : {std::size_t(18002), std::size_t(18003), std::size_t(32767)}) {
        SCOPED_TRACE(count);
        BitString b = plain;
        b.InsertZeros(end, count - selectors);
        b.Set(countAt, 15, count);
        ASSERT_TRUE(Oracle(b.bytes, oracle));
        EXPECT_TRUE(Decode(d, b.bytes, 1 << 16, out));
        EXPECT_TRUE(out == data);
    }
    BitString none = plain;
    none.Set(countAt, 15, 0);
    EXPECT_FALSE(Decode(d, none.bytes, 1 << 16, out));
    BitString far = plain;  // the first selector: as many ones as there are codes
    far.InsertZeros(countAt + 15, std::size_t(groups));
    far.Set(countAt + 15, groups, (1u << groups) - 1);
    EXPECT_FALSE(Decode(d, far.bytes, 1 << 16, out));
    EXPECT_FALSE(Oracle(far.bytes, oracle));
}

// Every cut of a small stream and every single flipped bit: an error exactly where libbz2 finds one
// (where both succeed, the same bytes), never a crash or an overrun.
TEST(Bzip2, DamagedStreams) {
    const std::string data = Text(3000) + std::string(700, 'z') + Random(500, 4);
    const std::string good = Compress(data, 1);
    unzip32::Bzip2Decoder d;
    std::string out, oracle;
    for (std::size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(Decode(d, good.substr(0, n), 1 << 16, out)) << n;
    for (std::size_t bit = 0; bit < good.size() * 8; ++bit) {
        std::string bad = good;
        bad[bit / 8] = char(bad[bit / 8] ^ (0x80 >> (bit % 8)));
        const bool ours = Decode(d, bad, 1 << 16, out), theirs = Oracle(bad, oracle, 2 * data.size());
        EXPECT_EQ(ours, theirs) << "bit " << bit;
        if (ours && theirs) {
            EXPECT_TRUE(out == oracle) << "bit " << bit;
        }
    }
    // A block longer than its header allows, and an origin past the block's end.
    const std::string big = Compress(Text(150000), 9);
    std::string longer = big;
    longer[3] = '1';
    EXPECT_FALSE(Decode(d, longer, 1 << 16, out));
    EXPECT_FALSE(Oracle(longer, oracle));
    BitString origin{big};
    origin.Set(32 + 48 + 32 + 1, 24, 150000);
    EXPECT_FALSE(Decode(d, origin.bytes, 1 << 16, out));
    EXPECT_FALSE(Oracle(origin.bytes, oracle));
    // Streams that are not one, and an end with the wrong CRC.
    using namespace std::string_literals;
    for (const std::string &s : {""s, "BZh"s, "BZh0"s, "BZhA"s, "AZh9"s, "BZh9\x17\x72\x45\x38\x50\x90\0\0\0\1"s})
        EXPECT_FALSE(Decode(d, s, 1 << 16, out)) << s;
    EXPECT_TRUE(Decode(d, "BZh9\x17\x72\x45\x38\x50\x90\0\0\0\0"s, 1 << 16, out));
    // An empty stream is good, and a sink that stops stops the decoder.
    EXPECT_TRUE(Decode(d, Compress("", 9), 1, out));
    EXPECT_FALSE(
        d.Run(ziptest::PieceReader(good, good.size()), [](const unsigned char *, std::size_t) { return false; }));
}

namespace {

// Runs of 259 bytes (the most one count holds) give a block of 100 kB at level 1 about 5 MB of
// output, more than a block may hold before its turn.
std::string Runs(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += std::string(259, char(rng()));
    s.resize(n);
    return s;
}

// The bits at which the block magic occurs.
std::vector<std::size_t> Magics(const std::string &stream) {
    const BitString b{stream + std::string(8, '\0')};
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i + 48 <= stream.size() * 8; ++i)
        if (b.Get(i, 48) == 0x314159265359) at.push_back(i);
    return at;
}

}  // namespace

// The blocks on worker threads give what libbz2 gives: many blocks, blocks whose output is far larger
// than the block, a stream with more after it (another stream's blocks there are not the next).
TEST(Bzip2, BlocksOnWorkersMatchLibbz2) {
    const std::string text = Text(2500000);
    struct Case {
        const char *what;
        std::string data;
        int level;
    };
    const Case cases[] = {
        {"text and noise, level 1", text + Random(700000, 6) + text.substr(0, 900000), 1},
        {"text, level 9", text, 9},
        {"long runs", Runs(12000000, 7), 1},
        {"runs between text", text.substr(0, 300000) + Runs(6000000, 8) + Random(200000, 9), 1},
        {"one block", text.substr(0, 50000), 9},
    };
    unzip32::Bzip2Decoder d;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stream = Compress(c.data, c.level);
        std::string want, out;
        ASSERT_TRUE(Oracle(stream, want));
        ASSERT_TRUE(want == c.data);
        for (unsigned workers : {1u, 2u, 3u}) {
            EXPECT_TRUE(Decode(d, stream, 1 << 16, out, workers));
            EXPECT_TRUE(out == want) << out.size() << " bytes of " << want.size() << ", " << workers << " workers";
        }
    }
    const std::string first = Compress(text.substr(0, 400000), 1), second = Compress(Runs(800000, 10), 1);
    std::string out;
    EXPECT_TRUE(Decode(d, first + second, 1 << 16, out, 2));
    EXPECT_TRUE(out == text.substr(0, 400000));
}

// The bytes a block uses are stored as bit maps of 16 bytes each: three maps spelling the block magic
// put it inside every block (found only where those bytes and no others are used).  Those places are tried and dropped.
TEST(Bzip2, BlockMagicInsideBlocks) {
    std::vector<char> used;
    const uint16_t maps[] = {0x3141, 0x5926, 0x5359};
    for (int range = 0; range < 3; ++range)
        for (int j = 0; j < 16; ++j)
            if (maps[range] & (0x8000 >> j)) used.push_back(char(range * 16 + j));
    std::mt19937 rng(11);
    std::string data(1500000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)  // no runs of 4: their counts would be bytes used too
        do data[i] = used[rng() % used.size()];
        while (i >= 3 && data[i] == data[i - 1] && data[i] == data[i - 2] && data[i] == data[i - 3]);
    const std::string stream = Compress(data, 1);
    const std::vector<std::size_t> magics = Magics(stream);
    ASSERT_GE(magics.size(), 30u);  // 15 blocks, each with its magic and one inside
    std::string out;
    unzip32::Bzip2Decoder d;
    for (unsigned workers : {1u, 2u, 4u}) {
        EXPECT_TRUE(Decode(d, stream, 1 << 16, out, workers)) << workers;
        EXPECT_TRUE(out == data) << workers;
    }
}

// Damage in later blocks, cuts and a wrong stream CRC: the verdict of the decoder on one thread, and
// where both succeed the same bytes.
TEST(Bzip2, DamageOnWorkersAsOnOneThread) {
    const std::string data = Text(150000) + Random(60000, 12) + Text(90000);
    const std::string good = Compress(data, 1);
    const std::vector<std::size_t> starts = Magics(good);
    ASSERT_GE(starts.size(), 3u);
    unzip32::Bzip2Decoder d;
    std::string one, many;
    std::vector<std::size_t> bits;
    for (std::size_t block : {std::size_t(1), std::size_t(2)})
        for (std::size_t i = 0; i < 160; ++i) bits.push_back(starts[block] + i);  // magic, CRC, maps, tables
    for (std::size_t bit = 7; bit < good.size() * 8; bit += 4999) bits.push_back(bit);
    for (std::size_t bit : bits) {
        std::string bad = good;
        bad[bit / 8] = char(bad[bit / 8] ^ (0x80 >> (bit % 8)));
        const bool seq = Decode(d, bad, 1 << 16, one), par = Decode(d, bad, 1 << 16, many, 2);
        EXPECT_EQ(par, seq) << "bit " << bit;
        if (seq && par) {
            EXPECT_TRUE(many == one) << "bit " << bit;
        }
    }
    std::vector<std::size_t> cuts = {0, 3, 4, 10, good.size() - 1, good.size() - 4};
    for (std::size_t start : starts)
        for (std::size_t n : {start / 8, start / 8 + 1, start / 8 + 12, start / 8 + 200}) cuts.push_back(n);
    for (std::size_t n : cuts) EXPECT_FALSE(Decode(d, good.substr(0, n), 1 << 16, many, 2)) << n;
    BitString badCrc{good};
    const std::size_t crcAt = EndMarker(badCrc) + 48;
    badCrc.Set(crcAt, 32, badCrc.Get(crcAt, 32) ^ 1);
    EXPECT_FALSE(Decode(d, badCrc.bytes, 1 << 16, one));
    EXPECT_FALSE(Decode(d, badCrc.bytes, 1 << 16, many, 2));
}

// A sink that stops: no further call, the workers stopped (also while they wait on their turn).
TEST(Bzip2, StopOnWorkers) {
    const std::string stream = Compress(Runs(6000000, 13) + Text(2000000), 1);
    unzip32::Bzip2Decoder d;
    setenv("TANSU_BZIP2_THREADS", "3", 1);
    for (int calls : {1, 3, 40}) {
        int made = 0;
        std::size_t at = 0;
        EXPECT_FALSE(d.Run(
            [&](unsigned char *buf, std::size_t cap) {
                const std::size_t n = std::min(cap, stream.size() - at);
                std::copy(stream.begin() + long(at), stream.begin() + long(at + n), buf);
                at += n;
                return n;
            },
            [&](const unsigned char *, std::size_t) { return ++made < calls; }, stream.size()));
        EXPECT_EQ(made, calls);
    }
    unsetenv("TANSU_BZIP2_THREADS");
}
