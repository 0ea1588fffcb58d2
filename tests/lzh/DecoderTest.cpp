#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "LzhTestSupport.h"
#include "lzh/LzhArchive.h"
#include "lzh/LzhCrc.h"
#include "lzh/LzhDecoder.h"
#include "lzh/LzhExtract.h"
#include "lzh/LzhUi.h"
#include "platform/Cp932.h"
#include "platform/Events.h"

using namespace lzhtest;

namespace {

Bytes Decoded(const LzhExtraction &x) { return x.block ? Bytes(x.block.data(), x.block.data() + x.size) : Bytes{}; }

// Records frame-title changes and answers interrupt polls with a key press from the n-th poll on.
struct UiRecorder {
    static inline std::vector<std::string> titles;
    static inline int polls = 0;
    static inline int pressAt = 0;
    UiRecorder(int pressOnPoll = 0) {
        titles.clear();
        polls = 0;
        pressAt = pressOnPoll;
        LzhUiHooks hooks;
        hooks.frameTitle = [](void *) { return std::string("Tansu32 - a.lzh"); };
        hooks.setFrameTitle = [](void *, std::string_view t) { titles.emplace_back(t); };
        SetLzhUiHooks(hooks);
        platform::EventHooks events;
        events.pollInterrupt = [] {
            ++polls;
            return pressAt && polls >= pressAt ? int(platform::kInterruptOtherKey) : int(platform::kNoInterrupt);
        };
        platform::SetEventHooks(events);
    }
    ~UiRecorder() {
        SetLzhUiHooks(LzhUiHooks{});
        platform::SetEventHooks(platform::EventHooks{});
    }
};

// Re-seals a level-0/1 header at offset at after its bytes were changed.
void FixChecksum(Bytes &file, std::size_t at) {
    unsigned sum = 0;
    for (unsigned i = 0; i < file[at]; ++i) sum += file[at + 2 + i];
    file[at + 1] = static_cast<uint8_t>(sum);
}

}  // namespace

TEST(LzhDecoder, DecodesPeerArchivesByteIdentically) {
    for (int level = 0; level <= 2; ++level)
        for (const char *method : {"z", "o5", "o6"}) {
            const std::string archive = PeerArchive(level, method);
            for (const auto &name : PeerNames(level)) {
                SCOPED_TRACE(archive + " " + name);
                const LzhExtraction x = DecodeLzhMember(nullptr, Dos(archive), name);
                ASSERT_TRUE(x.block);
                EXPECT_EQ(Decoded(x), PeerExtract(archive, name));
                EXPECT_EQ(x.result, static_cast<int>(x.size));
                // The block ends in zero bytes and is a multiple of 4 long.
                EXPECT_EQ(x.block.capacity(), (x.size & ~3u) + 4);
                for (std::size_t i = x.size; i < x.block.capacity(); ++i) EXPECT_EQ(x.block.data()[i], 0);
            }
        }
}

TEST(LzhDecoder, FindsMembersByFullNameWithoutRegardToCase) {
    const std::string archive = Dos(PeerArchive(2, "o5"));
    EXPECT_TRUE(DecodeLzhMember(nullptr, archive, "DIR/Sub/SMALL.txt").block);
    const LzhExtraction bare = DecodeLzhMember(nullptr, archive, "small.txt");
    EXPECT_FALSE(bare.block);
    EXPECT_EQ(bare.result, 0);
    const LzhExtraction backslash = DecodeLzhMember(nullptr, archive, "dir\\sub\\small.txt");
    EXPECT_FALSE(backslash.block);
}

TEST(LzhDecoder, ZeroByteMemberGivesFourZeroBytes) {
    const LzhExtraction x = DecodeLzhMember(nullptr, Dos(PeerArchive(1, "o6")), "empty.dat");
    ASSERT_TRUE(x.block);
    EXPECT_EQ(x.size, 0u);
    EXPECT_EQ(x.block.capacity(), 4u);
}

TEST(LzhDecoder, OtherMethodsAreLeftToTheLibrary) {
    const std::string folder = FreshFolder("lh1");
    Bytes file = ReadFile(PeerArchive(0, "o5"));
    std::memcpy(&file[2], "-lh1-", 5);
    FixChecksum(file, 0);
    WriteFile(folder + "/a.lzh", file);
    const LzhExtraction x = DecodeLzhMember(nullptr, Dos(folder + "/a.lzh"), "text.txt");
    EXPECT_FALSE(x.block);
    EXPECT_EQ(x.result, 0);
    EXPECT_EQ(FindLzhMethod("-LH5-"), FindLzhMethod("-lh5-"));
}

TEST(LzhDecoder, DataFailingItsCrcIsReportedDamaged) {
    const std::string folder = FreshFolder("crc");
    const std::string source = PeerArchive(0, "o5");
    for (bool inData : {false, true}) {
        SCOPED_TRACE(inData ? "data byte changed" : "CRC field changed");
        Bytes file = ReadFile(source);
        const std::size_t N = file[21];
        if (inData)
            file[file[0] + 2 + 3000] ^= 0x10;
        else
            file[22 + N] ^= 0x01;
        FixChecksum(file, 0);
        WriteFile(folder + "/a.lzh", file);
        const LzhExtraction x = DecodeLzhMember(nullptr, Dos(folder + "/a.lzh"), "text.txt");
        EXPECT_FALSE(x.block);
        EXPECT_EQ(x.result, 3);
    }
}

