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
uint32_t Get32(const uint8_t *p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
void Put16(uint8_t *p, unsigned v) { p[0] = static_cast<uint8_t>(v); p[1] = static_cast<uint8_t>(v >> 8); }
void Put32(uint8_t *p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i)); }
}  // namespace

LzhArchive::LzhArchive() = default;

LzhArchive::~LzhArchive() { Close(); }

std::size_t LzhArchive::ReadSource(void *data, std::size_t length)
{
    return m_source ? std::fread(data, 1, length, m_source) : 0;
}

bool LzhArchive::SeekSource(uint64_t position)
{
    return m_source && fseeko(m_source, static_cast<off_t>(position), SEEK_SET) == 0;
}

uint64_t LzhArchive::SourcePosition()
{
    const off_t pos = m_source ? ftello(m_source) : -1;
    return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

bool LzhArchive::WriteWork(const void *data, std::size_t length)
{
    if (!m_work || std::fwrite(data, 1, length, m_work) != length) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

bool LzhArchive::Open(const std::string &path, bool rewrite, bool stampArchive)
{
    Close();
    m_sourcePath = path;
    m_source = platform::OpenFile(path, "rb");
    if (!m_source)
        return false;
    fseeko(m_source, 0, SEEK_END);
    m_length = SourcePosition();
    SeekSource(0);

    if (rewrite) {
        const std::string temp = platform::GetTempPath();
        const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(temp.empty() ? 'T' : temp[0])));
        const uint64_t freeBytes = platform::GetDiskFreeBytes64(std::string{drive, ':', '\\'}).value_or(0);
        if (!(m_length < freeBytes)) {
            char text[256];
            std::snprintf(text, sizeof text,
                          platform::Sjis("ドライブ名 : %c:, 空き容量 : %ld ﾊﾞｲﾄ\n作業用ドライブに十分な空きがありません。").c_str(),
                          drive, static_cast<long>(freeBytes));
            platform::MessageBeep(platform::MB_ICONSTOP);
            platform::MessageBox(text, platform::MB_OK | platform::MB_ICONSTOP);
            Close();
            return false;
        }
        m_workPath = platform::GetTempFileName(temp, "TNS");
        m_work = m_workPath.empty() ? nullptr : platform::OpenFile(m_workPath, "wb");
        if (!m_work) {
            if (!m_workPath.empty())
                platform::DeleteFile(m_workPath);
            m_workPath.clear();
            platform::MessageBeep(platform::MB_ICONSTOP);
            platform::MessageBox(platform::Sjis("データ転送中にエラーが発生しました。"), platform::MB_OK | platform::MB_ICONSTOP);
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

void LzhArchive::Close()
{
    if (m_source)
        std::fclose(m_source);
    m_source = nullptr;
    if (m_work && std::fclose(m_work) != 0)
        m_writeFailed = true;
    m_work = nullptr;
    m_headerBuffer.clear();
    m_headerBuffer.shrink_to_fit();
    m_copyBuffer.clear();
    m_copyBuffer.shrink_to_fit();
}

uint8_t LzhArchive::HeaderChecksum(const uint8_t *buffer)
{
    unsigned sum = 0;
    for (unsigned i = 0; i < buffer[0]; ++i)
        sum += buffer[2 + i];
    return static_cast<uint8_t>(sum);
}

uint16_t LzhArchive::Crc16(const uint8_t *buffer, std::size_t length) const
{
    return UpdateCrc16(m_crcTable, 0, buffer, length);
}

void LzhArchive::FindFirstHeader()
{
    constexpr std::size_t kChunk = 65536, kLook = 32;
    std::vector<uint8_t> chunk(kChunk + kLook);
    uint64_t base = 0;
    while (base < m_length) {
        if (!SeekSource(base))
            break;
        const std::size_t got = ReadSource(chunk.data(), chunk.size());
        if (got < 5)
            break;
        const std::size_t limit = std::min(got - 4, kChunk);
        for (std::size_t p = 0; p < limit; ++p) {
            const uint64_t at = base + p;
            if (at < 2 || chunk[p] != '-' || chunk[p + 4] != '-')
                continue;
            // Quick rejections of what ReadHeader would refuse anyway.
            if (p + 18 < got && chunk[p + 18] > 2)
                continue;
            if (p >= 2 && chunk[p - 2] == 0)
                continue;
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

bool LzhArchive::WalkExtendedHeader(int start, int size, std::string &fileName, std::string &directory,
                                    bool &sawFileName)
{
    const uint8_t *b = m_headerBuffer.data();
    const uint8_t type = b[start];
    const uint8_t *data = b + start + 1;
    const int length = size - 3;
    switch (type) {
    case 0x00:
        if (length >= 2) {
            m_header.m_headerCrc = Get16(data);
            m_header.m_headerCrcOffset = start + 1;
            if (size > 5)
                m_header.m_info = data[2];
        }
        break;
    case 0x01:
        fileName.assign(reinterpret_cast<const char *>(data), static_cast<std::size_t>(length));
        sawFileName = true;
        break;
    case 0x02:
        directory.assign(reinterpret_cast<const char *>(data), static_cast<std::size_t>(length));
        break;
    case 0x40:
        if (m_header.m_osId == 'M' && length >= 2)
            m_header.m_attributeBits = Get16(data);
        break;
    default:
        break;
    }
    return true;
}

namespace {
// Directory part followed by the file name, separators normalised.
std::string JoinName(std::string directory, const std::string &fileName)
{
    NormaliseLzhName(directory);
    if (!directory.empty() && LzhFileNamePosition(directory) != directory.size())
        directory += '/';
    directory += fileName;
    NormaliseLzhName(directory);
    return directory;
}
}  // namespace

bool LzhArchive::ReadBaseLevel01(int &error)
{
    uint8_t *b = m_headerBuffer.data();
    auto &h = m_header;
    const int H = b[0];
    h.m_dosStamp = Get32(b + 15);
    h.m_stamp = DosStampToCalendar(h.m_dosStamp);
    if (H + 2 < 22)
        return false;
    const std::size_t rest = static_cast<std::size_t>(H + 2 - 21);
    if (ReadSource(b + 21, rest) < rest) {
        if (b[0] != 0x1A)
            error = kLzhMalformed;
        return false;
    }
    if (HeaderChecksum(b) != b[1]) {
        if (b[0] != 0x1A)
            error = kLzhBadChecksum;
        return false;
    }
    const int N = b[21];
    const int room = H + 2 - N;
    if (room < 22 || (h.m_level == 1 && room < 27)) {
        error = kLzhMalformed;
        return false;
    }
    if (room >= 24)
        h.m_dataCrc = Get16(b + 22 + N);
    else
        h.m_level = -1;
    if (room >= 25)
        h.m_osId = b[24 + N];
    h.m_baseLength = h.m_headerLength = m_headerBytes = H + 2;
    m_nextHeader = SourcePosition() + h.m_packedSize;

    std::string baseName(reinterpret_cast<const char *>(b + 22), static_cast<std::size_t>(N));
    if (h.m_level != 1) {
        NormaliseLzhName(baseName);
        h.m_name = std::move(baseName);
        return true;
    }

    std::string fileName = baseName, directory;
    bool sawFileName = false;
    int end = H + 2;
    unsigned size = Get16(b + H);
    uint32_t extended = 0;
    while (size != 0) {
        if (size < 3 || end + static_cast<int>(size) > kHeaderBufferSize) {
            error = kLzhMalformed;
            return false;
        }
        if (ReadSource(b + end, size) < size) {
            error = kLzhMalformed;
            return false;
        }
        WalkExtendedHeader(end, static_cast<int>(size), fileName, directory, sawFileName);
        end += static_cast<int>(size);
        extended += size;
        size = Get16(b + end - 2);
    }
    if (extended > h.m_packedSize) {
        error = kLzhMalformed;
        return false;
    }
    h.m_packedSize -= extended;
    h.m_headerLength = m_headerBytes = end;
    h.m_name = JoinName(directory, fileName);
    return true;
}

bool LzhArchive::ReadLevel2(int &error)
{
    uint8_t *b = m_headerBuffer.data();
    auto &h = m_header;
    const int T = Get16(b);
    if (T < 26) {
        error = kLzhMalformed;
        return false;
    }
    const std::size_t rest = static_cast<std::size_t>(T - 21);
    if (ReadSource(b + 21, rest) < rest) {
        error = kLzhMalformed;
        return false;
    }
    h.m_headerLength = m_headerBytes = T;
    h.m_baseLength = 26;
    h.m_stamp = Get32(b + 15);
    h.m_dataCrc = Get16(b + 21);
    h.m_osId = b[23];

    std::string fileName, directory;
    bool sawFileName = false;
    int start = 26;
    unsigned size = Get16(b + 24);
    while (size != 0) {
        if (size < 3 || start + static_cast<int>(size) > T) {
            error = kLzhMalformed;
            return false;
        }
        WalkExtendedHeader(start, static_cast<int>(size), fileName, directory, sawFileName);
        start += static_cast<int>(size);
        size = Get16(b + start - 2);
    }
    m_nextHeader = SourcePosition() + h.m_packedSize;
    if (h.m_headerCrcOffset < 0) {
        error = kLzhNoHeaderCrc;
        return false;
    }
    h.m_name = JoinName(directory, fileName);
    return true;
}

bool LzhArchive::ReadHeader(int &error, bool copying)
{
    error = kLzhEnd;
    if (m_headerBuffer.empty())
        return false;
    std::fill(m_headerBuffer.begin(), m_headerBuffer.end(), 0);
    m_headerBytes = 0;
    m_header = LzhHeader{};

    if (!copying) {
        if (!SeekSource(m_nextHeader))
            return false;
    } else {
        const uint64_t pos = SourcePosition();
        if (m_nextHeader > pos && !CopyData(m_nextHeader - pos, m_progress))
            return false;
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
    if (ReadSource(b, 21) < 21 || b[0] == 0)
        return atEnd();
    auto &h = m_header;
    std::memcpy(h.m_methodId, b + 2, 5);
    h.m_methodId[5] = 0;
    h.m_packedSize = Get32(b + 7);
    h.m_unpackedSize = Get32(b + 11);
    h.m_attributeBits = b[19];
    h.m_level = b[20];

    bool ok;
    if (h.m_level == 0 || h.m_level == 1) {
        ok = ReadBaseLevel01(error);
    } else if (h.m_level == 2) {
        ok = ReadLevel2(error);
    } else {
        error = kLzhBadLevel;
        ok = false;
    }
    if (!ok) {
        if (b[0] == 0x1A)
            error = kLzhEnd;  // a text end-of-file mark that starts no valid header
        return error == kLzhEnd ? atEnd() : false;
    }

    if (h.m_headerCrcOffset >= 0) {
        uint8_t *field = b + h.m_headerCrcOffset;
        const uint16_t stored = Get16(field);
        Put16(field, 0);
        const uint16_t crc = Crc16(b, static_cast<std::size_t>(h.m_headerLength));
        Put16(field, stored);
        if (crc != stored) {
            error = b[0] == 0x1A ? kLzhEnd : kLzhBadHeaderCrc;
            return error == kLzhEnd ? atEnd() : false;
        }
    }
    h.m_fileName = LzhFileNamePosition(h.m_name);
    return true;
}

bool LzhArchive::WriteHeader()
{
    if (m_stampArchive && m_header.m_stamp > m_newest)
        m_newest = m_header.m_stamp;
    return WriteWork(m_headerBuffer.data(), static_cast<std::size_t>(m_headerBytes));
}

void LzhArchive::SealHeader()
{
    uint8_t *b = m_headerBuffer.data();
    if (m_header.m_level <= 1)
        b[1] = HeaderChecksum(b);
    if (m_header.m_headerCrcOffset >= 0) {
        uint8_t *field = b + m_header.m_headerCrcOffset;
        Put16(field, 0);
        const uint16_t crc = Crc16(b, static_cast<std::size_t>(m_header.m_headerLength));
        Put16(field, crc);
        m_header.m_headerCrc = crc;
    }
}

bool LzhArchive::BuildHeader()
{
    auto &h = m_header;
    if (m_headerBuffer.size() < static_cast<std::size_t>(kHeaderBufferSize))
        return false;
    uint8_t *b = m_headerBuffer.data();
    const int level = h.m_level;
    const std::string_view fileName = h.FileName();
    const std::string_view directory = h.Directory();
    std::memset(b, 0, 32);

    std::memcpy(b + 2, h.m_methodId, 5);
    Put32(b + 7, h.m_packedSize);
    Put32(b + 11, h.m_unpackedSize);
    b[19] = 0x20;
    b[20] = static_cast<uint8_t>(level < 0 ? 0 : level);
    int pos;
    // A level-1 file name too long for the base header goes into an extended header.
    const bool longLevel1Name = level == 1 && fileName.size() > 230;
    if (level <= 1) {
        const std::string_view stored = level == 1 ? (longLevel1Name ? std::string_view() : fileName)
                                                   : std::string_view(h.m_name);
        if (stored.size() > 230)
            return false;  // the base header's size is one byte
        b[21] = static_cast<uint8_t>(stored.size());
        if (!stored.empty())
            std::memcpy(b + 22, stored.data(), stored.size());
        // The stored stamp is kept as it was when the time did not change.
        if (DosStampToCalendar(h.m_dosStamp) != h.m_stamp)
            h.m_dosStamp = CalendarToDosStamp(h.m_stamp);
        Put32(b + 15, h.m_dosStamp);
        pos = 22 + static_cast<int>(stored.size());
        if (level != -1) {
            Put16(b + pos, h.m_dataCrc);
            pos += 2;
        }
    } else {
        Put32(b + 15, static_cast<uint32_t>(h.m_stamp));
        Put16(b + 21, h.m_dataCrc);
        pos = 23;
    }
    h.m_headerCrcOffset = -1;
    if (level <= 0) {
        b[0] = static_cast<uint8_t>(pos - 2);
        b[19] = static_cast<uint8_t>(h.m_attributeBits);
        b[1] = HeaderChecksum(b);
        h.m_headerLength = h.m_baseLength = m_headerBytes = pos;
        return true;
    }

    b[pos++] = 'M';
    h.m_osId = 'M';
    if (level == 1) {
        b[0] = static_cast<uint8_t>(pos);
        h.m_baseLength = pos + 2;
    } else {
        h.m_baseLength = 26;
    }
    const int limit = kHeaderBufferSize - 1;  // room for the padding byte
    bool any = false;
    auto add = [&](uint8_t type, const void *data, std::size_t length) {
        if (pos + 2 + 1 + static_cast<int>(length) + 2 > limit || length + 3 > 0xFFFF)
            return false;
        Put16(b + pos, static_cast<unsigned>(length + 3));
        b[pos + 2] = type;
        if (length)
            std::memcpy(b + pos + 3, data, length);
        pos += 3 + static_cast<int>(length);
        any = true;
        return true;
    };
    if ((level == 2 || longLevel1Name) && !add(0x01, fileName.data(), fileName.size()))
        return false;
    if (!directory.empty()) {
        std::string dir(directory);
        for (char &c : dir)
            if (c == '/')
                c = static_cast<char>(0xFF);
        if (!add(0x02, dir.data(), dir.size()))
            return false;
    }
    if (h.m_attributeBits != 0x20) {
        uint8_t attr[2];
        Put16(attr, static_cast<unsigned>(h.m_attributeBits));
        if (!add(0x40, attr, 2))
            return false;
    }
    if (any || h.m_info) {
        const uint8_t crc[3] = {0, 0, h.m_info};
        if (!add(0x00, crc, h.m_info ? 3 : 2))
            return false;
        h.m_headerCrcOffset = pos - (h.m_info ? 3 : 2);
    }
    Put16(b + pos, 0);
    pos += 2;
    if (level == 2) {
        if ((pos & 0xFF) == 0)
            b[pos++] = 0;
        if (pos > 0xFFFF)
            return false;
        Put16(b, static_cast<unsigned>(pos));
    }
    h.m_headerLength = m_headerBytes = pos;
    return true;
}

bool LzhArchive::CopyData(uint64_t count, RewriteProgress *progress)
{
    if (m_copyBuffer.size() < kCopyChunk)
        m_copyBuffer.resize(kCopyChunk);
    while (count > 0) {
        const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(count, kCopyChunk));
        const std::size_t got = ReadSource(m_copyBuffer.data(), want);
        lzhhost::PumpEvents();
        if (got == 0)
            break;
        if (!WriteWork(m_copyBuffer.data(), got))
            return false;
        lzhhost::PumpEvents();
        if (progress)
            progress->Step(false, {}, static_cast<uint32_t>(m_length), static_cast<uint32_t>(SourcePosition()));
        count -= got;
    }
    return true;
}
