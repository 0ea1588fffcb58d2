#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/MemberPipeline.h"

using namespace archivers;

namespace {

// A job that, for the first, waits for a later job to have run.
struct Probe {
    std::atomic<bool> laterRan{false};
    std::vector<int> done;
};

class ProbeJob : public MemberPipeline::Job {
public:
    ProbeJob(Probe &probe, int index, bool waits) : m_probe(probe), m_index(index), m_waits(waits) {}
    void Run(const std::atomic<bool> &) override {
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

// The first job waits for a later one to have run. With one worker, whichever thread takes the
// first job, the other must run the later ones: the calling thread does so instead of waiting
// for the worker (without that, the first job times out). Results still come in member order.
TEST(MemberPipeline, CallingThreadRunsQueuedJobsWhileTheWorkerIsBusy) {
    Probe probe;
    {
        MemberPipeline pipeline(1);
        ASSERT_TRUE(pipeline.Add(std::make_unique<ProbeJob>(probe, 0, true), 1));
        for (int i = 1; i < 8; ++i) ASSERT_TRUE(pipeline.Add(std::make_unique<ProbeJob>(probe, i, false), 1));
        ASSERT_TRUE(pipeline.Drain());
    }
    EXPECT_EQ(probe.done, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}
