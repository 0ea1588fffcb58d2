/*
 * Turns a file or memory block into a display bitmap, with its size, kind, name and optional
 * palette. Load resets the view state, finds the type from the extension and hands the data to the
 * bitmap, icon or plug-in loader. Bitmap and plug-in data then pass through PreparePicture, which
 * may reduce colours before it builds the palette and the bitmap, while icons arrive as a finished
 * bitmap. The loaders share m_progress and m_lastPluginResult, through which a stopped reduction
 * is told apart from damaged data.
 */
#include "image/DibImage.h"

#include <new>

#include "image/BitmapReader.h"
#include "image/ColourReduction.h"
#include "image/IconReader.h"
#include "image/ImageUi.h"
#include "image/PictureTypes.h"
#include "platform/Cp932.h"
#include "platform/MessageBox.h"

DibImage::DibImage(AppSettings &settings) : m_settings(settings) {}

DibImage::~DibImage() {
    if (m_loaded) Clear();
}

int DibImage::DetectType(std::string_view extension) {
    PictureTypeTable &table = m_settings.LockPictureTypes();
    const int type = DetectPictureType(table, extension);
    m_settings.UnlockPictureTypes();
    return type;
}

int DibImage::ScreenBits() const { return ScreenBitsPerPixel(m_settings.ScreenBits); }

// Setting 3 means refuse instead of reduce: a 24-bit picture on an 8-bit screen gives true here,
// while settings 0 to 2 let PreparePicture reduce it.
bool DibImage::TrueColourRefused(int bitCount) const {
    return bitCount > 8 && m_settings.DecreaseColor == 3 && ScreenBits() <= 8;
}

// After a reduction m_info describes the 8-bit result, so the flag is what still yields 24.
int DibImage::BitsPerPixel() const { return m_bFromTrueColour ? 24 : m_info.BitCount(); }

const char *DibImage::KindName() const { return PictureKindName(m_nKind); }

