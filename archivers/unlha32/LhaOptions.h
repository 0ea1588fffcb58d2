// The command language: command letters and switches.
#pragma once
#include <string>
#include <vector>

#include "lzh/LzhMethod.h"

namespace unlha {

struct Options {
    char command = 0;  // l v t x e a u m d n s
    // Extraction.
    bool noTimeCheck = false;        // -c: replace files whatever their time
    bool yesToAll = false;           // -y1: no questions, answer yes
    bool askMkDir = true;            // -jyc0/1
    bool askRemove = true;           // -jyd0/1
    bool askDiskSpace = true;        // -jyk0/1
    bool askNewName = true;          // -jyn0/1
    bool askOverwrite = true;        // -jyo0/1 (-jyo1: overwrite without asking)
    bool neverOverwrite = false;     // -jn
    bool keepReadOnly = false;       // -ga0
    bool skipFolderMembers = false;  // -jf1
    int progressFrame = 0;           // -gf
    int progressLines = 0;           // -gn
    bool ignoreEnvironment = false;  // -+
    int pathMatch = 0;               // -p0/-p1/-p2
    // Adding.
    int recurse = 0;             // -r0/1/2
    bool allAttributes = false;  // -a1
    bool storePaths = false;     // -x1 (also Large for s)
    bool storePathsGiven = false;
    lzh::Method method = lzh::Method::Lh5;  // -o / -z
    int headerLevel = 2;                    // -h0/1/2
    bool headerLevelGiven = false;
    bool archiveTimeNewest = false;  // -t1
    bool pack = false;               // -gd
    bool quiet = false;              // -m1
    bool sfxWindow = false;          // -jw
};

// Applies one switch group such as "-r2a1o2" or "-jyo1"; false (with a message) for an unknown one.
bool ApplySwitch(const std::string &sw, Options &o, std::string &error);

// Help text (CP932) describing the commands and switches.
std::string HelpText();

}  // namespace unlha
