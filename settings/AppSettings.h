// The program's settings record: every option, its key and its default, loaded at
// start-up (tools, fonts and viewer geometry on first use) and written back at exit.
// Plain C++; option fields bear the names of their keys. Texts are CP932.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/SettingsStore.h"

class ArchiverLibrary;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return left == right || top == bottom; }
    void SetEmpty() { left = top = right = bottom = 0; }
    Rect Normalized() const;
    bool operator==(const Rect &) const = default;
};

// Colour value: red bits 0-7, green 8-15, blue 16-23.
inline constexpr uint32_t Rgb(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16;
}

// Sixteen colours in the order in which they are copied between settings, view and viewer.
struct ColorScheme {
    uint32_t BackGround = Rgb(0x00, 0x00, 0x00);
    uint32_t TextColorNrm = Rgb(0xff, 0xff, 0x00);
    uint32_t TextColorInc = Rgb(0xff, 0xff, 0xff);
    uint32_t TextColorAbs = Rgb(0xff, 0x00, 0xff);
    uint32_t TitleColor = Rgb(0xff, 0xff, 0x00);
    uint32_t ClockColor = Rgb(0xff, 0xff, 0x00);
    uint32_t LineColor = Rgb(0x80, 0x80, 0x80);
    uint32_t InfoTitle = Rgb(0xc0, 0xc0, 0xc0);
    uint32_t InfoText = Rgb(0xff, 0xff, 0xff);
    uint32_t ViewText = Rgb(0xff, 0xff, 0xff);
    uint32_t TagMark = Rgb(0xff, 0xff, 0xff);
    uint32_t CrEofMark = Rgb(0x80, 0x80, 0x80);
    uint32_t KeyGuidFG = Rgb(0xff, 0xff, 0x00);
    uint32_t KeyGuidBG = Rgb(0x00, 0x00, 0xff);
    uint32_t WindowText = Rgb(0xff, 0xff, 0xff);
    uint32_t UnderLine = Rgb(0xc0, 0xdc, 0xc0);

    static constexpr int kCount = 16;
    uint32_t &operator[](int i);
    const uint32_t &operator[](int i) const;
    bool operator==(const ColorScheme &) const = default;
};
// Key names in record order.
extern const char *const kColorKeys[ColorScheme::kCount];
// "%02x,%02x,%02x" of red, green, blue / its parse (nullopt-like false when it does not parse).
std::string FormatColor(uint32_t color);
bool ParseColor(const std::string &text, uint32_t &color);

// Section "Archive Options", fourteen values in record order.
// The member defaults are the settings defaults.
struct ArchiveOptions {
    int32_t Version = kVersion;
    int32_t WithPath = 1;
    int32_t NoCheckTime = 0;
    int32_t UseTimeStump = 0;
    int32_t PackArchive = 0;
    int32_t NoReplaceReadOnly = 0;
    int32_t NoInquiryMkDir = 1;
    int32_t NoInquiryRemove = 1;
    int32_t NoInquiryNewName = 0;
    int32_t NoInquiryDiskSpace = 0;
    int32_t CheckHeaderCRC = 0;
    int32_t OverWriteMode = 1;  // 0 overwrite when newer, 1 ask, 2 never
    int32_t GraphType = 0;
    int32_t ArchType = 1;  // 0 lh6, 1 lh5, 2 lh1
    static constexpr int32_t kVersion = 100;
    bool operator==(const ArchiveOptions &) const = default;
};

// Logical-font description of the custom screen font.
struct CustomFont {
    int32_t height = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
    uint8_t italic = 0, underline = 0, strikeOut = 0, charSet = 0, outPrecision = 0, clipPrecision = 0, quality = 0,
            pitchAndFamily = 0;
    std::string faceName;  // at most 31 bytes
    bool operator==(const CustomFont &) const = default;
};
// "%ld,...,%s" (at most 131 characters) and its comma-splitting parse.
std::string FormatCustomFont(const CustomFont &font);
void ParseCustomFont(const std::string &description, CustomFont &font);

// One picture type: 30 bytes as stored in the settings record.
#pragma pack(push, 1)
struct PictureTypeRecord {
    char extension[4];
    char pluginFile[14];
    int32_t PictureHandling;  // 0 show inside, 1 external graphic viewer, 2 not a picture
    int32_t entryFunction;    // 0 "GetPicture", 1 "GetPreview"
    int32_t confirmed;        // the plug-in file has been found
};
#pragma pack(pop)
static_assert(sizeof(PictureTypeRecord) == 30, "picture-type record is 30 bytes");
inline constexpr int kPictureTypeCount = 13;
using PictureTypeTable = std::array<PictureTypeRecord, kPictureTypeCount>;
extern const PictureTypeTable kDefaultPictureTypes;
extern const char *const kPictureKeys[kPictureTypeCount];

