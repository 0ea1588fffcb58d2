/*
 * Turns a picture description into the bytes of a file: header, optional palette, comment, blocks
 * and an end mark. The run-length and arithmetic bodies both start from MakePlan, which settles
 * for the whole block which pixels are changes and which of those a chain reaches. The coders then
 * walk the pixels in reading order and write what the plan leaves open, updating caches and
 * contexts just after use, so that a reader can keep the same state. Raw bodies need no plan.
 * Numbers go out high byte first, except two-byte P2BI pixels.
 */
#include "Pic2Writer.h"

#include <algorithm>
#include <deque>

#include "tests/plugins/PluginKit/TestBitWriter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using spitest::BitWriter;

// Keeps the low 16 bits only: 65537 would be stored as 1, so sizes and positions have to fit.
void Put16(Bytes &out, unsigned v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Put32(Bytes &out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}
// Writes exactly `size` bytes: a longer text is cut, a shorter one filled with spaces. The fixed
// width keeps the later header fields at fixed offsets.
void PutText(Bytes &out, const std::string &text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : uint8_t(' '));
}

struct Rgb {
    unsigned r, g, b;
};
// Red is the highest component: at 5 bits 0x7C1F splits into 31, 0, 31.
Rgb Split(uint32_t v, unsigned bits) {
    const unsigned m = (1u << bits) - 1;
    return {v >> 2 * bits & m, v >> bits & m, v & m};
}
// Green, red, blue order, as colours are stored in run-length blocks and 15-bit words.
uint32_t GreenFirst(uint32_t v, unsigned bits) {
    // With one bit each, red and blue (101) becomes 011.
    const Rgb c = Split(v, bits);
    return c.g << 2 * bits | c.r << bits | c.b;
}

// Roles of the pixels: change points (the pixel differs from the one before it in reading
// order, 0 before the first), which of them a chain from the line above reaches (and how:
// 1 down, 2 left, 3 right, 4 two left, 5 two right), and where each pixel's own chain goes.
struct Plan {
    std::vector<bool> change;
    // Both hold the numbers above, 0 for no chain. A nonzero goesOn has one matching reachedBy on
    // the next line, and a reached pixel is itself a change.
    std::vector<uint8_t> reachedBy, goesOn;
    // Changes whose colour has to be written out. Other pixels follow from the run or from a
    // chain.
    bool Coded(std::size_t i) const { return change[i] && !reachedBy[i]; }
};

// Marks the changes first, then links them line by line. Needs width * height pixels in the block.
Plan MakePlan(const Pic2Block &b) {
    const std::size_t total = b.pixels.size(), w = std::size_t(b.width);
    Plan p{std::vector<bool>(total), std::vector<uint8_t>(total, 0), std::vector<uint8_t>(total, 0)};
    // The pixel before the first of a line is the last of the line above. A first pixel of value 0
    // is no change.
    for (std::size_t i = 0; i < total; ++i) p.change[i] = b.pixels[i] != (i ? b.pixels[i - 1] : 0);
    const int offsets[6] = {0, 0, -1, 1, -2, 2};
    // The last line is left out, as it has no line below for a chain to go to.
    for (int y = 0; y + 1 < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const std::size_t i = std::size_t(y) * w + std::size_t(x);
            if (!p.change[i]) continue;
            for (uint8_t how = 1; how <= 5; ++how) {
                const int tx = x + offsets[how];
                if (tx < 0 || tx >= b.width) continue;
                const std::size_t t = (std::size_t(y) + 1) * w + std::size_t(tx);
                // A target takes one chain, and the first source in reading order gets it. If
                // columns 2 and 4 hold the same colour and the line below changes to it at column
                // 3 alone, column 2 goes right to it and column 4 ends its chain.
                if (p.change[t] && !p.reachedBy[t] && b.pixels[t] == b.pixels[i]) {
                    p.reachedBy[t] = how;
                    p.goesOn[i] = how;
                    break;
                }
            }
        }
    return p;
}

