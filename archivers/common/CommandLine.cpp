/*
 * Turns one CP932 command line into switches, operands and response-file names, then resolves
 * operands into paths and member names. ParseCommandLine sorts the tokens that Tokenize yields,
 * and response text passes through the same Tokenize a line at a time. The Take functions read the
 * operands through an index that the caller carries from one call to the next, so archive,
 * destination and names have to be taken in the order they stand. Nothing is kept between calls.
 */
#include "CommandLine.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace archivers {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// Checked after each block is appended, so the text can pass this by at most one read before the
// file is refused.
constexpr std::size_t kMaxResponseFile = 64u << 20;

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool EndsWithSeparator(std::string_view path) {
    if (path.empty()) return false;
    char last = path.back();
    if (last == '/') return true;
    // In CP932 a '\' byte can be the second half of a two-byte character and is then no separator;
    // '/' lies below the trail byte range and needs no such test.
    return last == '\\' && !platform::IsTrailPosition(path, path.size() - 1);
}

std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        if (i >= line.size()) break;
        Token t;
        bool inQuote = false;
        while (i < line.size() && (inQuote || !IsBlank(line[i]))) {
            unsigned char c = static_cast<unsigned char>(line[i]);
            // A lead byte takes the next byte with it, whatever that is; at the very end of the
            // line it is copied alone.
            if (platform::IsLeadByte(c) && i + 1 < line.size()) {
                t.text.append(line.substr(i, 2));
                i += 2;
                continue;
            }
            // With C:\base\"docs\*.*" the quote arrives when the text is C:\base\, so baseLength
            // becomes 8. A closing quote splits only when more text follows directly:
            // "C:\base\"docs splits, "C:\base\" stays whole. The first split stands.
            if (c == '"') {
                // A quote right after a '\' inside the token splits base folder and name.
                if (!t.text.empty() && t.baseLength == 0 && EndsWithSeparator(t.text) &&
                    (!inQuote || (i + 1 < line.size() && !IsBlank(line[i + 1]) && line[i + 1] != '"')))
                    t.baseLength = t.text.size();
                inQuote = !inQuote;
                t.quoted = true;
                ++i;
                continue;
            }
            t.text.push_back(char(c));
            ++i;
        }
        // A base with nothing after it is an ordinary path: C:\base\"" sets 8 at its first quote
        // and is put back to 0 here.
        if (t.baseLength == t.text.size()) t.baseLength = 0;
        tokens.push_back(std::move(t));
    }
    return tokens;
}

bool ParsedCommand::HasSwitch(std::string_view sw) const {
    for (const auto &s : switches)
        if (EqualsNoCase(s, sw)) return true;
    return false;
}

// The result points into switches, so it holds only while that vector is unchanged; nullptr when
// nothing matches.
const std::string *ParsedCommand::FindSwitchPrefix(std::string_view prefix) const {
    const std::string *found = nullptr;
    for (const auto &s : switches)
        if (s.size() >= prefix.size() && EqualsNoCase(std::string_view(s).substr(0, prefix.size()), prefix)) found = &s;
    return found;
}

std::string TakeExistingPath(const std::vector<Token> &operands, std::size_t &i, std::string_view defaultExtension) {
    if (i >= operands.size()) return {};
    auto exists = [&](const std::string &p) -> std::string {
        if (platform::FileExists(p) && !platform::IsDirectory(p)) return p;
        if (!defaultExtension.empty()) {
            std::string q = p + std::string(defaultExtension);
            if (platform::FileExists(q) && !platform::IsDirectory(q)) return q;
        }
        return {};
    };
    std::string joined = operands[i].text;
    std::string found = exists(joined);
    if (!found.empty()) {
        ++i;
        return found;
    }
    if (!operands[i].quoted) {
        // The shortest join that exists wins, and a quoted operand ends the attempt. For C:\My and
        // file.zip the second try is "C:\My file.zip", and i moves on by two.
        for (std::size_t j = i + 1; j < operands.size() && !operands[j].quoted; ++j) {
            joined += " " + operands[j].text;
            found = exists(joined);
            if (!found.empty()) {
                i = j + 1;
                return found;
            }
        }
    }
    return operands[i++].text;
}

