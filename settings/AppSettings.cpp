/*
 * Reads the program's options from a SettingsStore into one record, forces nearly all numbers into
 * usable ranges, and writes the record back under the same keys. LoadSettings takes most groups at
 * once; the getters for tool paths, the custom font and the Yomite geometry ask the store on
 * demand and keep what they found. SaveSettings writes tool paths and Yomite geometry only if such
 * a getter has filled them, so unread groups keep their stored values. Plug-in searches for
 * picture types are likewise put off until the table is used or saved. The recent-file list and
 * the path shortening for its menu text work apart from the record.
 */
#include "settings/AppSettings.h"

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Field = uint32_t ColorScheme::*;
// An index into this table, kColorKeys and ColorScheme's operator[] must mean the same colour, so
// a new colour goes to the same position in both tables and its index into kColorOrder.
constexpr Field kColorFields[ColorScheme::kCount] = {
    &ColorScheme::BackGround, &ColorScheme::TextColorNrm, &ColorScheme::TextColorInc, &ColorScheme::TextColorAbs,
    &ColorScheme::TitleColor, &ColorScheme::ClockColor,   &ColorScheme::LineColor,    &ColorScheme::InfoTitle,
    &ColorScheme::InfoText,   &ColorScheme::ViewText,     &ColorScheme::TagMark,      &ColorScheme::CrEofMark,
    &ColorScheme::KeyGuidFG,  &ColorScheme::KeyGuidBG,    &ColorScheme::WindowText,   &ColorScheme::UnderLine,
};
// Read and write order of the "Colors" keys, as indices into the record.
constexpr int kColorOrder[ColorScheme::kCount] = {0, 4, 5, 1, 2, 3, 6, 7, 8, 14, 12, 13, 9, 10, 11, 15};

using OptionField = int32_t ArchiveOptions::*;
// Pairing the key with a member pointer lets LoadSettings and SaveSettings walk one table, so an
// option added here is both read and written.
struct OptionKey {
    const char *key;
    OptionField field;
};
// Read and write order of "Archive Options".
const OptionKey kOptionOrder[] = {
    {"Version", &ArchiveOptions::Version},
    {"WithPath", &ArchiveOptions::WithPath},
    {"NoCheckTime", &ArchiveOptions::NoCheckTime},
    {"UseTimeStump", &ArchiveOptions::UseTimeStump},
    {"PackArchive", &ArchiveOptions::PackArchive},
    {"NoReplaceReadOnly", &ArchiveOptions::NoReplaceReadOnly},
    {"NoInquiryMkDir", &ArchiveOptions::NoInquiryMkDir},
    {"NoInquiryRemove", &ArchiveOptions::NoInquiryRemove},
    {"NoInquiryDiskSpace", &ArchiveOptions::NoInquiryDiskSpace},
    {"CheckHeaderCRC", &ArchiveOptions::CheckHeaderCRC},
    {"NoInquiryNewName", &ArchiveOptions::NoInquiryNewName},
    {"OverWriteMode", &ArchiveOptions::OverWriteMode},
    {"GraphType", &ArchiveOptions::GraphType},
    {"ArchType", &ArchiveOptions::ArchType},
};

// Indexed by ToolIndex, so the order must follow that enum.
const char *const kToolKeys[3] = {"Text Editor", "Graphic View", "Text Pager"};

// Registered from outside and not owned here; while it is null, Global() serves its own fallback
// record.
AppSettings *g_global = nullptr;

// Every number read from the file is brought into the range the program can use: screen
// coordinates and sizes a window and its back buffer can have, flags 0 or 1, choices among
// their values.
constexpr int32_t kCoordinateLimit = 16384;  // window positions, screen pixels
constexpr int32_t kSizeLimit = 8192;         // window sizes, screen pixels

// Both bounds are inclusive, and low must not exceed high.
int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// The default passes through the same clamp as a stored value, so a default outside the range
// would be changed too.
int32_t ReadClamped(const SettingsStore &s, const char *section, const char *key, int32_t def, int32_t low,
                    int32_t high) {
    return Clamp(s.ReadInt(section, key, def), low, high);
}
// Any number above 1 becomes 1 and any negative number becomes 0.
int32_t ReadFlag(const SettingsStore &s, const char *section, const char *key, int32_t def) {
    return ReadClamped(s, section, key, def, 0, 1);
}

