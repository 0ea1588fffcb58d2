// Encoders: -lh5-/-lh6-/-lh7- (static Huffman blocks) and -lh1- (adaptive Huffman).
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "LzhBitOutput.h"
#include "LzhBlockWriter.h"
#include "LzhCodec.h"
#include "LzhDynamicHuffman.h"
#include "LzhHuffmanCode.h"
#include "LzhMatchFinder.h"
#include "LzhMethod.h"
#include "LzhOptimalParse.h"

namespace lzh {
namespace {

constexpr std::size_t kChunk = std::size_t{1} << 20;  // input bytes parsed apart from the rest (one job)
constexpr int kMaxChunks = 8;                         // chunks encoded at a time (up to about 6 MB each)

// Greedy parse with one step of lazy evaluation of [pos, limit) of data (size bytes, the match
// finder's buffer); returns where the parse stopped (at or after limit, after the last match).
template <typename Emit>
std::size_t ParseRange(MatchFinder &mf, const uint8_t *data, std::size_t pos, std::size_t limit, std::size_t size,
                       Emit &emit) {
    Match cur = pos < size ? mf.Find(pos) : Match{};
    while (pos < limit) {
        if (cur.length >= MatchFinder::kMinMatch) {
            Match next = pos + 1 < size ? mf.Find(pos + 1) : Match{};
            if (next.length > cur.length) {
                emit(data[pos], 0, 0);
                ++pos;
                cur = next;
                continue;
            }
            emit(0, cur.length, cur.distance);
            mf.Insert(pos + cur.length - 1);
            pos += cur.length;
            cur = pos < size ? mf.Find(pos) : Match{};
        } else {
            emit(data[pos], 0, 0);
            ++pos;
            cur = pos < size ? mf.Find(pos) : Match{};
        }
    }
    return pos;
}

template <typename Emit>
void Parse(const uint8_t *data, std::size_t size, uint32_t window, uint32_t maxLength, int maxChain, Emit emit) {
    MatchFinder mf(data, size, window, maxLength, maxChain);
    ParseRange(mf, data, 0, size, size, emit);
}

// The same parse over input read piece by piece: each piece is parsed with the window of bytes
// before it and more bytes after it than the longest match and the look-ahead need, so that every
// match is the one the parse of the whole input finds. Memory: the window, a piece, the margin.
template <typename Emit>
bool ParseStream(ByteSource &src, uint32_t window, uint32_t maxLength, int maxChain, Emit emit) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::size_t margin = maxLength + 8;
    std::vector<uint8_t> buffer;  // input bytes [base, base + buffer.size())
    uint64_t base = 0, pos = 0;
    bool end = false;
    while (!end || pos < base + buffer.size()) {
        const std::size_t want = buffer.size() + kPiece;
        while (!end && buffer.size() < want) {
            const std::size_t had = buffer.size();
            buffer.resize(want);
            const std::size_t n = src.Read(buffer.data() + had, want - had);
            buffer.resize(had + n);
            if (n == 0) end = true;
        }
        const uint64_t top = base + buffer.size();
        const uint64_t limit = end ? top : (top > margin ? top - margin : 0);
        if (pos < limit) {
            const std::size_t history = static_cast<std::size_t>(std::min<uint64_t>(pos - base, window));
            const uint64_t from = pos - history;
            const uint8_t *data = buffer.data() + (from - base);
            const std::size_t size = static_cast<std::size_t>(top - from);
            MatchFinder mf(data, size, window, maxLength, maxChain);
            if (history) mf.Insert(history - 1);
            pos = from + ParseRange(mf, data, history, static_cast<std::size_t>(limit - from), size, emit);
        }
        // Keep the window before the next position.
        const uint64_t keep = pos > window ? pos - window : 0;
        if (keep > base) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(keep - base));
            base = keep;
        }
    }
    return true;
}

// Chunks are encoded on up to `threads` threads, a few more than that in memory (their input and
// bits), and written in order: a new chunk is read as soon as the oldest one is written. A chunk
// taken while cores are idle gets a thread that finds its matches ahead of its parse.
class StaticEncoder {
public:
    StaticEncoder(int dictBits, int threads, std::vector<uint8_t> &out)
        : m_dictBits(dictBits), m_threads(threads <= 0 ? UsableCores() : threads), m_bits(out) {}

    struct Chunk {
        const uint8_t *data = nullptr;  // the chunk is data[begin, end), data[0, begin) the bytes before it
        std::size_t begin = 0, end = 0;
        std::vector<uint8_t> input;  // owns data when the chunk comes from a stream
        std::vector<uint8_t> bytes;
        std::size_t bits = 0;
        bool done = false;
    };

