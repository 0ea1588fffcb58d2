#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "Lh2Writer.h"
#include "lzh/LzhCodec.h"
#include "lzh/LzhCrc.h"
#include "lzh/LzhLog2.h"

using namespace lzh;

namespace {

std::vector<uint8_t> TextSample(std::size_t n) {
    static const char *words[] = {"archive ",     "member ", "header ", "the ",   "of ",
                                  "compression ", "\r\n",    "LZH ",    "データ "};
    std::mt19937 rng(7);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        const char *w = words[rng() % 9];
        v.insert(v.end(), w, w + std::strlen(w));
    }
    v.resize(n);
    return v;
}

std::vector<uint8_t> RandomSample(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = static_cast<uint8_t>(rng());
    return v;
}

std::vector<uint8_t> RoundTrip(lzh::Method m, const std::vector<uint8_t> &data, lzh::DecodeResult &r) {
    std::vector<uint8_t> packed = lzh::Encode(m, data.data(), data.size());
    lzh::MemorySource src(packed.data(), packed.size());
    lzh::VectorSink sink;
    r = lzh::Decode(m, src, packed.size(), data.size(), sink);
    return sink.m_data;
}

}  // namespace

TEST(Crc16, KnownValue) {
    const char *s = "123456789";
    EXPECT_EQ(UpdateCrc16Fast(0, reinterpret_cast<const uint8_t *>(s), 9), 0xBB3D);
}

// The prices' logarithm agrees with the maths library's across the range the encoder uses and the
// edges of the double range.
TEST(Codec, Log2AgreesWithTheMathsLibrary) {
    std::vector<double> xs = {1, 2, 3, 0.5, 1.4142135623730951, 1.4142135623730954, 0x1p-1074, 0x1p-1030, 1e300};
    for (uint32_t f = 1; f <= 70000; f += f / 64 + 1) xs.push_back(f);
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i)
        xs.push_back(std::ldexp(1 + random() * 0x1p-64, static_cast<int>(random() % 200) - 100));
    for (double x : xs) {
        const double want = std::log2(x);
        EXPECT_NEAR(lzh::Log2(x), want, 4e-16 * std::max(1.0, std::fabs(want))) << x;
    }
    EXPECT_EQ(lzh::RoundNonNegative(2.5), 3);
    EXPECT_EQ(lzh::RoundNonNegative(2.4999), 2);
}

TEST(Codec, RoundTripsEveryEncodedMethod) {
    struct Case {
        const char *what;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {42}},
        {"one repeated byte", std::vector<uint8_t>(70000, 'a')},
        {"text", TextSample(100000)},
        {"random", RandomSample(70000, 1)},
        {"two symbols",
         [] {
             std::vector<uint8_t> v(5000);
             for (std::size_t i = 0; i < v.size(); ++i) v[i] = (i * 7919 % 3) ? 'x' : 'y';
             return v;
         }()},
        // Just short of the sliding buffer: the decoder's buffer is sized to the member.
        {"text a byte short of the sliding buffer", TextSample((std::size_t{1} << 20) - 1)},
        // Longer than the decoder's output buffer, which slides: matches reach across each slide.
        {"text and random past the sliding buffer",
         [] {
             std::vector<uint8_t> v = TextSample(700000);
             const std::vector<uint8_t> r = RandomSample(100000, 9);
             v.insert(v.end(), r.begin(), r.end());
             const std::vector<uint8_t> again = TextSample(700000);
             v.insert(v.end(), again.begin(), again.end());
             return v;
         }()},
    };
    for (lzh::Method m : {lzh::Method::Lh0, lzh::Method::Lh1, lzh::Method::Lh5, lzh::Method::Lh6, lzh::Method::Lh7}) {
        for (const Case &c : cases) {
            lzh::DecodeResult r;
            auto out = RoundTrip(m, c.data, r);
            EXPECT_EQ(r.status, lzh::DecodeStatus::Ok) << lzh::MethodId(m) << " " << c.what;
            EXPECT_TRUE(out == c.data) << lzh::MethodId(m) << " " << c.what;
            EXPECT_EQ(r.crc, UpdateCrc16Fast(0, c.data.data(), c.data.size()));
        }
    }
}

