// The blocks of one bzip2 stream on worker threads.  The packed bytes are read whole and searched for
// the block magic at every bit; each place found is a block that may start there, decoded by a
// worker into output pieces of its own.  The calling thread follows the stream from block to block:
// a block's decoding tells where it ends, and only a block found exactly there is the next one (the
// magic may also turn up inside packed data: the work on those places is dropped).  It hands the
// pieces to emit in order and checks the stream's CRC, as one thread does.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "Bzip2.h"
#include "common/MemberPipeline.h"

namespace unzip32 {

namespace {

// Smaller streams stay on one thread: they are short, and may be on an extracting worker already.
constexpr uint64_t kFewestBytes = 1 << 20;
constexpr uint64_t kMostBytes = 64 << 20;  // larger ones are not held in memory
constexpr unsigned kMostWorkers = 4;       // each: 4.5 MB of block memory, 8 MiB of output held
constexpr std::size_t kHeldPieces = 16;    // output pieces a block holds before its turn comes

// The 16 bits at each place inside the first 48 of the block magic.
const struct Probe {
    bool hit[1 << 16];
    constexpr Probe() : hit() {
        for (int t = 0; t <= 32; ++t) hit[(Bzip2Decoder::kBlockMagic >> (32 - t)) & 0xFFFF] = true;
    }
} kProbe;

// 48 bits from bit `bit` on; 8 bytes readable there.
uint64_t Bits48(const unsigned char *p, uint64_t bit) {
    uint64_t w;
    std::memcpy(&w, p + bit / 8, 8);
    return (__builtin_bswap64(w) << (bit % 8)) >> 16;
}

// The bits after the header at which the block magic begins, in order.  Any 48 bits hold whole 16
// at a byte place that is a multiple of 4 within their first 32 bits: those places are probed, and
// where their 16 bits are some of the magic's, the 32 bits before them are looked at.  8 bytes are
// readable after the end.
std::vector<uint64_t> BlockMagics(const unsigned char *p, std::size_t size) {
    std::vector<uint64_t> found;
    const uint64_t bits = uint64_t(size) * 8;
    for (std::size_t at = 0; at + 2 <= size; at += 4) {
        if (!kProbe.hit[p[at] << 8 | p[at + 1]]) continue;
        const uint64_t to = uint64_t(at) * 8;
        for (uint64_t b = std::max<uint64_t>(to < 31 ? 0 : to - 31, 32); b <= to && b + 48 <= bits; ++b)
            if (Bits48(p, b) == Bzip2Decoder::kBlockMagic) found.push_back(b);
    }
    return found;
}

unsigned WorkersFor(uint64_t packedSize) {
    if (packedSize == 0 || packedSize > kMostBytes) return 0;
    if (const char *forced = std::getenv("TANSU_BZIP2_THREADS")) return unsigned(std::clamp(std::atoi(forced), 0, 16));
    if (packedSize <= kFewestBytes) return 0;
    const unsigned cores = archivers::MemberPipeline::Cores();
    return cores < 2 ? 0 : std::min(cores, kMostWorkers);
}

}  // namespace

struct Bzip2Decoder::Parallel {
    using Piece = std::pair<std::unique_ptr<unsigned char[]>, std::size_t>;
    // A block that may begin at start (the bit of its magic).
    struct Job {
        uint64_t start = 0, end = 0;  // end: the bit after the block, once headed
        uint32_t stored = 0;          // the block's CRC as stored
        bool headed = false, finished = false, ok = false, cancelled = false;
        std::deque<Piece> pieces;  // output not yet emitted
    };

    Parallel(Bzip2Decoder &o, const unsigned char *d, std::size_t n) : owner(o), data(d), size(n) {}

    Bzip2Decoder &owner;
    const unsigned char *data;
    std::size_t size;
    std::vector<uint64_t> starts;  // the places of the magic; those from next on are not taken yet
    std::size_t next = 0, maxJobs = 0;