// Run-length block.
Bytes RunLengthBody(const Pic2Block &b, unsigned depth) {
    const Plan plan = MakePlan(b);
    const unsigned bits = depth / 3;
    const std::size_t total = b.pixels.size();
    BitWriter out;
    // A number is a ones, a zero and then a bits, where a is the smallest with n <= 2^(a+1) - 2.
    // So 1 is 100, and 5 has a = 2: 110, then 5 - 3 = 2 as 10.
    const auto putNumber = [&](uint64_t n) {
        if (n == 0) return out.Put(0, 1);
        int a = 1;
        while (n > (uint64_t(2) << a) - 2) ++a;
        out.Put((uint64_t(1) << a) - 1, a);
        out.Put(0, 1);
        out.Put(n - ((uint64_t(1) << a) - 1), a);
    };
    unsigned chainsOnly = 0;
    // Looks ahead to the next coded pixel and sends how many plain pixels lie before it. Chain
    // pixels are left out of the number, since the reader already knows where they are from the
    // line above.
    const auto putLength = [&](std::size_t from) {
        uint64_t plain = 0, chains = 0;
        for (std::size_t j = from; j < total && !plan.Coded(j); ++j) ++(plan.reachedBy[j] ? chains : plain);
        if (chains >= 1023) {
            putNumber(1023);  // the next 1023 chain pixels, no change point among them
            chainsOnly = 1023;
        } else {
            // 1023 is reserved for the chain case, so plain counts from there on move up by one:
            // 1023 is sent as 1024.
            putNumber(plain >= 1023 ? plain + 1 : plain);
        }
    };
    const auto putChain = [&](std::size_t i) {
        // Indexed by the chain direction. No code is the beginning of another, so a reader can
        // tell where each ends.
        static const unsigned code[6] = {0x0, 0x3, 0xB, 0x9, 0xA, 0x8};
        static const int size[6] = {1, 2, 4, 4, 4, 4};
        out.Put(code[plan.goesOn[i]], size[plan.goesOn[i]]);
    };
    // The caches start full of zeros, so colour 0 is a hit until 64 misses have pushed the zeros
    // out of its cache.
    std::vector<std::deque<uint32_t>> caches(256, std::deque<uint32_t>(64, 0));
    putLength(0);
    for (std::size_t i = 0; i < total; ++i) {
        if (plan.reachedBy[i]) {
            putChain(i);
            // After the announced 1023 chain pixels a new length is due. With 1216 chain pixels in
            // a row, the second length covers the other 193 and the plain pixels up to the next
            // coded one.
            if (chainsOnly && --chainsOnly == 0) putLength(i + 1);
        } else if (plan.change[i]) {
            const uint32_t before = GreenFirst(i ? b.pixels[i - 1] : 0, bits);
            // The cache is picked by the top 8 bits of the colour before this pixel, green first;
            // at 24 bits that is its green component. Shallower depths are shifted up, which still
            // stays below 256.
            std::deque<uint32_t> &cache = caches[depth >= 8 ? before >> (depth - 8) : before << (8 - depth)];
            const auto hit = std::find(cache.begin(), cache.end(), b.pixels[i]);
            // A hit sends the 6-bit position and leaves the order alone. A miss goes to the front
            // and drops the oldest entry, so the reader must not move entries on a hit.
            if (hit != cache.end()) {
                out.Put(1, 1);
                out.Put(uint64_t(hit - cache.begin()), 6);
            } else {
                out.Put(0, 1);
                out.Put(GreenFirst(b.pixels[i], bits), int(depth));
                cache.push_front(b.pixels[i]);
                cache.pop_back();
            }
            // The order is colour, chain, then the length to the next coded pixel. A chain pixel
            // above writes its chain code alone.
            putChain(i);
            putLength(i + 1);
        }
    }
    // Eight more bits fill up the byte the last code ended in, whatever bit it stopped at.
    out.Put(0, 8);
    return out.bytes;
}

