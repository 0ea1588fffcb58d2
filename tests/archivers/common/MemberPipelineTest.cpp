#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/MemberPipeline.h"

using namespace archivers;

namespace {

// A job that records the thread it ran on and, for the first, waits for a later job to have run.
struct Probe {
    std::atomic<bool> laterRan{false};
    std::vector<std::thread::id> ranOn = std::vector<std::thread::id>(8);
    std::vector<int> done;
};

class ProbeJob : public MemberPipeline::Job {
public:
    ProbeJob(Probe &probe, int index, bool waits) : m_probe(probe), m_index(index), m_waits(waits) {}
    void Run(const std::atomic<bool> &) override {
        m_probe.ranOn[m_index] = std::this_thread::get_id();
        if (m_waits) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!m_probe.laterRan && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_sawLater = m_probe.laterRan;
        } else {
            m_probe.laterRan = true;
        }
    }
    bool Done() override {
        m_probe.done.push_back(m_waits ? (m_sawLater ? m_index : -1) : m_index);
        return true;
    }
    void Discard() override {}

private:
    Probe &m_probe;
    int m_index;
    bool m_waits;
    bool m_sawLater = false;
};

}  // namespace

// With one worker held by a long job, the calling thread runs the jobs queued behind it instead of
// waiting; results still come in member order.
TEST(MemberPipeline, CallingThreadRunsQueuedJobsWhileTheWorkerIsBusy) {
    Probe probe;
    {
        MemberPipeline pipeline(1);
        ASSERT_TRUE(pipeline.Add(std::make_unique<ProbeJob>(probe, 0, true), 1));
        // The worker has taken the first job before the rest are queued.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (probe.ranOn[0] == std::thread::id() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (int i = 1; i < 8; ++i) ASSERT_TRUE(pipeline.Add(std::make_unique<ProbeJob>(probe, i, false), 1));
        ASSERT_TRUE(pipeline.Drain());
    }
    EXPECT_EQ(probe.done, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_NE(probe.ranOn[0], std::this_thread::get_id());
    EXPECT_EQ(probe.ranOn[1], std::this_thread::get_id());
}
