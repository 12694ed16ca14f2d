#include "library/modules/reverb/ZEarlyReflections.h"

#include "platform/ZThreadInfo.h"
#include "tests/modules/reverb/ZDeepverbTestSupport.h"
#include "tests/modules/reverb/ZLentValueTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace reverbtest;

namespace
{
constexpr double kRate = 48000.0;

struct Generator
{
    ZEarlyReflections e;
    explicit Generator(int32_t mode, double complexity, double lengthSeconds = 0.01, double decayDb = -10.0,
                       double deform = 0.0)
    {
        e.decay.GetValue().SetRange(-60.0, 60.0);
        Set(e.complexity, complexity);
        Set(e.length, lengthSeconds);
        Set(e.decay, decayDb);
        Set(e.deform, deform);
        e.mode.GetValue().Set(mode);
        uint32_t x = 12345u;
        for (int32_t i = 0; i < 128; ++i)
        {
            x = x * 1664525u + 1013904223u;
            Set(*e.tapTimes[size_t(i)], double(x >> 8) / double(1 << 24));
            x = x * 1664525u + 1013904223u;
            e.tapLevels[size_t(i)]->GetValue().SetRange(-1.0, 1.0);
            Set(*e.tapLevels[size_t(i)], double(x >> 8) / double(1 << 23) - 1.0);
        }
        e.early.SetNormalized(1.0);  // a running generator: its lines keep storage for the longest Length
        e.ResetTapState(2, kRate);
    }
};

// The taps as the formulas give them.
void ReferenceTaps(ZEarlyReflections& e, int32_t set, std::vector<int32_t>& d, std::vector<float>& g, int32_t& used)
{
    const double x = e.complexity.GetEffectiveValue();
    used = std::min(int32_t(std::ceil(x)), 64);
    const int32_t total = std::max(used, 1);
    const double lfs = e.length.GetEffectiveValue() * kRate;
    const double decayDb = e.decay.GetEffectiveValue();
    const double f = e.deform.GetEffectiveValue();
    d.assign(size_t(total), 0);
    g.assign(size_t(total), 0.0f);
    for (int32_t i = 0; i < total; ++i)
    {
        double t = e.TapTime(set, i).GetEffectiveValue();
        if (std::fabs(f) >= 1e-10)
            t = std::pow(t, std::pow(4.0, -f));
        d[size_t(i)] = std::max(int32_t(std::nearbyint(t * lfs)), 1);
        double gain = std::clamp(x - i, 0.0, 1.0) * e.TapLevel(set, i).GetEffectiveValue();
        if (decayDb < -1e-10)
            gain *= std::pow(10.0, t * decayDb / 20.0);
        else if (decayDb > 1e-10)
            gain *= std::pow(10.0, -(1.0 - t) * decayDb / 20.0);
        g[size_t(i)] = float(gain);
    }
}

struct Ring
{
    std::vector<float> data;
    size_t pos = 0;
    explicit Ring(int32_t length) : data(size_t(length), 0.0f) {}
    float Read() const { return data[pos]; }
    void Write(float v)
    {
        data[pos] = v;
        pos = (pos + 1) % data.size();
    }
};

// The mode's formula sample by sample over the whole signal.
std::vector<float> Reference(int32_t mode, const std::vector<int32_t>& d, std::vector<float> g, int32_t used,
                             const std::vector<float>& y)
{
    const int32_t total = int32_t(d.size());
    std::vector<float> out(y.size(), 0.0f);
    std::vector<Ring> lines;
    for (int32_t i = 0; i < total; ++i)
        lines.emplace_back(d[size_t(i)]);
    if (mode == 3 || mode == 4)
        for (int32_t i = 0; i < used; ++i)
            g[size_t(i)] *= 0.9f;
    std::vector<float> u(static_cast<size_t>(total), 0.0f);
    for (size_t j = 0; j < y.size(); ++j)
    {
        switch (mode)
        {
        case 0:
        {
            float s = 0.0f;
            for (int32_t i = 0; i < total; ++i)
                if (int64_t(j) - d[size_t(i)] >= 0)
                    s += g[size_t(i)] * y[j - size_t(d[size_t(i)])];
            out[j] = s;
            break;
        }
        case 1:
        {
            float v = y[j];
            for (int32_t i = 0; i < total; ++i)
            {
                const float k = 0.5f * g[size_t(i)];
                const float z = lines[size_t(i)].Read();
                const float w = v - k * z;
                lines[size_t(i)].Write(w);
                v = z + k * w;
            }
            out[j] = v;
            break;
        }
        case 2:
            for (int32_t i = 0; i < total; ++i)
            {
                const float k = 0.5f * g[size_t(i)];
                const float z = lines[size_t(i)].Read();
                const float w = y[j] - k * z;
                lines[size_t(i)].Write(w);
                out[j] += k * w + z;
            }
            break;
        case 3:
            for (int32_t i = 0; i < total; ++i)
            {
                const float v = g[size_t(i)] * lines[size_t(i)].Read();
                lines[size_t(i)].Write(y[j] + v);
                out[j] += v;
            }
            break;
        case 4:
        {
            float s = 0.0f;
            for (int32_t i = 0; i < total; ++i)
            {
                const float v = g[size_t(i)] * lines[size_t(i)].Read();
                s += v;
                u[size_t(i)] = v + y[j];
            }
            out[j] = s;
            lines[0].Write(u[size_t(total - 1)]);
            for (int32_t i = 1; i < total; ++i)
                lines[size_t(i)].Write(u[size_t(i - 1)]);
            break;
        }
        case 5:
        {
            float x = y[j];
            for (int32_t i = 0; i < total; ++i)
            {
                const float k = g[size_t(i)] < 0.0f ? -0.5f : 0.5f;
                const float z = lines[size_t(i)].Read();
                u[size_t(i)] = x - k * z;
                x = z + k * u[size_t(i)];
            }
            out[j] = x;
            lines[0].Write(u[0]);
            for (int32_t i = 1; i <= total - 2; ++i)
                lines[size_t(i)].Write(u[size_t(i + 1)]);
            if (total >= 2)
                lines[size_t(total - 1)].Write(u[1]);
            break;
        }
        case 6:
        {
            const float k0 = 0.5f * g[0];
            const double r = double(k0) * double(k0) / (1.0 - double(k0) * double(k0));
            const float s0 = float(1.0 / std::max(std::sqrt(r), 1e-10));
            const float z0 = lines[0].Read();
            lines[0].Write(y[j] + k0 * z0);
            float v = k0 * z0 * s0;
            for (int32_t i = 1; i < used; ++i)
            {
                const float k = 0.5f * g[size_t(i)];
                const float h = std::sqrt(1.0f - k * k);
                const float x = k * lines[size_t(i)].Read() + v;
                lines[size_t(i)].Write(x);
                v = x * h;
            }
            out[j] = v;
            break;
        }
        default:
            break;
        }
    }
    return out;
}

class TapModes : public ::testing::TestWithParam<int32_t>
{
};
}  // namespace

