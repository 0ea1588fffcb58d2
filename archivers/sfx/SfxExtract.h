// Extraction of the archive appended to the running stub.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace sfx {

struct Settings {
    std::string dest = ".";     // native folder
    bool withPaths = true;      // false: file names only
    bool overwrite = false;     // replace existing files
    bool askOverwrite = false;  // ask on the terminal
    bool listOnly = false, testOnly = false;
    bool quiet = false;
};

// CP932 member name -> safe relative native path ("" when nothing is left); changed tells that
// a drive letter, root or ".." was dropped.
std::string SafeRelativePath(const std::string &memberName, bool &changed);

// Returns the process exit status: 0 success, 1 some files skipped, 2 errors.
int ExtractAppended(std::FILE *self, uint64_t firstHeader, const Settings &settings);

}  // namespace sfx
