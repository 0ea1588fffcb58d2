// The plug-in side of DibImage: recognising data through a picture plug-in and decoding it.
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

#include "image/BitmapReader.h"
#include "image/DibImage.h"
#include "image/ImageUi.h"
#include "image/PicturePlugin.h"
#include "image/PictureTypes.h"
#include "platform/Cp932.h"
#include "platform/Files.h"

namespace {

constexpr std::size_t kHeadSize = 4096;
constexpr int kPrefixSize = 128;

// The progress window of the decoding in progress (decoding runs on the one UI thread).
PictureProgress *g_decodeProgress = nullptr;

// Passed to the plug-in as its progress callback, where a nonzero return asks it to stop. Show
// takes the total first, the reverse of the callback's order.
int DecodeProgress(int done, int total, int32_t) {
    if (!g_decodeProgress) return 0;
    if (g_decodeProgress->Pump()) return 1;
    g_decodeProgress->Show(uint16_t(total), uint16_t(done));
    return 0;
}

// Frees a block a plug-in returned.
struct PluginBlock {
    // The plug-in writes its pointer here through the address of p. The destructor runs on every
    // return path, so data needed later must be copied out first.
    void *p = nullptr;
    ~PluginBlock() { std::free(p); }
    // The plug-in reports no block sizes, so the allocator is asked. It may answer with slightly
    // more than was requested, and a null block counts as zero bytes.
    std::size_t Size() const { return p ? malloc_usable_size(p) : 0; }
};

// Copies a plug-in's information block and rows into the program's own form, checking both
// against the blocks' sizes.
bool TakePluginResult(const PluginBlock &infoBlock, const PluginBlock &bitsBlock, DibInfo &info,
                      std::vector<uint8_t> &bits, std::string &error) {
    const std::size_t infoSize = infoBlock.Size();
    if (infoSize < sizeof(BitmapInfoHeader)) {
        error = "plug-in information block too small";
        return false;
    }
    const auto *bytes = static_cast<const uint8_t *>(infoBlock.p);
    std::memcpy(&info.header, bytes, sizeof(BitmapInfoHeader));
    BitmapInfoHeader &h = info.header;
    // The header states its own length, which may exceed 40, and the table position is derived
    // from it, so it must lie within the block.
    if (h.biSize < 40 || h.biSize > infoSize) {
        error = "plug-in information header size";
        return false;
    }
    // Offset of the colour table: directly after the header, or 12 bytes later when three bit
    // masks come between. A 40-byte header with masks puts the table at 52.
    std::size_t table = h.biSize;
    if (h.biCompression == kBiBitfields) {
        if (table + 12 > infoSize) {
            error = "plug-in bit masks missing";
            return false;
        }
        for (int i = 0; i < 3; ++i) info.masks[i] = ReadLe32(bytes + table + 4 * std::size_t(i));
        table += 12;
    }
    // Up to 8 bits the table is part of the format. Deeper pictures may carry an optional one, cut
    // to 256 entries: a 24-bit header that claims 300 colours must supply 256 * 4 = 1024 bytes.
    const std::size_t count = h.biBitCount <= 8 ? std::size_t(info.TableSize()) : std::min<uint32_t>(h.biClrUsed, 256);
    if (table + count * 4 > infoSize) {
        error = "plug-in colour table missing";
        return false;
    }
    info.colors.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t *q = bytes + table + i * 4;
        info.colors[i] = {q[0], q[1], q[2], 0};
    }
    // The header is brought in line with what was kept: the capped colour count and the plain
    // 40-byte form, since longer header fields are not copied.
    if (h.biBitCount > 8) h.biClrUsed = uint32_t(count);
    h.biSize = 40;
    // Must come before the size calculations below, which depend on the width, height and depth.
    if (!ValidateDibHeader(info, error)) return false;
    const std::size_t bitsSize = bitsBlock.Size();
    std::size_t take;
    // The length of run-length data does not follow from the dimensions, so the header's image
    // size is used, limited to the block, or the whole block when that field is zero.
    if (h.biCompression == kBiRle8 || h.biCompression == kBiRle4) {
        take = h.biSizeImage ? std::min<std::size_t>(h.biSizeImage, bitsSize) : bitsSize;
    } else {
        if (int64_t(bitsSize) < DibRequiredBytes(info)) {
            error = "plug-in pixel block too small";
            return false;
        }
        // Copies no more than the picture's full rows, even when the plug-in returned a larger
        // block.
        take = std::min<std::size_t>(bitsSize, std::size_t(info.Stride() * info.Height()));
    }
    try {
        // The buffer holds at least the full unpacked rows plus one byte, and what the copy does
        // not fill stays zero. For 100 bytes of run-length data at 8 bits and 10 by 10 pixels,
        // that is 12 * 10 + 1 = 121 bytes.
        bits.assign(std::max<std::size_t>(take, std::size_t(info.Stride() * info.Height())) + 1, 0);
    } catch (const std::bad_alloc &) {
        error = kNoMemoryError;
        return false;
    }
    if (take) std::memcpy(bits.data(), bitsBlock.p, take);
    return true;
}

}  // namespace

