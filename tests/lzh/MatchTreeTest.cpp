#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "lzh/LzhMatchTree.h"

using lzh::Match;
using lzh::MatchTree;

namespace {

// Text-like bytes with repeats near and far.
std::vector<uint8_t> Sample(unsigned seed, std::size_t size) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data;
    while (data.size() < size) {
        if (data.size() > 300 && rng() % 3 == 0) {
            const std::size_t from = data.size() - 1 - rng() % std::min<std::size_t>(data.size() - 1, 40000);
            const std::size_t n = 3 + rng() % 300;
            for (std::size_t k = 0; k < n; ++k) data.push_back(data[from + k]);
        } else {
            data.push_back(static_cast<uint8_t>('a' + rng() % 6));
        }
    }
    data.resize(size);
    return data;
}

using Found = std::vector<std::vector<std::pair<uint32_t, uint32_t>>>;

// The matches of the first `visit` positions of data[0, size) (every 7th position only skipped),
// as (length, distance) pairs.
Found Walk(const uint8_t *data, std::size_t size, std::size_t visit, uint32_t window) {
    MatchTree tree(data, size, window, 256, 48);
    std::vector<Match> room(tree.MaxMatches());
    Found found(visit);
    for (std::size_t pos = 0; pos < visit; ++pos) {
        if (pos % 7 == 3) {
            tree.Skip(pos);
            continue;
        }
        for (Match *m = room.data(), *end = tree.FindAll(pos, room.data()); m != end; ++m)
            found[pos].emplace_back(uint32_t{m->length}, uint32_t{m->distance});
    }
    return found;
}

template <typename Fn>
void OnNewThread(Fn fn) {
    std::thread(fn).join();
}

}  // namespace

// A thread's trees share their tables one after another (and a second tree alive at once gets
// its own): what earlier trees left behind never shows in the matches of a later one.
TEST(MatchTree, MatchesDoNotDependOnTheTreesBeforeInTheThread) {
    const std::vector<uint8_t> data = Sample(1, 70000), other = Sample(2, 50000);
    auto walk = [&] { return Walk(data.data(), data.size(), data.size(), 8192); };
    Found alone;
    OnNewThread([&] { alone = walk(); });
    std::size_t matches = 0;
    for (const auto &m : alone) matches += m.size();
    ASSERT_GT(matches, data.size());

    OnNewThread([&] {
        Walk(other.data(), other.size(), other.size(), 65536);  // a wider window first
        EXPECT_EQ(walk(), alone) << "after another tree";
        EXPECT_EQ(walk(), alone) << "the same data again";
        MatchTree held(other.data(), other.size(), 32768, 256, 48);
        EXPECT_EQ(walk(), alone) << "while another tree is alive";
    });

    // Trees of 64 MiB one after another number more than 2^32 positions: the tables start again
    // at one of them, which must not see what the one before it left.
    std::vector<uint8_t> big(std::size_t{64} << 20);
    std::copy(data.begin(), data.end(), big.begin());
    constexpr std::size_t kVisit = 10000;
    Found first;
    OnNewThread([&] { first = Walk(big.data(), big.size(), kVisit, 8192); });
    OnNewThread([&] {
        for (int i = 0; i < 70; ++i) ASSERT_EQ(Walk(big.data(), big.size(), kVisit, 8192), first) << i;
    });
}
