// A MAG writer for the tests, written from the format description on its own (no decoder
// code): it picks, per two-byte unit, the first of the fifteen copy places that holds the
// same bytes, XORs each line's flags onto the previous line's, and lays out flag A, flag B
// and the pixel data after the palette.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MagPicture {
    int width = 0, height = 0;
    unsigned x0 = 0, y0 = 0;
    bool colours256 = false;
    bool lines200 = false;
    std::vector<uint8_t> pixels;                  // width * height indices, top row first
    std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue
    std::string user = "TESTER", comment;
};

std::vector<uint8_t> WriteMag(const MagPicture &picture);
// Header only (no pixel data), for size checks.
std::vector<uint8_t> WriteMagHeader(unsigned x0, unsigned y0, unsigned x1, unsigned y1);
