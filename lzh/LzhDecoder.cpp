/*
 * Decodes a stored or compressed member from a file into one memory block. Both paths fill a
 * Window laid over the block, which grows through a callback as output arrives. On the compressed
 * path flushes go through ProgressSink to Flush, which counts the bytes, updates the title and
 * returns false to cancel. Decode then turns the outcome into m_error and either sizes and pads
 * the block or drops it.
 */
#include "LzhDecoder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "LzhBlockDecoder.h"
#include "LzhCrc.h"
#include "LzhHost.h"
#include "LzhMethodDecoders.h"
#include "platform/Cp932.h"
#include "platform/Events.h"

namespace {
constexpr lzh::Method kLh5 = lzh::Method::Lh5, kLh6 = lzh::Method::Lh6;
const LzhMethod kMethods[] = {
    {lzh::MethodId(lzh::Method::Lh0), 0, 0, 0},
    {lzh::MethodId(kLh5), lzh::DictionaryBits(kLh5), lzh::PositionCodes(kLh5), lzh::PositionBits(kLh5)},
    {lzh::MethodId(kLh6), lzh::DictionaryBits(kLh6), lzh::PositionCodes(kLh6), lzh::PositionBits(kLh6)},
};

constexpr std::size_t kStoredChunk = 65536;
constexpr std::size_t kInitialBlock = 65536;

// Bytes of the file after its position (0 where that is not known).
uint64_t BytesLeft(std::FILE *f) {
    struct stat st {};
    const off_t at = ftello(f);
    // A position past the end must not reach the subtraction: the negative difference would become
    // huge once unsigned.
    if (at < 0 || ::fstat(fileno(f), &st) != 0 || st.st_size < at) return 0;
    return static_cast<uint64_t>(st.st_size - at);
}

// Stored members are read without progress or cancel.
class SilentSink : public lzh::ByteSink {
public:
    bool Write(const uint8_t *, std::size_t) override { return true; }
};

class FileSource : public lzh::ByteSource {
public:
    explicit FileSource(std::FILE *f) : m_f(f) {}
    std::size_t Read(uint8_t *buffer, std::size_t size) override { return std::fread(buffer, 1, size, m_f); }

private:
    std::FILE *m_f;
};
}  // namespace

const LzhMethod *FindLzhMethod(const char *methodId) {
    // Five characters decide the match, so text after them is ignored.
    for (const auto &m : kMethods)
        if (strncasecmp(methodId, m.id, 5) == 0) return &m;
    return nullptr;
}

// Every dictionary's worth of output passes here: progress and cancel.
class LzhDecoder::ProgressSink : public lzh::ByteSink {
public:
    explicit ProgressSink(LzhDecoder &decoder) : m_decoder(decoder) {}
    bool Write(const uint8_t *, std::size_t size) override { return m_decoder.Flush(static_cast<uint32_t>(size)); }

private:
    LzhDecoder &m_decoder;
};

bool LzhDecoder::Flush(uint32_t n) {
    ++m_flushes;
    if (--m_progressCountdown == 0) {
        m_progressCountdown = 4;
        char title[64];
        // m_written does not include this flush yet: with 8192-byte flushes of a 100000-byte
        // member, the 8th shows 57344 * 100 / 100000 = 57%. The product is 64-bit because 32 bits
        // would overflow from about 42 MB on.
        const int percent = m_unpackedSize ? static_cast<int>(uint64_t{m_written} * 100 / m_unpackedSize) : 0;
        std::snprintf(title, sizeof title, platform::Sjis("解凍中..%3d%%").c_str(), percent);
        lzhhost::SetFrameTitle(m_titleWindow, title);
        ++m_titleUpdates;
        // On a cancel, n is left out of m_written.
        if (lzhhost::PumpEventsInterrupted()) return false;
    }
    m_written += n;
    return true;
}

