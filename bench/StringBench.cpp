/*
 * Times copying, appending and case-insensitive comparison of ZString, and text formatting with
 * ZFormatter. Inputs are built before the timed loop, and each result goes to DoNotOptimize so
 * that the work is not removed. A formatter is made anew in every iteration: it takes the pattern,
 * then the arguments in placeholder order, and GetText yields the result. Functions ending in _fmt
 * do the same job with fmt::format and must keep the same pattern and values as their partners, or
 * the times cannot be compared.
 */
#include "library/core/strings/ZFormatter.h"
#include "library/core/strings/ZString.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

namespace
{
ZString Repeat(const char* piece, int times)
{
    // Assembled in a std::string and converted once, so the result does not depend on how ZString
    // grows.
    std::string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return ZString::FromCString(s.c_str());
}

void BM_CopyShortInline(benchmark::State& state)
{
    const ZString source = ZString::FromCString("Cutoff frequency");
    for (auto _ : state)
    {
        ZString copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyShortInline);

void BM_CopyLongShared(benchmark::State& state)
{
    // 190 characters, against 16 in BM_CopyShortInline. The source outlives every copy.
    const ZString source = Repeat("Late reflections - ", 10);
    for (auto _ : state)
    {
        ZString copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyLongShared);

void BM_Append(benchmark::State& state)
{
    const ZString piece = ZString::FromCString("Gain ");
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        // Starts empty in every iteration, so the cost of growing is included; 256 pieces make
        // 1280 characters.
        ZString text;
        for (int i = 0; i < count; ++i)
            text.AppendWide(piece);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Append)->Arg(8)->Arg(256);

void BM_CompareNoCaseAscii(benchmark::State& state)
{
    // The texts differ only in case, so no early mismatch can cut the comparison short.
    const ZString a = ZString::FromCString("Early Reflections Diffusion Amount");
    const ZString b = ZString::FromCString("EARLY REFLECTIONS DIFFUSION AMOUNT");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.CompareNoCase(b));
}
BENCHMARK(BM_CompareNoCaseAscii);

void BM_CompareNoCaseAccents(benchmark::State& state)
{
    // Escapes keep the text independent of the source file's encoding. Each letter stands opposite
    // its unaccented capital in b.
    const ZString a(u"\u00c9lan Vit\u00e0l Caf\u00e9 Cr\u00e8me Br\u00fbl\u00e9e \u00c5ngstr\u00f6m");
    const ZString b = ZString::FromCString("ELAN VITAL CAFE CREME BRULEE ANGSTROM");
    for (auto _ : state)
        benchmark::DoNotOptimize(a.CompareNoCase(b));
}
BENCHMARK(BM_CompareNoCaseAccents);

void BM_FormatDouble(benchmark::State& state)
{
    double value = 3.14159;
    for (auto _ : state)
    {
        ZFormatter f("{0.2}");
        f.AppendDouble(value);
        benchmark::DoNotOptimize(f.GetText());
        // A new value each time, so that no iteration can reuse the previous result.
        value += 0.001;
    }
}
BENCHMARK(BM_FormatDouble);

void BM_FormatMessage(benchmark::State& state)
{
    const ZString path = ZString::FromCString("/home/user/Documents/Presets/Large Hall.xml");
    for (auto _ : state)
    {
        ZFormatter f("Could not create path \"{0}\" ({1}).");
        f.AppendString(path).AppendInteger(-2);
        benchmark::DoNotOptimize(f.GetText());
    }
}
BENCHMARK(BM_FormatMessage);

// Integer and message formatting beside fmt::format, the library a user would pick; the pairs run
// interleaved in one program.
void BM_FormatInt64(benchmark::State& state)
{
    int64_t value = -1234567890123;
    for (auto _ : state)
    {
        ZFormatter f("{0}");
        f.AppendInteger(value);
        benchmark::DoNotOptimize(f.GetText());
        value += 7;
    }
}
void BM_FormatInt64_fmt(benchmark::State& state)
{
    // Same start and step as in BM_FormatInt64, so both sides format the same sequence of numbers.
    int64_t value = -1234567890123;
    for (auto _ : state)
    {
        std::string text = fmt::format("{0}", value);
        benchmark::DoNotOptimize(text);
        value += 7;
    }
}
BENCHMARK(BM_FormatInt64);
BENCHMARK(BM_FormatInt64_fmt);

void BM_FormatMessage_fmt(benchmark::State& state)
{
    const std::string path = "/home/user/Documents/Presets/Large Hall.xml";
    for (auto _ : state)
    {
        std::string text = fmt::format("Could not create path \"{0}\" ({1}).", path, -2);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatMessage_fmt);

// The same message from a pattern made at run time (a translated text): parsed on every call on both sides.
void BM_FormatMessageRuntimePattern(benchmark::State& state)
{
    // Converted to ZString outside the loop, which leaves only the formatting in the measured
    // time.
    const ZString pattern = ZString::FromCString("Could not create path \"{0}\" ({1}).");
    const ZString path = ZString::FromCString("/home/user/Documents/Presets/Large Hall.xml");
    for (auto _ : state)
    {
        ZFormatter f(pattern);
        f.AppendString(path).AppendInteger(-2);
        benchmark::DoNotOptimize(f.GetText());
    }
}
void BM_FormatMessageRuntimePattern_fmt(benchmark::State& state)
{
    const std::string pattern = "Could not create path \"{0}\" ({1}).";
    const std::string path = "/home/user/Documents/Presets/Large Hall.xml";
    for (auto _ : state)
    {
        // fmt::runtime is needed because a pattern held in a variable cannot be checked at compile
        // time.
        std::string text = fmt::format(fmt::runtime(pattern), path, -2);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_FormatMessageRuntimePattern);
BENCHMARK(BM_FormatMessageRuntimePattern_fmt);
}