    // Encodes the chunks that fill(chunk) sets up one after another (false: no more). The bytes
    // before a chunk are at least a window of the input before it, unless the input starts there.
    template <typename Fill>
    void Run(Fill fill) {
        const int workers = std::min(m_threads, kMaxChunks);
        const std::size_t slots = m_threads == 1 ? 1 : static_cast<std::size_t>(workers) + 4;
        std::vector<Chunk> chunks(slots);
        std::mutex mutex;
        std::condition_variable queued, finished;
        std::deque<Chunk *> queue;
        bool closed = false;
        int busy = 0;  // threads encoding or finding matches
        std::vector<std::thread> pool;
        Scratch own;
        auto work = [&] {
            Scratch scratch;
            std::unique_lock<std::mutex> lock(mutex);
            for (;;) {
                queued.wait(lock, [&] { return closed || !queue.empty(); });
                if (queue.empty()) return;
                Chunk *c = queue.front();
                queue.pop_front();
                const int finders = busy + 1 < m_threads ? 1 : 0;
                busy += 1 + finders;
                lock.unlock();
                Encode(*c, scratch, finders);
                lock.lock();
                busy -= 1 + finders;
                c->done = true;
                finished.notify_one();
            }
        };
        auto append = [&](Chunk &c) {
            if (pool.empty()) {
                if (!c.done) Encode(c, own, m_threads > 1 ? 1 : 0);  // one chunk or one thread: no pool
            } else {
                std::unique_lock<std::mutex> lock(mutex);
                finished.wait(lock, [&] { return c.done; });
            }
            m_bits.Append(c.bytes.data(), c.bits);
        };
        std::size_t k = 0;
        for (;; ++k) {
            Chunk &c = chunks[k % slots];
            if (k >= slots) append(c);
            c.done = false;
            if (!fill(c)) break;
            if (slots == 1 || k == 0) continue;
            std::lock_guard<std::mutex> lock(mutex);
            if (pool.empty()) {
                // A second chunk: the first goes to the pool with it.
                for (int t = 0; t < workers; ++t) pool.emplace_back(work);
                queue.push_back(&chunks[0]);
            }
            queue.push_back(&c);
            queued.notify_all();
        }
        for (std::size_t j = k >= slots ? k - slots + 1 : 0; j < k; ++j) append(chunks[j % slots]);
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = true;
        }
        queued.notify_all();
        for (std::thread &t : pool) t.join();
    }
    void Finish() { m_bits.Flush(); }

private:
    // What a thread reuses from chunk to chunk.
    struct Scratch {
        std::vector<Token> tokens;
        std::vector<uint32_t> blockSizes;
    };

    void Encode(Chunk &c, Scratch &s, int finders) const {
        ParseChunk(m_dictBits, c.data, c.begin, c.end, finders, s.tokens, s.blockSizes);
        // The chunk's blocks as bits of their own, joined in order.
        c.bytes.clear();
        BitWriter bits(c.bytes);
        WriteBlocks(bits, m_dictBits + 1, m_dictBits <= 13 ? 4 : 5, s.tokens.data(), s.blockSizes);
        c.bits = bits.Bits();
        bits.Flush();
    }

    int m_dictBits, m_threads;
    BitWriter m_bits;
};

std::vector<uint8_t> EncodeStatic(int dictBits, const uint8_t *data, std::size_t size, int threads) {
    std::vector<uint8_t> out;
    out.reserve(size / 2 + 64);
    StaticEncoder encoder(dictBits, threads, out);
    std::size_t next = 0;
    encoder.Run([&](StaticEncoder::Chunk &c) {
        if (next >= size) return false;
        c.data = data;
        c.begin = next;
        c.end = next = std::min(size, next + kChunk);
        return true;
    });
    encoder.Finish();
    return out;
}

// The stream a chunk at a time, each after the last window of input before it: the same bytes as
// EncodeStatic. The output goes on as the chunks are written.
bool EncodeStaticStream(int dictBits, ByteSource &src, ByteSink &sink, int threads) {
    std::vector<uint8_t> out;
    StaticEncoder encoder(dictBits, threads, out);
    const std::size_t window = std::size_t{1} << dictBits;
    std::vector<uint8_t> tail;  // the last window of input read
    bool end = false, ok = true;
    encoder.Run([&](StaticEncoder::Chunk &c) {
        if (!out.empty()) {
            ok = ok && sink.Write(out.data(), out.size());
            out.clear();
        }
        if (end || !ok) return false;
        c.input.assign(tail.begin(), tail.end());
        c.input.resize(tail.size() + kChunk);
        std::size_t filled = 0;
        while (filled < kChunk) {
            const std::size_t n = src.Read(c.input.data() + tail.size() + filled, kChunk - filled);
            if (n == 0) {
                end = true;
                break;
            }
            filled += n;
        }
        c.input.resize(tail.size() + filled);
        if (filled == 0) return false;
        c.data = c.input.data();
        c.begin = tail.size();
        c.end = c.input.size();
        const std::size_t keep = std::min(window, c.input.size());
        tail.assign(c.input.end() - static_cast<std::ptrdiff_t>(keep), c.input.end());
        return true;
    });
    encoder.Finish();
    return ok && (out.empty() || sink.Write(out.data(), out.size()));
}