// Pieces of the input are parsed on several threads: the output is that of one thread, and
// matches reach back across the pieces' edges. Streamed input (-lh1- too) gives the same bytes.
TEST(Codec, OutputDoesNotDependOnTheThreads) {
    std::vector<uint8_t> data = TextSample(2500000);
    const std::vector<uint8_t> r = RandomSample(300000, 3);
    data.insert(data.begin() + 1000000, r.begin(), r.end());
    data.insert(data.begin() + 2100000, std::size_t{70000}, uint8_t{'a'});  // matches as long as they go
    for (lzh::Method m : {lzh::Method::Lh1, lzh::Method::Lh5, lzh::Method::Lh7}) {
        const std::vector<uint8_t> one = lzh::Encode(m, data.data(), data.size(), 1);
        EXPECT_TRUE(lzh::Encode(m, data.data(), data.size(), 3) == one) << lzh::MethodId(m);
        EXPECT_TRUE(lzh::Encode(m, data.data(), data.size(), 8) == one) << lzh::MethodId(m);  // finder threads
        EXPECT_TRUE(lzh::Encode(m, data.data(), data.size(), 0) == one) << lzh::MethodId(m);
        // From a stream that delivers odd pieces, through a bounded buffer: the same bytes.
        struct PieceSource : lzh::ByteSource {
            const std::vector<uint8_t> &data;
            std::size_t at = 0;
            explicit PieceSource(const std::vector<uint8_t> &d) : data(d) {}
            std::size_t Read(uint8_t *buffer, std::size_t size) override {
                const std::size_t n = std::min({size, data.size() - at, std::size_t{77777}});
                std::memcpy(buffer, data.data() + at, n);
                at += n;
                return n;
            }
        } pieces(data);
        for (int threads : {1, 0}) {
            pieces.at = 0;
            lzh::VectorSink streamed;
            EXPECT_TRUE(lzh::EncodeStream(m, pieces, streamed, threads));
            EXPECT_TRUE(streamed.m_data == one) << lzh::MethodId(m) << " on " << threads;
        }
        lzh::MemorySource src(one.data(), one.size());
        lzh::VectorSink sink;
        EXPECT_EQ(lzh::Decode(m, src, one.size(), data.size(), sink).status, lzh::DecodeStatus::Ok);
        EXPECT_TRUE(sink.m_data == data) << lzh::MethodId(m);
    }
}

// More chunks than are held in memory at a time: every one is written once, in order, whether the
// input is whole or streamed, and on two threads as on one.
TEST(Codec, ManyChunksAreWrittenInOrder) {
    const std::vector<uint8_t> text = TextSample(200000);
    std::vector<uint8_t> data;
    for (unsigned k = 0; data.size() < 9500000; ++k) {
        data.insert(data.end(), text.begin() + k * 1000 % 150000, text.end());
        const std::vector<uint8_t> r = RandomSample(2000 + k * 37, k);
        data.insert(data.end(), r.begin(), r.end());
    }
    const std::vector<uint8_t> one = lzh::Encode(lzh::Method::Lh5, data.data(), data.size(), 1);
    EXPECT_TRUE(lzh::Encode(lzh::Method::Lh5, data.data(), data.size(), 2) == one);
    lzh::MemorySource src(data.data(), data.size());
    lzh::VectorSink streamed;
    EXPECT_TRUE(lzh::EncodeStream(lzh::Method::Lh5, src, streamed, 2));
    EXPECT_TRUE(streamed.m_data == one);
    lzh::MemorySource packed(one.data(), one.size());
    lzh::VectorSink sink;
    EXPECT_EQ(lzh::Decode(lzh::Method::Lh5, packed, one.size(), data.size(), sink).status, lzh::DecodeStatus::Ok);
    EXPECT_TRUE(sink.m_data == data);
}

// A match reaches back the whole window (distance 2^dictBits) and no further: the repeat of a
// random block is packed as a match exactly when it is at most a window away.
TEST(Codec, MatchesReachTheWholeWindow) {
    const std::vector<uint8_t> block = RandomSample(600, 5);
    for (lzh::Method m : {lzh::Method::Lh5, lzh::Method::Lh6, lzh::Method::Lh7}) {
        const std::size_t window = std::size_t{1} << lzh::DictionaryBits(m);
        std::size_t packed[2];
        for (std::size_t beyond : {0, 1}) {
            std::vector<uint8_t> data = block;
            const std::vector<uint8_t> filler = RandomSample(window - block.size() + beyond, 6);
            data.insert(data.end(), filler.begin(), filler.end());
            data.insert(data.end(), block.begin(), block.end());
            lzh::DecodeResult r;
            EXPECT_TRUE(RoundTrip(m, data, r) == data) << lzh::MethodId(m) << " " << beyond;
            EXPECT_EQ(r.status, lzh::DecodeStatus::Ok);
            packed[beyond] = lzh::Encode(m, data.data(), data.size()).size();
        }
        EXPECT_GT(packed[1], packed[0] + block.size() * 3 / 4) << lzh::MethodId(m);
    }
}

// A sink that refuses stops decoding at once with every method.
TEST(Codec, StopsWhenTheSinkRefuses) {
    struct RefusingSink : lzh::ByteSink {
        std::size_t taken = 0, calls = 0;
        bool Write(const uint8_t *, std::size_t size) override {
            ++calls;
            taken += size;
            return calls < 2;
        }
    };
    const std::vector<uint8_t> text = TextSample(400000);
    for (lzh::Method m : {lzh::Method::Lh0, lzh::Method::Lh1, lzh::Method::Lh5, lzh::Method::Lh7}) {
        const std::vector<uint8_t> packed = lzh::Encode(m, text.data(), text.size());
        lzh::MemorySource src(packed.data(), packed.size());
        RefusingSink sink;
        const lzh::DecodeResult r = lzh::Decode(m, src, packed.size(), text.size(), sink);
        EXPECT_EQ(r.status, lzh::DecodeStatus::Stopped) << lzh::MethodId(m);
        EXPECT_EQ(sink.calls, 2u) << lzh::MethodId(m);
        EXPECT_LT(sink.taken, text.size()) << lzh::MethodId(m);
    }
}

