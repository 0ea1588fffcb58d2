/*
 * Rewrites 24-bit rows as 8-bit palette indices inside the same buffer, by gray levels, median cut
 * or error diffusion. Rows are handled in ascending order and the 8-bit stride is never larger
 * than the 24-bit one, so a write lands only on bytes already consumed. Finish then changes the
 * header and shrinks the block, which makes it the last step of each reduction. The quantizer has
 * a fixed call order: SetUp, Count for the pixels, BuildPalette, then Map, because BuildPalette
 * replaces the counts in the histogram with box indices.
 */
#include "image/ColourReduction.h"

#include <algorithm>
#include <new>

#include "image/PictureProgress.h"
#include "platform/Cp932.h"

namespace {

// These values also index the palette bytes and the bounds table in Bound. Pixels are stored the
// other way round, blue first.
enum Axis { kRed = 0, kGreen = 1, kBlue = 2 };

// A cell packs three 5-bit values, red highest. Red 200, green 100, blue 50 become 25, 12, 6 and
// the cell 25990, from which axis kGreen gives 12 again.
int Channel(int cell, int axis) { return axis == kRed ? cell >> 10 : axis == kGreen ? (cell >> 5) & 31 : cell & 31; }

// Sort key: the axis channel, then the other two in the order the ties are broken.
int SortKey(int cell, int axis) {
    // All 15 bits stay in the key, so different cells never compare equal and the sorted order is
    // fully determined.
    const int r = cell >> 10, g = (cell >> 5) & 31, b = cell & 31;
    switch (axis) {
    case kRed: return r << 10 | g << 5 | b;
    case kGreen: return g << 10 | r << 5 | b;
    default: return b << 10 | r << 5 | g;
    }
}

// Ends a reduction: 8 bits per pixel with the given table, rows 8-bit padded.
void Finish(DibInfo &info, std::vector<uint8_t> &bits, std::vector<RgbQuad> colors) {
    // The sign of biHeight is left alone, so the row order stays as it was. The resize cuts off
    // the tail, so the 8-bit rows must already be in place.
    const int64_t stride8 = DibStride(8, info.Width());
    info.header.biBitCount = 8;
    info.header.biCompression = kBiRgb;
    info.header.biClrUsed = uint32_t(colors.size());
    info.header.biClrImportant = 0;
    info.header.biSizeImage = uint32_t(stride8 * info.Height());
    info.colors = std::move(colors);
    bits.resize(std::size_t(stride8 * info.Height()));
}

// Opens the progress window unless one is open; closes it at the end when it opened it.
class ProgressScope {
public:
    // Open's result is remembered so that a window opened elsewhere stays open when this scope
    // ends. A null progress makes every step a no-op.
    ProgressScope(PictureProgress *progress, const char *utf8)
        : m_progress(progress), m_opened(progress && progress->Open(platform::Sjis(utf8))) {}
    ~ProgressScope() {
        if (m_opened) m_progress->Close();
    }
    void Text(const char *utf8) {
        if (m_progress) m_progress->SetText(platform::Sjis(utf8));
    }

private:
    PictureProgress *m_progress;
    bool m_opened;
};

}  // namespace

// Spreads k evenly over 0 to 255; the added term is half the divisor and rounds. Red k = 3 gives
// (24480 + 112) / 224 = 109, and the top level gives 255 for each channel.
uint8_t DitherLevel332(int channel, int k) {
    return channel == kBlue ? uint8_t((k * 64 * 255 + 96) / 192) : uint8_t((k * 32 * 255 + 112) / 224);
}

