#include "LzhExtract.h"

#include <cctype>

#include "LzhArchive.h"
#include "LzhDecoder.h"
#include "platform/Cp932.h"

bool SameMemberName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (platform::IsLeadByte(x) && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
        } else if (std::tolower(x) != std::tolower(y)) {
            return false;
        }
    }
    return true;
}

namespace {
// Walks to the member; false when it is missing (with damage before it: result 3).
bool FindMember(LzhArchive &archive, const std::string &archivePath, const std::string &memberName, int &result) {
    result = 0;
    if (!archive.Open(archivePath, false)) return false;
    int error = 0;
    while (archive.ReadHeader(error, false))
        if (SameMemberName(archive.m_header.m_name, memberName)) return true;
    if (error != 0) result = LzhDecoder::kDamaged;
    return false;
}

class FileSource : public lzh::ByteSource {
public:
    explicit FileSource(std::FILE *f) : m_f(f) {}
    std::size_t Read(uint8_t *buffer, std::size_t size) override { return std::fread(buffer, 1, size, m_f); }

private:
    std::FILE *m_f;
};
}  // namespace

LzhExtraction DecodeLzhMember(void *window, const std::string &archivePath, const std::string &memberName) {
    LzhExtraction out;
    LzhArchive archive;
    if (FindMember(archive, archivePath, memberName, out.result)) {
        const LzhHeader &h = archive.m_header;
        if (const LzhMethod *method = FindLzhMethod(h.m_methodId)) {
            LzhDecoder decoder;
            out.block = decoder.Decode(window, archive.m_source, h.m_unpackedSize, h.m_packedSize, *method);
            if (out.block && h.m_level != -1 && decoder.m_crc != h.m_dataCrc) {
                out.block.reset();  // bytes that fail their CRC are never handed out as the member
                out.result = LzhDecoder::kDamaged;
            } else if (out.block) {
                out.size = h.m_unpackedSize;
                out.result = static_cast<int>(h.m_unpackedSize);
            } else {
                out.result = decoder.m_error;
            }
        }
    }
    archive.Close();
    return out;
}

LzhStreaming StreamLzhMember(const std::string &archivePath, const std::string &memberName, lzh::ByteSink &sink) {
    LzhStreaming out;
    LzhArchive archive;
    if (FindMember(archive, archivePath, memberName, out.result)) {
        const LzhHeader &h = archive.m_header;
        if (const LzhMethod *method = FindLzhMethod(h.m_methodId)) {
            FileSource source(archive.m_source);
            const lzh::DecodeResult r = lzh::Decode(method->codec, source, h.m_packedSize, h.m_unpackedSize, sink);
            if (r.status == lzh::DecodeStatus::Stopped) {
                out.result = LzhDecoder::kCancelled;
            } else if (r.status != lzh::DecodeStatus::Ok || r.cutShort || (h.m_level != -1 && r.crc != h.m_dataCrc)) {
                out.result = LzhDecoder::kDamaged;
            } else {
                out.ok = true;
                out.size = h.m_unpackedSize;
            }
        }
    }
    archive.Close();
    return out;
}