    std::mutex m;
    std::condition_variable workCv, mainCv;
    std::map<uint64_t, std::unique_ptr<Job>> jobs;  // by start
    uint64_t live = 0;                              // no block starts before it but the one emitted
    bool stop = false;
    std::vector<std::unique_ptr<unsigned char[]>> pool;  // emptied pieces

    // The next place to try, under m.
    Job *Take() {
        if (jobs.size() >= maxJobs) return nullptr;
        while (next < starts.size() && starts[next] < live) ++next;
        if (next == starts.size()) return nullptr;
        auto job = std::make_unique<Job>();
        job->start = starts[next++];
        Job *j = job.get();
        jobs.emplace(j->start, std::move(job));
        return j;
    }

    void Recycle(Job &job) {
        for (Piece &p : job.pieces) pool.push_back(std::move(p.first));
        job.pieces.clear();
    }

    // Under m: the jobs before live other than head go, or are told to stop.
    void DropDead(const Job *head) {
        for (auto it = jobs.begin(); it != jobs.end() && it->first < live;) {
            Job &job = *it->second;
            if (&job == head || !job.finished) {
                job.cancelled = &job != head;
                ++it;
                continue;
            }
            Recycle(job);
            it = jobs.erase(it);
        }
        workCv.notify_all();
    }

    // The emit of a worker: the full buffer goes to the job as it is, another takes its place.
    bool Hand(Bzip2Decoder &d, Job &job, std::size_t n) {
        std::unique_ptr<unsigned char[]> fresh;
        {
            std::unique_lock<std::mutex> lock(m);
            workCv.wait(lock, [&] { return stop || job.cancelled || job.pieces.size() < kHeldPieces; });
            if (stop || job.cancelled) return false;
            job.pieces.emplace_back(std::move(d.m_out), n);
            if (!pool.empty()) {
                fresh = std::move(pool.back());
                pool.pop_back();
            }
        }
        mainCv.notify_all();
        d.m_out = fresh ? std::move(fresh) : std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[kOut]);
        return d.m_out != nullptr;
    }

    void Decode(Bzip2Decoder &d, Job &job) {
        d.Attach(data, size, job.start + 48);
        uint32_t stored = 0, crc = 0;
        bool randomised = false;
        if (!d.BlockHead(stored, randomised)) return;
        {
            std::lock_guard<std::mutex> lock(m);
            job.headed = true;
            job.end = d.BitPos();
            job.stored = stored;
        }
        mainCv.notify_all();
        if (!d.m_out) d.m_out.reset(new (std::nothrow) unsigned char[kOut]);  // none left after a failed piece
        if (!d.m_out) return;
        const Emit hand = [&](const unsigned char *, std::size_t n) { return Hand(d, job, n); };
        d.m_emit = &hand;
        const bool ok = d.BlockOutput(randomised, crc) && d.Flush() && crc == stored;
        d.m_emit = nullptr;
        std::lock_guard<std::mutex> lock(m);
        job.ok = ok;
    }