void ReduceGrayscale(DibInfo &info, std::vector<uint8_t> &bits) {
    const int w = info.Width(), h = info.Height();
    const std::size_t s24 = std::size_t(DibStride(24, w)), s8 = std::size_t(DibStride(8, w));
    for (int y = 0; y < h; ++y) {
        const uint8_t *src = &bits[s24 * std::size_t(y)];
        uint8_t *dst = &bits[s8 * std::size_t(y)];
        for (int x = 0; x < w; ++x) {
            const int b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
            // The weights add up to 8, so the result stays within 255: red 200, green 100, blue 50
            // give 1000 / 8 = 125. All three source bytes are read before the write, which for the
            // first pixel hits one of them.
            dst[x] = uint8_t((3 * (r + g) + 2 * b) / 8);
        }
    }
    std::vector<RgbQuad> colors(256);
    for (int i = 0; i < 256; ++i) colors[std::size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
    Finish(info, bits, std::move(colors));
}

// Must succeed before Count, which indexes the histogram without a check. On failure m_ready stays
// false and BuildPalette returns 0.
bool MedianCutQuantizer::SetUp() {
    m_ready = false;
    try {
        m_histogram.assign(32768, 0);
        m_cells.assign(32768, 0);
        m_boxes.assign(256, ColourBox{});
        m_palette.assign(256 * 3, 0);
    } catch (const std::bad_alloc &) {
        return false;
    }
    m_boxCount = 0;
    m_ready = true;
    return true;
}

// Finds the tight range of one channel over the box's cells. The box must hold at least one cell,
// otherwise the result would be minimum 31 and maximum 0.
void MedianCutQuantizer::Bound(ColourBox &box, int axis) const {
    int lo = 31, hi = 0;
    for (int i = box.first; i <= box.last; ++i) {
        const int v = Channel(m_cells[std::size_t(i)], axis);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    uint8_t *bounds[3][2] = {{&box.redMin, &box.redMax}, {&box.greenMin, &box.greenMax}, {&box.blueMin, &box.blueMax}};
    *bounds[axis][0] = uint8_t(lo);
    *bounds[axis][1] = uint8_t(hi);
}

// Valid only while the histogram still holds counts. At most 32768 cells of 32768 each give 2^30,
// which fits the 32-bit sum.
void MedianCutQuantizer::Recount(ColourBox &box) const {
    uint32_t count = 0;
    for (int i = box.first; i <= box.last; ++i) count += m_histogram[m_cells[std::size_t(i)]];
    box.count = count;
}

// Needs a box of at least two cells and a free slot in m_boxes. The slots are allocated
// beforehand, so the references held here stay valid.
void MedianCutQuantizer::Split(int index) {
    ColourBox &box = m_boxes[std::size_t(index)];
    const int dR = box.redMax - box.redMin, dG = box.greenMax - box.greenMin, dB = box.blueMax - box.blueMin;
    int axis;
    // Takes the channel with the widest range; on a tie blue wins over green and green over red.
    if (dG < dR)
        axis = dB < dR ? kRed : kBlue;
    else
        axis = dB < dG ? kGreen : kBlue;

    auto begin = m_cells.begin() + box.first, end = m_cells.begin() + box.last + 1;
    // Sorts only this box's stretch of the cell list, largest values first, so the other boxes
    // keep their positions.
    std::sort(begin, end, [axis](uint16_t a, uint16_t b) { return SortKey(a, axis) > SortKey(b, axis); });

    // Median by pixel count: the cell that passes half goes where it leaves the halves closer.
    const uint32_t half = box.count / 2;
    uint32_t sum = 0;
    int split = box.last - 1;
    for (int i = box.first; i <= box.last; ++i) {
        const uint32_t k = m_histogram[m_cells[std::size_t(i)]];
        if (sum + k == half) {
            split = i;
            break;
        }
        if (sum + k > half) {
            // For counts 3, 4, 1 half is 4 and the second cell passes it; 3 + 2 is not below 4, so
            // the split is 3 against 5. For 1, 4, 3 the sum 1 + 2 is below 4, so the cell stays
            // and the split is 5 against 3. The first cell always stays, or this part would be
            // empty.
            split = (i == box.first || sum + k / 2 < half) ? i : i - 1;
            break;
        }
        sum += k;
    }
    // The other part starts at split + 1, so it keeps at least the last cell.
    split = std::min(split, box.last - 1);

    ColourBox &upper = m_boxes[std::size_t(m_boxCount)];
    // The copy carries the bounds of all channels; afterwards only the split channel is measured
    // again, so the other two keep the parent's range.
    upper = box;
    box.last = uint16_t(split);
    upper.first = uint16_t(split + 1);
    Bound(box, axis);
    Bound(upper, axis);
    Recount(box);
    Recount(upper);
    ++m_boxCount;
}

int MedianCutQuantizer::BuildPalette(PictureProgress *progress) {
    if (!m_ready) return 0;
    int cells = 0;
    // Only cells that occur are listed, so each box has a count above zero and the averaging below
    // never divides by zero.
    for (int c = 0; c < 32768; ++c)
        if (m_histogram[std::size_t(c)]) m_cells[std::size_t(cells++)] = uint16_t(c);
    if (cells == 0) return m_boxCount = 0;
    ColourBox &all = m_boxes[0];
    all = ColourBox{};
    all.first = 0;
    all.last = uint16_t(cells - 1);
    for (int axis = kRed; axis <= kBlue; ++axis) Bound(all, axis);
    Recount(all);
    m_boxCount = 1;

    while (m_boxCount < 256) {
        if (progress) progress->Show(256, m_boxCount);
        int chosen = -1;
        for (int i = 0; i < m_boxCount; ++i) {
            const ColourBox &b = m_boxes[std::size_t(i)];
            // A box of one cell cannot be split. The strict comparison gives a tie to the lower
            // index, and when no box qualifies the palette stays shorter than 256.
            if (b.last > b.first && (chosen < 0 || b.count > m_boxes[std::size_t(chosen)].count)) chosen = i;
        }
        if (chosen < 0) break;
        Split(chosen);
    }
    if (progress) progress->Show(256, m_boxCount);

    for (int i = 0; i < m_boxCount; ++i) {
        const ColourBox &b = m_boxes[std::size_t(i)];
        uint64_t sums[3] = {0, 0, 0};
        for (int p = b.first; p <= b.last; ++p) {
            const int cell = m_cells[std::size_t(p)];
            const uint64_t n = m_histogram[std::size_t(cell)];
            for (int axis = kRed; axis <= kBlue; ++axis) sums[axis] += n * uint64_t(Channel(cell, axis));
        }
        // Multiplying before dividing keeps the fraction of the average: red 10 three times and 11
        // once give 41 * 8 / 4 = 82. The largest possible value is 31 * 8 = 248.
        for (int axis = kRed; axis <= kBlue; ++axis)
            m_palette[std::size_t(i) * 3 + std::size_t(axis)] = uint8_t(sums[axis] * 8 / b.count);
    }
    for (int i = 0; i < m_boxCount; ++i) {
        const ColourBox &b = m_boxes[std::size_t(i)];
        // From here the histogram holds box indices. This needs its own loop after the averaging,
        // which still reads the counts; counting again requires a new SetUp.
        for (int p = b.first; p <= b.last; ++p) m_histogram[m_cells[std::size_t(p)]] = uint16_t(i);
    }
    return m_boxCount;
}

bool ReduceMedianCut(DibInfo &info, std::vector<uint8_t> &bits, PictureProgress *progress) {
    MedianCutQuantizer quantizer;
    if (!quantizer.SetUp()) return false;
    // Created after SetUp, so no window opens when the tables cannot be allocated; its destructor
    // closes the window on each return below.
    ProgressScope scope(progress, "ヒストグラムの作成");
    const int w = info.Width(), h = info.Height();
    const std::size_t s24 = std::size_t(DibStride(24, w)), s8 = std::size_t(DibStride(8, w));
    for (int y = 0; y < h; ++y) {
        const uint8_t *src = &bits[s24 * std::size_t(y)];
        for (int x = 0; x < w; ++x) quantizer.Count(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
    }
    scope.Text("色空間の分割");
    const int boxes = quantizer.BuildPalette(progress);
    if (boxes == 0) return false;
    std::vector<RgbQuad> colors(static_cast<std::size_t>(boxes));
    for (int i = 0; i < boxes; ++i) {
        const uint8_t *rgb = quantizer.PaletteEntry(i);
        colors[std::size_t(i)] = {rgb[2], rgb[1], rgb[0], 0};
    }
    scope.Text("減色中...");
    // The first pass only read the rows, so the second can look up the same colours while
    // overwriting them.
    for (int y = 0; y < h; ++y) {
        const uint8_t *src = &bits[s24 * std::size_t(y)];
        uint8_t *dst = &bits[s8 * std::size_t(y)];
        for (int x = 0; x < w; ++x) dst[x] = quantizer.Map(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
    }
    Finish(info, bits, std::move(colors));
    return true;
}

bool ReduceDither(DibInfo &info, std::vector<uint8_t> &bits, PictureProgress *progress) {
    const int w = info.Width(), h = info.Height();
    const std::size_t s24 = std::size_t(DibStride(24, w)), s8 = std::size_t(DibStride(8, w));
    // Signed working copies of two rows: the diffused error can push a value below 0 or above 255,
    // which the bytes of the picture could not hold.
    std::vector<int32_t> current, next;
    try {
        current.resize(std::size_t(w) * 3);
        next.resize(std::size_t(w) * 3);
    } catch (const std::bad_alloc &) {
        return false;
    }
    ProgressScope scope(progress, "ディザリング中");
    auto load = [&](std::vector<int32_t> &row, int y) {
        const uint8_t *src = &bits[s24 * std::size_t(y)];
        for (std::size_t i = 0; i < std::size_t(w) * 3; ++i) row[i] = src[i];
    };
    // Needs a picture of at least one row.
    load(current, 0);
    for (int y = 0; y < h; ++y) {
        const bool lastRow = y == h - 1;
        // Must come before row y is processed, because loading overwrites the errors that row y
        // adds to the next one.
        if (!lastRow) load(next, y + 1);
        uint8_t *dst = &bits[s8 * std::size_t(y)];
        for (int x = 0; x < w; ++x) {
            int32_t *px = &current[std::size_t(x) * 3];
            // Clamping before the error is taken means that an excess beyond 0 to 255 is dropped
            // and not passed on.
            const int b = std::clamp(px[0], 0, 255), g = std::clamp(px[1], 0, 255), r = std::clamp(px[2], 0, 255);
            // The index holds red in the top three bits, green in the next three and blue in the
            // last two: red 200, green 100, blue 50 give 192 + 12 + 0 = 204.
            const int index = (r & 0xE0) | ((g & 0xE0) / 8) | ((b & 0xC0) / 64);
            dst[x] = uint8_t(index);
            // Blue first, to match the pixel bytes. In the example above the levels are 0, 109 and
            // 219, so the errors are 50, -9 and -19.
            const int err[3] = {b - DitherLevel332(kBlue, index & 3), g - DitherLevel332(kGreen, (index >> 2) & 7),
                                r - DitherLevel332(kRed, index >> 5)};
            for (int c = 0; c < 3; ++c) {
                // The shares are 7 to the right, then 5 below, 3 below left and 1 below right, in
                // sixteenths. Division truncates, so an error of 50 passes on 21, 15, 9 and 3 and
                // loses 2.
                if (x + 1 < w) current[std::size_t(x + 1) * 3 + std::size_t(c)] += err[c] * 7 / 16;
                if (lastRow) continue;
                next[std::size_t(x) * 3 + std::size_t(c)] += err[c] * 5 / 16;
                if (x > 0) next[std::size_t(x - 1) * 3 + std::size_t(c)] += err[c] * 3 / 16;
                if (x + 1 < w) next[std::size_t(x + 1) * 3 + std::size_t(c)] += err[c] / 16;
            }
        }
        // The next row, with its received errors, becomes the current one; the old buffer is
        // loaded afresh in the next round.
        std::swap(current, next);
        // Cancelling leaves before Finish: the first rows are already 8-bit while the header still
        // says 24, so after false the picture must be discarded.
        if ((y + 1) % 20 == 0 && progress && progress->Report(h, y + 1)) return false;
    }
    if (progress) progress->Show(h, h);
    std::vector<RgbQuad> colors(256);
    // Built with the same level function as the errors, so the colours shown are those the
    // diffusion reckoned with.
    for (int i = 0; i < 256; ++i)
        colors[std::size_t(i)] = {DitherLevel332(kBlue, i & 3), DitherLevel332(kGreen, (i >> 2) & 7),
                                  DitherLevel332(kRed, i >> 5), 0};
    Finish(info, bits, std::move(colors));
    return true;
}
