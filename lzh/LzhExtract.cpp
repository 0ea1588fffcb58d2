#include "LzhExtract.h"

#include <cctype>

#include "LzhArchive.h"
#include "LzhCodec.h"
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

int StreamLzhMember(const std::string &archivePath, const std::string &memberName, lzh::ByteSink &out) {
    struct FileSource : lzh::ByteSource {
        explicit FileSource(std::FILE *f) : m_f(f) {}
        std::size_t Read(uint8_t *buffer, std::size_t size) override { return std::fread(buffer, 1, size, m_f); }
        std::FILE *m_f;
    };
    LzhArchive archive;
    int result = 0;
    if (!FindMember(archive, archivePath, memberName, result)) {
        archive.Close();
        return result == LzhDecoder::kDamaged ? result : -1;
    }
    const LzhHeader &h = archive.m_header;
    const lzh::Method method = lzh::MethodFromId(std::string_view(h.m_methodId, 5));
    if (!lzh::CanDecode(method)) {
        archive.Close();
        return -1;
    }
    FileSource source(archive.m_source);
    const lzh::DecodeResult r = lzh::Decode(method, source, h.m_packedSize, h.m_unpackedSize, out);
    archive.Close();
    if (r.status == lzh::DecodeStatus::Stopped) return 2;
    if (r.status != lzh::DecodeStatus::Ok || r.written != h.m_unpackedSize) return LzhDecoder::kDamaged;
    if (h.m_level != -1 && r.crc != h.m_dataCrc) return LzhDecoder::kDamaged;
    return 0;
}