// Besides answering, this sets m_nDataOffset for plug-in types, and LoadThroughPlugin later reads
// the data from that offset. Load does not determine the offset itself, so for a plug-in picture
// this has to be called first on the same data.
bool DibImage::IsLoadable(const std::string &path, std::string_view extension, const uint8_t *block, std::size_t size) {
    const int type = DetectType(extension);
    if (type < 0) return false;
    if (IsBuiltInPictureType(type)) return true;
    // Copies the record out, so the table is unlocked before the slower search for the plug-in and
    // its loading.
    const PictureTypeRecord record = m_settings.LockPictureTypes()[std::size_t(type)];
    m_settings.UnlockPictureTypes();
    auto file = FindPluginFile(record);
    if (!file) return false;
    PicturePlugin plugin;
    if (!plugin.Load(*file)) return false;
    auto isSupported = reinterpret_cast<TansuIsSupportedFn>(plugin.Entry("IsSupported"));
    if (!isSupported) return false;

    // The head of the data, long enough that the view past a prefix also holds 4096 bytes.
    uint8_t head[kHeadSize + kPrefixSize] = {};
    // The buffer starts zeroed, so data shorter than the buffer appears to the plug-in padded with
    // zeros.
    if (block) {
        std::memcpy(head, block, std::min(size, sizeof head));
    } else {
        platform::UniqueFile f(platform::OpenFile(path, "rb"));
        if (f) (void)std::fread(head, 1, sizeof head, f.get());
    }
    m_nDataOffset = 0;
    int answer = isSupported(path.c_str(), head);
    // The second try shows the plug-in the same data from byte 128 on, and the offset is stored so
    // that decoding skips the same prefix.
    if (!answer) {
        m_nDataOffset = kPrefixSize;
        answer = isSupported(path.c_str(), head + kPrefixSize);
    }
    return answer != 0;
}

// Runs one decoding entry and converts its output. When this returns false, result tells why: -1
// for a missing entry or the plug-in's own -1, another nonzero value for a failed decode, and 0
// when the plug-in succeeded but TakePluginResult rejected its blocks.
bool DibImage::CallPlugin(PicturePlugin &plugin, const char *entry, const std::string &path, const uint8_t *block,
                          std::size_t size, int &result, DibInfo &info, std::vector<uint8_t> &bits,
                          std::string &error) {
    auto decode = reinterpret_cast<TansuGetPictureFn>(plugin.Entry(entry));
    if (!decode) {
        result = -1;
        return false;
    }
    PluginBlock infoBlock, bitsBlock;
    if (block) {
        const std::size_t offset = std::size_t(m_nDataOffset);
        // The first test must precede the subtraction, which would wrap around for an offset
        // beyond the end. The second keeps the length within the plug-in's 32-bit parameter.
        if (offset > size || size - offset > INT32_MAX) {
            result = 2;
            return false;
        }
        // For memory input the prefix is skipped by moving the pointer. For a file the offset goes
        // to the plug-in as a parameter, and the third argument tells the two forms apart.
        result = decode(reinterpret_cast<const char *>(block + offset), int32_t(size - offset), 1, &infoBlock.p,
                        &bitsBlock.p, DecodeProgress, 0);
    } else {
        result = decode(path.c_str(), m_nDataOffset, 0, &infoBlock.p, &bitsBlock.p, DecodeProgress, 0);
    }
    if (result != 0) return false;
    return TakePluginResult(infoBlock, bitsBlock, info, bits, error);
}