// Range of each "Archive Options" value; Version and GraphType are only carried.
struct OptionRange {
    int32_t low, high;
};
// Keys not named here count as flags, so a new option with more than two values needs its own line
// or it is cut to 0 or 1. The key is copied into a string because comparing the bare pointers
// would not compare the text.
OptionRange RangeOf(const char *key) {
    std::string k = key;
    if (k == "Version" || k == "GraphType") return {INT32_MIN, INT32_MAX};
    if (k == "OverWriteMode" || k == "ArchType") return {0, 2};
    return {0, 1};
}

// The history file lives beside the settings file: the program folder is not writable
// for users once installed, and the program file has no four-character extension here.
std::string DefaultHistoryFileName() {
    std::string program = platform::ProgramFile();
    std::string name = platform::FileNamePart(program);
    // Only a dot exactly four characters from the end counts: "tansu32.exe" becomes "tansu32",
    // while a name without such an extension stays whole.
    if (name.size() > 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
    if (name.empty()) name = "tansu32";
    std::string settings = platform::SettingsFilePath();
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which leaves the folder
    // empty.
    std::string folder = settings.substr(0, settings.find_last_of('/') + 1);
    // The name must be UTF-8 before it is joined to the folder, and the joined path is then turned
    // into a DOS path. If either conversion fails, the history file is placed beside the program
    // instead, with its full name kept.
    if (auto utf8 = platform::Cp932ToUtf8Strict(name))
        if (auto dos = platform::ToDosPath(folder + *utf8 + ".HIS")) return *dos;
    return program + ".HIS";
}

}  // namespace

// Same order as kColorFields. These spellings are the stored format: after a rename, the user's
// saved colour would no longer be found.
const char *const kColorKeys[ColorScheme::kCount] = {
    "BackGround", "TextColorNrm", "TextColorInc", "TextColorAbs", "TitleColor", "ClockColor", "LineColor",  "InfoTitle",
    "InfoText",   "ViewText",     "TagMark",      "CrEofMark",    "KeyGuidFG",  "KeyGuidBG",  "WindowText", "UnderLine",
};

// Position i here names the stored entry for record i of kDefaultPictureTypes.
const char *const kPictureKeys[kPictureTypeCount] = {
    "TypeBmp", "TypeDib", "TypeRle", "TypeIco",  "TypeGif",  "TypeJpeg", "TypeMag",
    "TypePi",  "TypePic", "TypeP2",  "TypeTiff", "TypeXld4", "TypeRas",
};

// Extensions have room for three characters and plug-in names for thirteen, each with its closing
// zero. Types with a plug-in start at handling 1 and move to 0 once ResolvePluginLookups finds the
// file; an empty plug-in name means no search is made.
const PictureTypeTable kDefaultPictureTypes = {{
    {"BMP", "", 0, 0, 1},
    {"DIB", "", 0, 0, 1},
    {"RLE", "", 0, 0, 1},
    {"ICO", "", 0, 0, 1},
    {"GIF", "IFGIF.SPI", 1, 0, 0},
    {"JPG", "IFJPEG.SPI", 1, 0, 0},
    {"MAG", "IFMAG.SPI", 1, 0, 0},
    {"PI", "IFPI.SPI", 1, 0, 0},
    {"PIC", "IFPIC.SPI", 1, 0, 0},
    {"P2", "IFPIC2.SPI", 1, 0, 0},
    {"TIF", "IFTIFF.SPI", 1, 0, 0},
    {"Q4", "IFXLD4.SPI", 1, 0, 0},
    {"RAS", "", 2, 0, 0},
}};

// Puts swapped edges in order, so width and height are not negative: {50, 10, 20, 40} becomes {20,
// 10, 50, 40}.
Rect Rect::Normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
}

// The index is not checked; it must lie between 0 and kCount - 1.
uint32_t &ColorScheme::operator[](int i) { return this->*kColorFields[i]; }
const uint32_t &ColorScheme::operator[](int i) const { return this->*kColorFields[i]; }

