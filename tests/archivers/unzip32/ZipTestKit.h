/*
 * Builds small ZIP archives in memory, hands streams out in pieces and runs unzip32 commands for
 * the tests. An archive grows in two strings at once: local headers with their data in one,
 * central records in the other. They are joined with the end record only when all members are in,
 * because that record needs both sizes. Commands go through the common test kit to
 * unzip32::RunCommand, so a test gets the result code and text without starting a program.
 */
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include <zlib.h>

#include "ZipCommands.h"
#include "common/ArchiverTestKit.h"
#include "common/ErrorCodes.h"

namespace ziptest {

// A stored ZIP archive of the given members, names as given (any separator).  extraCentral: one
// central record more per name listed there, pointing at that member's local header again.
struct ZipMember {
    std::string name, data;
};
inline std::string StoredZip(const std::vector<ZipMember> &members, const std::vector<std::string> &again = {}) {
    // Appends the low n bytes of v, least significant first, as ZIP stores its numbers: 0x5821 in
    // two bytes becomes 21 58.
    auto le = [](std::string &s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    std::string body, central;
    uint16_t count = 0;
    // Adds one central record and counts it. Repeated names call it again with the same offset, so
    // count can exceed the number of members; it is 16 bits wide, like its field in the end
    // record.
    auto record = [&](const ZipMember &m, uint32_t offset, uint32_t crc) {
        central += "PK\x01\x02";
        le(central, 20, 2), le(central, 20, 2), le(central, 0, 2), le(central, 0, 2);
        // The time is 12 << 11; the date is 44 years after 1980 in the bits from 9 up, then month
        // 1 and day 1.
        le(central, 0x6000, 2), le(central, 0x5821, 2);  // 12:00:00, 2024-01-01
        le(central, crc, 4), le(central, uint32_t(m.data.size()), 4), le(central, uint32_t(m.data.size()), 4);
        le(central, uint32_t(m.name.size()), 2), le(central, 0, 2), le(central, 0, 2), le(central, 0, 2);
        le(central, 0, 2), le(central, 0, 4), le(central, offset, 4);
        central += m.name;
        ++count;
    };
    for (const ZipMember &m : members) {
        uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(m.data.data()), uInt(m.data.size())));
        // Taken before the signature is appended, so it is where this header starts. It holds for
        // the finished file too, because body comes first there.
        uint32_t offset = uint32_t(body.size());
        body += "PK\x03\x04";
        le(body, 20, 2), le(body, 0, 2), le(body, 0, 2), le(body, 0x6000, 2), le(body, 0x5821, 2);
        le(body, crc, 4), le(body, uint32_t(m.data.size()), 4), le(body, uint32_t(m.data.size()), 4);
        le(body, uint32_t(m.name.size()), 2), le(body, 0, 2);
        body += m.name + m.data;
        record(m, offset, crc);
        for (const std::string &a : again)
            if (a == m.name) record(m, offset, crc);
    }
    std::string end = "PK\x05\x06";
    le(end, 0, 2), le(end, 0, 2), le(end, count, 2), le(end, count, 2);
    // The central directory starts right where body ends, so the size of body is its offset.
    le(end, uint32_t(central.size()), 4), le(end, uint32_t(body.size()), 4), le(end, 0, 2);
    return body + central + end;
}

// A streaming decoder's input: stream handed over at most piece bytes a call, then 0.
inline auto PieceReader(const std::string &stream, std::size_t piece) {
    // The stream is held by reference and must outlive the reader; the position lives in the
    // closure. Ten bytes with a piece of 4 come out as 4, 4, 2 and then 0.
    return [&stream, piece, at = std::size_t{0}](unsigned char *buf, std::size_t cap) mutable {
        const std::size_t n = std::min({cap, piece, stream.size() - at});
        std::copy(stream.begin() + long(at), stream.begin() + long(at + n), buf);
        at += n;
        return n;
    };
}

inline std::string Fixture(const std::string &name) { return std::string(TANSU_FIXTURE_DIR) + "/unzip32/" + name; }

using Result = testkit::CommandResult;
inline Result Zip(const std::string &command) { return testkit::RunCore(unzip32::RunCommand, command); }
inline std::string Extract(const std::string &switches, const std::string &archive, const std::string &dest,
                           const std::string &names = "", int expected = archivers::kOk) {
    return testkit::ExtractWith(unzip32::RunCommand, switches, archive, dest, names, expected);
}

}  // namespace ziptest