bool DibImage::LoadThroughPlugin(int type, const std::string &path, const uint8_t *block, std::size_t size) {
    const PictureTypeRecord record = m_settings.LockPictureTypes()[std::size_t(type)];
    m_settings.UnlockPictureTypes();
    auto file = FindPluginFile(record);
    if (!file) return false;
    PicturePlugin plugin;
    if (!plugin.Load(*file)) return false;

    // Asks for the colour depth first, so a picture that would be refused is not decoded. A
    // plug-in without this entry, or one whose query fails, continues to decoding.
    if (m_settings.DecreaseColor == 3 && ScreenBits() <= 8) {
        if (auto info = reinterpret_cast<TansuGetPictureInfoFn>(plugin.Entry("GetPictureInfo"))) {
            TansuPictureInfo picture{};
            int rc;
            if (block)
                rc = size >= std::size_t(m_nDataOffset)
                         ? info(reinterpret_cast<const char *>(block + m_nDataOffset),
                                int32_t(std::min<std::size_t>(size - std::size_t(m_nDataOffset), INT32_MAX)), 1,
                                &picture)
                         : 2;
            else
                rc = info(path.c_str(), m_nDataOffset, 0, &picture);
            // The structure was zeroed, so this is harmless when the plug-in supplied no text.
            std::free(picture.text);
            if (rc == 0 && picture.color_depth > 8) return false;
        }
    }

    bool preview = record.entryFunction == 1;
    // Checked before the progress window is opened, so a plug-in without the wanted entry fails
    // without showing it.
    if (!plugin.Entry(preview ? "GetPreview" : "GetPicture")) return false;

    PictureProgress progress(m_owner);
    progress.Open(platform::Sjis("展開中 : しばらくお待ち下さい"));
    m_progress = &progress;
    g_decodeProgress = &progress;
    // Clears both pointers on every way out. It is declared after progress and so destroyed before
    // it, which means neither pointer outlives the window.
    struct Reset {
        DibImage *self;
        ~Reset() {
            g_decodeProgress = nullptr;
            self->m_progress = nullptr;
        }
    } reset{this};

    DibInfo info;
    std::vector<uint8_t> bits;
    std::string error;
    int result = 0;
    bool decoded =
        CallPlugin(plugin, preview ? "GetPreview" : "GetPicture", path, block, size, result, info, bits, error);
    bool quarter = false;
    // A preview entry can exist and still answer -1. The full picture is then decoded instead and
    // later shrunk to a quarter per side to stand in for the preview.
    if (!decoded && result == -1 && preview) {
        quarter = true;
        decoded = CallPlugin(plugin, "GetPicture", path, block, size, result, info, bits, error);
    }
    m_lastPluginResult = result;
    if (!decoded) {
        // Result 0 without a picture means the returned blocks failed the checks, and only that
        // counts as damaged data. Other results stay readable in m_lastPluginResult.
        if (result == 0) Malformed(error);
        return false;
    }
    m_nKind = type;
    m_strName = DisplayName(path);
    if (const ImageUiHooks &hooks = GetImageUiHooks(); hooks.focusMainWindow) hooks.focusMainWindow();
    if (!PreparePicture(info, bits, error)) {
        if (m_lastPluginResult != 1 && !error.empty()) Malformed(error);
        return false;
    }
    // Runs before the quarter step, so the reduction starts from the corrected proportions.
    ApplyPixelAspect();
    if (quarter) {
        // At least one pixel per axis, so that a tiny picture still shows.
        m_width = std::max(1, m_width / 4);
        m_height = std::max(1, m_height / 4);
        // A 640 by 400 picture becomes 160 by 100, and a height of 3 would divide to 0 and is
        // raised to 1.
        m_bitmap = StretchDisplayBitmap(m_bitmap, m_width, m_height);
    }
    return true;
}

void DibImage::ApplyPixelAspect() {
    const int64_t across = m_info.header.biXPelsPerMeter, down = m_info.header.biYPelsPerMeter;
    // Zero or negative resolutions state no usable aspect, and this test also keeps the divisions
    // below from dividing by zero.
    if (across <= 0 || down <= 0 || across == down) return;
    // Pixels per metre across and down: more across means pixels taller than wide.
    int64_t w = m_width, h = m_height;
    // Only one side grows, so no pixels are lost. Adding half the divisor rounds to nearest: a
    // height of 200 with 3000 across and 2000 down gives (600000 + 1000) / 2000 = 300. The 64-bit
    // type holds the product.
    if (across > down)
        h = (h * across + down / 2) / down;
    else
        w = (w * down + across / 2) / across;
    // Only the aspects pictures were drawn for (200-line modes and the like), never a huge
    // stretch a damaged header asks for.
    if (w > 4 * int64_t(m_width) || h > 4 * int64_t(m_height) || w > kMaxPictureSide || h > kMaxPictureSide ||
        w * h > kMaxPicturePixels)
        return;
    // Only the bitmap and the shown size change, while m_info keeps the dimensions of the decoded
    // data.
    m_bitmap = StretchDisplayBitmap(m_bitmap, int(w), int(h));
    m_width = int(w);
    m_height = int(h);
}
