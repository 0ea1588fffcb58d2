#include "archive/ArchiverLibrary.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

#include "archive/ArchiveCommands.h"
#include "archive/UiHooks.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

namespace {

ArchiverLibrary *g_currentLibrary = nullptr;
constexpr int kZipFormat = 1;

const char *const kCredits[2] = {
    "Archiver library for the LHA and ARJ formats.",
    "ZIP archiver library; uses the zlib compression library.",
};

// Library file by the program search order: the name as written, then with the ".so" suffix
// (also where an installed tree keeps the libraries).
std::optional<std::string> FindLibraryFile(const std::string &dllName) {
    if (auto p = platform::SearchProgramPath(dllName)) return p;
    std::string soName = dllName;
    const std::size_t dot = soName.rfind('.');
    if (dot != std::string::npos) soName = soName.substr(0, dot);
    soName += ".so";
    return platform::SearchLibraryPath(soName);
}

}  // namespace

ArchiverLibrary *CurrentArchiverLibrary() { return g_currentLibrary; }
void SetCurrentArchiverLibrary(ArchiverLibrary *library) { g_currentLibrary = library; }

ArchiverLibrary::ArchiverLibrary(std::string prefix, int creditIndex)
    : m_prefix(std::move(prefix)), m_creditIndex(creditIndex) {}

ArchiverLibrary::~ArchiverLibrary() {
    if (g_currentLibrary == this) g_currentLibrary = nullptr;
    if (m_module) dlclose(m_module);
}

void *ArchiverLibrary::Resolve(const char *suffix) const {
    if (!m_module) return nullptr;
    return dlsym(m_module, (m_prefix + suffix).c_str());
}

bool ArchiverLibrary::IsFound() {
    if (m_found) return true;
    m_path = FileName();
    if (auto found = FindLibraryFile(m_path)) {
        m_path = *found;
        m_foundPath = *found;
        m_found = true;
    }
    return m_found;
}

bool ArchiverLibrary::Load() {
    if (m_loaded) return true;
    auto native = platform::ToNativePath(m_path);
    if (!native) return false;
    m_module = dlopen(native->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_module) return false;
    m_path.clear();
    m_loaded = true;
    return true;
}