// Red comes first because it sits in the lowest byte: 0x00FFFF gives "ff,ff,00". Bits 24 to 31 are
// dropped.
std::string FormatColor(uint32_t color) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x,%02x,%02x", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return text;
}

// Leaves color untouched on failure. "ff,ff,00" gives 255 + 255 * 256 + 0 = 65535, which
// FormatColor turns back into the same text.
bool ParseColor(const std::string &text, uint32_t &color) {
    unsigned r = 0, g = 0, b = 0;
    if (std::sscanf(text.c_str(), "%02x,%02x,%02x", &r, &g, &b) != 3) return false;
    if (r > 0xFF || g > 0xFF || b > 0xFF) return false;  // a sign slipped through the pattern
    color = r + g * 256 + b * 65536;
    return true;
}

std::string FormatCustomFont(const CustomFont &f) {
    char text[160];
    std::snprintf(text, sizeof text, "%ld,%ld,%ld,%ld,%ld,%d,%d,%d,%d,%d,%d,%d,%d,%s", long(f.height), long(f.width),
                  long(f.escapement), long(f.orientation), long(f.weight), f.italic, f.underline, f.strikeOut,
                  f.charSet, f.outPrecision, f.clipPrecision, f.quality, f.pitchAndFamily, f.faceName.c_str());
    std::string s = text;
    // The numbers and commas take at most 5 * 12 + 8 * 4 = 92 characters, so a face name within
    // its 31 bytes gives 123 at most and is not cut here.
    s.resize(platform::SafeCut(s, 131));
    return s;
}

// Thirteen numbers, then the face name: "-12,0,0,0,400,0,0,0,128,3,2,1,49,Name" sets height -12,
// weight 400, charSet 128 and faceName "Name". Fields whose piece is absent keep the value the
// caller passed in, and a text without a comma changes nothing.
void ParseCustomFont(const std::string &description, CustomFont &f) {
    int32_t *longs[5] = {&f.height, &f.width, &f.escapement, &f.orientation, &f.weight};
    uint8_t *bytes[8] = {&f.italic,       &f.underline,     &f.strikeOut, &f.charSet,
                         &f.outPrecision, &f.clipPrecision, &f.quality,   &f.pitchAndFamily};
    std::size_t start = 0;
    int piece = 0;
    std::size_t comma;
    while ((comma = description.find(',', start)) != std::string::npos) {
        if (piece < 13) {
            std::string text = description.substr(start, std::min<std::size_t>(comma - start, 35));
            // A piece that is not a number reads as 0, and one too large for a long saturates and
            // is then clamped like the rest.
            long v = std::strtol(text.c_str(), nullptr, 10);
            // Sizes and angles a font can have; the flag and code pieces are bytes.
            static constexpr long kLimits[5][2] = {{-512, 512}, {-512, 512}, {-3600, 3600}, {-3600, 3600}, {0, 1000}};
            if (piece < 5)
                *longs[piece] = static_cast<int32_t>(std::clamp(v, kLimits[piece][0], kLimits[piece][1]));
            else
                *bytes[piece - 5] = static_cast<uint8_t>(std::clamp(v, 0L, 255L));
        }
        // Counting goes on past 13 so that surplus pieces are skipped without indexing beyond the
        // two arrays.
        ++piece;
        start = comma + 1;
    }
    if (piece > 0) {  // the text after the last comma
        std::string face = description.substr(start);
        face.resize(platform::SafeCut(face, 31));
        f.faceName = face;
    }
}

AppSettings::AppSettings() : AppSettings(std::make_unique<SettingsStore>()) {}

// Nothing is read from the store here; until LoadSettings runs, the record holds its built-in
// defaults.
AppSettings::AppSettings(std::unique_ptr<SettingsStore> store) : m_store(std::move(store)) {
    m_quotePrefix = platform::Sjis("》");
}

// Unregisters itself so that Global() does not hand out a destroyed record.
AppSettings::~AppSettings() {
    if (g_global == this) g_global = nullptr;
}