// Every mode against its formula, on blocks of uneven lengths (one above 1024 samples).
TEST_P(TapModes, MatchTheirFormulas)
{
    const int32_t mode = GetParam();
    Generator gen(mode, 5.5, 0.004, -6.0, 0.3);
    auto input = testsupport::Noise(2, 2800, 3);
    std::vector<std::vector<float>> output(2, std::vector<float>(input[0].size()));
    const int32_t blocks[] = {100, 37, 1500, 64, 1099};
    size_t done = 0;
    double v = 0.0;
    for (int32_t n : blocks)
    {
        const float* y[2] = {input[0].data() + done, input[1].data() + done};
        float* b[2] = {output[0].data() + done, output[1].data() + done};
        std::fill(b[0], b[0] + n, 0.0f);
        std::fill(b[1], b[1] + n, 0.0f);
        v = gen.e.ProcessTaps(y, b, 2, n, kRate);
        done += size_t(n);
    }
    ASSERT_EQ(done, input[0].size());
    for (int32_t c = 0; c < 2; ++c)
    {
        std::vector<int32_t> d;
        std::vector<float> g;
        int32_t used = 0;
        ReferenceTaps(gen.e, c, d, g, used);
        const auto expected = Reference(mode, d, g, used, input[size_t(c)]);
        for (size_t j = 0; j < expected.size(); ++j)
            ASSERT_NEAR(output[size_t(c)][j], expected[j], 1e-5f * (1.0f + std::fabs(expected[j])))
                << "mode " << mode << " channel " << c << " sample " << j;
    }
    if (mode == 1 || mode == 5 || mode == 6)
    {
        EXPECT_EQ(v, 1.0);
    }
}

// Thirty taps on lines longer than most blocks (the default layout), twenty-nine (an odd count) on lines of up to
// about six hundred samples, and eight on lines of a few to a hundred and fifty samples (the product's early
// stages): the block paths take the samples in the order of the formulas, so the output is the formula's to the
// last bit, whichever lines wrap inside a block and however the stages group.
TEST_P(TapModes, ManyLongTapsGiveTheFormulaExactly)
{
    const int32_t mode = GetParam();
    for (const auto& [complexity, length] : {std::pair{30.0, 0.02}, std::pair{29.0, 0.012}, std::pair{8.0, 0.003}})
    {
        SCOPED_TRACE(testing::Message() << complexity << " taps over " << length << " s");
        Generator gen(mode, complexity, length, 0.0, 0.0);
        auto input = testsupport::Noise(2, 4096, 5);
        std::vector<std::vector<float>> output(2, std::vector<float>(input[0].size()));
        const int32_t blocks[] = {64, 32, 256, 1, 17, 1024, 1500, 100, 1102};
        size_t done = 0;
        for (int32_t n : blocks)
        {
            const float* y[2] = {input[0].data() + done, input[1].data() + done};
            float* b[2] = {output[0].data() + done, output[1].data() + done};
            std::fill(b[0], b[0] + n, 0.0f);
            std::fill(b[1], b[1] + n, 0.0f);
            gen.e.ProcessTaps(y, b, 2, n, kRate);
            done += size_t(n);
        }
        ASSERT_EQ(done, input[0].size());
        for (int32_t c = 0; c < 2; ++c)
        {
            std::vector<int32_t> d;
            std::vector<float> g;
            int32_t used = 0;
            ReferenceTaps(gen.e, c, d, g, used);
            const auto expected = Reference(mode, d, g, used, input[size_t(c)]);
            for (size_t j = 0; j < expected.size(); ++j)
                ASSERT_EQ(output[size_t(c)][j], expected[j]) << "mode " << mode << " channel " << c << " sample " << j;
        }
    }
}