// -lh1-: dynamic Huffman codes of literals and lengths, fixed codes of the position's upper bits.
class Lh1Writer {
public:
    explicit Lh1Writer(std::vector<uint8_t> &out) : m_bits(out), m_tree(std::make_unique<DynamicHuffman>()) {
        static const uint8_t kPosLengths[64] = {
            3, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7,
            7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
        };
        m_posLen.assign(kPosLengths, kPosLengths + 64);
        m_posCode = CanonicalCodes(m_posLen);
    }
    void operator()(uint8_t lit, uint32_t len, uint32_t dist) {
        if (!len) {
            Put(lit);
            return;
        }
        Put(static_cast<int>(256 + len - 3));
        const uint32_t p = dist - 1;
        m_bits.Put(m_posLen[p >> 6], m_posCode[p >> 6]);
        m_bits.Put(6, p & 63);
    }
    void Flush() { m_bits.Flush(); }

private:
    void Put(int symbol) {
        int len = 0;
        uint64_t code = m_tree->Code(symbol, len);
        while (len > 32) {
            len -= 32;
            m_bits.Put(32, static_cast<uint32_t>(code >> len));
        }
        m_bits.Put(len, static_cast<uint32_t>(code));
        m_tree->Update(symbol);
    }
    BitWriter m_bits;
    std::unique_ptr<DynamicHuffman> m_tree;
    std::vector<uint8_t> m_posLen;
    std::vector<uint16_t> m_posCode;
};

constexpr uint32_t kLh1Window = 4096, kLh1MaxLength = 60;
constexpr int kLh1Chain = 1024;

std::vector<uint8_t> EncodeLh1(const uint8_t *data, std::size_t size) {
    std::vector<uint8_t> out;
    out.reserve(size / 2 + 64);
    Lh1Writer writer(out);
    Parse(data, size, kLh1Window, kLh1MaxLength, kLh1Chain,
          [&](uint8_t lit, uint32_t len, uint32_t dist) { writer(lit, len, dist); });
    writer.Flush();
    return out;
}

// The same stream with the input read piece by piece and the output handed on as it grows.
bool EncodeLh1Stream(ByteSource &src, ByteSink &sink) {
    std::vector<uint8_t> out;
    Lh1Writer writer(out);
    bool ok = true;
    ParseStream(src, kLh1Window, kLh1MaxLength, kLh1Chain, [&](uint8_t lit, uint32_t len, uint32_t dist) {
        writer(lit, len, dist);
        if (out.size() >= (std::size_t{1} << 16)) {
            ok = ok && sink.Write(out.data(), out.size());
            out.clear();
        }
    });
    writer.Flush();
    return ok && (out.empty() || sink.Write(out.data(), out.size()));
}

}  // namespace

int UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<uint8_t> Encode(Method method, const uint8_t *data, std::size_t size, int threads) {
    switch (method) {
    case Method::Lh1: return EncodeLh1(data, size);
    case Method::Lh5:
    case Method::Lh6:
    case Method::Lh7: return EncodeStatic(DictionaryBits(method), data, size, threads);
    default: return std::vector<uint8_t>(data, data + size);
    }
}

bool EncodeStream(Method method, ByteSource &src, ByteSink &out, int threads) {
    if (method == Method::Lh5 || method == Method::Lh6 || method == Method::Lh7)
        return EncodeStaticStream(DictionaryBits(method), src, out, threads);
    if (method == Method::Lh1) return EncodeLh1Stream(src, out);
    VectorSink whole;  // copies take the input whole
    uint8_t buffer[65536];
    for (std::size_t n; (n = src.Read(buffer, sizeof buffer)) > 0;) whole.Write(buffer, n);
    const std::vector<uint8_t> packed = Encode(method, whole.m_data.data(), whole.m_data.size(), threads);
    return packed.empty() || out.Write(packed.data(), packed.size());
}

}  // namespace lzh
