#include "archive/DocServices.h"
#include "archive/TansuDoc.h"
#include "settings/AppSettings.h"
#include "settings/WorkArea.h"
#include "lzh/LzhRewrite.h"
#include "archive/MemberTextBuffer.h"

void MemberBufferDeleter::operator()(MemberBuffer *buffer) const { doc_services::DestroyMemberBuffer(buffer); }

namespace doc_services {

namespace {
bool StampArchive() { return AppSettings::Global().GetArchiveOptions().UseTimeStump != 0; }
}  // namespace

ArchiveOptions SwitchOptions() { return AppSettings::Global().GetArchiveOptions(); }

void SetCurrentLibrary(ArchiverLibrary *library) { AppSettings::Global().m_currentLibrary = library; }
ArchiverLibrary *CurrentLibrary() { return AppSettings::Global().m_currentLibrary; }
MemberBuffer *CreateMemberBuffer() { return new MemberTextBuffer(); }
void DestroyMemberBuffer(MemberBuffer *buffer) { delete buffer; }
void AttachLibrary(MemberBuffer *buffer, int kind, ArchiverLibrary *library) {
    buffer->AttachLibrary(kind, library);
    buffer->SetArchiveKind(kind);
}
WorkArea &WorkAreaOf(CTansuDoc &doc) { return doc.GetMemberBuffer().GetWorkArea(); }
bool RewriteTimeStamps(void *owner, const std::string &archive, const std::vector<uint16_t> &selection,
                       int64_t time) {
    return ::RewriteTimeStamps(owner, archive, selection, time, StampArchive());
}
bool RewriteAttributes(void *owner, const std::string &archive, const std::vector<uint16_t> &selection,
                       int bits) {
    return ::RewriteAttributes(owner, archive, selection, bits, StampArchive());
}
bool RewriteOrder(void *owner, const std::string &archive, const std::vector<uint16_t> &order) {
    return ::RewriteOrder(owner, archive, order, StampArchive());
}

}  // namespace doc_services