// Lines of 1 to 24 samples and blocks of every length from 1 to 40: the runs between line ends take every length
// a vector's remainder can have. The output is the formula's to the last bit, and nothing is written past a block.
TEST_P(TapModes, ShortRunsOfEveryLengthGiveTheFormula)
{
    const int32_t mode = GetParam();
    constexpr int32_t kLines = 24;
    Generator gen(mode, double(kLines), 0.001, 0.0, 0.0);  // the shortest Length: 48 samples
    for (int32_t i = 0; i < kLines; ++i)
        for (int32_t set = 0; set < 2; ++set)
            Set(gen.e.TapTime(set, i), double((i * 7 + set * 5) % kLines + 1) / 48.0);
    auto input = testsupport::Noise(2, 820, 9);
    std::vector<std::vector<float>> output(2, std::vector<float>(input[0].size()));
    constexpr float kUntouched = 12345.0f;
    constexpr int32_t kGuard = 16;
    std::vector<std::vector<float>> block(2, std::vector<float>(40 + kGuard));
    size_t done = 0;
    for (int32_t n = 1; n <= 40; ++n)
    {
        const float* y[2] = {input[0].data() + done, input[1].data() + done};
        float* b[2] = {block[0].data(), block[1].data()};
        for (auto& channel : block)
        {
            std::fill(channel.begin(), channel.begin() + n, 0.0f);
            std::fill(channel.begin() + n, channel.end(), kUntouched);
        }
        gen.e.ProcessTaps(y, b, 2, n, kRate);
        for (int32_t c = 0; c < 2; ++c)
        {
            for (int32_t j = n; j < n + kGuard; ++j)
                ASSERT_EQ(block[size_t(c)][size_t(j)], kUntouched) << "block " << n << " channel " << c;
            std::copy_n(b[c], n, output[size_t(c)].begin() + std::ptrdiff_t(done));
        }
        done += size_t(n);
    }
    ASSERT_EQ(done, input[0].size());
    for (int32_t c = 0; c < 2; ++c)
    {
        std::vector<int32_t> d;
        std::vector<float> g;
        int32_t used = 0;
        ReferenceTaps(gen.e, c, d, g, used);
        ASSERT_EQ(*std::max_element(d.begin(), d.end()), kLines);
        ASSERT_EQ(*std::min_element(d.begin(), d.end()), 1);
        const auto expected = Reference(mode, d, g, used, input[size_t(c)]);
        for (size_t j = 0; j < expected.size(); ++j)
            ASSERT_EQ(output[size_t(c)][j], expected[j]) << "mode " << mode << " channel " << c << " sample " << j;
    }
}

