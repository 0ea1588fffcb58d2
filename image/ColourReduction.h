// True-colour reduction: a 24-bit picture becomes an 8-bit picture with its own colour table,
// in place in its pixel block (rows stay in their order, padded to 4 bytes).
#pragma once
#include <cstdint>
#include <vector>

#include "image/Dib.h"

class PictureProgress;

// Gray levels: entry i = (i, i, i); gray = (3 * (red + green) + 2 * blue) / 8.
void ReduceGrayscale(DibInfo &info, std::vector<uint8_t> &bits);
// Median cut over 15-bit colour cells; false when its tables cannot be set up (the picture
// is then not shown and counts as cancelled). progress may be null.
bool ReduceMedianCut(DibInfo &info, std::vector<uint8_t> &bits, PictureProgress *progress);
// Floyd-Steinberg error diffusion onto the fixed 3-3-2 palette; false when cancelled.
bool ReduceDither(DibInfo &info, std::vector<uint8_t> &bits, PictureProgress *progress);

// Levels of the fixed palette: red and green k = 0..7, blue k = 0..3.
uint8_t DitherLevel332(int channel, int k);

class MedianCutQuantizer {
public:
    struct ColourBox {
        uint8_t redMin, redMax, greenMin, greenMax, blueMin, blueMax;  // 5-bit values
        uint32_t count;
        uint16_t first, last;  // positions in the cell list
    };

    // Obtains the zero-filled tables; false (and not ready) without memory.
    bool SetUp();
    bool IsReady() const { return m_ready; }
    static int CellOf(uint8_t red, uint8_t green, uint8_t blue) {
        return (red >> 3) << 10 | (green >> 3) << 5 | blue >> 3;
    }
    // Counts one pixel; a counter stops at 32768.
    void Count(uint8_t red, uint8_t green, uint8_t blue) {
        uint16_t &c = m_histogram[std::size_t(CellOf(red, green, blue))];
        if (c < 32768) ++c;
    }
    // Splits the colour space into at most 256 boxes, builds the palette and turns the
    // histogram into the inverse map. Returns the box count.
    int BuildPalette(PictureProgress *progress);
    // Box index of a colour (after BuildPalette).
    uint8_t Map(uint8_t red, uint8_t green, uint8_t blue) const {
        return uint8_t(m_histogram[std::size_t(CellOf(red, green, blue))]);
    }
    int BoxCount() const { return m_boxCount; }
    const ColourBox &Box(int i) const { return m_boxes[std::size_t(i)]; }
    // Red, green, blue of box i.
    const uint8_t *PaletteEntry(int i) const { return &m_palette[std::size_t(i) * 3]; }

private:
    void Bound(ColourBox &box, int axis) const;
    void Recount(ColourBox &box) const;
    void Split(int index);

    std::vector<uint16_t> m_histogram, m_cells;
    std::vector<ColourBox> m_boxes;
    std::vector<uint8_t> m_palette;
    int m_boxCount = 0;
    bool m_ready = false;
};