// Binary arithmetic coder: 16-bit low and range; a carry runs back through the bits written.
class ArithmeticWriter {
public:
    // Keeps a reference to the table, which must outlive the coder.
    explicit ArithmeticWriter(const std::vector<uint16_t> &odds) : m_odds(odds) {}
    void Put(unsigned bit, unsigned context) {
        // A zero takes the lower part of the range and a one the rest. At range 0xFFFF and odds
        // 0x8000 the lower part is 0x7F80. The minimum of 1 keeps a zero codable at odds 0; an
        // empty range would make the loop below run without end.
        const uint32_t zeroPart = std::max<uint32_t>(1, (m_range >> 8) * m_odds[context] >> 8);
        if (bit) {
            m_low += zeroPart;
            m_range -= zeroPart;
            if (m_low > 0xFFFF) {
                // Adds one to the bits already written: trailing ones turn to 0 and the zero
                // before them to 1, as 0111 becomes 1000. Such a zero exists because low plus
                // range stays within the interval the coder began with.
                std::size_t k = m_bits.size();
                while (m_bits[--k]) m_bits[k] = 0;
                m_bits[k] = 1;
                m_low &= 0xFFFF;
            }
        } else {
            m_range = zeroPart;
        }
        // Doubles the range until it is at least 0x8000 again, moving the top bit of low out each
        // time. After a zero at 0x7F80, one step gives 0xFF00.
        while (m_range < 0x8000) {
            m_bits.push_back(uint8_t(m_low >> 15));
            m_low = (m_low << 1) & 0xFFFF;
            m_range <<= 1;
        }
    }
    Bytes Finish() {
        // All 16 bits of low are written, which names a point inside the final range. To be called
        // once, after the last Put.
        for (int i = 15; i >= 0; --i) m_bits.push_back(uint8_t(m_low >> i & 1));
        BitWriter out;
        for (uint8_t bit : m_bits) out.Put(bit, 1);
        out.Put(0, 8);
        return out.bytes;
    }

private:
    const std::vector<uint16_t> &m_odds;
    uint32_t m_low = 0, m_range = 0xFFFF;
    std::vector<uint8_t> m_bits;
};

