// Worker pool dispatch latency and throughput, beside spawning a thread per job.
#include "library/core/threads/ZWorkerPool.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
struct EmptyTask : ZTask
{
    void Execute(ZWorkerPool&, ZWorkerThread&) override {}
};

ZWorkerPool& BenchPool()
{
    static ZWorkerPool pool;
    pool.SetThreadCount(-1);
    return pool;
}

// One empty task posted to an idle pool and waited for: the round trip a caller sees.
void BM_DispatchLatency(benchmark::State& state)
{
    ZWorkerPool& pool = BenchPool();
    EmptyTask task;
    for (auto _ : state)
    {
        pool.AddTask(&task, 2);
        task.WaitWhileState(state.range(0) != 0);
    }
}
BENCHMARK(BM_DispatchLatency)->Arg(0)->Arg(1)->ArgName("spin")->UseRealTime();

// The alternative: a system thread started and joined per job.
void BM_DispatchLatencyThreadPerJob(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::thread t([] {});
        t.join();
    }
}
BENCHMARK(BM_DispatchLatencyThreadPerJob)->UseRealTime();

// Times a thread of this process gave up its processor (went to sleep) so far: a load-independent measure of
// how often a pool's threads sleep and are woken.
int64_t ProcessSleeps()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return int64_t(usage.ru_nvcsw);
}

// Counts the sleeps of a throughput benchmark's run per task.
class SleepCounter
{
public:
    explicit SleepCounter(benchmark::State& state) : state_(state), start_(ProcessSleeps()) {}
    ~SleepCounter()
    {
        const double tasks = double(state_.iterations()) * double(state_.range(0));
        state_.counters["sleeps_per_task"] = tasks > 0 ? double(ProcessSleeps() - start_) / tasks : 0.0;
    }

private:
    benchmark::State& state_;
    int64_t start_;
};

// n independent empty tasks posted at once, then all waited for.
void BM_ThroughputEmpty(benchmark::State& state)
{
    ZWorkerPool& pool = BenchPool();
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<EmptyTask>> tasks(n);
    for (auto& t : tasks)
        t = std::make_unique<EmptyTask>();
    SleepCounter sleeps(state);
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            pool.AddTask(tasks[i].get(), i % ZWorkerPool::kPriorityCount);
        for (auto& t : tasks)
            t->WaitWhileState(true);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ThroughputEmpty)->Arg(1)->Arg(8)->Arg(64)->Arg(1024)->UseRealTime();

