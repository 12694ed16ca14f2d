// The many-line section kernels (one section for every line, or a section per line) against the single-line
// kernel run over each line alone with its section: the same bits.
#include "library/dsp/kernels/ZLaneFilterKernels.h"

#include "tests/dsp/kernels/ZKernelTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include "library/dsp/kernels/ZKernelDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

namespace
{
// A high shelf as the reverb's dampening designs it, and a resonant low-pass that rings.
ZFilterCoefficients Shelf(double frequency, double gainDb, double q)
{
    // The sample rate is fixed at 48 kHz, so a frequency is only meaningful relative to it: 8000
    // Hz gives w = pi / 3 and cw = 0.5.
    const double w = 2.0 * std::numbers::pi * frequency / 48000.0;
    // A is the square root of the shelf's linear gain, hence the division by 40 rather than 20.
    // For -6 dB, A is about 0.708; the section passes DC at gain 1 and reaches A * A, about 0.501,
    // at Nyquist.
    const double A = std::pow(10.0, gainDb / 40.0), cw = std::cos(w), alpha = std::sin(w) / (2.0 * q);
    const double s = 2.0 * std::sqrt(A) * alpha;
    const double a0 = (A + 1) - (A - 1) * cw + s;
    ZFilterCoefficients c;
    c.b0 = A * ((A + 1) + (A - 1) * cw + s) / a0;
    c.b1 = -2 * A * ((A - 1) + (A + 1) * cw) / a0;
    c.b2 = A * ((A + 1) + (A - 1) * cw - s) / a0;
    // The feedback coefficients are stored with the opposite sign to the usual textbook form, so
    // the recursion adds a1 and a2 times the past outputs. Resonant follows the same convention; a
    // design that mixes the two signs would describe a different filter.
    c.a1 = -(2 * ((A - 1) - (A + 1) * cw)) / a0;
    c.a2 = -((A + 1) - (A - 1) * cw - s) / a0;
    return c;
}

// The low-pass has gain 1 at DC and a peak near its frequency that grows with q. At 900 Hz and q =
// 30, alpha is about 0.00196 and a2 about -0.996, which puts the poles at radius 0.998: the
// ringing takes about 510 samples to fall to 1/e, so it outlasts the short blocks and depends on
// the carried history.
ZFilterCoefficients Resonant(double frequency, double q)
{
    const double w = 2.0 * std::numbers::pi * frequency / 48000.0;
    const double cw = std::cos(w), alpha = std::sin(w) / (2.0 * q), a0 = 1 + alpha;
    ZFilterCoefficients c;
    c.b0 = (1 - cw) / 2 / a0, c.b1 = (1 - cw) / a0, c.b2 = (1 - cw) / 2 / a0;
    c.a1 = 2 * cw / a0, c.a2 = -(1 - alpha) / a0;
    return c;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // Comparing bytes is stricter than comparing floats: -0 and +0 differ, and a NaN equals only a
    // NaN with the same bits. The sizes are compared first, so memcmp cannot read past the shorter
    // vector.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The comparison covers the whole struct, any padding included, so both states have to be
// initialised in full before they are filtered.
bool SameBits(const ZFilterSectionState& a, const ZFilterSectionState& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every build this processor runs.
std::vector<int32_t> Levels()
{
    // Level 0 is listed whatever the processor reports, so the loops over the levels never run
    // empty.
    std::vector<int32_t> levels{0};
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
        levels.push_back(ZVectorKernels::kLevelAvx2);
    // This is a second test rather than an alternative to the first, so that a processor with the
    // wider instructions still runs the AVX2 build as well.
    if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx512)
        levels.push_back(ZVectorKernels::kLevelAvx512);
    return levels;
}

class LaneFilterKernels : public ZKernelTest
{
};

// Every line count from 1 to 27 (sixteens, eights, fours, pairs and a single left over), even and odd block lengths,
// several blocks in a row so that the carried history counts, lines that start from different histories, and
// every build this processor runs.
TEST_F(LaneFilterKernels, EveryLineMatchesTheSingleLineKernelBitForBit)
{
    const ZFilterCoefficients sections[] = {Shelf(8000.0, -6.0, 0.7), Shelf(200.0, 4.0, 0.5), Resonant(900.0, 30.0)};
    // The shortest blocks come first on purpose. A section looks two samples back, so after a
    // block of one sample the next block still needs a value from before it, and the kernel has to
    // shift the old history instead of just storing the block's last two samples.
    const int32_t lengths[] = {1, 2, 3, 9, 10, 13, 64, 311, 1000};
    for (int32_t level : Levels())
        for (const ZFilterCoefficients& c : sections)
            for (int32_t count = 1; count <= 27; ++count)
            {
                const size_t lineCount = size_t(count);
                std::vector<std::vector<float>> lines(lineCount), expected(lineCount);
                // Two sets of histories run side by side: the lane kernel advances states, the
                // single-line kernel advances single. Neither is reset between blocks, so a wrong
                // carry also spoils the blocks that follow.
                std::vector<ZFilterSectionState> states(lineCount), single(lineCount);
                for (int32_t k = 0; k < count; ++k)
                    states[size_t(k)] = single[size_t(k)] = {0.01 * k, -0.02 * k, 0.003 * k, 0.0};
                // The seed advances for every line of every block, so no two lines of one count
                // share their noise. With three lines, the first block uses seeds 7, 8 and 9 and
                // the second 10, 11 and 12. Restarting at 7 keeps each count repeatable on its
                // own.
                uint32_t seed = 7;
                for (int32_t n : lengths)
                {
                    std::vector<float*> data(lineCount);
                    std::vector<ZFilterSectionState*> history(lineCount);
                    for (int32_t k = 0; k < count; ++k)
                    {
                        lines[size_t(k)] = RandomValues<float>(size_t(n), seed++, -1.0f, 1.0f);
                        expected[size_t(k)] = lines[size_t(k)];
                        // The reference filters its copy in place, as the lane kernel does with
                        // the original. The copy has to be taken before either of them runs.
                        ZVectorKernels::Biquad(&c, &single[size_t(k)], expected[size_t(k)].data(),
                                               expected[size_t(k)].data(), n);
                        data[size_t(k)] = lines[size_t(k)].data();
                        history[size_t(k)] = &states[size_t(k)];
                    }
                    ZVectorKernels::BiquadLinesAtLevel(level, c, history.data(), data.data(), count, n);
                    for (int32_t k = 0; k < count; ++k)
                    {
                        EXPECT_TRUE(SameBits(lines[size_t(k)], expected[size_t(k)]))
                            << "level " << level << " count " << count << " n " << n << " line " << k;
                        // The samples can agree while the stored history is already wrong, which
                        // would surface only in the next block. Comparing the states pins the
                        // error to the block that caused it.
                        EXPECT_TRUE(SameBits(states[size_t(k)], single[size_t(k)]))
                            << "level " << level << " count " << count << " n " << n << " line " << k;
                    }
                }
            }
}

// NaN, -0, huge inputs and the output limit: the lanes treat them as the single-line kernel does, in the narrow
// builds (six lines: a four and a pair) and the wide ones (sixteen lines).
TEST_F(LaneFilterKernels, SpecialValuesAndTheLimitMatchTheSingleLineKernel)
{
    // The high q and low frequency make the limit matter: b0 is about 0.000385, so a single input
    // of 1e9 already gives about 385000 before limiting, well above the 100000 checked below.
    const ZFilterCoefficients c = Resonant(300.0, 50.0);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e9f, -1e9f, 1e-30f, 0.5f};
    for (size_t count : {size_t(6), size_t(16)})
    {
        std::vector<std::vector<float>> lines(count), expected(count);
        std::vector<ZFilterSectionState> states(count), single(count);
        std::vector<float*> data(count);
        std::vector<ZFilterSectionState*> history(count);
        for (size_t k = 0; k < count; ++k)
        {
            lines[k] = RandomValues<float>(37, uint32_t(100 + k), -1.0f, 1.0f);
            lines[k][(k % 6) * 5] = specials[k % 6];
            lines[k][(k % 6) * 5 + 1] = specials[5 - k % 6];
            expected[k] = lines[k];
            ZVectorKernels::Biquad(&c, &single[k], expected[k].data(), expected[k].data(), 37);
            data[k] = lines[k].data();
            history[k] = &states[k];
        }
        // No level is given here, so the library's own choice of build is what gets tested.
        ZVectorKernels::BiquadLines(c, history.data(), data.data(), int32_t(count), 37);
        for (size_t k = 0; k < count; ++k)
        {
            EXPECT_TRUE(SameBits(lines[k], expected[k])) << "count " << count << " line " << k;
            EXPECT_TRUE(SameBits(states[k], single[k])) << "count " << count << " line " << k;
            // A NaN fails this comparison too, so the check also demands that the NaN put into the
            // input never reaches the output.
            for (float v : lines[k])
                EXPECT_TRUE(std::fabs(v) <= 100000.0f) << "count " << count << " line " << k;
        }
    }
}

TEST_F(LaneFilterKernels, NothingToDoTouchesNothingAndNothingIsAllocated)
{
    const ZFilterCoefficients c = Shelf(8000.0, -6.0, 0.7);
    std::vector<float> a(64, 0.25f), b(64, -0.25f);
    ZFilterSectionState sa{}, sb{};
    float* data[2] = {a.data(), b.data()};
    ZFilterSectionState* history[2] = {&sa, &sb};
    // No samples first, then no lines. The pointers are valid in both calls, so it is the zero
    // alone that must stop the work.
    ZVectorKernels::BiquadLines(c, history, data, 2, 0);
    ZVectorKernels::BiquadLines(c, history, data, 0, 64);
    EXPECT_EQ(a[0], 0.25f);
    EXPECT_EQ(sa.x1, 0.0);
    // Only the call inside the lambda is counted. The buffers and pointer arrays are built outside
    // it, because their own allocations would otherwise be reported.
    const auto counts =
        testsupport::CountRealtimeViolations([&] { ZVectorKernels::BiquadLines(c, history, data, 2, 64); });
    EXPECT_TRUE(counts.Clean()) << counts;
    // This guards against a clean count from a call that did nothing. From a zero history the
    // first output is 0.25 * b0, about 0.159.
    EXPECT_NE(a[0], 0.25f);
    // Sixteen lines and an odd length: the widest build and its tail.
    std::vector<std::vector<float>> many(16, std::vector<float>(67, 0.5f));
    // The vector value-initialises its elements, so all sixteen histories start at zero.
    std::vector<ZFilterSectionState> manyStates(16);
    std::vector<float*> manyData(16);
    std::vector<ZFilterSectionState*> manyHistory(16);
    for (size_t k = 0; k < 16; ++k)
    {
        manyData[k] = many[k].data();
        manyHistory[k] = &manyStates[k];
    }
    const auto wide = testsupport::CountRealtimeViolations(
        [&] { ZVectorKernels::BiquadLines(c, manyHistory.data(), manyData.data(), 16, 67); });
    EXPECT_TRUE(wide.Clean()) << wide;
    // The last line is the one to look at, since a kernel that stopped short of the sixteenth lane
    // would leave it at 0.5.
    EXPECT_NE(many[15][0], 0.5f);
}

// A section per line. Every line count from 1 to 27 (sixteens, eights, fours, pairs and a single left over), even and
// odd block lengths, several blocks in a row so that the carried history counts, neighbouring lines with different
// sections and histories (one section shared by lines far apart), and every build this processor runs.
TEST_F(LaneFilterKernels, SectionPerLineMatchesTheSingleLineKernelBitForBit)
{
    const ZFilterCoefficients sections[] = {Shelf(8000.0, -6.0, 0.7), Shelf(200.0, 4.0, 0.5), Resonant(900.0, 30.0),
                                            Resonant(40.0, 0.7), Shelf(3000.0, 12.0, 2.0)};
    const int32_t lengths[] = {1, 2, 3, 7, 9, 10, 13, 32, 64, 311, 1000};
    for (int32_t level : Levels())
        for (int32_t count = 1; count <= 27; ++count)
        {
            const size_t lineCount = size_t(count);
            std::vector<std::vector<float>> lines(lineCount), expected(lineCount);
            std::vector<ZFilterSectionState> states(lineCount), single(lineCount);
            // These are pointers into sections, so several lines can share one section, and the
            // array has to outlive the calls.
            std::vector<const ZFilterCoefficients*> own(lineCount);
            for (int32_t k = 0; k < count; ++k)
            {
                states[size_t(k)] = single[size_t(k)] = {0.01 * k, -0.02 * k, 0.003 * k, 0.0};
                own[size_t(k)] = &sections[size_t((k * 3 + count) % 5)];
            }
            uint32_t seed = 7;
            for (int32_t n : lengths)
            {
                std::vector<float*> data(lineCount);
                std::vector<ZFilterSectionState*> history(lineCount);
                for (int32_t k = 0; k < count; ++k)
                {
                    lines[size_t(k)] = RandomValues<float>(size_t(n), seed++, -1.0f, 1.0f);
                    expected[size_t(k)] = lines[size_t(k)];
                    ZVectorKernels::Biquad(own[size_t(k)], &single[size_t(k)], expected[size_t(k)].data(),
                                           expected[size_t(k)].data(), n);
                    data[size_t(k)] = lines[size_t(k)].data();
                    history[size_t(k)] = &states[size_t(k)];
                }
                // The lanes get the same untouched input and starting histories as the reference
                // had, with one section pointer per line in the same order as the data and history
                // pointers.
                ZVectorKernels::BiquadLinesEachAtLevel(level, own.data(), history.data(), data.data(), count, n);
                for (int32_t k = 0; k < count; ++k)
                {
                    EXPECT_TRUE(SameBits(lines[size_t(k)], expected[size_t(k)]))
                        << "level " << level << " count " << count << " n " << n << " line " << k;
                    EXPECT_TRUE(SameBits(states[size_t(k)], single[size_t(k)]))
                        << "level " << level << " count " << count << " n " << n << " line " << k;
                }
            }
        }
}

// NaN, -0, huge inputs and the output limit: the lanes treat them as the single-line kernel does, in every build
// (six lines: a four and a pair; sixteen lines: the widest).
TEST_F(LaneFilterKernels, SectionPerLineSpecialValuesAndTheLimitMatchTheSingleLineKernel)
{
    const ZFilterCoefficients sections[] = {Resonant(300.0, 50.0), Shelf(100.0, 15.0, 0.7), Resonant(5000.0, 20.0)};
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e9f, -1e9f, 1e-30f, 0.5f};
    for (int32_t level : Levels())
        for (size_t count : {size_t(6), size_t(16)})
        {
            std::vector<std::vector<float>> lines(count), expected(count);
            std::vector<ZFilterSectionState> states(count), single(count);
            std::vector<const ZFilterCoefficients*> own(count);
            std::vector<float*> data(count);
            std::vector<ZFilterSectionState*> history(count);
            for (size_t k = 0; k < count; ++k)
            {
                own[k] = &sections[k % 3];
                lines[k] = RandomValues<float>(37, uint32_t(100 + k), -1.0f, 1.0f);
                lines[k][(k % 6) * 5] = specials[k % 6];
                lines[k][(k % 6) * 5 + 1] = specials[5 - k % 6];
                expected[k] = lines[k];
                ZVectorKernels::Biquad(own[k], &single[k], expected[k].data(), expected[k].data(), 37);
                data[k] = lines[k].data();
                history[k] = &states[k];
            }
            ZVectorKernels::BiquadLinesEachAtLevel(level, own.data(), history.data(), data.data(), int32_t(count), 37);
            for (size_t k = 0; k < count; ++k)
            {
                EXPECT_TRUE(SameBits(lines[k], expected[k]))
                    << "level " << level << " count " << count << " line " << k;
                EXPECT_TRUE(SameBits(states[k], single[k])) << "level " << level << " count " << count << " line " << k;
                // As in the shared-section test, a NaN in the output fails here as well as a value
                // beyond the limit.
                for (float v : lines[k])
                    EXPECT_TRUE(std::fabs(v) <= 100000.0f) << "count " << count << " line " << k;
            }
        }
}

