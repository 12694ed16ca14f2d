// The framework's stable merge sort beside std::stable_sort on 10^6 pointers to records, ordered by the records'
// keys: random keys, few distinct keys, already sorted, reversed, sorted but one in 100. Each round sorts the same
// unsorted copy.
#include "library/core/containers/ZStableMergeSort.h"

#include "bench/dsp/ZBenchRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int32_t kCount = 1000000;

struct Record
{
    int32_t key;
    int32_t payload;
};

enum class Input
{
    Random,
    FewKeys,
    Sorted,
    Reversed,
    NearlySorted,
};

struct Data
{
    std::vector<Record> records;
    std::vector<Record*> unsorted;
};

const Data& DataFor(Input input)
{
    static Data data[5];
    Data& d = data[int(input)];
    if (d.unsorted.empty())
    {
        std::mt19937 random(17);
        d.records.resize(kCount);
        for (int32_t i = 0; i < kCount; ++i)
        {
            int32_t key = int32_t(random());
            if (input == Input::FewKeys)
                key %= 16;
            else if (input == Input::Sorted)
                key = i;
            else if (input == Input::Reversed)
                key = kCount - i;
            else if (input == Input::NearlySorted)
                key = key % 100 == 0 ? int32_t(uint32_t(key) % uint32_t(kCount)) : i;  // one in 100 out of place
            d.records[size_t(i)] = Record{key, i};
        }
        for (Record& record : d.records)
            d.unsorted.push_back(&record);
        // The records lie in memory in a shuffled order of their pointers, as heap objects do.
        if (input == Input::Random || input == Input::FewKeys)
            std::shuffle(d.unsorted.begin(), d.unsorted.end(), random);
    }
    return d;
}

template <bool Ours>
void Sort(benchmark::State& state, Input input)
{
    const Data& data = DataFor(input);
    std::vector<Record*> work(data.unsorted.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        std::copy(data.unsorted.begin(), data.unsorted.end(), work.begin());
        state.ResumeTiming();
        if constexpr (Ours)
            StableMergeSort(work.data(), int32_t(work.size()),
                            [](const Record* a, const Record* b) { return a->key > b->key; });
        else
            std::stable_sort(work.begin(), work.end(),
                             [](const Record* a, const Record* b) { return a->key < b->key; });
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Ours and the peer alternate, case by case, so that load from other processes meets both alike.
void Register()
{
    const std::pair<const char*, Input> cases[] = {{"Random", Input::Random},
                                                   {"FewKeys", Input::FewKeys},
                                                   {"Sorted", Input::Sorted},
                                                   {"Reversed", Input::Reversed},
                                                   {"NearlySorted", Input::NearlySorted}};
    for (int repeat = 0; repeat < 3; ++repeat)
        for (const auto& [name, input] : cases)
        {
            benchmark::RegisterBenchmark((std::string(name) + "/StableMergeSort").c_str(),
                                         [input](benchmark::State& s) { Sort<true>(s, input); })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string(name) + "/std::stable_sort").c_str(),
                                         [input](benchmark::State& s) { Sort<false>(s, input); })
                ->Unit(benchmark::kMillisecond);
        }
}
}  // namespace

int main(int argc, char** argv)
{
    Register();
    return benchratio::Main(argc, argv, "StableMergeSort", "std::stable_sort");
}