// Blocks whose taps, mode, rate and channels have not moved skip the per-channel checks: a change after such
// blocks still reaches the very next one, in every mode (against a twin left unchanged, the block differs).
TEST_P(TapModes, ChangesAfterSteadyBlocksReachTheNextBlock)
{
    const int32_t mode = GetParam();
    // Two Lengths of steady blocks first: every tap has sounded when the change comes.
    constexpr int32_t kBlocks = 16;
    struct Change
    {
        const char* what;
        void (*apply)(ZEarlyReflections&);
        double rate;
    };
    const Change changes[] = {
        // Its sign turned: Canyon hears no more of a level.
        {"tap level", [](ZEarlyReflections& e) { Set(e.TapLevel(1, 0), -e.TapLevel(1, 0).GetEffectiveValue()); },
         kRate},
        {"tap time", [](ZEarlyReflections& e) { Set(e.TapTime(1, 0), 0.125); }, kRate},
        {"complexity", [](ZEarlyReflections& e) { Set(e.complexity, 3.5); }, kRate},
        {"length", [](ZEarlyReflections& e) { Set(e.length, 0.007); }, kRate},
        {"monophonic", [](ZEarlyReflections& e) { e.monophonic.SetNormalized(1.0); }, kRate},
        {"rate", [](ZEarlyReflections&) {}, 44100.0},
    };
    for (const Change& change : changes)
    {
        Generator changed(mode, 6.0);
        Generator twin(mode, 6.0);
        auto input = testsupport::Noise(2, 64 * kBlocks, 21);
        std::vector<std::vector<float>> a(2, std::vector<float>(64));
        std::vector<std::vector<float>> b(2, std::vector<float>(64));
        for (int32_t block = 0; block < kBlocks; ++block)
        {
            if (block == kBlocks - 1)
                change.apply(changed.e);
            const float* y[2] = {input[0].data() + 64 * block, input[1].data() + 64 * block};
            float* pa[2] = {a[0].data(), a[1].data()};
            float* pb[2] = {b[0].data(), b[1].data()};
            for (auto* bank : {&a, &b})
                for (auto& channel : *bank)
                    std::fill(channel.begin(), channel.end(), 0.0f);
            changed.e.ProcessTaps(y, pa, 2, 64, block == kBlocks - 1 ? change.rate : kRate);
            twin.e.ProcessTaps(y, pb, 2, 64, kRate);
            if (block < kBlocks - 1)
            {
                ASSERT_EQ(a, b) << change.what << " block " << block;
            }
        }
        EXPECT_NE(a[1], b[1]) << "mode " << mode << ": " << change.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TapModes, ::testing::Range(0, 7));

TEST(ZEarlyReflections, ComplexityFadesInTheLastTap)
{
    Generator gen(0, 2.5, 0.01, 0.0, 0.0);
    for (int32_t i = 0; i < 3; ++i)
        Set(gen.e.TapLevel(0, i), 0.8);
    int32_t d[64];
    float g[64];
    int32_t used = 0;
    int32_t total = 0;
    gen.e.ComputeTaps(0, kRate, d, g, used, total);
    EXPECT_EQ(used, 3);
    EXPECT_FLOAT_EQ(g[0], 0.8f);
    EXPECT_FLOAT_EQ(g[1], 0.8f);
    EXPECT_FLOAT_EQ(g[2], 0.4f);
    Set(gen.e.complexity, 64.0);
    gen.e.ComputeTaps(0, kRate, d, g, used, total);
    EXPECT_EQ(used, 64);
}

TEST(ZEarlyReflections, TapTimeDecayAndDeform)
{
    Generator gen(0, 1.0, 0.01, -10.0, 0.0);
    Set(gen.e.TapTime(0, 0), 0.0);
    Set(gen.e.TapLevel(0, 0), 1.0);
    int32_t d[64];
    float g[64];
    int32_t used = 0;
    int32_t total = 0;
    gen.e.ComputeTaps(0, kRate, d, g, used, total);
    EXPECT_EQ(d[0], 1);  // a time of 0 still delays by one sample
    Set(gen.e.TapTime(0, 0), 1.0);
    gen.e.ComputeTaps(0, kRate, d, g, used, total);
    EXPECT_NEAR(g[0], std::pow(10.0, -0.5), 1e-6);
    Set(gen.e.TapTime(0, 0), 0.5);
    Set(gen.e.decay, 0.0);
    Set(gen.e.deform, 1.0);
    gen.e.ComputeTaps(0, kRate, d, g, used, total);
    EXPECT_EQ(d[0], int32_t(std::nearbyint(std::pow(0.5, 0.25) * 480.0)));
    EXPECT_FLOAT_EQ(g[0], 1.0f);
}

// The stage keeps its delays and gains from block to block: every input of them that moves between two blocks
// reaches the next block, which in "Direct" fades over 64 samples from the taps before (at their own level against
// the new one, which the caller applies) to the new ones, as whole-sample delays that jump would step the sound.
TEST(ZEarlyReflections, TapChangesReachTheNextBlock)
{
    struct Change
    {
        const char* what;
        void (*apply)(ZEarlyReflections&);
    };
    const Change changes[] = {
        {"tap level", [](ZEarlyReflections& e) { Set(e.TapLevel(0, 2), -0.75); }},
        {"tap time", [](ZEarlyReflections& e) { Set(e.TapTime(0, 1), 0.125); }},
        {"complexity", [](ZEarlyReflections& e) { Set(e.complexity, 9.5); }},
        {"length", [](ZEarlyReflections& e) { Set(e.length, 0.007); }},
        {"decay", [](ZEarlyReflections& e) { Set(e.decay, 6.0); }},
        {"deform", [](ZEarlyReflections& e) { Set(e.deform, -0.5); }},
    };
    for (const Change& change : changes)
    {
        Generator gen(0, 8.0);
        auto input = testsupport::Noise(2, 900, 11);
        std::vector<std::vector<float>> output(2, std::vector<float>(900));
        struct Taps
        {
            std::vector<int32_t> d;
            std::vector<float> g;
            int32_t used = 0;
            double level = 0.0;
        };
        const auto taps = [&](int32_t set)
        {
            Taps t;
            ReferenceTaps(gen.e, set, t.d, t.g, t.used);
            float q = 0.0f;
            for (int32_t i = 0; i < t.used; ++i)
                q += t.g[size_t(i)] * t.g[size_t(i)];
            t.level = ZEarlyReflections::AppliedLevel(1.0 / std::sqrt(double(std::max(q, 1e-10f))));
            return t;
        };
        const Taps before[2] = {taps(0), taps(1)};
        for (int32_t third = 0; third < 3; ++third)
        {
            if (third == 1)
                change.apply(gen.e);
            const float* y[2] = {input[0].data() + 300 * third, input[1].data() + 300 * third};
            float* b[2] = {output[0].data() + 300 * third, output[1].data() + 300 * third};
            gen.e.ProcessTaps(y, b, 2, 300, kRate);
        }
        for (int32_t c = 0; c < 2; ++c)
        {
            const Taps after = taps(c);
            const auto expected = Reference(0, after.d, after.g, after.used, input[size_t(c)]);
            const auto was = Reference(0, before[c].d, before[c].g, before[c].used, input[size_t(c)]);
            const double keep = before[c].level / after.level;
            // Over 64 samples, then the new taps alone.
            for (size_t j = 300; j < 364; ++j)
            {
                const double w = double(j - 299) / 64.0;
                ASSERT_NEAR(output[size_t(c)][j], was[j] * keep * (1.0 - w) + expected[j] * w, 1e-5)
                    << change.what << " channel " << c << " sample " << j;
            }
            for (size_t j = 364; j < 900; ++j)
                ASSERT_EQ(output[size_t(c)][j], expected[j]) << change.what << " channel " << c << " sample " << j;
        }
    }
}

// From the set-up on a block allocates nothing and takes no lock, in every mode, also when the tap levels and
// Decay move (the taps are laid out again on the audio thread), when Length moves over its whole range (the lines
// keep storage for the longest) and when the Mode changes between tap-line modes (the lines are emptied, not
// freed).
TEST_P(TapModes, BlocksAreRealtimeSafe)
{
    Generator gen(GetParam(), 30.0, 0.02, -10.0, 0.0);
    auto input = testsupport::Noise(2, 512, 13);
    std::vector<std::vector<float>> output(2, std::vector<float>(512));
    const float* y[2] = {input[0].data(), input[1].data()};
    float* b[2] = {output[0].data(), output[1].data()};
    EXPECT_REALTIME_SAFE(gen.e.ProcessTaps(y, b, 2, 512, kRate));
    Set(gen.e.TapLevel(1, 7), -0.3);
    Set(gen.e.decay, 3.0);
    EXPECT_REALTIME_SAFE(gen.e.ProcessTaps(y, b, 2, 64, kRate));
    for (const double seconds : {1.0, 0.001, 0.7, 0.3, 1.0})
    {
        SCOPED_TRACE(seconds);
        Set(gen.e.length, seconds);
        EXPECT_REALTIME_SAFE(gen.e.ProcessTaps(y, b, 2, 512, kRate));
    }
    // Direct runs on the history alone: its generator sizes tap lines when another mode first runs.
    if (GetParam() != int32_t(ZEarlyReflections::Mode::Direct))
    {
        gen.e.mode.GetValue().Set(GetParam() % (ZEarlyReflections::kModeCount - 1) + 1);
        EXPECT_REALTIME_SAFE(gen.e.ProcessTaps(y, b, 2, 512, kRate));
    }
}

// A Length moved down a little at every block, as a host's automation moves it, shortens every tap line: the
// lines compress their history, so the delayed signal speeds up instead of jumping on by the samples dropped.
// Over a tone, the largest bend while Length moves stays near the tone's own bend (the new pitch's), where a jump
// at every block would be many times it. Direct reads its history at the new delays and steps (left out).
TEST_P(TapModes, ALengthMovedDownGoesOnWithoutAJump)
{
    Generator gen(GetParam(), 8.0, 0.005);
    // Taps from 1.5 ms on: a line of a few samples moves by whole samples, which no history can smooth.
    for (auto& time : gen.e.tapTimes)
        Set(*time, 0.3 + 0.7 * time->GetEffectiveValue());
    constexpr int32_t kBlock = 64;
    constexpr int32_t kSteady = 60;
    constexpr int32_t kMoving = 40;
    std::vector<float> tone(size_t(kBlock) * (kSteady + kMoving));
    for (size_t j = 0; j < tone.size(); ++j)
        tone[j] = float(0.5 * std::sin(2.0 * M_PI * 440.0 * double(j) / kRate));
    std::vector<std::vector<float>> output(2, std::vector<float>(tone.size()));
    double seconds = 0.005;
    for (int32_t block = 0; block < kSteady + kMoving; ++block)
    {
        if (block >= kSteady)
            Set(gen.e.length, seconds *= 0.99);
        const size_t at = size_t(block) * kBlock;
        const float* y[2] = {tone.data() + at, tone.data() + at};
        float* b[2] = {output[0].data() + at, output[1].data() + at};
        std::fill(b[0], b[0] + kBlock, 0.0f);
        std::fill(b[1], b[1] + kBlock, 0.0f);
        gen.e.ProcessTaps(y, b, 2, kBlock, kRate);
    }
    for (const auto& out : output)
    {
        // The largest bend of a block against the block's own level: a comb tuned anew by its shorter line rings
        // louder or softer, a jump bends a block more than any level does.
        const auto largestBend = [&](int32_t from, int32_t to)
        {
            float most = 0.0f;
            for (int32_t block = from; block < to; ++block)
            {
                float bend = 0.0f, level = 0.0f;
                for (size_t j = size_t(block) * kBlock; j < size_t(block + 1) * kBlock; ++j)
                {
                    level = std::max(level, std::fabs(out[j]));
                    if (j >= 2)
                        bend = std::max(bend, std::fabs(out[j] - 2.0f * out[j - 1] + out[j - 2]));
                }
                if (level > 0.0f)
                    most = std::max(most, bend / level);
            }
            return most;
        };
        // The steady part once the sound has come through every line (a chain's eight taps of up to 5 ms each:
        // 30 blocks).
        const float steady = largestBend(35, kSteady);
        ASSERT_GT(steady, 0.0f);
        // Compressed, at most 3 times (the pitch the faster lines give); trimmed to the newest samples, 24 to
        // 280 times.
        EXPECT_LT(largestBend(kSteady, kSteady + kMoving), 4.0f * steady);
    }
}

// The set-up brings every line to the length the settings give it: the first blocks, without automation, grow
// none into memory not yet touched (a page fault on the audio thread, which the host hears). Long lines, so that
// each spans many pages; a generator run first warms the code and the stack, so that only the lines can fault.
TEST_P(TapModes, FirstBlocksTakeNoPageFault)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own bookkeeping faults pages in as the blocks run";
#endif
    auto input = testsupport::Noise(2, 512, 17);
    std::vector<std::vector<float>> output(2, std::vector<float>(512));
    const float* y[2] = {input[0].data(), input[1].data()};
    float* b[2] = {output[0].data(), output[1].data()};
    {
        Generator warm(GetParam(), 30.0, 0.5, -10.0, 0.0);
        for (int32_t i = 0; i < 3; ++i)
            warm.e.ProcessTaps(y, b, 2, 512, kRate);
    }
    Generator gen(GetParam(), 30.0, 0.5, -10.0, 0.0);
    const uint64_t before = platform::CurrentThreadMinorFaults();
    for (int32_t i = 0; i < 3; ++i)
        gen.e.ProcessTaps(y, b, 2, i == 1 ? 64 : 512, kRate);
    EXPECT_EQ(platform::CurrentThreadMinorFaults() - before, 0u);
}

