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
