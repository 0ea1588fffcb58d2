// The Qt questions and progress window of the libraries live in a module of their own
// (TansuArchiverDialogs.so, beside the library or program that uses them), so that a library or a
// shell front loads Qt only when a Qt application runs and something must be asked or shown.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Overwrite.h"
#include "common/Progress.h"

namespace archivers {

struct DialogParts {
    bool (*available)();  // a QApplication runs
    OverwriteAnswer (*askOverwrite)(TansuWindow owner, std::string_view text, bool offerNewName);
    std::optional<std::string> (*askNewName)(TansuWindow owner, std::string_view currentName);
    bool (*confirm)(TansuWindow owner, std::string_view question);
    std::unique_ptr<ProgressView> (*createProgressView)(TansuWindow owner, std::string_view title);
};

}  // namespace archivers

// The module's one entry.
extern "C" const archivers::DialogParts *TansuArchiverDialogParts();