// -lh2- streams of every shape: escaped lengths, a window longer than 8 KiB, and enough symbols
// and matches to make both adaptive trees halve their weights.
TEST(Codec, DecodesLh2) {
    struct Case {
        const char *what;
        std::vector<uint8_t> data;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"one byte", {42}},
        {"one repeated byte", std::vector<uint8_t>(70000, 'a')},
        {"text", TextSample(300000)},
        {"random", RandomSample(20000, 4)},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> packed = lzhtest::WriteLh2(c.data);
        lzh::MemorySource src(packed.data(), packed.size());
        lzh::VectorSink sink;
        lzh::DecodeResult r = lzh::Decode(lzh::Method::Lh2, src, packed.size(), c.data.size(), sink);
        EXPECT_EQ(r.status, lzh::DecodeStatus::Ok) << c.what;
        EXPECT_TRUE(sink.m_data == c.data) << c.what;
        // Cut short, the stream ends in an error instead of inventing data.
        if (packed.size() > 16) {
            lzh::MemorySource cut(packed.data(), packed.size() / 2);
            lzh::VectorSink partial;
            EXPECT_NE(lzh::Decode(lzh::Method::Lh2, cut, packed.size(), c.data.size(), partial).status,
                      lzh::DecodeStatus::Ok)
                << c.what;
        }
    }
}

TEST(Codec, CompressesText) {
    auto text = TextSample(80000);
    for (lzh::Method m : {lzh::Method::Lh1, lzh::Method::Lh5, lzh::Method::Lh6, lzh::Method::Lh7})
        EXPECT_LT(lzh::Encode(m, text.data(), text.size()).size(), text.size() / 3) << lzh::MethodId(m);
}

TEST(Codec, DamagedStreamsFailWithoutCrashing) {
    auto text = TextSample(50000);
    for (lzh::Method m : {lzh::Method::Lh1, lzh::Method::Lh2, lzh::Method::Lh5, lzh::Method::Lh6, lzh::Method::Lh7,
                          lzh::Method::Lzs, lzh::Method::Lz5}) {
        std::vector<uint8_t> packed = lzh::CanEncode(m)       ? lzh::Encode(m, text.data(), text.size())
                                      : m == lzh::Method::Lh2 ? lzhtest::WriteLh2(text)
                                                              : TextSample(20000);
        std::mt19937 rng(3);
        for (int trial = 0; trial < 40; ++trial) {
            std::vector<uint8_t> bad = packed;
            if (trial % 2)
                bad.resize(rng() % (bad.size() + 1));
            else
                for (int k = 0; k < 4; ++k) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 << (rng() % 8));
            lzh::MemorySource src(bad.data(), bad.size());
            lzh::VectorSink sink;
            lzh::DecodeResult r = lzh::Decode(m, src, bad.size(), text.size(), sink);
            EXPECT_LE(sink.m_data.size(), text.size());
            if (r.status == lzh::DecodeStatus::Ok) {
                EXPECT_EQ(sink.m_data.size(), text.size());
            }
        }
    }
}

// Blocks whose only literal takes no bits: the decoder writes 65,535 bytes per block without
// consuming input and must stay inside its output buffer while doing so.
TEST(Codec, BlocksOfZeroBitCodesStayInTheBuffer) {
    std::vector<uint8_t> packed;
    lzh::BitWriter bits(packed);
    constexpr int kBlocks = 40;
    for (int i = 0; i < kBlocks; ++i) {
        bits.Put(16, 0xFFFF);              // block size
        bits.Put(5, 0), bits.Put(5, 0);    // code-length code: one symbol
        bits.Put(9, 0), bits.Put(9, 'A');  // literals and lengths: 'A' only
        bits.Put(4, 0), bits.Put(4, 0);    // positions: one symbol
    }
    bits.Flush();
    const std::vector<uint8_t> expected(std::size_t{kBlocks} * 0xFFFF, 'A');
    lzh::MemorySource src(packed.data(), packed.size());
    lzh::VectorSink sink;
    const lzh::DecodeResult r = lzh::Decode(lzh::Method::Lh5, src, packed.size(), expected.size(), sink);
    EXPECT_EQ(r.status, lzh::DecodeStatus::Ok);
    EXPECT_TRUE(sink.m_data == expected);
}

// Zero bits after the packed data would decode as a valid block of 65,535 zero bytes: a stream
// that needs them is damaged, whatever its CRC says.
TEST(Codec, StreamsEndAtTheirPackedData) {
    const uint8_t blockSizeOnly[] = {0xFF, 0xFF};
    for (lzh::Method m : {lzh::Method::Lh5, lzh::Method::Lh6, lzh::Method::Lh7}) {
        lzh::MemorySource src(blockSizeOnly, sizeof blockSizeOnly);
        lzh::VectorSink sink;
        const lzh::DecodeResult r = lzh::Decode(m, src, sizeof blockSizeOnly, 0xFFFF, sink);
        EXPECT_EQ(r.status, lzh::DecodeStatus::BadData) << lzh::MethodId(m);
    }
}
