// One run-time loaded archiver library (Unlha32, UNZIP32, UNARJ32).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ArchiverApi.h"

class ArchiverLibrary {
public:
    static constexpr int32_t kBufferSize = 8192;

    ArchiverLibrary(std::string prefix, int creditIndex);
    virtual ~ArchiverLibrary();
    ArchiverLibrary(const ArchiverLibrary &) = delete;
    ArchiverLibrary &operator=(const ArchiverLibrary &) = delete;

    // Listing (the catalogue opens, lists and closes in one go).
    virtual bool OpenArchive(void *owner, const std::string &path, uint32_t mode);
    virtual bool CloseArchive();
    virtual int FindFirst(const char *pattern, MemberInfo *info);  // 0 member, -1 none, else error
    virtual int FindNext(MemberInfo *info);

    bool IsFound();                  // searches until found, then remembers
    bool Load();                     // loads once
    bool EnsureLoaded(bool report);  // found, loaded, not busy, background mode off

    uint16_t GetVersion();
    bool IsRunning();
    int GetBackGroundMode();
    int SetBackGroundMode(int mode);
    void SetCursorMode(int mode);
    bool CheckArchive(const std::string &path, int mode);
    // Runs a command line; output nullptr = the internal buffer. True on 0 or 0x8008.
    bool Execute(void *owner, const std::string &command, char *output, uint32_t size);
    // Runs a command whose text output may be long (a listing): while the text fills the buffer,
    // the buffer grows and the command runs again. output keeps its size on entry as the first
    // size (at least 1024). fits is false when no buffer large enough could be had; the result is
    // that of the last run.
    bool ExecuteToFit(void *owner, const std::string &command, std::vector<char> &output, bool &fits);
    // Largest buffer ExecuteToFit tries.
    static constexpr std::size_t kMaxListingSize = std::size_t{1} << 30;

    const char *CreditText() const;
    int32_t LastResult() const { return m_lastResult; }
    const std::string &Prefix() const { return m_prefix; }
    // The last listing failed with a message of its own (a ZIP listing too large to hold).
    bool ListingFailureReported() const { return m_listingFailureReported; }
    // "Unlha32.DLL" etc.
    std::string FileName() const { return m_prefix + "32.DLL"; }
    // Full DOS path of the library file once found (kept after loading).
    const std::string &FoundPath() const { return m_foundPath; }

protected:
    void *Resolve(const char *suffix) const;  // export m_prefix + suffix, or nullptr

    int32_t m_bufferSize = kBufferSize;
    std::string m_prefix;
    std::string m_path;  // file name, then full path; emptied after loading
    std::string m_foundPath;
    void *m_module = nullptr;
    void *m_archive = nullptr;
    bool m_found = false;
    bool m_loaded = false;
    std::unique_ptr<char[]> m_buffer;
    int32_t m_lastResult = 0;
    int m_creditIndex;
    TansuFindNextFn m_findNext = nullptr;
    bool m_listingFailureReported = false;
};

class LhaLibrary : public ArchiverLibrary {
public:
    LhaLibrary() : ArchiverLibrary("Unlha", 0) {}
};

class ArjLibrary : public ArchiverLibrary {
public:
    ArjLibrary() : ArchiverLibrary("UNARJ", 0) {}
};

// Lists by parsing the library's "-l" text listing.
class ZipLibrary : public ArchiverLibrary {
public:
    ZipLibrary() : ArchiverLibrary("UNZIP", 1) {}
    ~ZipLibrary() override;
    bool OpenArchive(void *owner, const std::string &path, uint32_t mode) override;
    bool CloseArchive() override;
    int FindFirst(const char *pattern, MemberInfo *info) override;
    int FindNext(MemberInfo *info) override;

    // Parses the listing held in the listing buffer (FindFirst after Execute); public for tests.
    int ParseListing(MemberInfo *info);
    // Replaces the listing buffer by text (tests); returns false when it does not fit.
    bool SetListingForTest(const std::string &text, uint32_t size);
    // Size of the listing buffer (it grows until the library's listing fits).
    uint32_t ListSize() const { return m_listSize; }

private:
    std::string m_archivePath;
    std::vector<char> m_listing;
    std::vector<char *> m_lines;
    int m_lineIndex = 0;
    uint32_t m_listSize = 0;
};

// The library of the open archive, for the about box (nullptr before any archive was opened).
ArchiverLibrary *CurrentArchiverLibrary();
void SetCurrentArchiverLibrary(ArchiverLibrary *library);
