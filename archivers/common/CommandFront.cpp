#include "CommandFront.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/CommandLine.h"
#include "common/ErrorCodes.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"

namespace archivers {

namespace {

std::string Absolute(const std::string &p) {
    if (!p.empty() && p[0] == '/') return p;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return p;
    return std::string(buf) + "/" + p;
}

bool ToDos(const std::string &native, std::string &dos) {
    auto d = platform::ToDosPath(Absolute(native));
    if (!d) return false;
    dos = *d;
    return true;
}

bool IsSwitch(const std::string &a) { return a.size() > 1 && a[0] == '-'; }

bool IsFolderArgument(const std::string &a) {
    struct stat st;
    return !a.empty() && (a.back() == '/' || (stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
}

// A file to add: relative names stay relative to the current folder, absolute ones become DOS paths.
bool FileToAdd(const std::string &native, std::string &dos) {
    if (!native.empty() && native[0] == '/') return ToDos(native, dos);
    auto sjis = platform::Utf8ToCp932(native);
    if (!sjis) return false;
    dos = *sjis;
    for (std::size_t i = 0; i < dos.size(); ++i) {
        if (platform::IsTrailPosition(dos, i)) continue;
        if (dos[i] == '/') dos[i] = '\\';
    }
    return true;
}

bool Names(const std::vector<std::string> &commands, const FrontSyntax &syntax, const std::string &command,
           const std::vector<std::string> &switches) {
    for (const std::string &c : commands) {
        if (syntax.commandWord && EqualsNoCase(c, command)) return true;
        if (!syntax.commandWord)
            for (const std::string &s : switches)
                if (EqualsNoCase(c, s)) return true;
    }
    return false;
}

// Appends the UTF-8 form of a run of non-ASCII CP932 text to text, remembered for the few short runs
// met last: the same words come back in line after line.
class RunConverter {
public:
    void operator()(std::string_view run, std::string &text) {
        if (run.size() > kLongest) {
            text.append(platform::Cp932ToUtf8(run));
            return;
        }
        for (const Entry &e : m_entries)
            if (e.run == run) {
                text.append(e.utf8);
                return;
            }
        Entry &e = m_entries[m_next];
        m_next = (m_next + 1) % kEntries;
        e.run.assign(run);
        e.utf8 = platform::Cp932ToUtf8(run);
        text.append(e.utf8);
    }

private:
    static constexpr std::size_t kEntries = 16, kLongest = 64;
    struct Entry {
        std::string run, utf8;
    };
    Entry m_entries[kEntries];
    std::size_t m_next = 0;
};

}  // namespace

void WriteFrontText(std::string_view cp932, std::FILE *to) {
    // ASCII passes as it is (carriage returns dropped); only the runs of other characters go through
    // the converter ('\r' is never part of a double-byte character).
    thread_local RunConverter convert;
    thread_local std::string text;  // kept from call to call: a line costs no allocation
    constexpr std::size_t kWrittenAtOnce = 1 << 16;
    text.clear();
    for (std::size_t i = 0; i < cp932.size();) {
        if (text.size() >= kWrittenAtOnce) {
            std::fwrite(text.data(), 1, text.size(), to);
            text.clear();
        }
        const unsigned char c = static_cast<unsigned char>(cp932[i]);
        if (c == '\r') {
            ++i;
        } else if (c < 0x80) {
            const std::size_t start = i, stop = std::min(cp932.size(), i + kWrittenAtOnce);
            while (i < stop && static_cast<unsigned char>(cp932[i]) < 0x80 && cp932[i] != '\r') ++i;
            text.append(cp932.data() + start, i - start);
        } else {
            const std::size_t start = i, stop = std::min(cp932.size(), i + kWrittenAtOnce);
            while (i < stop && static_cast<unsigned char>(cp932[i]) >= 0x80) i += platform::CharLengthAt(cp932, i);
            convert(cp932.substr(start, i - start), text);
        }
    }
    std::fwrite(text.data(), 1, text.size(), to);
}

int FrontExitStatus(int result) {
    if (result == kOk) return 0;
    if (result == TANSU_ARC_OK_WARNING || result == kErrNotExist) return 1;
    return 2;
}

bool BuildFrontCommand(const std::vector<std::string> &args, const FrontSyntax &syntax, std::string &line,
                       std::string &error) {
    // The switches decide whether a destination may follow (unzip32 names its command by a switch).
    std::string command;
    std::vector<std::string> switches;
    for (const std::string &a : args) {
        if (IsSwitch(a))
            switches.push_back(a);
        else if (syntax.commandWord && command.empty() && (a.empty() || a[0] != '@'))
            command = a;
    }
    const bool extracts = Names(syntax.extractCommands, syntax, command, switches);
    const bool adds = Names(syntax.addCommands, syntax, command, switches);
    line.clear();
    bool haveCommand = !syntax.commandWord;
    int operand = 0;
    for (const std::string &a : args) {
        std::string piece;
        if (IsSwitch(a) && operand == 0) {
            piece = a;
        } else if (a.size() > 1 && a[0] == '@') {
            std::string dos;
            if (!ToDos(a.substr(1), dos)) {
                error = a + ": no DOS form";
                return false;
            }
            piece = "@" + dos;
        } else if (!haveCommand) {
            piece = a;  // the command word, never a path
            haveCommand = true;
        } else {
            ++operand;
            const bool baseFolder = operand == 2 && adds && !a.empty() && a.back() == '/';
            if (adds && operand >= 2 && !baseFolder) {
                std::string dos;
                if (!FileToAdd(a, dos)) {
                    error = a + ": the name has no Shift-JIS form; nothing was added";
                    return false;
                }
                if (operand == 2) ++operand;  // no base folder: files follow the archive
                piece = "\"" + dos + "\"";
            } else if (operand == 1 || baseFolder || (operand == 2 && extracts && IsFolderArgument(a))) {
                std::string dos;
                if (!ToDos(a, dos)) {
                    error = a + ": no DOS form";
                    return false;
                }
                if (operand == 2 && dos.back() != '\\') dos += '\\';
                piece = "\"" + dos + "\"";
            } else {
                if (operand == 2) ++operand;  // no destination: names follow the archive
                auto sjis = platform::Utf8ToCp932(a);
                if (!sjis) {
                    error = a + ": no CP932 form";
                    return false;
                }
                piece = "\"" + *sjis + "\"";
            }
        }
        line += (line.empty() ? "" : " ") + piece;
    }
    return true;
}

FrontTextStream::FrontTextStream(std::FILE *to) : m_to(to) {}

void FrontTextStream::Write(std::string_view cp932) {
    if (m_ended) return;
    if (std::size_t nul = cp932.find('\0'); nul != std::string_view::npos) {
        cp932 = cp932.substr(0, nul);
        m_ended = true;
    }
    // Whole lines go out at once; the rest waits for its end (a double-byte character split
    // between two pieces is then whole again).
    std::size_t last = cp932.rfind('\n');
    if (last != std::string_view::npos) {
        if (m_pending.empty()) {
            WriteFrontText(cp932.substr(0, last + 1), m_to);
        } else {
            m_pending.append(cp932.substr(0, last + 1));
            WriteFrontText(m_pending, m_to);
            m_pending.clear();
        }
        cp932.remove_prefix(last + 1);
    }
    m_pending.append(cp932);
}

void FrontTextStream::Finish() {
    WriteFrontText(m_pending, m_to);
    m_pending.clear();
}

int RunCommandFront(int argc, char **argv, const FrontSyntax &syntax, const char *usage,
                    const std::function<int(TansuWindow, const char *, OutputBuffer &)> &entry) {
    if (argc < 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string line, error;
    if (!BuildFrontCommand(args, syntax, line, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // The decoders' buffers of each member come and go: the heap keeps its top instead of giving it
    // back and asking for it again for every member.
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    mallopt(M_TOP_PAD, 1 << 20);
    // The text is written as the library makes it: no buffer holds it, and no length limits it.
    FrontTextStream text(stdout);
    OutputBuffer out([&text](std::string_view piece) { text.Write(piece); });
    int r = entry(nullptr, line.c_str(), out);
    text.Finish();
    if (r != 0) std::fprintf(stderr, "error 0x%04X\n", unsigned(r));
    return FrontExitStatus(r);
}

}  // namespace archivers
