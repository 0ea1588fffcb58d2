// A PIC writer for the tests, written from the format description on its own (no decoder
// code): it walks the pixels as the reader will see them (current colour, changed by chain
// marks), codes a length and a colour where they differ, and starts a chain from every
// change whose colour begins again within two pixels on the next line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PicPicture {
    int width = 0, height = 0;
    unsigned depth = 4;             // 4, 8, 15 or 16
    std::vector<uint32_t> pixels;   // palette indices or colour values, top row first
    std::vector<uint16_t> palette;  // X68000 colour words, for 4 and 8 bits
    std::string comment;
    unsigned model = 0;
    bool chains = true;
};

std::vector<uint8_t> WritePic(const PicPicture &picture);
