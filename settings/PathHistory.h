// The path-history file shared by the folder combo boxes: one folder per line, most
// recent first, CP932 text with CR LF line ends.
#pragma once
#include <string>
#include <vector>

// The items of a folder combo box for the dialog's proposed path (may be empty).
std::vector<std::string> LoadPathHistory(const std::string &historyFile, std::string proposed);
// Rewrites the history: the chosen path first, then the combo items from the second on.
bool SavePathHistory(const std::string &historyFile, const std::vector<std::string> &items, const std::string &chosen);
// Current folder of the drive that holds the system's temporary folder.
std::string DefaultHistoryFolder();
