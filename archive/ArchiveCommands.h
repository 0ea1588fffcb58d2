// Command lines for the archiver libraries, composed switch by switch.
#pragma once
#include <string>

#include "settings/AppSettings.h"

// Format (library) index: 0 LZH, 1 ZIP, 2 ARJ.
namespace archive_cmd {

// "-jyc? -jyd? -jyk? -jyn? " plus the overwrite switch (LZH 1/0, ARJ +/-).
std::string InquirySwitches(const ArchiveOptions &o, int format);
// Method 0 "o0", 1 "o2", 2 "o1", 3 "z1"; -1 = ArchType.
std::string CompressionSwitch(int method, const ArchiveOptions &o);

// Extraction up to and including the quoted archive and destination; names follow
// (" @response", " \"member\"" or nothing for the whole archive).
std::string Extract(int format, const ArchiveOptions &o, bool noTime, bool withPaths, bool suppress,
                    const std::string &archive, const std::string &destination);
std::string Add(const ArchiveOptions &o, bool move, int method, bool withPaths, bool timeStamp,
                const std::string &archive, const std::string &response);
std::string Delete(const ArchiveOptions &o, const std::string &archive, const std::string &response);
std::string Rename(const ArchiveOptions &o, const std::string &archive, const std::string &response);
std::string MakeSfx(const ArchiveOptions &o, int type, const std::string &archive, const std::string &destination);
std::string Test(int format, const std::string &archive);
std::string Recompress(int method, bool noPath, bool timeStamp, const ArchiveOptions &o, const std::string &archive,
                       const std::string &workFolder, const std::string &response);
// The archive path goes unquoted unless it contains a blank.
std::string List(int format, const std::string &archive);
// Update from edited copies (LZH, ZIP); names follow as " @response".
std::string Update(int format, const ArchiveOptions &o, const std::string &archive, const std::string &workFolder,
                   const std::string &response);

std::string WithBackslash(const std::string &folder);

}  // namespace archive_cmd
