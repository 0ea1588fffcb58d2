#include <gtest/gtest.h>

#include <chrono>

#include "LzhTestSupport.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhExtract.h"

using namespace lzhtest;

// Seeded mutations of peer archives: the walker and the decoder end, report and stay in bounds.
TEST(LzhFuzz, MutatedArchivesNeverCrashOrHang) {
    const std::string folder = FreshFolder("fuzz");
    const std::string path = folder + "/m.lzh";
    uint32_t x = 12345;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 8;
    };
    const auto start = std::chrono::steady_clock::now();
    int rounds = 0;
    for (int level = 0; level <= 2; ++level)
        for (const char *method : {"o5", "o6"}) {
            const Bytes original = ReadFile(SmallPeerArchive(level, method));
            for (int round = 0; round < 80; ++round, ++rounds) {
                Bytes file = original;
                const unsigned kind = next() % 4;
                if (kind == 0) {
                    file.resize(next() % file.size());  // truncation
                } else {
                    // Bit flips, mostly in the headers and the first compressed bytes.
                    const int flips = 1 + static_cast<int>(next() % 8);
                    const std::size_t span = kind == 1 ? std::min<std::size_t>(file.size(), 200) : file.size();
                    for (int f = 0; f < flips; ++f) file[next() % span] ^= static_cast<uint8_t>(1u << (next() % 8));
                }
                WriteFile(path, file);
                LzhArchive walker;
                ASSERT_TRUE(walker.Open(Dos(path), false));
                int error = 0, members = 0;
                while (walker.ReadHeader(error, false) && members < 100) ++members;
                EXPECT_LE(members, 3);
                walker.Close();
                for (const auto &name : SmallPeerNames()) {
                    const LzhExtraction e = DecodeLzhMember(nullptr, Dos(path), name);
                    if (e.block)
                        EXPECT_LE(e.size, e.block.capacity() - 1);
                    else
                        EXPECT_TRUE(e.result == 0 || e.result == 3) << e.result;
                }
            }
        }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("rounds", rounds);
    EXPECT_LT(seconds, 60.0);
}