// A chain of n empty tasks, each the follow-up of the one before: one hand-over per link.
void BM_ThroughputChained(benchmark::State& state)
{
    ZWorkerPool& pool = BenchPool();
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<EmptyTask>> tasks(n);
    for (auto& t : tasks)
        t = std::make_unique<EmptyTask>();
    for (auto _ : state)
    {
        for (int i = 0; i + 1 < n; ++i)
            tasks[i]->SetNextTask(tasks[i + 1].get());
        pool.AddTask(tasks[0].get(), 4);
        for (auto& t : tasks)
            t->WaitWhileState(true);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ThroughputChained)->Arg(64)->Arg(1024)->UseRealTime();

// A task re-added while it runs: the self-chaining path every user takes.
void BM_ThroughputSelfChained(benchmark::State& state)
{
    struct Repeating : ZTask
    {
        std::atomic<int> left{0};
        void Execute(ZWorkerPool& pool, ZWorkerThread&) override
        {
            if (left.fetch_sub(1) > 1)
                pool.AddTask(this, 2, true);
        }
    };
    ZWorkerPool& pool = BenchPool();
    const int n = int(state.range(0));
    Repeating task;
    for (auto _ : state)
    {
        task.left.store(n);
        pool.AddTask(&task, 2);
        task.WaitWhileState(true);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ThroughputSelfChained)->Arg(1024)->UseRealTime();

// ---- Wake-up after idleness, beside a plain condition-variable pool ----

using Clock = std::chrono::steady_clock;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct StampTask : ZTask
{
    std::atomic<int64_t> startedNs{0};
    void Execute(ZWorkerPool&, ZWorkerThread&) override { startedNs.store(NowNs(), std::memory_order_release); }
};

// The peer: the pool a developer writes in twenty lines, one mutex, one condition variable.
class ConditionPool
{
public:
    explicit ConditionPool(int threads)
    {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] { Run(); });
    }
    ~ConditionPool()
    {
        {
            std::lock_guard guard(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_)
            t.join();
    }
    void Post(std::function<void()> job)
    {
        {
            std::lock_guard guard(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

private:
    void Run()
    {
        for (;;)
        {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
                if (stop_)
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

ConditionPool& PeerPool()
{
    static ConditionPool pool(int(std::max(8u, std::thread::hardware_concurrency())));
    return pool;
}

// BM_ThroughputEmpty's batches on the condition-variable pool: n empty jobs posted at once, then all waited for.
void BM_ThroughputEmpty_ConditionPool(benchmark::State& state)
{
    ConditionPool& pool = PeerPool();
    const int n = int(state.range(0));
    std::atomic<int> done{0};
    SleepCounter sleeps(state);
    for (auto _ : state)
    {
        done.store(0, std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            pool.Post([&] { done.fetch_add(1, std::memory_order_acq_rel); });
        while (done.load(std::memory_order_acquire) != n)
        {
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ThroughputEmpty_ConditionPool)->Arg(1)->Arg(8)->Arg(64)->Arg(1024)->UseRealTime();

// Post-to-start latency of one task after the pool slept for 2 ms (the workers are in the kernel).
void BM_WakeAfterIdle(benchmark::State& state)
{
    ZWorkerPool& pool = BenchPool();
    StampTask task;
    for (auto _ : state)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int64_t posted = NowNs();
        pool.AddTask(&task, 2);
        task.WaitWhileState(true);
        state.SetIterationTime(double(task.startedNs.load(std::memory_order_acquire) - posted) * 1e-9);
    }
}
BENCHMARK(BM_WakeAfterIdle)->UseManualTime()->Iterations(300);

void BM_WakeAfterIdle_ConditionPool(benchmark::State& state)
{
    ConditionPool& pool = PeerPool();
    std::atomic<int64_t> started{0};
    for (auto _ : state)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        started.store(0);
        const int64_t posted = NowNs();
        pool.Post([&] { started.store(NowNs(), std::memory_order_release); });
        while (started.load(std::memory_order_acquire) == 0)
        {
        }
        state.SetIterationTime(double(started.load() - posted) * 1e-9);
    }
}
BENCHMARK(BM_WakeAfterIdle_ConditionPool)->UseManualTime()->Iterations(300);

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Both pools in one run, alternating which goes first in every iteration, so that a change in the machine's
// load falls on both alike. Reports each side's mean and median in microseconds and the ratios peer / ours
// (above 1 we wake faster). The manual time is ours.
void BM_WakeAfterIdle_Interleaved(benchmark::State& state)
{
    ZWorkerPool& pool = BenchPool();
    ConditionPool& peer = PeerPool();
    StampTask task;
    std::vector<double> oursUs;
    std::vector<double> peerUs;
    auto runOurs = [&]
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const int64_t posted = NowNs();
        pool.AddTask(&task, 2);
        task.WaitWhileState(true);
        oursUs.push_back(double(task.startedNs.load(std::memory_order_acquire) - posted) * 1e-3);
    };
    auto runPeer = [&]
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::atomic<int64_t> started{0};
        const int64_t posted = NowNs();
        peer.Post([&] { started.store(NowNs(), std::memory_order_release); });
        while (started.load(std::memory_order_acquire) == 0)
        {
        }
        peerUs.push_back(double(started.load() - posted) * 1e-3);
    };
    for (auto _ : state)
    {
        if (oursUs.size() % 2 == 0)
        {
            runOurs();
            runPeer();
        }
        else
        {
            runPeer();
            runOurs();
        }
        state.SetIterationTime(oursUs.back() * 1e-6);
    }
    double oursSum = 0.0;
    double peerSum = 0.0;
    for (double us : oursUs)
        oursSum += us;
    for (double us : peerUs)
        peerSum += us;
    const double oursMean = oursSum / double(std::max<size_t>(oursUs.size(), 1));
    const double peerMean = peerSum / double(std::max<size_t>(peerUs.size(), 1));
    state.counters["ours_us"] = oursMean;
    state.counters["peer_us"] = peerMean;
    state.counters["ours_p50_us"] = Median(oursUs);
    state.counters["peer_p50_us"] = Median(peerUs);
    state.counters["ratio"] = oursMean > 0.0 ? peerMean / oursMean : 0.0;
    state.counters["ratio_p50"] = Median(oursUs) > 0.0 ? Median(peerUs) / Median(oursUs) : 0.0;
}
BENCHMARK(BM_WakeAfterIdle_Interleaved)->UseManualTime()->Iterations(300);
}