TEST(LzhDecoder, ShowsProgressInTheFrameTitleEveryFourthFlushAfterTheEighth) {
    const std::string folder = FreshFolder("progress");
    WriteFile(folder + "/src/big.txt", SampleText(100000, 3));
    ASSERT_EQ(Shell("cd '" + folder + "/src' && lha a2o5q ../a.lzh big.txt >/dev/null 2>&1"), 0);
    UiRecorder ui;
    LzhArchive archive;
    ASSERT_TRUE(archive.Open(Dos(folder + "/a.lzh"), false));
    int error;
    ASSERT_TRUE(archive.ReadHeader(error, false));
    LzhDecoder decoder;
    const LzhHeader &h = archive.m_header;
    MemoryBlock block =
        decoder.Decode(nullptr, archive.m_source, h.m_unpackedSize, h.m_packedSize, *FindLzhMethod("-lh5-"));
    ASSERT_TRUE(block);
    EXPECT_EQ(decoder.m_flushes, 13);  // twelve full 8192-byte dictionaries and one partial
    ASSERT_EQ(ui.titles.size(), 3u);   // flushes 8 and 12, then the title is put back
    EXPECT_EQ(ui.titles[0], platform::Sjis("解凍中.. 57%"));
    EXPECT_EQ(ui.titles[1], platform::Sjis("解凍中.. 90%"));
    EXPECT_EQ(ui.titles[2], "Tansu32 - a.lzh");
    EXPECT_EQ(decoder.m_crc, h.m_dataCrc);
}

TEST(LzhDecoder, KeyPressCancelsDecodingButNotStoredMembers) {
    UiRecorder ui(1);
    const LzhExtraction x = DecodeLzhMember(nullptr, Dos(PeerArchive(1, "o5")), "text.txt");
    EXPECT_FALSE(x.block);
    EXPECT_EQ(x.result, 1);
    EXPECT_EQ(ui.titles.back(), "Tansu32 - a.lzh");
    const LzhExtraction stored = DecodeLzhMember(nullptr, Dos(PeerArchive(1, "z")), "text.txt");
    EXPECT_TRUE(stored.block);
}

TEST(LzhDecoder, LzhcatWritesTheMemberOrFailsWithAMessage) {
    const std::string archive = PeerArchive(2, "o6");
    const std::string folder = FreshFolder("lzhcat");
    const std::string lzhcat = std::string(TANSU_BIN_DIR) + "/lzhcat";
    EXPECT_EQ(Shell("'" + lzhcat + "' '" + archive + "' dir/sub/small.txt > '" + folder + "/out'"), 0);
    EXPECT_EQ(ReadFile(folder + "/out"), PeerExtract(archive, "dir/sub/small.txt"));
    EXPECT_NE(Shell("'" + lzhcat + "' '" + archive + "' missing.txt 2> '" + folder + "/err'"), 0);
    const Bytes err = ReadFile(folder + "/err");
    EXPECT_NE(std::string(err.begin(), err.end()).find("not found"), std::string::npos);
    EXPECT_NE(Shell("'" + lzhcat + "' '" + folder + "/none.lzh' x 2>/dev/null"), 0);

    // A size the data cannot deliver: lzhcat streams what decodes, then reports the damage.
    Bytes claim = ReadFile(PeerArchive(0, "o6"));
    for (int i = 0; i < 4; ++i) claim[11 + i] = 0xFF;
    FixChecksum(claim, 0);
    WriteFile(folder + "/claim.lzh", claim);
    EXPECT_NE(Shell("'" + lzhcat + "' '" + folder + "/claim.lzh' text.txt > /dev/null 2> '" + folder + "/err'"), 0);
    const Bytes claimErr = ReadFile(folder + "/err");
    EXPECT_NE(std::string(claimErr.begin(), claimErr.end()).find("damaged"), std::string::npos);
}

TEST(LzhDecoder, DamagedStreamsStopAtTheirBoundsAsDamaged) {
    const std::string folder = FreshFolder("bounds");
    const Bytes original = ReadFile(PeerArchive(0, "o6"));
    const std::size_t data = original[0] + 2u;
    auto setSize = [](Bytes &b, std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    struct Case {
        const char *what;
        std::function<void(Bytes &)> damage;
    };
    const Case cases[] = {
        {"uncompressed size too small", [&](Bytes &b) { setSize(b, 11, Get32(b, 11) - 1000); }},
        {"uncompressed size too large", [&](Bytes &b) { setSize(b, 11, Get32(b, 11) * 64); }},
        {"compressed size cut", [&](Bytes &b) { setSize(b, 7, Get32(b, 7) / 3); }},
        {"stream overwritten",
         [&](Bytes &b) {
             for (std::size_t i = 0; i < 200; ++i) b[data + 40 + i] = uint8_t(i * 37);
         }},
        {"first table emptied",
         [&](Bytes &b) {
             b[data + 2] = 0;
             b[data + 3] = 0;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = original;
        c.damage(file);
        FixChecksum(file, 0);
        WriteFile(folder + "/a.lzh", file);
        const LzhExtraction x = DecodeLzhMember(nullptr, Dos(folder + "/a.lzh"), "text.txt");
        EXPECT_FALSE(x.block);
        EXPECT_EQ(x.result, 3);
    }
}

// Below 64 bytes sixteen at a time, from 64 folded by carry-less multiplication where the
// processor has it: every length where one path hands over to another.
TEST(LzhCrc, FastPathsMatchTheTable) {
    const Bytes data = SampleBinary(5000, 11);
    for (std::size_t length : {0u, 1u, 7u, 15u, 16u, 17u, 31u, 32u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 4999u}) {
        EXPECT_EQ(UpdateCrc16Fast(0x1234, data.data(), length),
                  UpdateCrc16(SharedCrcTable(), 0x1234, data.data(), length));
        EXPECT_EQ(UpdateCrc16Fast(0, data.data(), length), Crc16(data.data(), length));
    }
}
