// The document's holder of the member being viewed: its bytes, how they were obtained
// (built-in decoder or archiver library) and the work area of temporary copies.
// The display lines over the bytes are built by a subclass (BuildLines, FreeText).
#pragma once
#include <cstdint>
#include <string>

#include "lzh/MemoryBlock.h"
#include "settings/WorkArea.h"

class ArchiverLibrary;

class MemberBuffer {
public:
    // Archive kinds: 1 LZH, 2 ZIP, 3 ARJ (the library index is the kind minus one).
    enum : int { kLzh = 1, kZip = 2, kArj = 3 };
    // ExtractToMemory results besides the member's size.
    enum : int { kNotFound = 0, kCancelled = 1, kDamaged = 3 };

    MemberBuffer();
    virtual ~MemberBuffer();
    MemberBuffer(const MemberBuffer &) = delete;
    MemberBuffer &operator=(const MemberBuffer &) = delete;

    void AttachLibrary(int kind, ArchiverLibrary *library);
    void SetArchiveKind(int kind) { m_archiveKind = kind; }
    int ArchiveKind() const { return m_archiveKind; }

    // Decodes an LZH member with the built-in decoder. Without a block, result is kNotFound,
    // kCancelled or kDamaged; with one, the member's size.
    MemoryBlock ExtractToMemory(void *window, const std::string &archivePath, const std::string &memberName,
                                int64_t &result);
    // Extracts the member into the work folder through the archive's library; "" on failure.
    std::string ExtractToWorkFolder(void *window, const std::string &archivePath, const std::string &memberName);
    // Fills the buffer with the member's bytes (memory first, then the work folder) and builds
    // the display lines; true on success.
    bool LoadMember(void *window, const std::string &archivePath, const std::string &memberName);

    WorkArea &GetWorkArea() { return m_workArea; }
    const uint8_t *Data() const { return m_data.data(); }
    uint32_t DataSize() const { return m_dataSize; }
    const std::string &ArchivePath() const { return m_archivePath; }
    const std::string &MemberName() const { return m_memberName; }
    void *Window() const { return m_window; }

protected:
    // Splits m_data into display lines; false when the split was cancelled.
    virtual bool BuildLines() { return true; }
    // Releases the data and the lines.
    virtual void FreeText();
    // Start of a load: text mode on, short title cleared.
    virtual void BeginLoad() {}

    MemoryBlock m_data;
    uint32_t m_dataSize = 0;
    bool m_cancel = false;
    void *m_window = nullptr;
    std::string m_archivePath;
    std::string m_memberName;

private:
    WorkArea m_workArea;
    ArchiverLibrary *m_libraries[3] = {};
    int m_archiveKind = 0;
};