Bytes ArithmeticBody(const Pic2Block &b, unsigned depth) {
    const Plan plan = MakePlan(b);
    const unsigned bits = depth / 3;
    const int top = (1 << bits) - 1;
    const std::size_t w = std::size_t(b.width);
    struct Decision {
        unsigned bit, context;
    };
    // Decisions are collected before any is coded, because the odds are counted from them and
    // stand ahead of the stream.
    std::vector<Decision> decisions;
    const auto put = [&](unsigned bit, unsigned context) { decisions.push_back({bit ? 1u : 0u, context}); };
    // Sends g zeros and a one, then the g low bits, lowest first, in contexts 8 higher. For 5, g
    // is 2: 0, 0, 1, then 5 - 3 = 2 as 0, 1. Eight zeros with nothing after them stand for 255.
    const auto putNumber = [&](unsigned n, unsigned context) {
        if (n >= 255) {
            for (unsigned k = 0; k < 8; ++k) put(0, context + k);
            return;
        }
        unsigned g = 0;
        while (n >= (2u << g) - 1) ++g;
        for (unsigned k = 0; k < g; ++k) put(0, context + k);
        put(1, context + g);
        for (unsigned k = 0; k < g; ++k) put((n - ((1u << g) - 1)) >> k & 1, context + 8 + k);
    };
    // Codes the distance from the prediction as 0, +1, -1, +2, -2 and so on while both directions
    // have room, then the distance from the far edge. With top 31 and prediction 4, value 6 gives
    // 3; value 20 would give 31, past 2 * 4, so 20 itself is sent. The prediction must lie in 0 to
    // top.
    const auto putComponent = [&](unsigned context, int predicted, int value) {
        const bool high = predicted > top / 2;
        const int room = high ? top - predicted : predicted, d = value - predicted;
        int n = d > 0 ? 2 * d - 1 : -2 * d;
        if (n > 2 * room) n = high ? top - value : value;
        putNumber(unsigned(n), context);
    };
    // A one ends the chain; otherwise zeros count up to the direction and a one closes them, so 3
    // is 0001. Direction 5 needs no closing one, as nothing else is left after 00000. Each way of
    // being reached has six contexts of its own.
    const auto putChain = [&](unsigned kind, unsigned goesOn) {
        const unsigned base = 80 + 6 * kind;
        put(goesOn == 0, base);
        if (goesOn == 0) return;
        for (unsigned k = 1; k < goesOn; ++k) put(0, base + k);
        if (goesOn < 5) put(1, base + goesOn);
    };

    // Counts coded changes close by, at most 8 per pixel, which is the context for the change
    // decision. Two spare lines take the counts that fall below the block.
    std::vector<std::vector<unsigned>> near(std::size_t(b.height) + 2, std::vector<unsigned>(w, 0));
    std::vector<std::vector<uint32_t>> caches(512, std::vector<uint32_t>(32, 0));
    unsigned hitContext = 16;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const std::size_t i = std::size_t(y) * w + std::size_t(x);
            const bool last = y + 1 == b.height;
            if (plan.reachedBy[i]) {
                // On the last line no chain decision is written, unlike in run-length blocks,
                // which write a 0 there.
                if (!last) putChain(plan.reachedBy[i], plan.goesOn[i]);
                continue;
            }
            put(plan.change[i], near[std::size_t(y)][std::size_t(x)]);
            if (!plan.change[i]) continue;
            // Counts go just to pixels later in reading order, and only after this decision is
            // made, so a reader has the same counts when it needs them.
            for (int dx : {1, 2})
                if (x + dx < b.width) near[std::size_t(y)][std::size_t(x + dx)]++;
            for (int dy : {1, 2})
                for (int dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && x + dx < b.width) near[std::size_t(y + dy)][std::size_t(x + dx)]++;

            const uint32_t colour = b.pixels[i];
            const Rgb up = Split(y ? b.pixels[i - w] : 0, bits), left = Split(i ? b.pixels[i - 1] : 0, bits);
            unsigned key = 0;
            // The key is the top three bits of each component of the pixel above. Below 3 bits per
            // component one cache serves the whole block.
            if (bits >= 3) {
                const unsigned s = bits - 3;
                key = (up.r >> s) << 6 | (up.g >> s) << 3 | up.b >> s;
            }
            std::vector<uint32_t> &cache = caches[key];
            const auto found = std::find(cache.begin(), cache.end(), colour);
            if (found != cache.end()) {
                put(0, hitContext);
                hitContext = 15;
                const std::size_t rank = std::size_t(found - cache.begin());
                putNumber(unsigned(rank), 17);
                // Moves a hit forward by halves: from rank 5, the entry at 2 drops to 5, the front
                // one to 2, and the colour goes to the front. Rank 1 simply swaps with the front.
                cache[rank] = cache[rank / 2];
                cache[rank / 2] = cache[0];
                cache[0] = colour;
            } else {
                put(1, hitContext);
                hitContext = 16;
                const Rgb c = Split(colour, bits);
                // Each component is predicted as the mean of the pixels above and before. Green
                // goes first, and its error is added to the other two: green 14 for a predicted 10
                // lifts a red prediction of 20 to 24. The clamp keeps the result in the range
                // putComponent needs.
                const int r = int(up.r + left.r) / 2, g = int(up.g + left.g) / 2, bl = int(up.b + left.b) / 2;
                putComponent(32, g, int(c.g));
                putComponent(48, std::clamp(r + int(c.g) - g, 0, top), int(c.r));
                putComponent(64, std::clamp(bl + int(c.g) - g, 0, top), int(c.b));
                cache.insert(cache.begin(), colour);
                cache.pop_back();
            }
            if (!last) putChain(0, plan.goesOn[i]);
        }

    std::vector<uint16_t> odds(128, 0x8000);
    if (!b.evenOdds) {
        std::vector<uint64_t> zeros(128, 0), all(128, 0);
        for (const Decision &d : decisions) {
            ++all[d.context];
            zeros[d.context] += d.bit == 0;
        }
        // The share of zeros in 65536ths: 3 of 4 gives 49152, and zeros alone are capped at 65535
        // to fit the word. A context that was not used stays at 0x8000.
        for (int c = 0; c < 128; ++c)
            if (all[c]) odds[c] = uint16_t(std::min<uint64_t>(0xFFFF, zeros[c] * 65536 / all[c]));
    }
    ArithmeticWriter coder(odds);
    for (const Decision &d : decisions) coder.Put(d.bit, d.context);
    Bytes out;
    // The 128 words take the first 256 bytes of the body, with the coded stream right behind.
    for (uint16_t o : odds) Put16(out, o);
    const Bytes stream = coder.Finish();
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Bytes RawBody(const Pic2Block &b, unsigned depth) {
    const unsigned bits = depth / 3, bytes = (depth + 7) / 8;
    // Depths from 9 to 15 take two bytes, and just those have a byte order to swap. For 6 bits or
    // 24 bits P2BI comes out the same as P2BM.
    const bool little = b.kind == "P2BI" && bytes == 2;
    Bytes out;
    for (uint32_t v : b.pixels) {
        // Pure red at 15 bits, 0x7C00, becomes 0x03E0 green first and 0x07C1 once shifted. Other
        // depths keep red highest.
        if (depth == 15) v = GreenFirst(v, bits) << 1 | 1;  // the spare bit set
        if (bytes == 3) out.push_back(uint8_t(v >> 16));
        if (bytes >= 2 && !little) out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
        if (little) out.push_back(uint8_t(v >> 8));
    }
    return out;
}

}  // namespace

