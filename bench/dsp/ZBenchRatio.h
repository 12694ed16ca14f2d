#pragma once
// Console output as usual, plus a closing table of time ratios: for every benchmark named "<case>/<ours>" that has
// a partner "<case>/<peer>", the best time of ours divided by the best time of the peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace benchratio
{
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(std::string ours, std::string peer) : ours_(std::move(ours)), peer_(std::move(peer)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
            {
                const double t = run.GetAdjustedCPUTime();  // the machine is shared: CPU time is steadier
                auto [it, added] = best_.try_emplace(run.run_name.str(), t);
                if (!added)
                    it->second = std::min(it->second, t);
            }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatios() const
    {
        std::printf("\n%s / %s (best CPU time of each):\n", ours_.c_str(), peer_.c_str());
        const std::string suffix = "/" + ours_;
        for (const auto& [name, time] : best_)
        {
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const std::string base = name.substr(0, name.size() - suffix.size());
            const auto peer = best_.find(base + "/" + peer_);
            if (peer != best_.end())
                std::printf("  %-40s %.3f\n", base.c_str(), time / peer->second);
        }
    }

private:
    std::string ours_;
    std::string peer_;
    std::map<std::string, double> best_;
};

// Runs the registered benchmarks with the ratio table at the end.
inline int Main(int argc, char** argv, const char* ours, const char* peer)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(ours, peer);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
}