// A running generator keeps its tap lines packed in one block of memory and moves them apart or together as
// their lengths change; one that sized its lines itself (off at set-up) must give the same samples throughout:
// Length swept both ways, small steps, a mode change and more taps than were laid out.
TEST_P(TapModes, PackedLinesGiveTheSamplesOfLinesSizedAlone)
{
    Generator packed(GetParam(), 30.0, 0.02, -10.0, 0.0);
    Generator alone(GetParam(), 30.0, 0.02, -10.0, 0.0);
    alone.e.early.SetNormalized(0.0);
    alone.e.ResetTapState(2, kRate);
    alone.e.early.SetNormalized(1.0);
    const auto input = testsupport::Noise(2, 512, 29);
    std::vector<std::vector<float>> a(2, std::vector<float>(512)), b(2, std::vector<float>(512));
    const float* y[2] = {input[0].data(), input[1].data()};
    float* outA[2] = {a[0].data(), a[1].data()};
    float* outB[2] = {b[0].data(), b[1].data()};
    const double lengths[] = {0.02, 0.5, 0.5005, 0.001, 1.0, 0.3, 0.31, 0.02, 0.7, 0.0105, 1.0};
    int32_t step = 0;
    for (const double seconds : lengths)
    {
        Set(packed.e.length, seconds);
        Set(alone.e.length, seconds);
        if (step == 6)
            for (Generator* g : {&packed, &alone})
                g->e.mode.GetValue().Set(GetParam() % (ZEarlyReflections::kModeCount - 1) + 1);
        if (step == 8)
            for (Generator* g : {&packed, &alone})
                Set(g->e.complexity, 40.0);
        for (const int32_t n : {512, 77})
        {
            const double va = packed.e.ProcessTaps(y, outA, 2, n, kRate);
            const double vb = alone.e.ProcessTaps(y, outB, 2, n, kRate);
            EXPECT_EQ(va, vb) << "step " << step;
            for (size_t c = 0; c < 2; ++c)
                EXPECT_EQ(0, std::memcmp(a[c].data(), b[c].data(), sizeof(float) * size_t(n)))
                    << "step " << step << " length " << seconds << " block " << n << " channel " << c;
        }
        ++step;
    }
}

