// Starting programs and opening documents ("open" verb) on DOS paths.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits a parameter text by the Windows quoting rules (2n backslashes + quote = n
// backslashes and a quote toggle, 2n+1 = n backslashes and a literal quote, "" inside quotes).
std::vector<std::string> SplitCommandLine(std::string_view parameters);
// An argument that is a DOS path on a mapped drive becomes native, the rest UTF-8.
std::string ArgumentToNative(std::string_view argument);

// Starts a program detached from this process; false when it cannot be started.
// program: DOS path; arguments: CP932; folder: DOS path of the working folder ("" = current).
bool StartProgram(std::string_view program, const std::vector<std::string> &arguments, std::string_view folder);

// Shell "open": a program file is started with the parameters; a document or folder is
// opened with the desktop's default application (xdg-open). The stock names notepad.exe,
// pbrush.exe and mspaint.exe stand for the desktop's default editor and picture viewer.
// Returns a value greater than 32 on success, else 2 (file not found) or 31 (no way to open).
intptr_t ShellOpen(std::string_view file, std::string_view parameters, std::string_view folder);

// The program associated with a file: the desktop's default application for its MIME type
// (xdg-mime), as the DOS path of its executable; the file itself when it is an executable
// (ELF) program. nullopt when there is none.
std::optional<std::string> FindAssociatedProgram(std::string_view dosFile);

// True for the stock program names that stand for the desktop's default applications.
bool IsStockProgramName(std::string_view name);

}  // namespace platform
