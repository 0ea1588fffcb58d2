// Writing one extracted member: folders under the destination, and the member file — written under
// its own name when nothing stood there, otherwise a temporary file next to the target renamed into
// place only when the member came out whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace archivers {

// "C:\dest" + "a\b" -> "C:\dest\a\b".
std::string JoinDosPath(std::string_view folder, std::string_view relative);

// Creates every folder of relFolder below dest (dest itself included).  False when a part exists
// as a file or cannot be created.
bool CreateFolders(std::string_view dest, std::string_view relFolder);

class MemberFile {
public:
    // umask: the file-mode creation mask to apply, read once by the caller for many files; none =
    // read at each commit.
    explicit MemberFile(std::optional<uint32_t> umask = std::nullopt) : m_umask(umask) {}
    ~MemberFile() { Discard(); }
    MemberFile(const MemberFile &) = delete;
    MemberFile &operator=(const MemberFile &) = delete;

    enum class Opened { New, Exists, Failed };
    // folder: an open folder, kept open by the caller until Commit or Discard; name: native name in it.
    // A file that is not there yet is created and written under its own name (removed again unless
    // committed): New.  Exists: something stands there and nothing was opened.
    Opened OpenNew(int folder, const std::string &name);
    // Writes a temporary file in folder that Commit renames over name: what stands there (a file or
    // a link) is replaced only by a whole member and is kept when the member fails.
    bool OpenReplacement(int folder, const std::string &name);
    bool Open(int folder, const std::string &name);  // OpenNew, else OpenReplacement
    bool Open(const std::string &target);            // target: DOS path; its folder must exist
    bool Write(const void *data, std::size_t size);
    // Puts the file in place and sets its time (DOS local time) and, when given, its attributes.
    // unixMode (0 = none): permission bits stored by a Unix archiver.  The file's mode is
    // ExtractedFileMode: those bits, or 0666, through the umask.
    // exactTime (seconds since 1970), when the archive has it, is set instead of the DOS time.
    bool Commit(uint16_t dosDate, uint16_t dosTime, uint32_t attributes, bool setAttributes, uint32_t unixMode = 0,
                std::optional<int64_t> exactTime = std::nullopt);
    // Commit in two steps, for a file written on one thread and put in place on another: Finish
    // writes the rest, sets time and mode and closes the file; Publish renames a replacement over
    // its name.  Until Publish, Discard still removes what was written.  A step that fails discards.
    bool Finish(uint16_t dosDate, uint16_t dosTime, uint32_t attributes, bool setAttributes, uint32_t unixMode = 0,
                std::optional<int64_t> exactTime = std::nullopt);
    bool Publish();
    void Discard();

private:
    bool Flush();
    void CloseFolder();
    int m_folder = -1, m_fd = -1;
    bool m_ownFolder = false;    // opened by Open(target)
    std::string m_name, m_temp;  // native names in m_folder; m_temp empty: written under m_name
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_used = 0;
    bool m_failed = false;
    std::optional<uint32_t> m_umask;
};

// Attribute text "ashr" positions: a/s/h or '-', then 'r' (read-only) or 'w'.
// The process's file-mode creation mask.
uint32_t CurrentUmask();

// Permission bits for an extracted file: the stored Unix bits (0 = none stored: 0666) through the
// umask; a read-only member loses every write bit.
uint32_t ExtractedFileMode(uint32_t unixMode, bool readOnly);
uint32_t ExtractedFileMode(uint32_t unixMode, bool readOnly, uint32_t umask);

std::string AttributeText(uint32_t dosAttributes);
// Sets a file's or folder's modification time from DOS date/time words.
bool SetDosTime(std::string_view dosPath, uint16_t dosDate, uint16_t dosTime);
// Sets a file's or folder's modification time to seconds since 1970.
bool SetUnixTime(std::string_view dosPath, int64_t seconds);
// A DOS date/time pair that is not a real date (month 0, day 0, ...) gets 1980-01-01 00:00.
void NormaliseDosDateTime(uint16_t &dosDate, uint16_t &dosTime);

}  // namespace archivers