std::string TakeDestination(const std::vector<Token> &operands, std::size_t &i) {
    // The form is tested first, so a destination that does not exist yet is accepted when it ends
    // in a separator. Otherwise i stays put and the operand is still there for TakeMemberNames.
    if (i < operands.size() && (EndsWithSeparator(operands[i].text) || platform::IsDirectory(operands[i].text)))
        return operands[i++].text;
    return platform::GetCurrentDirectory();
}

bool TakeMemberNames(const ParsedCommand &cmd, std::size_t i, std::vector<std::string> &names, bool &allUnquoted,
                     std::string &error) {
    names.clear();
    allUnquoted = true;
    for (; i < cmd.operands.size(); ++i) {
        names.push_back(cmd.operands[i].text);
        allUnquoted = allUnquoted && !cmd.operands[i].quoted;
    }
    for (const auto &n : cmd.responseNames) names.push_back(n.Full());
    if (!cmd.responseNames.empty()) allUnquoted = false;
    // No names and no response file is a success with an empty list; what that means is left to
    // the caller.
    if (names.empty() && !cmd.responseFiles.empty()) {
        error = platform::Sjis("レスポンスファイルに名前がありません。");
        return false;
    }
    return true;
}

void ParseResponseText(std::string_view text, std::vector<NameSpec> &names) {
    std::size_t start = 0;
    // Text ending in a line feed gives one last empty line, which yields no tokens. The CR of a CR
    // LF end is dropped by Tokenize as a blank.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        std::vector<Token> tokens = Tokenize(line);
        // Only a line of exactly two tokens is read as a pair; with three, each token stands for
        // itself even if the first ends in a separator.
        if (tokens.size() == 2 && EndsWithSeparator(tokens[0].text) && tokens[0].baseLength == 0) {
            names.push_back({tokens[0].text, tokens[1].text});
        } else {
            for (auto &t : tokens) {
                if (t.baseLength)
                    names.push_back({t.text.substr(0, t.baseLength), t.text.substr(t.baseLength)});
                else
                    names.push_back({"", t.text});
            }
        }
        start = end + 1;
    }
}

bool ReadResponseFile(std::string_view dosPath, std::vector<NameSpec> &names) {
    platform::UniqueFile f(platform::OpenFile(dosPath, "rb"));
    if (!f) return false;
    std::string text;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        text.append(buf, n);
        if (text.size() > kMaxResponseFile) return false;
    }
    if (std::ferror(f.get())) return false;
    // Parsed only once the whole file is in memory, so a failed read leaves names as it was.
    ParseResponseText(text, names);
    return true;
}

bool ParseCommandLine(std::string_view line, Syntax syntax, ParsedCommand &out, std::string &error) {
    out = ParsedCommand{};
    std::vector<Token> tokens = Tokenize(line);
    std::size_t i = 0;
    // The command word may be preceded by switches in neither syntax; take the first bare token.
    for (; i < tokens.size(); ++i) {
        Token &t = tokens[i];
        // A lone "-" or "@" is too short for a switch or response file and falls through to the
        // operands, as does a quoted "-name".
        if (!t.quoted && t.text.size() > 1 && t.text[0] == '-') {
            out.switches.push_back(t.text);
            continue;
        }
        if (!t.quoted && t.text.size() > 1 && t.text[0] == '@') {
            std::string path = t.text.substr(1);
            if (!ReadResponseFile(path, out.responseNames)) {
                error = platform::Sjis("レスポンスファイル ") + path + platform::Sjis(" を読めません。");
                return false;
            }
            out.responseFiles.push_back(path);
            continue;
        }
        // For "x a.zip b" this takes x and leaves two operands; under SwitchesOnly all three would
        // be operands.
        if (syntax == Syntax::CommandWord && out.command.empty() && out.operands.empty()) {
            out.command = t.text;
            continue;
        }
        out.operands.push_back(std::move(t));
    }
    return true;
}

}  // namespace archivers
