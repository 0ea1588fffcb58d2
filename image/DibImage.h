// The picture of the main screen's picture mode: the information block (header and colour
// table), the palette when the picture has one, and the display bitmap the screen draws.
// Pictures come from the built-in bitmap and icon readers or from a picture plug-in.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/Dib.h"
#include "image/PictureProgress.h"
#include "settings/AppSettings.h"

class PicturePlugin;

class DibImage {
public:
    // Settings: the picture-type table and ViewMode/DecreaseColor, Display/ScreenBits.
    explicit DibImage(AppSettings &settings = AppSettings::Global());
    ~DibImage();
    DibImage(const DibImage &) = delete;
    DibImage &operator=(const DibImage &) = delete;

    // Window that owns the progress window and the image chooser (a QWidget*, may be null).
    void SetOwner(void *window) { m_owner = window; }

    // Picture-type index of an extension (confirming its record), or -1.
    int DetectType(std::string_view extension);
    // True when the picture can be loaded: built-in types always, plug-in types when their
    // plug-in recognises the data (directly or after a 128-byte prefix).
    bool IsLoadable(const std::string &path, std::string_view extension, const uint8_t *block, std::size_t size);
    // Loads from the memory block when one is given, else from the file at path (path also
    // names the picture). Does not clear an earlier picture.
    bool Load(const std::string &path, std::string_view extension, const uint8_t *block, std::size_t size);
    void Clear();

    bool IsLoaded() const { return m_loaded; }
    bool IsIcon() const { return m_nKind == 3; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Bits per pixel as the caption reports them (24 for a picture reduced from true colour).
    int BitsPerPixel() const;
    const std::string &Name() const { return m_strName; }
    int Kind() const { return m_nKind; }
    const char *KindName() const;
    int DataOffset() const { return m_nDataOffset; }
    int LastPluginResult() const { return m_lastPluginResult; }
    // Why the last load found the data damaged ("" when it did not).
    const std::string &LastError() const { return m_lastError; }
    bool IsFromTrueColour() const { return m_bFromTrueColour; }
    bool HasPalette() const { return m_hasPalette; }
    // The logical palette's entries (red, green, blue in each quad).
    const std::vector<RgbQuad> &Palette() const { return m_palette; }
    const DibInfo &Info() const { return m_info; }
    // The display bitmap: the picture, or for icons the icons side by side.
    const DisplayBitmap &Bitmap() const { return m_bitmap; }
    const std::string &IconFile() const { return m_strIconFile; }

    // Picture-pane state: the picture pixel at the top-left of the display rectangle, the
    // selection and display rectangles (client coordinates).
    int m_scrollX = 0, m_scrollY = 0;
    Rect m_selection, m_display;

    // Display name: the file name, 18 bytes and more shortened to 15 (14 before a
    // double-byte character) and "..".
    static std::string DisplayName(std::string_view path);

private:
    bool LoadBitmap(const std::string &path, const uint8_t *block, std::size_t size);
    bool LoadIcon(const std::string &path, const uint8_t *block, std::size_t size);
    bool LoadThroughPlugin(int type, const std::string &path, const uint8_t *block, std::size_t size);
    bool CallPlugin(PicturePlugin &plugin, const char *entry, const std::string &path, const uint8_t *block,
                    std::size_t size, int &result, DibInfo &info, std::vector<uint8_t> &bits, std::string &error);
    // Palette (with true-colour reduction on a palette screen) and display bitmap.
    bool PreparePicture(DibInfo &info, std::vector<uint8_t> &bits, std::string &error);
    bool TrueColourRefused(int bitCount) const;
    // A picture whose pixels are not square (a plug-in states the aspect in the resolution
    // fields) is shown stretched along the longer pixel side.
    void ApplyPixelAspect();
    int ScreenBits() const;
    void Malformed(const std::string &reason);
    void DropPicture();

    AppSettings &m_settings;
    void *m_owner = nullptr;
    PictureProgress *m_progress = nullptr;  // the window of the load in progress

    bool m_hasPalette = false;
    std::vector<RgbQuad> m_palette;
    DibInfo m_info;
    DisplayBitmap m_bitmap;
    int m_width = 0, m_height = 0;
    std::string m_strName;
    std::string m_strIconFile;
    int m_nKind = 0;
    int m_nDataOffset = 0;
    int m_lastPluginResult = 0;
    bool m_loaded = false;
    bool m_bFromTrueColour = false;
    std::string m_lastError;
};