    void Work(Bzip2Decoder &d) {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            Job *job = nullptr;
            workCv.wait(lock, [&] { return stop || (job = Take()) != nullptr; });
            if (stop) return;
            mainCv.notify_all();
            lock.unlock();
            Decode(d, *job);
            lock.lock();
            job->finished = true;
            if (job->cancelled) {
                Recycle(*job);
                jobs.erase(job->start);
                workCv.notify_all();
            }
            mainCv.notify_all();
        }
    }

    // The block at pos decoded on this thread, its output emitted; end: the bit after it.
    bool Here(uint64_t pos, uint64_t &end, uint32_t &stored) {
        owner.Attach(data, size, pos + 48);
        bool randomised = false;
        uint32_t crc = 0;
        if (!owner.BlockHead(stored, randomised)) return false;
        end = owner.BitPos();
        {
            std::lock_guard<std::mutex> lock(m);
            live = end;
            DropDead(nullptr);
        }
        return owner.BlockOutput(randomised, crc) && owner.Flush() && crc == stored;
    }

    // The block at pos: its job's pieces emitted as they come.
    bool Emitted(Job &job, uint64_t &end, uint32_t &stored) {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            if (job.headed && live < job.end) {
                live = job.end;
                DropDead(&job);
            }
            if (!job.pieces.empty()) {
                Piece piece = std::move(job.pieces.front());
                job.pieces.pop_front();
                workCv.notify_all();
                lock.unlock();
                const bool go = (*owner.m_emit)(piece.first.get(), piece.second);
                lock.lock();
                pool.push_back(std::move(piece.first));
                if (!go) return false;
                continue;
            }
            if (job.finished) break;
            mainCv.wait(lock);
        }
        const bool ok = job.ok;
        end = job.end;
        stored = job.stored;
        jobs.erase(job.start);
        workCv.notify_all();
        return ok;
    }

    bool Chain(bool withWorkers) {
        uint64_t pos = 32;
        uint32_t combined = 0;
        for (;;) {
            owner.Attach(data, size, pos);
            if (!owner.Need(48)) return false;
            const uint64_t high = owner.Take(24);
            const uint64_t magic = high << 24 | owner.Take(24);
            if (magic == kEndMagic) return owner.Need(32) && owner.Take(32) == combined;
            if (magic != kBlockMagic) return false;
            Job *job = nullptr;
            {
                std::unique_lock<std::mutex> lock(m);
                live = pos;
                DropDead(nullptr);
                // A place not taken yet is taken next, the jobs before it being dropped.
                mainCv.wait(lock, [&] {
                    auto it = jobs.find(pos);
                    if (it != jobs.end()) job = it->second.get();
                    return job || !withWorkers || !std::binary_search(starts.begin() + long(next), starts.end(), pos);
                });
            }
            uint64_t end = 0;
            uint32_t stored = 0;
            if (!(job ? Emitted(*job, end, stored) : Here(pos, end, stored))) return false;
            combined = (combined << 1 | combined >> 31) ^ stored;
            pos = end;
        }
    }

    bool Run(unsigned workers) {
        owner.Attach(data, size, 0);
        if (!owner.Header()) return false;
        if (owner.m_helpers.size() < workers) owner.m_helpers.resize(workers);
        unsigned ready = 0;
        for (unsigned i = 0; i < workers; ++i) {
            auto &h = owner.m_helpers[i];
            if (!h) h = std::make_unique<Bzip2Decoder>();
            if (!h->Reserve(owner.m_blockMax)) break;
            ++ready;
        }
        starts = BlockMagics(data, size);
        maxJobs = 2 * std::size_t(ready);
        live = 32;
        std::vector<std::thread> threads;
        try {
            for (unsigned i = 0; i < ready; ++i) threads.emplace_back([this, i] { Work(*owner.m_helpers[i]); });
        } catch (const std::system_error &) {  // no more threads: those there are do the work
        }
        const bool ok = Chain(!threads.empty()) && owner.Flush();
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        workCv.notify_all();
        for (std::thread &t : threads) t.join();
        return ok;
    }
};

bool Bzip2Decoder::OnWorkers(uint64_t packedSize, bool &ok) {
    const unsigned workers = WorkersFor(packedSize);
    if (!workers) return false;
    std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[std::size_t(packedSize) + 8]);
    if (!packed) return false;
    std::size_t got = 0, n;
    while (got < packedSize && (n = (*m_read)(packed.get() + got, std::size_t(packedSize) - got)) > 0) got += n;
    std::memset(packed.get() + got, 0, 8);
    Parallel p(*this, packed.get(), got);
    ok = p.Run(workers);
    // 4.5 MB a worker: not kept for a member that may never come (allocating it again is little
    // beside decoding a megabyte or more).
    m_helpers.clear();
    return true;
}

}  // namespace unzip32
