#pragma once
// The console report of a benchmark run beside its peers: at the end each pair's medians as a ratio (peer time /
// our time: above 1 we are faster), with a budget where one is set; and the main that repeats and interleaves the
// runs unless the command line asks for repetitions itself.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratios
{
struct Pair
{
    const char* what;
    const char* peer;
    const char* ours;
    double budgetMs = 0;  // 0: none
};

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(std::vector<Pair> pairs, int width) : pairs_(std::move(pairs)), width_(width) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            // Without repetitions the single run stands for the median.
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1)
                continue;
            medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nRatios of medians (peer time / our time; above 1 we are faster):\n");
        for (const Pair& pair : pairs_)
        {
            const auto peer = medians_.find(pair.peer);
            const auto ours = medians_.find(pair.ours);
            if (peer == medians_.end() || ours == medians_.end() || ours->second <= 0)
                continue;
            std::printf("  %-*s %6.2f  (%.3f ms / %.3f ms", width_, pair.what, peer->second / ours->second,
                        peer->second, ours->second);
            if (pair.budgetMs > 0)
                std::printf("; budget %.0f ms", pair.budgetMs);
            std::printf(")\n");
        }
    }

private:
    std::vector<Pair> pairs_;
    int width_;
    std::map<std::string, double> medians_;
};

// Runs the registered benchmarks, seven times interleaved by default; prepare runs after the arguments are read.
template <class Prepare>
int RunInterleaved(int argc, char** argv, RatioReporter& reporter, Prepare&& prepare)
{
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=7";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string onlyAggregates = "--benchmark_report_aggregates_only=true";
    bool explicitRepetitions = false;
    for (int i = 1; i < argc; ++i)
        explicitRepetitions |= std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0;
    if (!explicitRepetitions)
    {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
        args.push_back(onlyAggregates.data());
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    prepare();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
}  // namespace benchratios
