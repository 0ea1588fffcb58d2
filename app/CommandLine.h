// Command-line parsing of the program (no Qt).
#pragma once
#include <string>
#include <vector>

struct StartOptions {
    std::string archive;                // DOS path of the file to open, "" = empty document
    std::vector<std::string> switches;  // framework switches, without their '-' or '/'
    bool dumpScreen = false;            // --dump-screen: print the screen grid and exit
    std::string screenshotFile;         // --screenshot FILE.png: render to a PNG and exit (native path)
    bool quitAfterStart = false;        // --quit-after-start: exit through the exit command at once
    std::string keys;                   // --keys "KEY KEY ...": replayed before rendering (UTF-8)
    bool RenderOnly() const { return dumpScreen || !screenshotFile.empty(); }
};

// Arguments after the program name (native, UTF-8). One beginning with '-' is a switch, and
// so is one beginning with '/' unless it is an absolute native path (a further '/', or an
// existing file); the first other argument is the file to open, converted to a DOS path.
StartOptions ParseCommandLine(const std::vector<std::string> &arguments);
