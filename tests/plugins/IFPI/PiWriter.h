// A Pi writer for the tests, written from the format description on its own (no decoder
// code): at each pixel pair it takes the longest copy from the five places (the previous
// copy's place excepted, whose code means literal pixels), else a run of literal pairs that
// lasts until a copy becomes possible; colours are coded by their rank in move-to-front
// lists kept per left-hand colour.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct PiPicture {
    int width = 0, height = 0;
    unsigned bits = 4;         // 4 or 8
    bool storePalette = true;  // false: mode bit 7, default palette
    unsigned aspectN = 0, aspectM = 0;
    std::vector<uint8_t> pixels;                  // top row first
    std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue
    std::string comment;
    std::vector<uint8_t> machineData;
};

std::vector<uint8_t> WritePi(const PiPicture &picture);
// Header only, for size checks.
std::vector<uint8_t> WritePiHeader(unsigned width, unsigned height, unsigned bits);
