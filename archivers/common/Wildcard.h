// Wildcards on member and file names: '*' any run (separators included), '?' one character
// (a double-byte character counts as one), ASCII letters compared without case, '\' and '/'
// equal.  "*.*" matches every name, with or without a dot, so "dir\*.*" is the folder's whole tree.
// A pattern without wildcards matches the name itself and, ending in a separator or naming a
// folder, everything below it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace archivers {

bool HasWildcard(std::string_view pattern);
bool MatchWildcard(std::string_view pattern, std::string_view name);
bool MatchMemberName(std::string_view pattern, std::string_view memberName);
// True when patterns is empty or one of them matches.
bool MatchesAny(const std::vector<std::string> &patterns, std::string_view memberName);

// Files named (a name or a pattern) relative to a base folder, for adding: a plain file; a folder (its whole
// tree); "dir\*.*" (the tree under dir); a wildcard in the last component (that folder, and its
// sub-folders when recurse is set).  Returns names relative to base with '\' separators; folders
// themselves are listed with a trailing '\' when includeFolders is set.
// unmapped: when given, receives the files and folders the walk met that no DOS path reaches (a
// name without a CP932 form) and that the pattern would take, UTF-8, relative with '/'.
std::vector<std::string> CollectFiles(std::string_view base, std::string_view named, bool recurse,
                                      bool includeFolders = false, std::vector<std::string> *unmapped = nullptr);

// A UTF-8 file name for a CP932 output text: characters without a CP932 form as "<U+XXXX>".
std::string UnmappedNameText(std::string_view utf8);

}  // namespace archivers