// In code page 932 a backslash byte can be the second half of a double-byte character, so the
// first pass steps by whole characters. A slash byte cannot, so a plain search is enough for it. A
// shortened name has at most 15 + 2 = 17 bytes, the longest length that is left uncut.
std::string DibImage::DisplayName(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); i += platform::CharLengthAt(path, i))
        if (path[i] == '\\') start = i + 1;
    std::string_view name = path.substr(start);
    if (auto slash = name.find_last_of('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
    if (name.size() < 18) return std::string(name);
    return std::string(name.substr(0, platform::SafeCut(name, 15))) + "..";
}

void DibImage::Malformed(const std::string &reason) {
    m_lastError = reason;
    if (reason == kNoMemoryError) return;  // memory exhausted: no message
    platform::Warn(platform::Sjis("画像データが壊れています。"));
}

// Resets what a load builds from the pixel data. The name, icon path and view rectangles stay, and
// Clear resets those as well.
void DibImage::DropPicture() {
    m_hasPalette = false;
    m_palette.clear();
    m_info = DibInfo();
    m_bitmap = DisplayBitmap();
    m_width = m_height = 0;
    m_bFromTrueColour = false;
}

void DibImage::Clear() {
    DropPicture();
    m_strName.clear();
    m_strIconFile.clear();
    m_selection.SetEmpty();
    m_display.SetEmpty();
    m_scrollX = m_scrollY = 0;
    m_loaded = false;
}

bool DibImage::Load(const std::string &path, std::string_view extension, const uint8_t *block, std::size_t size) {
    if (path.empty()) return false;
    // LoadBitmap and LoadThroughPlugin read a 1 here as a stopped reduction, so a value left from
    // an earlier load would suppress the message for damaged data.
    m_lastPluginResult = 0;
    m_lastError.clear();
    m_selection.SetEmpty();
    m_display.SetEmpty();
    m_scrollX = m_scrollY = 0;
    const int type = DetectType(extension);
    if (type < 0) return false;
    bool ok;
    // The comparison relies on the bitmap types having the lowest indexes in the type table, up to
    // kTypeRle.
    if (type <= kTypeRle)
        ok = LoadBitmap(path, block, size);
    else if (type == kTypeIco)
        ok = LoadIcon(path, block, size);
    else
        ok = LoadThroughPlugin(type, path, block, size);
    // A loader can fail after it has set the palette, for example when the display bitmap cannot
    // be made, so the partial state is dropped here.
    if (!ok) {
        DropPicture();
        return false;
    }
    m_loaded = true;
    return true;
}

// The order matters: reduction rewrites info and bits, the palette is taken from the reduced
// table, and the bitmap is built from both before info is moved into m_info. On success the
// caller's info is moved from and its bits are empty.
bool DibImage::PreparePicture(DibInfo &info, std::vector<uint8_t> &bits, std::string &error) {
    const int bitCount = info.BitCount();
    int count = 0;
    if (bitCount <= 8) {
        count = info.TableSize();
        info.header.biClrUsed = uint32_t(count);
    } else if (bitCount == 24 && ScreenBits() <= 8) {
        // Only 24-bit pictures are reduced. Any setting other than 0, 1 or 2 leaves the picture at
        // 24 bits.
        switch (m_settings.DecreaseColor) {
        case 0: ReduceGrayscale(info, bits); break;
        case 1:
            if (!ReduceMedianCut(info, bits, m_progress)) {
                // Records the stopped reduction as result 1, so that the callers return without
                // calling the data damaged.
                m_lastPluginResult = 1;
                return false;
            }
            break;
        case 2:
            if (!ReduceDither(info, bits, m_progress)) {
                m_lastPluginResult = 1;
                return false;
            }
            break;
        default: break;
        }
        // Tests the outcome and not the setting, because the default case leaves the picture
        // unreduced.
        if (info.BitCount() == 8) m_bFromTrueColour = true;
        count = int(info.header.biClrUsed);
    }
    if (count) {
        // A header may leave the image size zero, so it is computed from padded rows: 8 bits at 10
        // by 5 pixels gives rows of 12 bytes and 60 in total.
        if (info.header.biSizeImage == 0)
            info.header.biSizeImage =
                uint32_t(DibStride(bitCount <= 8 ? bitCount : info.BitCount(), info.Width()) * info.Height());
        try {
            // The smaller of the two counts keeps the copy inside the table when the header claims
            // more colours than it holds.
            m_palette.assign(info.colors.begin(),
                             info.colors.begin() + std::min<std::size_t>(std::size_t(count), info.colors.size()));
        } catch (const std::bad_alloc &) {
            platform::MessageBox(platform::Sjis("LOGPALETTE 構造体のメモリー獲得に失敗"),
                                 platform::MB_OK | platform::MB_ICONSTOP);
            return false;
        }
        m_hasPalette = true;
    }
    if (!MakeDisplayBitmap(info, bits.data(), bits.size(), m_bitmap, error)) return false;
    m_info = std::move(info);
    m_width = m_info.Width();
    m_height = m_info.Height();
    // Clearing alone keeps the capacity, so the shrink asks for the pixel memory back.
    bits.clear();
    bits.shrink_to_fit();
    return true;
}

bool DibImage::LoadBitmap(const std::string &path, const uint8_t *block, std::size_t size) {
    std::vector<uint8_t> file;
    if (!block) {
        if (!ReadWholeFile(path, file)) return false;
        block = file.data();
        size = file.size();
    }
    BitmapData data;
    std::string error;
    switch (ReadBitmap(block, size, m_owner, data, error)) {
    case ReadStatus::kOk: break;
    case ReadStatus::kMalformed: Malformed(error); return false;
    default: return false;
    }
    // Drops the file's bytes before the colour work to lower peak memory. Since block may point
    // into this vector, it must not be used from here on.
    file.clear();
    file.shrink_to_fit();
    if (TrueColourRefused(data.info.BitCount())) return false;
    const uint32_t compression = data.info.header.biCompression;
    m_nKind = compression == kBiRle8 ? kKindRle8 : compression == kBiRle4 ? kKindRle4 : kKindRgb;

    PictureProgress progress(m_owner);
    m_progress = &progress;
    const bool ok = PreparePicture(data.info, data.bits, error);
    // The progress object lives on this stack frame, so the shared pointer is cleared before the
    // function can return.
    m_progress = nullptr;
    if (!ok) {
        // A failed palette allocation has already shown its own box and adds no error text, so it
        // brings no second message.
        if (m_lastPluginResult != 1 && !error.empty()) Malformed(error);
        return false;
    }
    m_strName = DisplayName(path);
    return true;
}

bool DibImage::LoadIcon(const std::string &path, const uint8_t *block, std::size_t size) {
    std::vector<uint8_t> file;
    // A failed read leaves block null, which ends in the same message as an icon that cannot be
    // decoded.
    if (!block && ReadWholeFile(path, file)) {
        block = file.data();
        size = file.size();
    }
    // An icon file holds one icon; it shows when one of its images decodes.
    m_bitmap = block ? RenderIcons(block, size, kSystemIconSize) : DisplayBitmap();
    const int count = m_bitmap.IsEmpty() ? 0 : 1;
    if (count == 0) {
        platform::MessageBox(platform::Sjis("ICONの取得に失敗しました"),
                             platform::MB_OK | platform::MB_ICONEXCLAMATION);
        return false;
    }
    m_nKind = kKindIco;
    m_width = count * kSystemIconSize;
    m_height = kSystemIconSize;
    m_strIconFile = path;
    m_strName = DisplayName(path);
    return true;
}