bool ArchiverLibrary::EnsureLoaded(bool report) {
    if (!IsFound()) {
        if (report)
            platform::MessageBox(FileName() + platform::Sjis(" が見つかりません。"),
                                 platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    if (!Load()) return false;
    while (IsRunning()) {
        const int answer = platform::MessageBox(FileName() + platform::Sjis(" は他のプロセスが使用中です。"),
                                                platform::MB_RETRYCANCEL | platform::MB_ICONEXCLAMATION);
        if (answer != platform::IDRETRY) return false;
        archive_ui::PumpMessages();
    }
    if (GetBackGroundMode() != 0) SetBackGroundMode(0);
    return true;
}

uint16_t ArchiverLibrary::GetVersion() {
    if (!EnsureLoaded(false)) return 0;
    auto fn = reinterpret_cast<TansuGetVersionFn>(Resolve("GetVersion"));
    return fn ? fn() : 0;
}

bool ArchiverLibrary::IsRunning() {
    auto fn = reinterpret_cast<TansuGetRunningFn>(Resolve("GetRunning"));
    return fn && fn() != 0;
}

int ArchiverLibrary::GetBackGroundMode() {
    auto fn = reinterpret_cast<TansuGetBackGroundModeFn>(Resolve("GetBackGroundMode"));
    return fn ? fn() : 0;
}

int ArchiverLibrary::SetBackGroundMode(int mode) {
    auto fn = reinterpret_cast<TansuSetBackGroundModeFn>(Resolve("SetBackGroundMode"));
    return fn ? fn(mode) : 0;
}

void ArchiverLibrary::SetCursorMode(int mode) {
    if (auto fn = reinterpret_cast<TansuSetCursorModeFn>(Resolve("SetCursorMode"))) fn(mode);
}

bool ArchiverLibrary::CheckArchive(const std::string &path, int mode) {
    if (!EnsureLoaded(false)) return false;
    SetCursorMode(0);
    auto fn = reinterpret_cast<TansuCheckArchiveFn>(Resolve("CheckArchive"));
    return fn && fn(path.c_str(), mode) != 0;
}

bool ArchiverLibrary::Execute(void *owner, const std::string &command, char *output, uint32_t size) {
    m_lastResult = 0;
    if (!EnsureLoaded(true)) return false;
    SetCursorMode(0);
    if (!output) {
        if (!m_buffer) m_buffer.reset(new (std::nothrow) char[m_bufferSize]);
        if (!m_buffer) return false;
        output = m_buffer.get();
        size = static_cast<uint32_t>(m_bufferSize);
    }
    std::memset(output, 0, size);
    auto fn = reinterpret_cast<TansuCommandFn>(Resolve(""));
    if (!fn) {
        m_lastResult = -1;
        return false;
    }
    m_lastResult = fn(owner, command.c_str(), output, size);
    return m_lastResult == TANSU_ARC_OK || m_lastResult == TANSU_ARC_OK_WARNING;
}

namespace {

// The text ends at a NUL with room to spare: a library that cuts its output fills the buffer to
// its last byte, or to the one before when a double-byte character did not fit.
bool TextFits(const std::vector<char> &buffer) {
    const void *nul = std::memchr(buffer.data(), 0, buffer.size());
    return nul && static_cast<const char *>(nul) - buffer.data() + 2 < static_cast<std::ptrdiff_t>(buffer.size());
}

}  // namespace

bool ArchiverLibrary::ExecuteToFit(void *owner, const std::string &command, std::vector<char> &output, bool &fits) {
    fits = false;
    std::size_t size = std::max<std::size_t>(output.size(), 1024);
    for (bool ran = false;; ran = true) {
        try {
            output.assign(size, 0);
        } catch (const std::bad_alloc &) {
            return ran;  // the last run's cut text stays
        }
        const bool ok = Execute(owner, command, output.data(), static_cast<uint32_t>(output.size()));
        if (!ok || TextFits(output)) {
            fits = ok;
            return ok;
        }
        if (size >= kMaxListingSize) return true;
        size = std::min(size * 4, kMaxListingSize);
    }
}

const char *ArchiverLibrary::CreditText() const { return kCredits[m_creditIndex == 1 ? 1 : 0]; }

bool ArchiverLibrary::OpenArchive(void *owner, const std::string &path, uint32_t mode) {
    m_archive = nullptr;
    if (!EnsureLoaded(true)) return false;
    SetCursorMode(0);
    auto fn = reinterpret_cast<TansuOpenArchiveFn>(Resolve("OpenArchive"));
    if (!fn) return false;
    m_archive = fn(owner, path.c_str(), mode);
    return m_archive != nullptr;
}

bool ArchiverLibrary::CloseArchive() {
    if (m_archive) {
        if (auto fn = reinterpret_cast<TansuCloseArchiveFn>(Resolve("CloseArchive"))) fn(m_archive);
        m_archive = nullptr;
    }
    return true;
}

int ArchiverLibrary::FindFirst(const char *pattern, MemberInfo *info) {
    auto first = reinterpret_cast<TansuFindFirstFn>(Resolve("FindFirst"));
    m_findNext = reinterpret_cast<TansuFindNextFn>(Resolve("FindNext"));
    if (!first || !m_archive) return -1;
    return first(m_archive, pattern, info);
}

int ArchiverLibrary::FindNext(MemberInfo *info) {
    if (!m_findNext || !m_archive) return -1;
    return m_findNext(m_archive, info);
}

// ZIP listing ---------------------------------------------------------------------------------

ZipLibrary::~ZipLibrary() { ZipLibrary::CloseArchive(); }

bool ZipLibrary::OpenArchive(void *, const std::string &path, uint32_t) {
    CloseArchive();
    m_listingFailureReported = false;
    if (!EnsureLoaded(true)) return false;
    SetCursorMode(0);
    m_archivePath = path;
    for (uint32_t size = 32768; size >= 1024; size /= 2) {
        try {
            m_listing.assign(size, 0);
        } catch (const std::bad_alloc &) {
            continue;
        }
        m_archive = m_listing.data();
        m_listSize = size;
        return true;
    }
    m_listSize = 0;
    return false;
}

bool ZipLibrary::CloseArchive() {
    if (m_archive) {
        m_lines.clear();
        std::vector<char>().swap(m_listing);
        m_archive = nullptr;
        m_listSize = 0;
    }
    return true;
}

bool ZipLibrary::SetListingForTest(const std::string &text, uint32_t size) {
    CloseArchive();
    m_listingFailureReported = false;
    m_listing.assign(size, 0);
    std::memcpy(m_listing.data(), text.data(), text.size() < size ? text.size() : size);
    m_archive = m_listing.data();
    m_listSize = size;
    return text.size() < size;
}

int ZipLibrary::FindFirst(const char *, MemberInfo *info) {
    if (!m_archive) return -1;
    // The listing buffer grows until the whole listing fits; only one that cannot be held is
    // refused (ParseListing finds it unterminated).
    bool fits = false;
    const bool ok = ExecuteToFit(nullptr, archive_cmd::List(kZipFormat, m_archivePath), m_listing, fits);
    m_archive = m_listing.data();
    m_listSize = static_cast<uint32_t>(m_listing.size());
    if (!ok) {
        CloseArchive();
        return -1;
    }
    return ParseListing(info);
}

int ZipLibrary::ParseListing(MemberInfo *info) {
    if (!m_archive) return -1;
    char *buffer = m_listing.data();
    m_lines.clear();
    const std::size_t size = m_listSize;
    const char *limit = static_cast<const char *>(memchr(buffer, 0, size));
    const std::size_t textEnd = limit ? static_cast<std::size_t>(limit - buffer) : size;
    const char *hyphens = static_cast<const char *>(memmem(buffer, textEnd, "--------------", 14));
    if (!hyphens) return -1;
    std::size_t pos = static_cast<std::size_t>(hyphens - buffer);
    std::size_t lineStart = pos;
    bool terminated = false;
    for (; pos < size; ++pos) {
        if (buffer[pos] == '\n') {
            buffer[pos] = 0;
            if (pos > lineStart) m_lines.push_back(buffer + lineStart);
            lineStart = pos + 1;
        } else if (buffer[pos] == 0) {
            m_lines.push_back(buffer + lineStart);
            terminated = true;
            break;
        }
    }
    if (!terminated) {
        platform::MessageBox(platform::Sjis("書庫内のデータが大きすぎて扱えません。"),
                             platform::MB_OK | platform::MB_ICONEXCLAMATION);
        m_listingFailureReported = true;
        CloseArchive();
        return -1;
    }
    m_lineIndex = 0;
    return FindNext(info);
}

namespace {

bool TwoDigits(const char *s, int &value) {
    if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return false;
    value = (s[0] - '0') * 10 + (s[1] - '0');
    return true;
}

}  // namespace

int ZipLibrary::FindNext(MemberInfo *info) {
    info->flag = 0;
    for (;;) {
        ++m_lineIndex;
        if (m_lines.empty() || m_lineIndex >= static_cast<int>(m_lines.size()) - 1) return -1;
        char *line = m_lines[static_cast<std::size_t>(m_lineIndex)];
        const std::size_t length = std::strlen(line);
        if (length < 66) return -1;
        const char *columns = line + length - 65;
        // The name ends before the blanks that precede the fixed columns.
        std::size_t nameEnd = length - 65;
        while (nameEnd > 0 && line[nameEnd - 1] == ' ') --nameEnd;
        if (nameEnd > 0 && (line[nameEnd - 1] == '/' || line[nameEnd - 1] == '\\') &&
            !platform::IsTrailPosition(std::string_view(line, nameEnd), nameEnd - 1))
            continue;  // a folder

        std::string name(line, nameEnd);
        name.resize(platform::SafeCut(name, sizeof info->file_name - 1));
        std::memset(info->file_name, 0, sizeof info->file_name);
        std::memcpy(info->file_name, name.data(), name.size());

        unsigned long unpacked = 0, packed = 0, crc = 0;
        char ratio[9] = {}, date[9] = {}, time[9] = {};
        char attribute[5] = {}, method[8] = {};
        if (std::sscanf(columns, "%9lu%10lu%8s%8s  %8s %4s %7s %8lX", &unpacked, &packed, ratio, date, time, attribute,
                        method, &crc) != 8)
            return -1;
        info->original_size = static_cast<uint32_t>(unpacked);
        info->compressed_size = static_cast<uint32_t>(packed);
        info->crc = static_cast<uint32_t>(crc);
        std::memset(info->attribute, 0, sizeof info->attribute);
        std::memcpy(info->attribute, attribute, std::strlen(attribute));
        std::memset(info->mode, 0, sizeof info->mode);
        std::memcpy(info->mode, method, std::strlen(method));

        int yy = 0, mm = 0, dd = 0, hh = 0, mi = 0, ss = 0;
        info->date = 0;
        info->time = 0;
        if (std::strlen(date) == 8 && TwoDigits(date, yy) && TwoDigits(date + 3, mm) && TwoDigits(date + 6, dd)) {
            // Two-digit years 80-99 stand for 19yy, 00-79 for 20yy.
            const int yearField = yy >= 80 ? yy - 80 : yy + 20;
            info->date = static_cast<uint16_t>((yearField << 9) | ((mm & 15) << 5) | (dd & 31));
        }
        if (std::strlen(time) == 8 && TwoDigits(time, hh) && TwoDigits(time + 3, mi) && TwoDigits(time + 6, ss))
            info->time = static_cast<uint16_t>(((hh & 31) << 11) | ((mi & 63) << 5) | ((ss / 2) & 31));
        return 0;
    }
}