// The fallback is built and loaded once, on the first call without a registered record, and lives
// until the process ends. It is a separate object: a reference taken from it does not follow a
// later SetGlobal.
AppSettings &AppSettings::Global() {
    if (g_global) return *g_global;
    static AppSettings *fallback = [] {
        auto *s = new AppSettings;
        s->LoadSettings();
        return s;
    }();
    return *fallback;
}

// The caller keeps ownership; nullptr makes Global() return to the fallback.
void AppSettings::SetGlobal(AppSettings *settings) { g_global = settings; }

// Clearing the paths and the loaded and chosen flags makes the getters read the store again, and
// keeps SaveSettings from writing tool paths and Yomite geometry until they have been fetched
// anew.
void AppSettings::ResetRuntimeState() {
    m_currentLibrary = nullptr;
    FontCustEnabled = 0;
    m_fontChosen = false;
    m_prePictureRect.SetEmpty();
    m_yomiteRect.SetEmpty();
    m_yomiteLoaded = false;
    m_searchHistory.clear();
    for (std::string &p : m_toolPaths) p.clear();
}

// The caller's Version is ignored, so options copied from elsewhere cannot change the number that
// gets stored.
void AppSettings::SetArchiveOptions(const ArchiveOptions &options) {
    m_archiveOptions = options;
    m_archiveOptions.Version = ArchiveOptions::kVersion;
}

