// Extracting many small members on a few threads.  The calling thread walks the members in order
// and does everything that decides or is seen (names, folders, questions, reading the archive); a
// job per member does the file work on a worker (and the decoding, where the format's decoder may
// run there), or on the calling thread where it would otherwise wait for one; the jobs come back
// to the calling thread in member order, where their output, progress and result are given
// exactly as one thread would give them.  Every thread is joined before the pipeline is gone.
// TANSU_EXTRACT_THREADS sets the number of workers (0: none), for measuring.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace archivers {

class MemberPipeline {
public:
    class Job {
    public:
        virtual ~Job() = default;
        // On a worker.  stop turns true when the command stops: the job may end early.
        virtual void Run(const std::atomic<bool> &stop) = 0;
        // On the calling thread, in order, once Run has ended.  False stops the command (a cancel):
        // every later job is discarded.
        virtual bool Done() = 0;
        // On the calling thread: the job is dropped unfinished (its Run ended or never started);
        // what it wrote goes.
        virtual void Discard() = 0;

    private:
        friend class MemberPipeline;
        std::size_t m_weight = 0;
        std::atomic<bool> m_ran{false};
    };

    // Whether jobs of members this small are worth a worker: a larger one is extracted on the
    // calling thread as it streams (progress inside it, memory bounded by the decoder).
    static bool Suits(uint64_t packedSize, uint64_t originalSize);
    // Workers worth starting for count members on this machine, at most `most` (more than the
    // calling thread keeps busy only wait, on it or on one another in the kernel); 0: extract them
    // on one thread.  TANSU_EXTRACT_THREADS, when set, gives the number instead (for measuring and
    // tests), also where `most` is 0.
    static unsigned WorkersFor(std::size_t count, unsigned most);
    // The cores this process may run on (at least 1).
    static unsigned Cores();
    // Workers for extracting or testing count members of bytes in all, at most `most`.  Where the
    // members are small the calling thread is the slow side and more workers only wait on one
    // another: members averaging 16 KiB or less are extracted on 2, those averaging under 1 KiB
    // are tested on the calling thread alone.
    static unsigned ExtractWorkers(std::size_t count, uint64_t bytes, unsigned most);
    static unsigned TestWorkers(std::size_t count, uint64_t bytes, unsigned most);

    // threads: workers, started with the first job.  Jobs queued or running hold at most
    // maxWeight (their packed bytes, roughly) and number at most maxJobs (each holds an open file).
    explicit MemberPipeline(unsigned threads, std::size_t maxWeight = std::size_t(2) << 20, std::size_t maxJobs = 48);
    ~MemberPipeline();  // discards what is left and joins the workers
    MemberPipeline(const MemberPipeline &) = delete;
    MemberPipeline &operator=(const MemberPipeline &) = delete;

    // Queues a job of the given weight after ending, in order, the earlier jobs the bounds ask for.
    // False once stopped (the job is discarded then).
    bool Add(std::unique_ptr<Job> job, std::size_t weight);
    // Ends every queued job in order; false once stopped.
    bool Drain();

private:
    void Work();
    void WaitFor(const std::function<bool()> &ready);  // on the calling thread
    bool FinishFront(bool wait);                       // false: the front job said stop
    bool RunQueuedHere();                              // runs the oldest job not started; false: none
    void Abandon();

    const unsigned m_threads;
    const std::size_t m_maxWeight, m_maxJobs;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_haveWork, m_ran;
    std::deque<Job *> m_todo;                  // not started yet, in order
    std::deque<std::unique_ptr<Job>> m_order;  // every job not ended, in order (calling thread only)
    std::size_t m_weight = 0, m_sleepers = 0;
    std::atomic<std::size_t> m_running{0};  // changed under the lock
    bool m_callerWaits = false;
    std::atomic<std::size_t> m_queued{0};  // size of m_todo, looked at without the lock
    std::atomic<bool> m_stop{false}, m_quitting{false}, m_looking{false};
    bool m_quit = false, m_stopped = false, m_inline = false;
};

}  // namespace archivers
