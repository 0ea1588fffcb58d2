#include "archive/MemberBuffer.h"

#include <cstdio>

#include "archive/ArchiverLibrary.h"
#include "lzh/LzhExtract.h"
#include "lzh/LzhUi.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "settings/AppSettings.h"

namespace {

// A member name that stays inside the work folder and inside its quotes on a command line.
bool IsSafeMemberName(const std::string &name) {
    if (name.empty() || name.find('"') != std::string::npos || name.find(':') != std::string::npos) return false;
    const std::string path = platform::ToBackslashes(name);
    if (path[0] == '\\') return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !(path[end] == '\\' && !platform::IsTrailPosition(path, end))) ++end;
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// '\' -> '/' outside double-byte characters.
std::string ToSlashes(const std::string &name) {
    std::string out = name;
    for (std::size_t i = 0; i < out.size(); i += platform::CharLengthAt(out, i))
        if (out[i] == '\\' && platform::CharLengthAt(out, i) == 1) out[i] = '/';
    return out;
}

}  // namespace

MemberBuffer::MemberBuffer() = default;

MemberBuffer::~MemberBuffer() = default;

void MemberBuffer::AttachLibrary(int kind, ArchiverLibrary *library) {
    if (kind >= kLzh && kind <= kArj) m_libraries[kind - 1] = library;
}

void MemberBuffer::FreeText() {
    m_data.reset();
    m_dataSize = 0;
}

MemoryBlock MemberBuffer::ExtractToMemory(void *window, const std::string &archivePath, const std::string &memberName,
                                          int64_t &result) {
    result = kNotFound;
    if (m_workArea.RecordTempFile(std::string_view(memberName), false) || AppSettings::Global().UseLhaDecode == 0 ||
        m_archiveKind != kLzh)
        return {};
    // The catalogue names folders with '\', the LZH headers with '/'.
    LzhExtraction x = DecodeLzhMember(window, archivePath, ToSlashes(memberName));
    if (x.block) {
        result = x.size;
        return std::move(x.block);
    }
    result = x.result;
    if (result == kCancelled) platform::Warn(platform::Sjis("解凍を中断しました。"));
    return {};
}

std::string MemberBuffer::ExtractToWorkFolder(void *window, const std::string &archivePath,
                                              const std::string &memberName) {
    m_window = window;
    m_archivePath = archivePath;
    m_memberName = memberName;
    if (m_archiveKind < kLzh || m_archiveKind > kArj || !m_libraries[m_archiveKind - 1]) return {};
    if (!IsSafeMemberName(memberName)) return {};
    const std::string folder = m_workArea.GetWorkFolder();
    if (folder.empty()) return {};
    const std::string target = m_workArea.CopyPath(memberName);
    if (target.empty()) return {};
    if (m_archiveKind == kZip) {
        const std::string parent = platform::FolderPart(target);
        if (!IsExistingFolder(parent)) CreateFolderPath(parent);
    }
    if (m_workArea.RecordTempFile(std::string_view(memberName), false)) return target;

    char command[4096];
    int n;
    switch (m_archiveKind) {
    case kLzh:
        n = std::snprintf(command, sizeof command, "%s -+ -c -jf0 -p2 -jyc1 -jyn1 -jyo1 \"%s\" \"%s\" \"%s\"", "x",
                          archivePath.c_str(), folder.c_str(), memberName.c_str());
        break;
    case kZip:
        // Quoted, so that blanks in a name cannot split it into further arguments; -j keeps the
        // member's folders, since the copy is looked for under its full name.
        n = std::snprintf(command, sizeof command, "%s -j -o \"%s\" \"%s\" \"%s\"", "-x", archivePath.c_str(),
                          folder.c_str(), memberName.c_str());
        break;
    default:
        n = std::snprintf(command, sizeof command, "%s -c -p -hk -jyc+ -jyn+ -jyo+ \"%s\" \"%s\" \"%s\"", "x",
                          archivePath.c_str(), folder.c_str(), memberName.c_str());
        break;
    }
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof command) return {};
    char output[1024] = {};
    const bool ok = m_libraries[m_archiveKind - 1]->Execute(window, command, output, sizeof output);
    if (const auto &hooks = GetLzhUiHooks(); hooks.restoreFocus) hooks.restoreFocus(window);
    if (!ok || !platform::FileExists(target)) return {};
    m_workArea.RecordTempFile(std::string_view(memberName), true);
    return target;
}

bool MemberBuffer::LoadMember(void *window, const std::string &archivePath, const std::string &memberName) {
    BeginLoad();
    int64_t result = 0;
    MemoryBlock block = ExtractToMemory(window, archivePath, memberName, result);
    const bool decoded = static_cast<bool>(block);
    if (decoded) {
        FreeText();
        m_data = std::move(block);
        m_dataSize = static_cast<uint32_t>(result);
        m_cancel = false;
        m_window = window;
        m_archivePath = archivePath;
        m_memberName = memberName;
        // A split the user cancelled ends the load; the library is not asked again.
        return BuildLines();
    }
    if (result == kCancelled) return false;

    const std::string path = ExtractToWorkFolder(window, archivePath, memberName);
    if (path.empty()) return false;
    platform::UniqueFile file(platform::OpenFile(path, "rb"));
    if (!file) return false;
    std::fseek(file.get(), 0, SEEK_END);
    const long length = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    if (length <= 0) {
        file.reset();
        platform::DeleteFile(path);
        FreeText();
        return false;
    }
    FreeText();
    MemoryBlock data = MemoryBlock::Allocate(static_cast<std::size_t>(length) + 1);
    if (!data ||
        std::fread(data.data(), 1, static_cast<std::size_t>(length), file.get()) != static_cast<std::size_t>(length))
        return false;
    m_data = std::move(data);
    m_dataSize = static_cast<uint32_t>(length);
    m_cancel = false;
    return BuildLines();
}