void AppSettings::LoadSettings() {
    SettingsStore &s = *m_store;
    s.ReadInt("Command", "Version", 0);
    Version = 101;

    // Negative positions are let through, down to -16384; only values beyond the limits are moved.
    LocX = ReadClamped(s, "Form Position", "LocX", -1, -kCoordinateLimit, kCoordinateLimit);
    LocY = ReadClamped(s, "Form Position", "LocY", -1, -kCoordinateLimit, kCoordinateLimit);
    Width = ReadClamped(s, "Form Position", "Width", 0, -1, kSizeLimit);  // 0 or less: the computed size
    Height = ReadClamped(s, "Form Position", "Height", 0, -1, kSizeLimit);

    PagerEnabled = ReadFlag(s, "ViewMode", "PagerEnabled", 1);
    UseLhaDecode = ReadFlag(s, "ViewMode", "UseLhaDecode", 1);
    UseYomite = ReadFlag(s, "ViewMode", "UseYomite", 1);
    // The lower bound of 1 keeps a tab width or margin of 0 out of the record: a stored 0 becomes
    // 1, and 500 becomes 99.
    TabColumn = ReadClamped(s, "ViewMode", "TabColumn", 4, 1, 99);
    RightMargin = ReadClamped(s, "ViewMode", "RightMargin", 80, 1, 1024);
    MarginMode = ReadFlag(s, "ViewMode", "MarginMode", 0);
    DispCrCode = ReadFlag(s, "ViewMode", "DispCrCode", 0);
    UnderLine = ReadFlag(s, "ViewMode", "UnderLine", 0);
    ActEditKey = ReadFlag(s, "ViewMode", "ActEditKey", 1);
    DecreaseColor = ReadClamped(s, "ViewMode", "DecreaseColor", 2, 0, 3);
    AutoResize = ReadFlag(s, "ViewMode", "AutoResize", 1);
    ActOnEnter = ReadFlag(s, "Command", "ActOnEnter", 0);
    NoQuestion = ReadFlag(s, "Command", "NoQuestion", 0);
    SfxType = s.ReadInt("Command", "SfxType", 0);  // carried unchanged, no other use
    Language = ReadFlag(s, "Display", "Language", 0);
    DoubleLine = ReadFlag(s, "Display", "DoubleLine", 1);
    RoundRect = ReadFlag(s, "Display", "RoundRect", 0);
    TagMarkType = ReadFlag(s, "Display", "TagMarkType", 1);
    ScreenBits = ReadClamped(s, "Display", "ScreenBits", 0, 0, 32);

    // Taken from a fresh scheme and not from m_colors, so a second load does not use earlier
    // colours as defaults.
    const ColorScheme defaults;
    for (int i : kColorOrder) {
        uint32_t color = defaults[i];
        // A value that does not parse keeps the default colour.
        if (!ParseColor(s.ReadString("Colors", kColorKeys[i], FormatColor(defaults[i])), color)) color = defaults[i];
        m_colors[i] = color;
    }

    // The default again comes from a fresh ArchiveOptions. A stored OverWriteMode of 7 ends as 2,
    // while Version and GraphType pass unchanged.
    for (const OptionKey &o : kOptionOrder) {
        const OptionRange r = RangeOf(o.key);
        m_archiveOptions.*o.field = ReadClamped(s, "Archive Options", o.key, ArchiveOptions{}.*o.field, r.low, r.high);
    }

    for (int i = 0; i < kPictureTypeCount; ++i) {
        PictureTypeRecord r = kDefaultPictureTypes[static_cast<std::size_t>(i)];
        std::string text = s.ReadString("Picture", kPictureKeys[i], "");
        if (!text.empty()) {
            // "%d,%d,%d": values that are missing keep the default record's.
            int32_t values[3] = {r.PictureHandling, r.entryFunction, r.confirmed};
            const char *p = text.c_str();
            // Stops at the first piece that is missing or unreadable. For GIF, whose default is
            // 1,0,0, the text "0,1" gives 0,1,0; "0,,1" gives 0,0,0, because the empty second
            // piece ends the loop before the 1 is seen.
            for (int k = 0; k < 3; ++k) {
                char *end = nullptr;
                // strtol sets errno on overflow but does not clear it on success, so an older
                // ERANGE would otherwise reject a good number.
                errno = 0;
                long v = std::strtol(p, &end, 10);
                // The explicit 32-bit bounds matter where long has 64 bits, since such a value
                // then parses without ERANGE.
                if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) break;
                values[k] = static_cast<int32_t>(v);
                if (*end != ',') break;
                p = end + 1;
            }
            r.PictureHandling = Clamp(values[0], 0, 2);
            r.entryFunction = Clamp(values[1], 0, 1);
            r.confirmed = Clamp(values[2], 0, 1);
        }
        // Only a type with no stored text and a named plug-in waits for a search; a stored entry
        // is taken as the user's setting and left alone.
        m_pluginLookupPending[static_cast<std::size_t>(i)] = text.empty() && r.pluginFile[0];
        m_pictureTypes[static_cast<std::size_t>(i)] = r;
    }

    // A name set before loading wins over the stored one, and a repeated load keeps the name
    // already found.
    if (m_historyFileName.empty()) {
        m_historyFileName = s.ReadString("History", "FileName", "");
        if (m_historyFileName.empty()) m_historyFileName = DefaultHistoryFileName();
    }

    std::string drive = s.ReadString("WorkInfo", "WorkDrive", "");
    char c = drive.empty() ? 0 : drive[0];
    // Only the first character is looked at, and its case is kept: "d:" gives 'd'.
    m_workDrive = ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ? c : 0;  // only a drive letter counts
}

// A record without a stored entry whose plug-in is found is handled by the plug-in, confirmed.
void AppSettings::ResolvePluginLookups() {
    for (int i = 0; i < kPictureTypeCount; ++i) {
        bool &pending = m_pluginLookupPending[static_cast<std::size_t>(i)];
        if (!pending) continue;
        // Cleared before the search, so a plug-in that is not found is not searched for again
        // until the next LoadSettings.
        pending = false;
        PictureTypeRecord &r = m_pictureTypes[static_cast<std::size_t>(i)];
        // A hit turns the GIF default 1,0,0 into 0,0,1; a miss leaves the type with the external
        // viewer.
        if (platform::SearchProgramPath(r.pluginFile)) {
            r.PictureHandling = 0;
            r.confirmed = 1;
        }
    }
}

