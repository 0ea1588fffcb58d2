// The clipboard: CP932 text (line ends as on Linux), pictures and file lists.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace platform::qt {

// Puts text on the clipboard as UTF-8; CR LF pairs become LF. False without a clipboard.
bool SetClipboardText(std::string_view cp932);
// The clipboard's text as CP932 (characters without a CP932 form become '?'); nullopt when
// there is no text.
std::optional<std::string> ClipboardText();
bool SetClipboardImage(const QImage &image);
// DOS paths offered as file URLs (and as their native paths in text form).
bool SetClipboardFiles(const std::vector<std::string> &dosPaths);

}  // namespace platform::qt