MemoryBlock LzhDecoder::Decode(void *window, std::FILE *source, uint32_t unpackedSize, uint32_t packedSize,
                               const LzhMethod &method) {
    m_error = kOk;
    m_crc = 0;
    m_written = 0;
    m_flushes = 0;
    m_titleUpdates = 0;
    m_unpackedSize = unpackedSize;
    m_progressCountdown = 8;

    if (method.dictionaryBits == 0 && unpackedSize > packedSize) {
        m_error = kDamaged;  // stored data is never larger than its packed size
        return {};
    }
    // The block grows as the output really decodes, from a start that fits most members: a size
    // claimed in the header, packed or unpacked, takes no memory before the data delivers it.
    const std::size_t finalSize = (std::size_t{unpackedSize} & ~std::size_t{3}) + 4;
    const std::size_t packed = std::min<uint64_t>(packedSize, BytesLeft(source));
    // 1000 packed bytes start with 4000 + 65536 = 69536 bytes, or finalSize if that is smaller.
    // Where the file's size is not known, packed is 0 and the start is at most 65536.
    const std::size_t start = std::min<std::size_t>(finalSize, packed * 4 + kInitialBlock);
    MemoryBlock output = MemoryBlock::Allocate(start);
    if (!output) return {};
    // Gives the window the block's address as it is after the resize, or null when the resize
    // failed.
    auto grow = [&output](std::size_t n) { return output.Resize(n) ? output.data() : nullptr; };
    FileSource input(source);
    const std::string savedTitle = method.dictionaryBits ? lzhhost::FrameTitle(window) : std::string();
    lzh::DecodeStatus status;
    bool cutShort = false, outOfMemory = false;
    if (method.dictionaryBits == 0) {
        SilentSink silent;  // stored members are read without progress or cancel
        lzh::Window out(output.data(), output.capacity(), unpackedSize, kStoredChunk, silent, grow);
        status = lzh::CopyStored(input, packedSize, out);
        if (status == lzh::DecodeStatus::Ok) out.FlushRest();
        outOfMemory = out.OutOfMemory();
        m_crc = out.Crc();
    } else {
        // Flush uses this window for the title, so it is set before Run.
        m_titleWindow = window;
        platform::InterruptWatch watch;
        platform::PollUserInterrupt();  // forget presses made before decoding started
        lzh::BitInput bits(input, packedSize);
        ProgressSink sink(*this);
        lzh::Window out(output.data(), output.capacity(), unpackedSize, std::size_t{1} << method.dictionaryBits, sink,
                        grow);
        lzh::BlockDecoder decoder(method.dictionaryBits, method.positionCodes, method.positionBits);
        status = decoder.Run(bits, out);
        cutShort = out.CutShort();  // a match past the member's end
        // The last flush can be cancelled too; after an error or a cut match it is skipped.
        if (status == lzh::DecodeStatus::Ok && !cutShort && !out.FlushRest()) status = lzh::DecodeStatus::Stopped;
        outOfMemory = out.OutOfMemory();
        m_crc = out.Crc();
    }
    // Memory is checked before the status: an empty block with kOk means that memory ran out, as
    // after a failed first allocation.
    if (outOfMemory)
        m_error = kOk;  // no memory for the block
    else if (status == lzh::DecodeStatus::Stopped)
        m_error = kCancelled;
    else if (status != lzh::DecodeStatus::Ok || cutShort)
        m_error = kDamaged;
    if (!outOfMemory && m_error == kOk) {
        // Brings the block to its exact size and clears the one to four bytes after the data: 10
        // unpacked bytes give a block of 12 with 2 zeros, 8 give 12 with 4.
        if (output.capacity() != finalSize && !output.Resize(finalSize))
            outOfMemory = true;
        else
            std::memset(output.data() + unpackedSize, 0, finalSize - unpackedSize);
    }
    if (outOfMemory || m_error != kOk) {
        // After a failure a compressed member keeps the count of bytes flushed so far; a stored
        // one reports 0, as SilentSink counts nothing.
        m_written = method.dictionaryBits ? m_written : 0;
        output.reset();
    } else if (method.dictionaryBits == 0) {
        m_written = unpackedSize;
    }
    // Reached after failures and cancels too, so the progress text does not stay in the title.
    if (method.dictionaryBits) lzhhost::SetFrameTitle(window, savedTitle);
    return output;
}