// A reset keeps the lines' storage for the next laying out: after audio ran, with these settings or others
// (longer lines, another mode, more taps), a reset generator must give the samples of a fresh one.
TEST_P(TapModes, ResetAfterAudioGivesTheSamplesOfAFreshGenerator)
{
    const auto input = testsupport::Noise(2, 512, 31);
    std::vector<std::vector<float>> a(2, std::vector<float>(512)), b(2, std::vector<float>(512));
    const float* y[2] = {input[0].data(), input[1].data()};
    float* outA[2] = {a[0].data(), a[1].data()};
    float* outB[2] = {b[0].data(), b[1].data()};
    for (const bool other : {false, true})
    {
        SCOPED_TRACE(other ? "after other settings" : "after the same settings");
        Generator used(GetParam(), 30.0, 0.3, -10.0, 0.0);
        if (other)
        {
            Set(used.e.length, 1.0);
            Set(used.e.complexity, 50.0);
            used.e.mode.GetValue().Set(GetParam() % (ZEarlyReflections::kModeCount - 1) + 1);
        }
        for (int32_t i = 0; i < 40; ++i)
            used.e.ProcessTaps(y, outA, 2, 512, kRate);
        Set(used.e.length, 0.3);
        Set(used.e.complexity, 30.0);
        used.e.mode.GetValue().Set(GetParam());
        for (int32_t round = 0; round < 2; ++round)
        {
            used.e.ResetTapState(2, kRate);
            Generator fresh(GetParam(), 30.0, 0.3, -10.0, 0.0);
            for (int32_t i = 0; i < 40; ++i)
            {
                const int32_t n = i % 3 == 2 ? 77 : 512;
                const double va = used.e.ProcessTaps(y, outA, 2, n, kRate);
                const double vb = fresh.e.ProcessTaps(y, outB, 2, n, kRate);
                ASSERT_EQ(va, vb) << "round " << round << " block " << i;
                for (size_t c = 0; c < 2; ++c)
                    ASSERT_EQ(0, std::memcmp(a[c].data(), b[c].data(), sizeof(float) * size_t(n)))
                        << "round " << round << " block " << i << " channel " << c;
            }
        }
    }
}