TEST_F(LaneFilterKernels, SectionPerLineNothingToDoTouchesNothingAndNothingIsAllocated)
{
    const ZFilterCoefficients shelf = Shelf(8000.0, -6.0, 0.7);
    const ZFilterCoefficients resonant = Resonant(900.0, 30.0);
    std::vector<float> a(64, 0.25f), b(64, -0.25f);
    ZFilterSectionState sa{}, sb{};
    float* data[2] = {a.data(), b.data()};
    ZFilterSectionState* history[2] = {&sa, &sb};
    // Two different sections, so that even this pair of lines cannot be served by a single set of
    // coefficients.
    const ZFilterCoefficients* own[2] = {&shelf, &resonant};
    ZVectorKernels::BiquadLinesEach(own, history, data, 2, 0);
    ZVectorKernels::BiquadLinesEach(own, history, data, 0, 64);
    EXPECT_EQ(a[0], 0.25f);
    EXPECT_EQ(sa.x1, 0.0);
    const auto counts =
        testsupport::CountRealtimeViolations([&] { ZVectorKernels::BiquadLinesEach(own, history, data, 2, 64); });
    EXPECT_TRUE(counts.Clean()) << counts;
    EXPECT_NE(a[0], 0.25f);
    // Sixteen lines and an odd length: the widest build and its tail.
    std::vector<std::vector<float>> many(16, std::vector<float>(67, 0.5f));
    std::vector<ZFilterSectionState> manyStates(16);
    std::vector<float*> manyData(16);
    std::vector<ZFilterSectionState*> manyHistory(16);
    std::vector<const ZFilterCoefficients*> manyOwn(16);
    for (size_t k = 0; k < 16; ++k)
    {
        manyData[k] = many[k].data();
        manyHistory[k] = &manyStates[k];
        manyOwn[k] = k % 2 ? &shelf : &resonant;
    }
    const auto wide = testsupport::CountRealtimeViolations(
        [&] { ZVectorKernels::BiquadLinesEach(manyOwn.data(), manyHistory.data(), manyData.data(), 16, 67); });
    EXPECT_TRUE(wide.Clean()) << wide;
    EXPECT_NE(many[15][0], 0.5f);
}
}  // namespace