std::vector<uint8_t> WritePic2(const Pic2Picture &p) {
    Bytes out = {'P', '2', 'D', 'T'};
    PutText(out, p.author, 18);
    PutText(out, "TESTPIC", 8);
    out.insert(out.end(), {'\r', '\n'});
    PutText(out, p.title, 30);
    out.insert(out.end(), {'\r', '\n'});
    PutText(out, "TEST WRITER", 30);
    out.insert(out.end(), {'\r', '\n', 0x1A, 0});
    Put16(out, p.palette ? 1 : 0);
    Put16(out, 0);           // picture number
    Put32(out, 0x12345678);  // time
    // The position of the first block depends on the palette and comment, so zeros hold its place
    // until both are written.
    const std::size_t firstAt = out.size();
    Put32(out, 0);
    Put16(out, p.depth);
    Put16(out, p.aspectX);
    Put16(out, p.aspectY);
    Put16(out, unsigned(p.width));
    Put16(out, unsigned(p.height));
    Put32(out, 0);
    if (p.palette) {
        out.push_back(8);
        Put16(out, 16);
        for (int i = 0; i < 48; ++i) out.push_back(uint8_t(i * 5));
    }
    out.insert(out.end(), p.comment.begin(), p.comment.end());
    // The zero ends the comment, so the comment text must not contain one itself.
    out.push_back(0);
    const std::size_t first = out.size();
    for (int i = 0; i < 4; ++i) out[firstAt + i] = uint8_t(first >> (24 - 8 * i));

    for (const Pic2Block &b : p.blocks) {
        Bytes body;
        if (b.kind == "P2SS")
            body = ArithmeticBody(b, p.depth);
        else if (b.kind == "P2SF")
            body = RunLengthBody(b, p.depth);
        else if (b.kind == "P2BM" || b.kind == "P2BI")
            body = RawBody(b, p.depth);
        else
            body = Bytes(10, 0xEE);
        // Copies exactly four characters, so a shorter kind would be read past its end.
        out.insert(out.end(), b.kind.begin(), b.kind.begin() + 4);
        // The size counts the 26 header bytes too, so adding it to a block's start gives the start
        // of the next.
        Put32(out, uint32_t(26 + body.size()));
        Put16(out, b.transparent ? 1 : 0);
        Put16(out, unsigned(b.width));
        Put16(out, unsigned(b.height));
        Put16(out, unsigned(b.left));
        Put16(out, unsigned(b.top));
        Put32(out, b.transparentValue);
        Put32(out, 0);
        out.insert(out.end(), body.begin(), body.end());
    }
    // Zeros stand where the kind and size of another block would be.
    Put32(out, 0);  // end of the blocks
    Put32(out, 0);
    return out;
}