TEST(ZEarlyReflections, LevelValues)
{
    const float* y[2];
    float* b[2];
    std::vector<float> in(64, 0.25f);
    std::vector<float> out0(64);
    std::vector<float> out1(64);
    y[0] = y[1] = in.data();
    b[0] = out0.data();
    b[1] = out1.data();
    Generator direct(0, 4.0);
    for (int32_t s = 0; s < 2; ++s)
        for (int32_t i = 0; i < 64; ++i)
            Set(direct.e.TapLevel(s, i), 0.0);
    // All levels 0: silence and v = 1 / sqrt(1e-10 as a float).
    EXPECT_NEAR(direct.e.ProcessTaps(y, b, 2, 64, kRate), 1.0 / std::sqrt(double(1e-10f)), 1e-6);
    EXPECT_EQ(out0[10], 0.0f);
    Generator room(2, 4.0);
    EXPECT_DOUBLE_EQ(room.e.ProcessTaps(y, b, 2, 64, kRate), 0.5);
}

// The ringer scales its first comb by sqrt(1 - k^2) / k: a first tap so quiet that 1 - k^2 rounds to 1 (a low level,
// or a steep rising decay at a tap near the start) still gives an output of the input's order, never a blow-up.
TEST(ZEarlyReflections, RingerStaysBoundedForAQuietFirstTap)
{
    struct Case
    {
        double decayDb;
        double firstLevel;
    };
    const Case cases[] = {{60.0, 0.16}, {60.0, -1.0}, {24.0, 0.01}, {0.0, 1e-4},
                          {0.0, -3e-4}, {0.0, 0.0},   {-10.0, 0.5}};
    for (const Case& c : cases)
    {
        Generator gen(6, 4.0, 1.0, c.decayDb, 0.0);
        for (int32_t s = 0; s < 2; ++s)
        {
            Set(gen.e.TapTime(s, 0), 1e-4);
            Set(gen.e.TapLevel(s, 0), c.firstLevel);
        }
        const auto input = testsupport::Noise(2, 9600, 7);
        std::vector<std::vector<float>> output(2, std::vector<float>(input[0].size()));
        for (size_t done = 0; done < input[0].size(); done += 480)
        {
            const float* y[2] = {input[0].data() + done, input[1].data() + done};
            float* b[2] = {output[0].data() + done, output[1].data() + done};
            gen.e.ProcessTaps(y, b, 2, 480, kRate);
        }
        float peak = 0.0f;
        for (const auto& channel : output)
            for (float v : channel)
                peak = std::max(peak, std::fabs(v));
        EXPECT_LT(peak, 4.0f) << "decay " << c.decayDb << " dB, first level " << c.firstLevel;
    }
}

TEST(ZEarlyReflections, ModeChangeStartsFromSilentLines)
{
    Generator gen(4, 6.0);
    auto input = testsupport::Noise(2, 512, 9);
    std::vector<std::vector<float>> out(2, std::vector<float>(512));
    const float* y[2] = {input[0].data(), input[1].data()};
    float* b[2] = {out[0].data(), out[1].data()};
    gen.e.ProcessTaps(y, b, 2, 512, kRate);
    gen.e.mode.GetValue().Set(5);
    gen.e.ProcessTaps(y, b, 2, 512, kRate);
    Generator fresh(5, 6.0);
    std::vector<std::vector<float>> expected(2, std::vector<float>(512));
    float* e[2] = {expected[0].data(), expected[1].data()};
    fresh.e.ProcessTaps(y, e, 2, 512, kRate);
    EXPECT_EQ(out, expected);
}

TEST(ZEarlyReflections, MonophonicSharesTapsButNotLines)
{
    Generator gen(3, 6.0);
    gen.e.monophonic.SetNormalized(1.0);
    auto input = testsupport::Noise(2, 400, 4);
    std::vector<std::vector<float>> out(2, std::vector<float>(400));
    const float* y[2] = {input[0].data(), input[1].data()};
    float* b[2] = {out[0].data(), out[1].data()};
    gen.e.ProcessTaps(y, b, 2, 400, kRate);
    std::vector<int32_t> d;
    std::vector<float> g;
    int32_t used = 0;
    ReferenceTaps(gen.e, 0, d, g, used);
    const auto right = Reference(3, d, g, used, input[1]);
    for (size_t j = 0; j < right.size(); ++j)
        ASSERT_NEAR(out[1][j], right[j], 1e-5f);
    EXPECT_NE(out[0], out[1]);
}

