// The streaming deflate decoder against zlib's encoder: every kind of block, matches across the
// window's wrap, input handed over in awkward pieces, and streams that end wrongly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "Inflate.h"
#include "ZipTestKit.h"

namespace {

// Text, noise, runs of one byte and repeats from far back, 3 MiB in all.
std::string Sample() {
    std::mt19937 rng(11);
    std::string s;
    const char *words[] = {"member ", "header ", "window ", "table ", "stream ", "\n"};
    while (s.size() < (3u << 20)) {
        switch (rng() % 4) {
        case 0:
            for (int i = 0; i < 2000; ++i) s += words[rng() % 6];
            break;
        case 1:
            for (int i = 0; i < 5000; ++i) s += char(rng());
            break;
        case 2: s.append(300 + rng() % 3000, char(rng())); break;
        default:
            if (s.size() > 40000) s += s.substr(s.size() - 32768 + rng() % 100, 4000);
        }
    }
    return s;
}

// Raw deflate of data; flushEvery > 0 puts a flush (an empty stored block) after every so many bytes.
std::string Deflate(const std::string &data, int level, int strategy, std::size_t flushEvery = 0, bool finish = true) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::string out(deflateBound(&z, uLong(data.size())) + 1024 + data.size() / 100, '\0');
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    std::size_t step = flushEvery ? flushEvery : data.size();
    for (std::size_t at = 0; at < data.size() || (at == 0 && data.empty()); at += step ? step : 1) {
        std::size_t n = std::min(step, data.size() - at);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data() + at));
        z.avail_in = uInt(n);
        const bool end = at + n == data.size();
        EXPECT_NE(deflate(&z, end && finish ? Z_FINISH : flushEvery ? Z_SYNC_FLUSH : Z_NO_FLUSH), Z_STREAM_ERROR);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Decodes stream handing over at most piece bytes a time; false when the decoder failed.
bool Inflate(const std::string &stream, std::size_t piece, std::string &out) {
    out.clear();
    unzip32::InflateDecoder d;
    return d.Run(ziptest::PieceReader(stream, piece), [&](const unsigned char *p, std::size_t n) {
        out.append(reinterpret_cast<const char *>(p), n);
        return true;
    });
}

}  // namespace

TEST(Inflate, EveryBlockKindAndAnyInputPieces) {
    const std::string data = Sample();
    struct Case {
        const char *what;
        int level, strategy;
        std::size_t flushEvery, piece;
    };
    const Case cases[] = {
        {"dynamic", 6, Z_DEFAULT_STRATEGY, 0, 1 << 16},
        {"dynamic, best, odd pieces", 9, Z_DEFAULT_STRATEGY, 0, 1000},
        {"stored blocks", 0, Z_DEFAULT_STRATEGY, 0, 4093},
        {"fixed codes", 6, Z_FIXED, 0, 1 << 16},
        {"codes without matches", 6, Z_HUFFMAN_ONLY, 0, 1 << 16},
        {"runs only", 6, Z_RLE, 0, 1 << 16},
        {"empty stored blocks between", 1, Z_DEFAULT_STRATEGY, 70001, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        EXPECT_TRUE(Inflate(Deflate(data, c.level, c.strategy, c.flushEvery), c.piece, out));
        EXPECT_TRUE(out == data) << out.size() << " bytes of " << data.size();
    }
    std::string out;
    EXPECT_TRUE(Inflate(Deflate("", 6, Z_DEFAULT_STRATEGY), 1, out));
    EXPECT_TRUE(out.empty());
}

TEST(Inflate, StreamsThatEndWronglyFail) {
    const std::string data = Sample().substr(0, 600000);
    const std::string good = Deflate(data, 6, Z_DEFAULT_STRATEGY);
    std::string out;
    EXPECT_FALSE(Inflate(good.substr(0, good.size() / 2), 1 << 16, out));
    EXPECT_FALSE(Inflate(good.substr(0, good.size() - 1), 1 << 16, out));
    EXPECT_FALSE(Inflate(Deflate(data, 6, Z_DEFAULT_STRATEGY, 100000, false), 1 << 16, out));    // no final block
    EXPECT_FALSE(Inflate(std::string("\x07", 1), 1, out));                                       // block type 3
    EXPECT_FALSE(Inflate(Deflate(data, 0, Z_DEFAULT_STRATEGY).substr(0, 40000), 1 << 16, out));  // stored, cut
    // A fixed-code block whose first code is a match: a distance before the start of the output.
    EXPECT_FALSE(Inflate(std::string("\x03\x02", 2), 1, out));
    // A sink that stops stops the decoder.
    unzip32::InflateDecoder d;
    EXPECT_FALSE(
        d.Run(ziptest::PieceReader(good, good.size()), [](const unsigned char *, std::size_t) { return false; }));
}