enum ToolIndex : int { kTextEditor = 0, kGraphicView = 1, kTextPager = 2 };

class AppSettings {
public:
    AppSettings();  // the user's settings file
    explicit AppSettings(std::unique_ptr<SettingsStore> store);
    ~AppSettings();
    AppSettings(const AppSettings &) = delete;
    AppSettings &operator=(const AppSettings &) = delete;

    // The application's record (registered by the application object); without one a
    // record loaded from the user's settings file on first use.
    static AppSettings &Global();
    static void SetGlobal(AppSettings *settings);

    SettingsStore &Store() { return *m_store; }

    // Clears the run-time fields (current library, custom-font flag, picture and viewer state).
    void ResetRuntimeState();
    void LoadSettings();
    void SaveSettings();

    ColorScheme GetColors() const { return m_colors; }
    void SetColors(const ColorScheme &colors) { m_colors = colors; }
    ArchiveOptions GetArchiveOptions() const { return m_archiveOptions; }
    void SetArchiveOptions(const ArchiveOptions &options);  // Version becomes 100
    bool GetCustomFont(CustomFont &font);                   // false: the system font
    void SetCustomFont(const CustomFont *font);             // nullptr: back to the system font
    std::string GetToolPath(int index);                     // index 0 also fills JumpOption
    void GetYomiteGeometry(Rect &rect, std::string &prefix);
    std::string GetHistoryFileName() const { return m_historyFileName; }
    // The picture-type table for in-place use.  Plug-ins of records without a stored entry are
    // looked up here, on first use, not when the settings are read.
    PictureTypeTable &LockPictureTypes() {
        ResolvePluginLookups();
        return m_pictureTypes;
    }
    void UnlockPictureTypes() {}

    // "Command"
    int32_t Version = 0;
    int32_t ActOnEnter = 0;
    int32_t NoQuestion = 0;
    int32_t SfxType = 0;
    // "Form Position"
    int32_t LocX = -1;
    int32_t LocY = -1;
    int32_t Width = 0;
    int32_t Height = 0;
    // "ViewMode"
    int32_t PagerEnabled = 1;
    int32_t UseLhaDecode = 1;
    int32_t UseYomite = 1;
    int32_t TabColumn = 4;
    int32_t RightMargin = 80;
    int32_t MarginMode = 0;
    int32_t DispCrCode = 0;
    int32_t UnderLine = 0;
    int32_t ActEditKey = 1;
    int32_t DecreaseColor = 2;
    int32_t AutoResize = 1;
    // "Display"
    int32_t Language = 0;
    int32_t DoubleLine = 1;
    int32_t RoundRect = 0;
    int32_t TagMarkType = 1;
    int32_t ScreenBits = 0;  // 0 = the real display's depth; 8 = run as on a 256-colour screen
    // "Tools": paths by ToolIndex, filled by GetToolPath
    std::string m_toolPaths[3];
    std::string JumpOption;
    // "Fonts"
    std::string DefaultFont;
    int32_t FontCustEnabled = 0;
    bool m_fontChosen = false;  // SetCustomFont was called during this run
    // "History"/"FileName"
    std::string m_historyFileName;
    // "WorkInfo"/"WorkDrive": the work drive letter, 0 = none
    char m_workDrive = 0;
    // "Yomite"
    Rect m_yomiteRect;
    std::string m_quotePrefix;
    bool m_yomiteLoaded = false;

    // Fields without a key.
    int m_platformId = 2;
    bool m_isWin95 = false;
    Rect m_prePictureRect;
    std::vector<std::string> m_searchHistory;  // most recent first, never stored
    ArchiverLibrary *m_currentLibrary = nullptr;

private:
    std::unique_ptr<SettingsStore> m_store;
    ColorScheme m_colors;
    ArchiveOptions m_archiveOptions;  // all 0 until loaded
    PictureTypeTable m_pictureTypes = kDefaultPictureTypes;
    std::array<bool, kPictureTypeCount> m_pluginLookupPending{};
    void ResolvePluginLookups();
};

// The recent-file list (section "Recent File List", keys File1..File6), most recent first.
class RecentFileList {
public:
    static constexpr int kMaxEntries = 6;
    static constexpr int kDisplayLength = 30;
    void Load(const SettingsStore &store);
    void Save(SettingsStore &store) const;
    void Add(const std::string &dosPath);  // moves an existing entry (any case) to the front
    void Remove(int index);
    int Size() const { return static_cast<int>(m_entries.size()); }
    const std::string &operator[](int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    // The entry as the menu shows it: shortened to 30 characters, the name part kept.
    std::string DisplayName(int index, const std::string &currentFolder) const;

private:
    std::vector<std::string> m_entries;
};
// Shortens a DOS path to at most maxLength bytes: "C:\...\last\parts", at least the name.
std::string AbbreviatePath(const std::string &dosPath, std::size_t maxLength);
