// Worker pool dispatch latency and throughput, beside spawning a thread per job.
#include "library/core/threads/ZWorkerPool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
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

// n independent empty tasks posted at once, then all waited for.
void BM_ThroughputEmpty(benchmark::State& state)
{
    ZWorkerPool& pool = BenchPool();
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<EmptyTask>> tasks(n);
    for (auto& t : tasks)
        t = std::make_unique<EmptyTask>();
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            pool.AddTask(tasks[i].get(), i % ZWorkerPool::kPriorityCount);
        for (auto& t : tasks)
            t->WaitWhileState(true);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ThroughputEmpty)->Arg(64)->Arg(1024)->UseRealTime();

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
}
