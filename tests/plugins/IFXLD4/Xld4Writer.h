// An XLD4 (Q4) writer for the tests, written from the format's layout on its own (no decoder
// code): colour numbers coded as single pixels and runs, the bytes packed by a dictionary
// coder (codes widened by escapes as they grow), one chunk for the palette and the pixels
// split into chunks of whole lines (runs end with their chunk, or go on into the next).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

constexpr int kXld4Width = 640, kXld4Height = 400;

struct Xld4Picture {
    std::vector<uint8_t> pixels;                    // 640 x 400 colour numbers 0..15, top row first
    std::array<std::array<uint8_t, 3>, 16> levels;  // red, green, blue 0..15 of each colour number
    int chunkLines = 8;                             // lines per pixel chunk
    bool runs = true;                               // false: every pixel a byte of its own
    bool runsAcrossChunks = false;                  // a run may go on into the next chunks
    unsigned firstWidth = 3;                        // escapes to this code width at each chunk's start
    uint8_t mode[3] = {0, 2, 0};                    // header bytes 1..3
};

// Empty when a chunk would hold more than the format allows (then use fewer lines a chunk).
std::vector<uint8_t> WriteXld4(const Xld4Picture &picture);
