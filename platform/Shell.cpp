/*
 * Starts programs and opens documents the way a Windows shell would, on top of fork, exec and the
 * xdg tools. ShellOpen splits the parameters, then either runs the file through StartProgram or
 * passes a document to xdg-open; both ways end in SpawnDetached, which reports whether the program
 * could be started. FindAssociatedProgram only looks up a program, by asking xdg-mime and reading
 * the desktop entry it names. Paths arrive in DOS form and are converted to native ones before any
 * system call.
 */
#include "platform/Shell.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

// Follows the Windows quoting rules: blanks separate arguments outside quotes, and backslashes are
// special only in front of a quote. A pair of quotes with nothing between them gives an empty
// argument.
std::vector<std::string> SplitCommandLine(std::string_view s) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (true) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size()) break;
        std::string arg;
        bool quoted = false;
        while (i < s.size()) {
            char c = s[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            std::size_t len = CharLengthAt(s, i);
            // The second byte of a CP932 character can be 0x5C, the code of the backslash, so both
            // bytes are copied together before the tests below.
            if (len == 2) {
                arg.append(s.substr(i, 2));
                i += 2;
                continue;
            }
            if (c == '\\') {
                std::size_t n = 0;
                while (i < s.size() && s[i] == '\\') {
                    ++n;
                    ++i;
                }
                if (i < s.size() && s[i] == '"') {
                    // Half of the backslashes remain, and an odd one makes the quote literal: a\"b
                    // becomes a"b, while in "C:\dir\\" the two give one backslash and the quote
                    // closes the argument.
                    arg.append(n / 2, '\\');
                    if (n % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(n, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Two quotes inside a quoted part stand for one literal quote, and the quoted part
                // goes on.
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::string ArgumentToNative(std::string_view argument) {
    // Only a drive letter, a colon and a slash mark a path. Switches and plain words just change
    // from CP932 to UTF-8, as does a path that has no native form.
    bool dos = argument.size() >= 3 &&
               ((argument[0] >= 'A' && argument[0] <= 'Z') || (argument[0] >= 'a' && argument[0] <= 'z')) &&
               argument[1] == ':' && (argument[2] == '\\' || argument[2] == '/');
    if (dos)
        if (auto native = ToNativePath(argument)) return *native;
    return Cp932ToUtf8(argument);
}

namespace {

bool SpawnDetached(const std::vector<std::string> &argv, const std::string &folder) {
    if (argv.empty()) return false;
    // The pointers borrow the strings of argv, which must not change until exec has run.
    std::vector<char *> args;  // built before forking: the children only make system calls
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    int pipefd[2];
    // The pipe reports the outcome of exec: on success O_CLOEXEC closes the write end and the
    // parent reads end of file, on failure the child writes errno into it.
    if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return false;
    }
    if (child == 0) {
        // Intermediate child: a new session, then the program in a grandchild (no zombie).
        setsid();
        pid_t grandchild = fork();
        // The intermediate child ends at once so that the parent can reap it; the grandchild is
        // then adopted and reaped by another process. Exit status 1 reports a failed second fork.
        if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
        // An ignored signal stays ignored across exec, so the new program would inherit the
        // setting of this one.
        signal(SIGPIPE, SIG_DFL);
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            int e = errno;
            (void)!write(pipefd[1], &e, sizeof e);
            _exit(127);
        }
        execvp(args[0], args.data());
        int e = errno;
        (void)!write(pipefd[1], &e, sizeof e);
        _exit(127);
    }
    // The parent's own copy of the write end must go first, or the read below would never see end
    // of file.
    close(pipefd[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int err = 0;
    ssize_t n;
    while ((n = read(pipefd[0], &err, sizeof err)) < 0 && errno == EINTR) {}
    close(pipefd[0]);
    // No bytes read means that chdir and exec both succeeded; the exit status covers the second
    // fork, which sends nothing through the pipe.
    return n == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string NativeFolder(std::string_view folder) {
    std::string dos = folder.empty() ? GetCurrentDirectory() : std::string(folder);
    auto native = ToNativePath(dos);
    // An empty result makes SpawnDetached keep the current folder of the process.
    return native ? *native : std::string();
}

bool IsExecutableFile(const std::string &native) {
    struct stat st {};
    // The test for a regular file matters because folders usually carry execute permission too.
    return stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(native.c_str(), X_OK) == 0;
}

// Runs a program and returns the first line of its output (at most 4 KiB), "" on failure.
std::string FirstOutputLine(const std::vector<std::string> &argv) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return "";
    pid_t child = fork();
    if (child < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return "";
    }
    if (child == 0) {
        // The copy made by dup2 lacks the close-on-exec flag, so standard output stays open in the
        // program while both pipe ends close.
        dup2(pipefd[1], STDOUT_FILENO);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pipefd[1]);
    std::string out;
    char buffer[512];
    ssize_t n;
    while (out.size() < 4096 && ((n = read(pipefd[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)))
        if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
    // Closed before waiting: a program that still has output then gets a write error instead of
    // blocking on a full pipe, which would keep waitpid from returning.
    close(pipefd[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    out = out.substr(0, out.find('\n'));
    while (!out.empty() && (out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

bool IsElfExecutable(const std::string &native) {
    if (!IsExecutableFile(native)) return false;
    std::ifstream in(native, std::ios::binary);
    char magic[4] = {};
    // Tells binaries from scripts and from documents that merely have the execute bit set. A file
    // shorter than four bytes fails the read.
    return in.read(magic, 4) && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The program of a desktop entry's Exec line (its first word).
std::optional<std::string> DesktopEntryProgram(const std::string &desktopId) {
    // The id becomes part of a path below, so a slash in it could lead out of the applications
    // folder.
    if (desktopId.empty() || desktopId.find('/') != std::string::npos) return std::nullopt;
    std::vector<std::string> dirs;
    const char *dataHome = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    // The user's own folder comes first, so an entry there wins over a system entry with the same
    // id.
    if (dataHome && dataHome[0] == '/')
        dirs.push_back(dataHome);
    else if (home && home[0] == '/')
        dirs.push_back(std::string(home) + "/.local/share");
    const char *dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dataDirs && dataDirs[0] ? dataDirs : "/usr/local/share:/usr/share";
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t colon = list.find(':', start);
        std::string d = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!d.empty() && d[0] == '/') dirs.push_back(d);
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    for (const std::string &d : dirs) {
        std::ifstream in(d + "/applications/" + desktopId);
        if (!in) continue;
        std::string line;
        bool inEntry = false;
        while (std::getline(in, line)) {
            // Exec lines also occur in other groups, such as those for extra actions; only the
            // main group counts.
            if (!line.empty() && line[0] == '[') inEntry = line.rfind("[Desktop Entry]", 0) == 0;
            if (!inEntry || line.rfind("Exec=", 0) != 0) continue;
            std::string exec = line.substr(5);
            std::string word;
            std::size_t i = 0;
            while (i < exec.size() && exec[i] == ' ') ++i;
            // A quoted program may contain blanks: "/opt/my app/run" %f gives /opt/my app/run,
            // whereas viewer %f gives viewer.
            if (i < exec.size() && exec[i] == '"') {
                std::size_t end = exec.find('"', i + 1);
                word = exec.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            } else {
                word =
                    exec.substr(i, exec.find(' ', i) == std::string::npos ? std::string::npos : exec.find(' ', i) - i);
            }
            if (word.empty()) return std::nullopt;
            // A full path must name an executable file; a bare name goes through the program
            // search order.
            if (word[0] == '/') return IsExecutableFile(word) ? ToDosPath(word) : std::nullopt;
            return SearchProgramPath(Utf8ToCp932Lossy(word));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FindAssociatedProgram(std::string_view dosFile) {
    auto native = ToNativePath(dosFile);
    struct stat st {};
    if (!native || stat(native->c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
    // A program is its own association, so xdg-mime is not asked.
    if (IsElfExecutable(*native)) return GetFullPathName(dosFile);
    std::string mime = FirstOutputLine({"xdg-mime", "query", "filetype", *native});
    if (mime.empty()) return std::nullopt;
    // When no default application is known the id is empty, and DesktopEntryProgram answers that
    // with no result.
    return DesktopEntryProgram(FirstOutputLine({"xdg-mime", "query", "default", mime}));
}

bool IsStockProgramName(std::string_view name) {
    std::string n = FileNamePart(name);
    return EqualNoCase(n, "notepad.exe") || EqualNoCase(n, "pbrush.exe") || EqualNoCase(n, "mspaint.exe");
}

bool StartProgram(std::string_view program, const std::vector<std::string> &arguments, std::string_view folder) {
    auto native = ToNativePath(program);
    if (!native) return false;
    std::vector<std::string> argv{*native};
    for (const std::string &a : arguments) argv.push_back(ArgumentToNative(a));
    return SpawnDetached(argv, NativeFolder(folder));
}

intptr_t ShellOpen(std::string_view file, std::string_view parameters, std::string_view folder) {
    // As with ShellExecute, values above 32 mean success. kOk tells only that a process was
    // started, not that xdg-open managed to show the file.
    constexpr intptr_t kOk = 42, kNotFound = 2, kNoAssociation = 31;
    std::vector<std::string> args = SplitCommandLine(parameters);
    if (IsStockProgramName(file)) {
        // The desktop's default application opens the document named in the parameters.
        for (const std::string &a : args) {
            // Skips switches such as -p or /p; a native path like /tmp/a.txt is long enough to
            // pass. The first argument left is the document, and later ones are not used.
            if (a.empty() || a[0] == '-' || (a[0] == '/' && a.size() < 3)) continue;
            std::string target = ArgumentToNative(a);
            return SpawnDetached({"xdg-open", target}, NativeFolder(folder)) ? kOk : kNoAssociation;
        }
        return kNoAssociation;
    }
    auto native = ToNativePath(file);
    struct stat st {};
    if (!native || stat(native->c_str(), &st) != 0) return kNotFound;
    if (IsExecutableFile(*native) && !S_ISDIR(st.st_mode))
        return StartProgram(file, args, folder) ? kOk : kNoAssociation;
    // Documents and folders both end up here, and the parameters are not passed on.
    return SpawnDetached({"xdg-open", *native}, NativeFolder(folder)) ? kOk : kNoAssociation;
}

}  // namespace platform