void AppSettings::SaveSettings() {
    // Must come before the picture entries are written. They are stored for every type, and a
    // stored entry suppresses the search on later loads, so an unresolved default would be fixed
    // in the file without its plug-in ever having been looked for.
    ResolvePluginLookups();
    SettingsStore &s = *m_store;
    // When set, this rectangle replaces the Loc and size fields in the file, though not in memory:
    // {100, 50, 740, 530} is stored as 100, 50, 640, 480.
    if (!m_prePictureRect.IsEmpty()) {
        Rect r = m_prePictureRect.Normalized();
        s.WriteInt("Form Position", "LocX", r.left);
        s.WriteInt("Form Position", "LocY", r.top);
        s.WriteInt("Form Position", "Width", r.right - r.left);
        s.WriteInt("Form Position", "Height", r.bottom - r.top);
    } else {
        s.WriteInt("Form Position", "LocX", LocX);
        s.WriteInt("Form Position", "LocY", LocY);
        s.WriteInt("Form Position", "Width", Width);
        s.WriteInt("Form Position", "Height", Height);
    }

    s.WriteInt("ViewMode", "PagerEnabled", PagerEnabled);
    s.WriteInt("ViewMode", "UseLhaDecode", UseLhaDecode);
    s.WriteInt("ViewMode", "UseYomite", UseYomite);
    s.WriteInt("ViewMode", "TabColumn", TabColumn);
    s.WriteInt("ViewMode", "RightMargin", RightMargin);
    s.WriteInt("ViewMode", "MarginMode", MarginMode);
    s.WriteInt("ViewMode", "DispCrCode", DispCrCode);
    s.WriteInt("ViewMode", "UnderLine", UnderLine);
    s.WriteInt("ViewMode", "ActEditKey", ActEditKey);
    s.WriteInt("ViewMode", "DecreaseColor", DecreaseColor);
    s.WriteInt("ViewMode", "AutoResize", AutoResize);

    s.WriteInt("Command", "ActOnEnter", ActOnEnter);
    s.WriteInt("Command", "NoQuestion", NoQuestion);
    s.WriteInt("Command", "SfxType", SfxType);

    // JumpOption is read together with the editor path, so it is written only with it; otherwise
    // its unread, empty text would replace the stored one.
    if (!m_toolPaths[kTextEditor].empty()) {
        s.WriteString("Tools", kToolKeys[kTextEditor], m_toolPaths[kTextEditor]);
        s.WriteString("Tools", "JumpOption", JumpOption);
    }
    if (!m_toolPaths[kGraphicView].empty()) s.WriteString("Tools", kToolKeys[kGraphicView], m_toolPaths[kGraphicView]);
    if (!m_toolPaths[kTextPager].empty()) s.WriteString("Tools", kToolKeys[kTextPager], m_toolPaths[kTextPager]);

    for (int i : kColorOrder) s.WriteString("Colors", kColorKeys[i], FormatColor(m_colors[i]));

    if (FontCustEnabled == 1) s.WriteString("Fonts", "DefaultFont", DefaultFont);
    s.WriteInt("Fonts", "FontCustEnabled", FontCustEnabled);

    s.WriteInt("Display", "Language", Language);
    s.WriteInt("Display", "DoubleLine", DoubleLine);
    s.WriteInt("Display", "RoundRect", RoundRect);
    s.WriteInt("Display", "TagMarkType", TagMarkType);
    s.WriteInt("Display", "ScreenBits", ScreenBits);

    for (const OptionKey &o : kOptionOrder) s.WriteInt("Archive Options", o.key, m_archiveOptions.*o.field);

    s.WriteString("History", "FileName", m_historyFileName);

    if (m_workDrive) s.WriteString("WorkInfo", "WorkDrive", std::string(1, m_workDrive));

    for (int i = 0; i < kPictureTypeCount; ++i) {
        const PictureTypeRecord &r = m_pictureTypes[static_cast<std::size_t>(i)];
        // Three 32-bit numbers of up to 11 characters, two commas and the closing zero need 36
        // bytes at most.
        char text[48];
        std::snprintf(text, sizeof text, "%d,%d,%d", r.PictureHandling, r.entryFunction, r.confirmed);
        s.WriteString("Picture", kPictureKeys[i], text);
    }

    // Without this test, a run that never asked for the geometry would store zeros over the user's
    // rectangle.
    if (m_yomiteLoaded) {
        s.WriteInt("Yomite", "Top", m_yomiteRect.top);
        s.WriteInt("Yomite", "Left", m_yomiteRect.left);
        s.WriteInt("Yomite", "Right", m_yomiteRect.right);
        s.WriteInt("Yomite", "Bottom", m_yomiteRect.bottom);
        s.WriteString("Yomite", "Prefix", m_quotePrefix);
    }
}

