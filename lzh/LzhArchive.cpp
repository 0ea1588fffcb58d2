#include "LzhArchive.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "LzhHost.h"
#include "LzhTime.h"
#include "RewriteProgress.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

namespace {
uint16_t Get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put16(uint8_t *p, unsigned v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
}  // namespace

LzhArchive::LzhArchive() = default;

LzhArchive::~LzhArchive() { Close(); }

std::size_t LzhArchive::ReadSource(void *data, std::size_t length) {
    return m_source ? std::fread(data, 1, length, m_source) : 0;
}

bool LzhArchive::SeekSource(uint64_t position) {
    return m_source && fseeko(m_source, static_cast<off_t>(position), SEEK_SET) == 0;
}

uint64_t LzhArchive::SourcePosition() {
    const off_t pos = m_source ? ftello(m_source) : -1;
    return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

bool LzhArchive::WriteWork(const void *data, std::size_t length) {
    if (!m_work || std::fwrite(data, 1, length, m_work) != length) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

bool LzhArchive::Open(const std::string &path, bool rewrite, bool stampArchive) {
    Close();
    m_sourcePath = path;
    m_source = platform::OpenFile(path, "rb");
    if (!m_source) return false;
    fseeko(m_source, 0, SEEK_END);
    m_length = SourcePosition();
    SeekSource(0);

    if (rewrite) {
        const std::string temp = platform::GetTempPath();
        const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(temp.empty() ? 'T' : temp[0])));
        const uint64_t freeBytes = platform::GetDiskFreeBytes64(std::string{drive, ':', '\\'}).value_or(0);
        if (!(m_length < freeBytes)) {
            char text[256];
            std::snprintf(
                text, sizeof text,
                platform::Sjis("ドライブ名 : %c:, 空き容量 : %ld ﾊﾞｲﾄ\n作業用ドライブに十分な空きがありません。")
                    .c_str(),
                drive, static_cast<long>(freeBytes));
            platform::MessageBeep(platform::MB_ICONSTOP);
            platform::MessageBox(text, platform::MB_OK | platform::MB_ICONSTOP);
            Close();
            return false;
        }
        m_workPath = platform::GetTempFileName(temp, "TNS");
        m_work = m_workPath.empty() ? nullptr : platform::OpenFile(m_workPath, "wb");
        if (!m_work) {
            if (!m_workPath.empty()) platform::DeleteFile(m_workPath);
            m_workPath.clear();
            platform::MessageBeep(platform::MB_ICONSTOP);
            platform::MessageBox(platform::Sjis("データ転送中にエラーが発生しました。"),
                                 platform::MB_OK | platform::MB_ICONSTOP);
            Close();
            return false;
        }
        m_stampArchive = stampArchive;
        m_newest = DosStampToCalendar(0);
    }

    m_headerBuffer.assign(kHeaderBufferSize + 4, 0);
    MakeCrcTable(m_crcTable);
    FindFirstHeader();
    return true;
}

void LzhArchive::Close() {
    if (m_source) std::fclose(m_source);
    m_source = nullptr;
    if (m_work && std::fclose(m_work) != 0) m_writeFailed = true;
    m_work = nullptr;
    m_headerBuffer.clear();
    m_headerBuffer.shrink_to_fit();
    m_copyBuffer.clear();
    m_copyBuffer.shrink_to_fit();
}

uint8_t LzhArchive::HeaderChecksum(const uint8_t *buffer) { return LzhHeaderChecksum(buffer); }

uint16_t LzhArchive::Crc16(const uint8_t *buffer, std::size_t length) const {
    return UpdateCrc16(m_crcTable, 0, buffer, length);
}

void LzhArchive::FindFirstHeader() {
    constexpr std::size_t kChunk = 65536, kLook = 32;
    std::vector<uint8_t> chunk(kChunk + kLook);
    uint64_t base = 0;
    while (base < m_length) {
        if (!SeekSource(base)) break;
        const std::size_t got = ReadSource(chunk.data(), chunk.size());
        if (got < 5) break;
        const std::size_t limit = std::min(got - 4, kChunk);
        for (std::size_t p = 0; p < limit; ++p) {
            const uint64_t at = base + p;
            if (at < 2 || chunk[p] != '-' || chunk[p + 4] != '-') continue;
            // Quick rejections of what ReadHeader would refuse anyway.
            if (p + 18 < got && chunk[p + 18] > 2) continue;
            if (p >= 2 && chunk[p - 2] == 0) continue;
            m_nextHeader = at - 2;
            int error = 0;
            if (ReadHeader(error, false)) {
                m_firstHeader = m_nextHeader = at - 2;
                SeekSource(0);
                return;
            }
        }
        base += limit;
    }
    m_firstHeader = m_nextHeader = m_length;
    m_header = LzhHeader{};
    SeekSource(0);
}

namespace {
class SourceInput : public LzhHeaderInput {
public:
    explicit SourceInput(std::FILE *f) : m_f(f) {}
    std::size_t Read(void *data, std::size_t length) override { return m_f ? std::fread(data, 1, length, m_f) : 0; }

private:
    std::FILE *m_f;
};
}  // namespace

bool LzhArchive::ReadHeader(int &error, bool copying) {
    error = kLzhEnd;
    if (m_headerBuffer.empty()) return false;
    std::memset(m_headerBuffer.data(), 0, kLzhHeaderZeroed);
    m_headerBytes = 0;
    m_header = LzhHeader{};

    if (!copying) {
        if (!SeekSource(m_nextHeader)) return false;
    } else {
        const uint64_t pos = SourcePosition();
        if (m_nextHeader > pos && !CopyData(m_nextHeader - pos, m_progress)) return false;
    }

    // At the end the position goes back to where the end was found, so that a copy of the
    // rest carries the end mark and whatever follows it.
    const uint64_t headerStart = SourcePosition();
    auto atEnd = [&] {
        m_nextHeader = headerStart;
        SeekSource(headerStart);
        return false;
    };
    uint8_t *b = m_headerBuffer.data();
    SourceInput input(m_source);
    if (!ReadLzhHeader(input, b, m_header, error)) {
        if (b[0] == 0x1A) error = kLzhEnd;  // a text end-of-file mark that starts no valid header
        return error == kLzhEnd ? atEnd() : false;
    }
    if (m_header.m_level == 2 && m_header.m_headerCrcOffset < 0) {
        error = b[0] == 0x1A ? kLzhEnd : kLzhNoHeaderCrc;
        return error == kLzhEnd ? atEnd() : false;
    }
    m_headerBytes = m_header.m_headerLength;
    m_nextHeader = headerStart + static_cast<uint64_t>(m_headerBytes) + m_header.m_packedSize;
    return true;
}

bool LzhArchive::WriteHeader() {
    if (m_stampArchive && m_header.m_stamp > m_newest) m_newest = m_header.m_stamp;
    return WriteWork(m_headerBuffer.data(), static_cast<std::size_t>(m_headerBytes));
}

void LzhArchive::SealHeader() {
    SealLzhHeader(m_headerBuffer.data(), m_header.m_level, m_header.m_headerLength, m_header.m_headerCrcOffset);
    if (m_header.m_headerCrcOffset >= 0)
        m_header.m_headerCrc = Get16(m_headerBuffer.data() + m_header.m_headerCrcOffset);
}

bool LzhArchive::BuildHeader() {
    auto &h = m_header;
    if (m_headerBuffer.size() < static_cast<std::size_t>(kHeaderBufferSize)) return false;
    const int level = h.m_level;
    const std::string_view fileName = h.FileName();
    const std::string_view directory = h.Directory();
    LzhHeaderLayout layout;
    layout.level = level;
    layout.methodId = h.m_methodId;
    layout.packedSize = h.m_packedSize;
    layout.unpackedSize = h.m_unpackedSize;
    layout.dataCrc = h.m_dataCrc;
    // A level-1 file name too long for the base header goes into an extended header.
    const bool longLevel1Name = level == 1 && fileName.size() > 230;
    if (level <= 1) {
        if (level <= 0 && h.m_name.size() > 230) return false;  // as for level 1 names
        layout.baseName = level == 1 ? (longLevel1Name ? std::string_view() : fileName) : std::string_view(h.m_name);
        // The stored stamp is kept as it was when the time did not change.
        if (DosStampToCalendar(h.m_dosStamp) != h.m_stamp) h.m_dosStamp = CalendarToDosStamp(h.m_stamp);
        layout.timeField = h.m_dosStamp;
    } else {
        layout.timeField = static_cast<uint32_t>(h.m_stamp);
    }
    layout.attribute = static_cast<uint8_t>(level <= 0 ? h.m_attributeBits : 0x20);
    if (level >= 1) {
        layout.osId = 'M';
        h.m_osId = 'M';
        if (level == 2 || longLevel1Name) layout.extended.push_back({0x01, std::string(fileName)});
        if (!directory.empty()) {
            std::string dir(directory);
            for (char &c : dir)
                if (c == '/') c = static_cast<char>(0xFF);
            layout.extended.push_back({0x02, std::move(dir)});
        }
        if (h.m_attributeBits != 0x20) {
            uint8_t attr[2];
            Put16(attr, static_cast<unsigned>(h.m_attributeBits));
            layout.extended.push_back({0x40, std::string(reinterpret_cast<const char *>(attr), 2)});
        }
        if (!layout.extended.empty() || h.m_info) {
            layout.crcRecord = static_cast<int>(layout.extended.size());
            layout.extended.push_back(
                {0x00, h.m_info ? std::string{'\0', '\0', static_cast<char>(h.m_info)} : std::string(2, '\0')});
        }
    }
    LzhComposedHeader composed;
    if (!ComposeLzhHeader(layout, m_headerBuffer.data(), composed)) return false;
    if (level <= 0) m_headerBuffer[1] = HeaderChecksum(m_headerBuffer.data());
    h.m_headerCrcOffset = composed.crcOffset;
    h.m_baseLength = composed.baseLength;
    h.m_headerLength = m_headerBytes = composed.length;
    return true;
}

bool LzhArchive::CopyData(uint64_t count, RewriteProgress *progress) {
    if (m_copyBuffer.size() < kCopyChunk) m_copyBuffer.resize(kCopyChunk);
    while (count > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(count, kCopyChunk));
        const std::size_t got = ReadSource(m_copyBuffer.data(), want);
        lzhhost::PumpEvents();
        if (got == 0) break;
        if (!WriteWork(m_copyBuffer.data(), got)) return false;
        lzhhost::PumpEvents();
        if (progress)
            progress->Step(false, {}, static_cast<uint32_t>(m_length), static_cast<uint32_t>(SourcePosition()));
        count -= got;
    }
    return true;
}
