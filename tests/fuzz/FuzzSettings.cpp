// The settings file: INI parsing, every value the settings record reads, the font description.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzInput.h"
#include "settings/AppSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (fuzz::WriteInput(data, size, ".ini").empty()) return 0;
    AppSettings settings(std::make_unique<SettingsStore>(fuzz::InputPath(".ini")));
    settings.LoadSettings();
    CustomFont font;
    settings.GetCustomFont(font);
    Rect rect;
    std::string prefix;
    settings.GetYomiteGeometry(rect, prefix);
    settings.SaveSettings();  // into the store in memory; nothing is flushed
    platform::IniFile ini;
    ini.Parse(std::string_view(reinterpret_cast<const char *>(data), size));
    (void)ini.Format();
    return 0;
}
