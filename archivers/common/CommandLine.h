// Command lines and response files of the archiver libraries.
//
// A command line is a run of blank-separated tokens; a double quote toggles quoting and is dropped,
// so "C:\dest\" is one token ending in '\' (no backslash escapes).  Unquoted tokens starting with
// '-' are switches, unquoted tokens starting with '@' name response files.  A token such as
// C:\base\"docs\*.*, where a quote follows a '\' inside the token, is a base folder and a name.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace archivers {

struct Token {
    std::string text;            // quotes removed
    bool quoted = false;         // some part was quoted
    std::size_t baseLength = 0;  // > 0: text[0, baseLength) is a base folder ending in '\'
};

std::vector<Token> Tokenize(std::string_view line);

// A name to act on: a member name or pattern, or a file relative to a base folder.
struct NameSpec {
    std::string base;  // "" or a folder ending in '\' (or '/')
    std::string name;
    std::string Full() const { return base + name; }
};

enum class Syntax {
    CommandWord,   // "x -p -hk archive dest\ names" (a command word first)
    SwitchesOnly,  // "-x -o archive dest\ names" (the command is a switch)
};

struct ParsedCommand {
    std::string command;                  // command word (CommandWord syntax), as written
    std::vector<std::string> switches;    // as written, leading '-' included, in order
    std::vector<Token> operands;          // non-switch, non-response tokens after the command word
    std::vector<NameSpec> responseNames;  // names read from @response files, in order
    std::vector<std::string> responseFiles;

    bool HasSwitch(std::string_view sw) const;                           // exact, case-insensitive
    const std::string *FindSwitchPrefix(std::string_view prefix) const;  // last match
};

// Splits a command line.  Response files are read here; on failure error holds a message (CP932)
// and false is returned.
bool ParseCommandLine(std::string_view line, Syntax syntax, ParsedCommand &out, std::string &error);

// An archive path given without quotes may have been split at its blanks: starting at operand i,
// joins unquoted operands with single blanks until the path names an existing file (trying
// defaultExtension too when it is given, e.g. ".zip").  Without a match the operand alone is taken.
// Advances i past the operands used.
std::string TakeExistingPath(const std::vector<Token> &operands, std::size_t &i,
                             std::string_view defaultExtension = {});

// True when a token (as DOS path) names a folder by its form: it ends in '\' or '/'.
bool EndsWithSeparator(std::string_view path);

// The destination folder of an extraction: operand i when it names a folder by its form or is an
// existing folder (i is advanced past it), else the current folder.
std::string TakeDestination(const std::vector<Token> &operands, std::size_t &i);

// The member names of a command: the operands from i on, then the response files' names.
// allUnquoted: no operand was quoted and no response file gave names.  False (error holds a CP932
// message) when response files were given and no name came of them or of the operands.
bool TakeMemberNames(const ParsedCommand &cmd, std::size_t i, std::vector<std::string> &names, bool &allUnquoted,
                     std::string &error);

// Reads a response file: one or two quoted names per line ("base\" "name" gives a base and a name),
// CR LF or LF line ends, CP932 bytes.  Empty lines are skipped.  False when the file cannot be read.
bool ReadResponseFile(std::string_view dosPath, std::vector<NameSpec> &names);
// The same on text already in memory.
void ParseResponseText(std::string_view text, std::vector<NameSpec> &names);

// Case-insensitive ASCII comparison (CP932 bytes compared as they are).
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace archivers