// The generator's numbers live in one block lent to its parameters: each answers as one owning its number built as a
// heap block would (with the origin, steps and defaults the constructor gives them).
TEST(ZEarlyReflections, LentNumbersAnswerAsOwnedOnes)
{
    ZEarlyReflections g;
    const auto at = [](double v) { return ZValueBinding<double>(v); };
    const auto logHz = [&]
    {
        auto p = std::make_unique<ZLogFrequencyParameter>(
            std::make_unique<ZBoundDouble>(at(1.3010299956639813), 1.3010299956639813, 4.301029995663981));
        p->GetValue().SetDefault(2.6434526764861874);
        return p;
    };
    auto decay = std::make_unique<ZDecibelParameter>(ZBoundDouble::ZBoundDoubleDecibel(at(0.0), -24.0, 24.0));
    decay->GetValue().SetOriginFraction(0.5);
    auto panorama = std::make_unique<ZPanParameter>(std::make_unique<ZBoundPanorama>(at(0.0), -1.0, 1.0));
    panorama->GetValue().SetSteps(0.0005, 0.005);
    const struct
    {
        const char* name;
        ZValueParameter& lent;
        std::unique_ptr<ZValueParameter> owned;
    } cases[] = {
        {"complexity", g.complexity, std::make_unique<ZValueParameter>(1.0, 64.0, 30.0)},
        {"length", g.length, std::make_unique<ZTimeParameter>(std::make_unique<ZBoundTime>(at(0.1), 0.001, 1.0))},
        {"decay", g.decay, std::move(decay)},
        {"deform", g.deform, std::make_unique<ZPercentParameter>(std::make_unique<ZBoundPercent>(at(0.0), -1.0, 1.0))},
        {"predelay", g.predelay, std::make_unique<ZTimeParameter>(std::make_unique<ZBoundTime>(at(0.0), 0.0, 1.0))},
        {"volume", g.volume, std::make_unique<ZGainParameter>(std::make_unique<ZBoundGain>(at(1.0), 0.0, 2.0), true)},
        {"panorama", g.panorama, std::move(panorama)},
        {"widening", g.widening,
         std::make_unique<ZValueParameter>(std::make_unique<ZStereoWidthValue>(at(0.0), -1.0, 2.0))},
        {"cross", g.cross, std::make_unique<ZPercentParameter>(std::make_unique<ZBoundPercent>(at(0.0), 0.0, 2.0))},
        {"depth", g.depth, std::make_unique<ZPercentParameter>(std::make_unique<ZBoundPercent>(at(0.5), 0.0, 1.0))},
        {"rate", g.rate,
         std::make_unique<ZFrequencyParameter>(std::make_unique<ZBoundLogFrequency>(at(20.0), 20.0, 20000.0))},
        {"highPassFrequency", g.highPassFrequency, logHz()},
        {"highPassQ", g.highPassQ,
         std::make_unique<ZValueParameter>(std::make_unique<ZQuarticValue>(at(0.7071067811865476), 0.05, 100.0))},
        {"lowPassFrequency", g.lowPassFrequency, logHz()},
        {"lowPassQ", g.lowPassQ,
         std::make_unique<ZValueParameter>(std::make_unique<ZQuarticValue>(at(0.7071067811865476), 0.05, 100.0))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lentvaluetest::ExpectAnswersAsOwned(c.lent, *c.owned, &g.values, sizeof(g.values));
    }
}

// A tap line is heard at its oldest sample: a change of its length stretches or compresses the oldest samples, at
// least 512 and four times the change (a line no longer than that as a whole), easing in and out of the pace of
// the samples around them; the rest only move. Over a line holding its write times, the order, the ends, the
// pace at either end of the span and the untouched rest.
TEST(ZTapLine, AChangeStretchesTheOldestSamples)
{
    struct Case
    {
        int32_t length, to, span;
    };
    for (const Case c : {Case{3000, 3010, 512}, Case{3000, 2990, 512}, Case{3000, 3400, 1600}, Case{3000, 2100, 3000},
                         Case{300, 310, 300}, Case{300, 290, 300}})
    {
        SCOPED_TRACE(std::to_string(c.length) + " to " + std::to_string(c.to));
        ZTapLine line;
        line.SetLength(c.length);
        // Written past one turn, so that the oldest sample lies mid-storage.
        for (int32_t i = 1; i <= c.length + 700; ++i)
            line.Write(float(i));
        line.SetLength(c.to);
        std::vector<float> held(static_cast<size_t>(c.to));
        for (float& v : held)
        {
            v = line.Read();
            line.Write(0.0f);
        }
        const float oldest = 701.0f, newest = float(c.length + 700);
        EXPECT_EQ(held.front(), oldest);
        EXPECT_EQ(held.back(), newest);
        const int32_t stretched = c.span + (c.to - c.length);
        for (int32_t k = 1; k < c.to; ++k)
        {
            const float step = held[size_t(k)] - held[size_t(k - 1)];
            ASSERT_GT(step, 0.3f) << k;
            ASSERT_LT(step, 1.7f) << k;
        }
        // The rest as it was.
        for (int32_t k = stretched; k < c.to; ++k)
            ASSERT_EQ(held[size_t(k)], oldest + float(c.span + k - stretched)) << k;
        if (c.span < c.length)
        {
            // Eased: one old sample per new one at both ends of the span.
            EXPECT_NEAR(held[1] - held[0], 1.0f, 0.02f);
            EXPECT_NEAR(held[size_t(stretched)] - held[size_t(stretched - 1)], 1.0f, 0.02f);
        }
    }
}

// Moved at every block, a running line keeps the highs of what passes it: a tone at a fifth of the rate through a
// 4000-sample line growing 3 samples a block and shrinking back comes out within 2 dB (its pitch moving by 5 %;
// stretched whole at every change by a line between samples, it came out 78 dB down).
TEST(ZTapLine, MovedAtEveryBlockItKeepsTheHighs)
{
    ZTapLine line;
    line.SetLength(4000);
    const double w = 2.0 * M_PI / 5.0;
    int64_t t = 0;
    double energy = 0.0;
    int32_t counted = 0;
    for (int32_t block = 0; block < 400; ++block)
    {
        if (block >= 100)
            line.SetLength(line.GetLength() + (block < 250 ? 3 : -3));
        for (int32_t j = 0; j < 64; ++j, ++t)
        {
            const float y = line.Read();
            line.Write(float(std::sin(w * double(t))));
            if (block >= 200)
            {
                energy += double(y) * double(y);
                ++counted;
            }
        }
    }
    const double db = 10.0 * std::log10(2.0 * energy / double(counted));
    EXPECT_GT(db, -2.0) << db;
    EXPECT_LT(db, 0.5) << db;
}
