// A PIC2 writer for the tests, written from the format on its own (no decoder code). It
// finds change points and chains over the whole block first, then codes them in the order a
// reader meets them: run lengths and a bit stream (P2SF), binary decisions put through its
// own arithmetic coder with odds counted from the decisions themselves (P2SS), or raw pixels
// (P2BM, P2BI).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Pic2Block {
    std::string kind = "P2SS";  // P2SS, P2SF, P2BM, P2BI, or any other four letters
    int width = 0, height = 0, left = 0, top = 0;
    std::vector<uint32_t> pixels;  // red, green, blue of depth / 3 bits each, red highest; top row first
    bool transparent = false;
    uint32_t transparentValue = 0;
    bool evenOdds = false;  // P2SS: every context at 1:1 instead of the counted odds
};

struct Pic2Picture {
    unsigned depth = 24;
    int width = 0, height = 0;  // as the header states them
    unsigned aspectX = 1, aspectY = 1;
    std::string author, title, comment;
    bool palette = false;  // a stored palette of 16 colours
    std::vector<Pic2Block> blocks;
};

std::vector<uint8_t> WritePic2(const Pic2Picture &picture);