// While no custom font is on and none was chosen in this run, each call asks the store again; once
// the flag is 1, the text in memory is used. On false, font is left unchanged.
bool AppSettings::GetCustomFont(CustomFont &font) {
    if (FontCustEnabled == 0) {
        // Once the user chose in this run, the store (still holding the old choice) is not asked.
        if (!m_fontChosen) {
            DefaultFont = m_store->ReadString("Fonts", "DefaultFont", "");
            FontCustEnabled = ReadFlag(*m_store, "Fonts", "FontCustEnabled", 0);
        }
        if (FontCustEnabled == 0) return false;
    }
    // Pieces missing from the description keep what the caller put in font, so it should arrive
    // initialised.
    ParseCustomFont(DefaultFont, font);
    return true;
}

void AppSettings::SetCustomFont(const CustomFont *font) {
    // Set for nullptr too; otherwise GetCustomFont would find the flag at 0 and bring back the
    // stored font the user has just given up.
    m_fontChosen = true;
    if (font) {
        DefaultFont = FormatCustomFont(*font);
        FontCustEnabled = 1;
    } else {
        DefaultFont.clear();
        FontCustEnabled = 0;
    }
}

// A path found once is kept and returned without a new search. An empty result is not remembered,
// so a text pager that is not set up is looked for on each call. An index outside 0 to 2 gives an
// empty string.
std::string AppSettings::GetToolPath(int index) {
    if (index < 0 || index > 2) return "";
    std::string &path = m_toolPaths[index];
    if (!path.empty()) return path;
    switch (index) {
    case kTextEditor: {
        std::string name = m_store->ReadString("Tools", kToolKeys[0], "notepad.exe");
        JumpOption = m_store->ReadString("Tools", "JumpOption", "");
        if (auto found = platform::SearchProgramPath(name)) {
            path = *found;
        } else {
            path = "notepad.exe";
            // The jump option was written for the configured editor, so it is dropped when another
            // editor stands in.
            JumpOption.clear();
        }
        break;
    }
    case kGraphicView: {
        std::string name = m_store->ReadString("Tools", kToolKeys[1], "pbrush.exe");
        auto found = platform::SearchProgramPath(name);
        path = found ? *found : "mspaint.exe";
        break;
    }
    default: {
        std::string name = m_store->ReadString("Tools", kToolKeys[2], "");
        auto found = platform::SearchProgramPath(name);
        path = found ? *found : "";
        break;
    }
    }
    // The search buffer holds 260 characters.
    if (path.size() >= 260) path.clear();
    return path;
}

void AppSettings::GetYomiteGeometry(Rect &rect, std::string &prefix) {
    if (!m_yomiteLoaded) {
        const SettingsStore &s = *m_store;
        Rect &r = m_yomiteRect;
        // Top and Left must be read first because they set the ranges of the other two edges. With
        // Left 10000 and no Right stored, the default 0 is raised to 10000 - 8192 = 1808.
        r.top = ReadClamped(s, "Yomite", "Top", 0, -kCoordinateLimit, kCoordinateLimit);
        r.left = ReadClamped(s, "Yomite", "Left", 0, -kCoordinateLimit, kCoordinateLimit);
        // The far edges stay within a window size of the near ones.
        r.right = ReadClamped(s, "Yomite", "Right", 0, r.left - kSizeLimit, r.left + kSizeLimit);
        r.bottom = ReadClamped(s, "Yomite", "Bottom", 0, r.top - kSizeLimit, r.top + kSizeLimit);
        m_quotePrefix = m_store->ReadString("Yomite", "Prefix", platform::Sjis("》"));
        m_yomiteLoaded = true;
    }
    rect = m_yomiteRect;
    prefix = m_quotePrefix;
}

