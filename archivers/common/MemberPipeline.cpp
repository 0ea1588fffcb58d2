#include "MemberPipeline.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>

namespace archivers {

namespace {

constexpr uint64_t kLargestJob = 1 << 20;  // packed and decoded bytes of a member worth a worker
constexpr std::size_t kFewest = 8;         // fewer members are not worth starting threads

// A job takes tens of microseconds, and waking a sleeping thread costs about as much (more in a
// virtual machine): a thread waiting looks again for a while before it sleeps, and sleeping workers
// are woken for a few jobs at once.
constexpr auto kWorkerSpin = std::chrono::microseconds(100);
constexpr auto kCallerSpin = std::chrono::microseconds(200);
constexpr std::size_t kWakeFor = 4;
template <typename Ready>
bool SpinFor(Ready ready, std::chrono::microseconds most) {
    const auto until = std::chrono::steady_clock::now() + most;
    for (unsigned round = 1;; ++round) {
        if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
        if (round % 64 == 0 && std::chrono::steady_clock::now() > until) return false;
    }
}

}  // namespace

unsigned MemberPipeline::Cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

bool MemberPipeline::Suits(uint64_t packedSize, uint64_t originalSize) {
    return packedSize <= kLargestJob && originalSize <= kLargestJob;
}

unsigned MemberPipeline::WorkersFor(std::size_t count, unsigned most) {
    if (count < kFewest) return 0;
    if (const char *forced = std::getenv("TANSU_EXTRACT_THREADS"))
        return unsigned(std::clamp(std::atoi(forced), 0, 16));
    const unsigned cores = Cores();
    return cores < 2 ? 0 : std::min(most, cores - 1);
}

unsigned MemberPipeline::ExtractWorkers(std::size_t count, uint64_t bytes, unsigned most) {
    constexpr uint64_t kSmallAverage = 16 << 10;
    return WorkersFor(count, count && bytes / count <= kSmallAverage ? std::min(most, 2u) : most);
}

unsigned MemberPipeline::TestWorkers(std::size_t count, uint64_t bytes, unsigned most) {
    constexpr uint64_t kTestedAverage = 1 << 10;
    return WorkersFor(count, count && bytes / count < kTestedAverage ? 0 : most);
}

MemberPipeline::MemberPipeline(unsigned threads, std::size_t maxWeight, std::size_t maxJobs)
    : m_threads(std::max(1u, threads)), m_maxWeight(maxWeight), m_maxJobs(std::max<std::size_t>(1, maxJobs)) {}

MemberPipeline::~MemberPipeline() {
    if (!m_order.empty()) Abandon();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_quitting = true;
    }
    m_haveWork.notify_all();
    for (std::thread &t : m_workers) t.join();
}

void MemberPipeline::Work() {
    bool spinPaid = true;  // the last wait ended while looking: jobs come quickly
    for (;;) {
        Job *job;
        // One idle worker looks for the next job, the others sleep until jobs pile up; where jobs
        // come slowly (a slow decoder on the calling thread) the looking one soon sleeps as well.
        if (!m_looking.exchange(true)) {
            spinPaid = SpinFor([&] { return m_queued.load(std::memory_order_relaxed) > 0 || m_quitting.load(); },
                               spinPaid ? kWorkerSpin : kWorkerSpin / 10);
            m_looking = false;
        }
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ++m_sleepers;
            m_haveWork.wait(lock, [&] { return m_quit || !m_todo.empty(); });
            --m_sleepers;
            if (m_todo.empty()) return;
            job = m_todo.front();
            m_todo.pop_front();
            m_queued.store(m_todo.size(), std::memory_order_relaxed);
            ++m_running;
        }
        job->Run(m_stop);
        bool wake;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job->m_ran.store(true, std::memory_order_release);
            --m_running;
            wake = m_callerWaits;
        }
        if (wake) m_ran.notify_one();
    }
}

void MemberPipeline::WaitFor(const std::function<bool()> &ready) {
    if (SpinFor(ready, kCallerSpin)) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_sleepers && !m_todo.empty()) m_haveWork.notify_all();  // what is waited for may be queued still
    m_callerWaits = true;
    m_ran.wait(lock, ready);
    m_callerWaits = false;
}

bool MemberPipeline::RunQueuedHere() {
    Job *job;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_todo.empty()) return false;
        job = m_todo.front();
        m_todo.pop_front();
        m_queued.store(m_todo.size(), std::memory_order_relaxed);
        ++m_running;
    }
    job->Run(m_stop);
    std::lock_guard<std::mutex> lock(m_mutex);
    job->m_ran.store(true, std::memory_order_release);
    --m_running;
    return true;
}

bool MemberPipeline::FinishFront(bool wait) {
    Job *front = m_order.front().get();
    if (!front->m_ran.load(std::memory_order_acquire)) {
        if (!wait) return true;
        // Rather than wait, this thread takes the jobs no worker has started yet (the front one
        // first when it is still queued): with one worker it is the second one.
        while (!front->m_ran.load(std::memory_order_acquire) && RunQueuedHere()) {}
        WaitFor([&] { return front->m_ran.load(std::memory_order_acquire); });
    }
    std::unique_ptr<Job> job = std::move(m_order.front());
    m_order.pop_front();
    m_weight -= job->m_weight;
    if (job->Done()) return true;
    Abandon();
    return false;
}

void MemberPipeline::Abandon() {
    m_stopped = true;
    m_stop = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_todo.clear();
        m_queued = 0;
    }
    WaitFor([&] { return m_running.load() == 0; });
    for (auto &job : m_order) job->Discard();
    m_order.clear();
    m_weight = 0;
}

bool MemberPipeline::Add(std::unique_ptr<Job> job, std::size_t weight) {
    auto refuse = [&] {
        job->Discard();
        return false;
    };
    if (m_stopped) return refuse();
    // Jobs already ended at the front are given out first, then as many as the bounds ask for.
    while (!m_order.empty()) {
        const std::size_t before = m_order.size();
        if (!FinishFront(false)) return refuse();
        if (m_order.size() == before) break;
    }
    while (!m_order.empty() && (m_order.size() >= m_maxJobs || m_weight + weight > m_maxWeight))
        if (!FinishFront(true)) return refuse();
    if (m_workers.empty() && !m_inline) {
        try {
            for (unsigned i = 0; i < m_threads; ++i) m_workers.emplace_back([this] { Work(); });
        } catch (const std::system_error &) {  // no thread to be had: what started works alone
        }
        m_inline = m_workers.empty();  // not even one: every job runs here as it comes
    }
    if (m_inline) {
        job->Run(m_stop);
        job->m_ran.store(true, std::memory_order_relaxed);
    }
    job->m_weight = weight;
    m_weight += weight;
    bool wake = false;
    if (!m_inline) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_todo.push_back(job.get());
        m_queued.store(m_todo.size(), std::memory_order_relaxed);
        wake = m_sleepers > 0 && m_todo.size() >= kWakeFor;
    }
    m_order.push_back(std::move(job));
    if (wake) m_haveWork.notify_one();
    return true;
}

bool MemberPipeline::Drain() {
    while (!m_order.empty())
        if (!FinishFront(true)) return false;
    return !m_stopped;
}

}  // namespace archivers