// Gaps close up: with only File1 and File3 stored, they become entries 0 and 1, and Save later
// writes them as File1 and File2.
void RecentFileList::Load(const SettingsStore &store) {
    m_entries.clear();
    for (int i = 1; i <= kMaxEntries; ++i) {
        std::string path = store.ReadString("Recent File List", "File" + std::to_string(i), "");
        if (!path.empty()) m_entries.push_back(path);
    }
}

void RecentFileList::Save(SettingsStore &store) const {
    // Without this, a list that has become shorter would leave old File keys behind, and the next
    // Load would bring them back.
    store.DeleteSection("Recent File List");
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        store.WriteString("Recent File List", "File" + std::to_string(i + 1), m_entries[i]);
}

namespace {
// Folds only the letters A to Z. The sizes are compared first, which also keeps std::equal from
// reading past the end of b.
bool SamePathNoCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}
}  // namespace

// An empty path is ignored. dosPath must not refer to an entry of this same list, because the
// erase shifts the entries before the path is inserted.
void RecentFileList::Add(const std::string &dosPath) {
    if (dosPath.empty()) return;
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const std::string &e) { return SamePathNoCase(e, dosPath); }),
                    m_entries.end());
    m_entries.insert(m_entries.begin(), dosPath);
    // A seventh path pushes out the oldest one.
    if (m_entries.size() > kMaxEntries) m_entries.resize(kMaxEntries);
}

// An index outside the list is ignored.
void RecentFileList::Remove(int index) {
    if (index >= 0 && index < Size()) m_entries.erase(m_entries.begin() + index);
}

// An entry in the current folder shows its name alone: with "C:\WORK" current, "C:\WORK\A.LZH"
// becomes "A.LZH". An index outside the list gives an empty string.
std::string RecentFileList::DisplayName(int index, const std::string &currentFolder) const {
    if (index < 0 || index >= Size()) return "";
    std::string path = (*this)[index];
    std::string folder = platform::FolderPart(path);
    std::string current = currentFolder;
    // The entry's folder part ends in a backslash, so the current folder needs one too before the
    // comparison.
    if (!current.empty() && current.back() != '\\') current += '\\';
    if (SamePathNoCase(folder, current)) path = platform::FileNamePart(path);
    return AbbreviatePath(path, kDisplayLength);
}

// With a limit of 30, the 35-byte "C:\DATA\ARCHIVES\GAMES\OLD\FILE.LZH" is first tried at 39 bytes
// with the dots added, then at 34 without DATA, and fits at 25 as "C:\...\GAMES\OLD\FILE.LZH".
std::string AbbreviatePath(const std::string &dosPath, std::size_t maxLength) {
    if (dosPath.size() <= maxLength) return dosPath;
    std::string name = platform::FileNamePart(dosPath);
    // The drive root, or a drive letter alone before a drive-relative name ("C:name").
    std::string root =
        dosPath.size() >= 2 && dosPath[1] == ':' ? dosPath.substr(0, dosPath[2] == '\\' ? 3 : 2) : std::string();
    const std::string folder = platform::FolderPart(dosPath);
    // Empty when the file lies directly in the root, which skips the loop below.
    std::string rest = folder.size() > root.size() ? folder.substr(root.size()) : std::string();
    // Drop leading folders of the rest until "root...\rest+name" fits.
    while (!rest.empty()) {
        std::string candidate = root + "...\\" + rest + name;
        if (candidate.size() <= maxLength) return candidate;
        std::size_t sep = std::string::npos;
        // Steps by whole characters because the second byte of a double-byte CP932 character can
        // have the value of a backslash and must not be taken for a separator.
        for (std::size_t i = 0; i < rest.size(); i += platform::CharLengthAt(rest, i))
            if (rest[i] == '\\' && platform::CharLengthAt(rest, i) == 1) {
                sep = i;
                break;
            }
        // Each pass removes at least one character or empties the rest, so the loop ends.
        rest = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
    }
    std::string candidate = root + "...\\" + name;
    if (candidate.size() <= maxLength) return candidate;
    // The name is not cut, so the result can be longer than maxLength; callers must not size a
    // fixed buffer by that limit.
    return name;
}
