// The cases both wide builds' waveshaper tests run: settings, blocks at an offset, a run of a kernel or of the
// reference, and inputs with special values.
#pragma once

#include "tests/kernels/ZKernelTestSupport.h"
#include "tests/kernels/ZWaveshaperReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace shaperreference
{
// Room for the longest count at the largest offset.
constexpr int32_t kShaperRoom = 1029 + 16;

struct Setting
{
    int type;
    Form form;
    float knee;
    bool normalize;
    float even;
    float mix;
};

inline std::vector<Setting> Settings()
{
    std::vector<Setting> s;
    for (int type = 0; type <= 8; ++type)
        for (Form form : kForms)
        {
            if (form == Form::Antialiased && type >= 7)
                continue;
            const bool knee = form == Form::Knee || form == Form::KneeFold;
            for (bool normalize : {true, false})
                for (float even : {0.0f, 0.6f})
                    s.push_back({type, form, knee ? (normalize ? 0.3f : 0.55f) : 0.0f, normalize, even,
                                 normalize ? 0.8f : 1.0f});
        }
    return s;
}

inline ZWaveshaper Record(const Setting& s)
{
    ZWaveshaper w = Configure(s.type, s.knee, s.normalize, s.form == Form::Antialiased);
    w.evenAmount = s.even;
    w.mix = s.mix;
    return w;
}

inline std::string Describe(const Setting& s)
{
    return "type " + std::to_string(s.type) + " " + FormName(s.form) + " knee " + std::to_string(s.knee) +
           (s.normalize ? " normalised" : "") + " even " + std::to_string(s.even);
}

// Values of one block, at an offset into the array (unaligned), in place or from a separate input.
struct Block
{
    std::vector<float> in = std::vector<float>(kShaperRoom, 0.0f), out = std::vector<float>(kShaperRoom, -7.0f);
};

inline ::testing::AssertionResult SameArrays(const std::vector<float>& got, const std::vector<float>& want,
                                             double tolerance)
{
    for (size_t i = 0; i < got.size(); ++i)
    {
        const bool same = tolerance == 0 ? ::SameBits(got[i], want[i]) : ::Near(got[i], want[i], tolerance);
        if (!same)
            return ::testing::AssertionFailure()
                   << "index " << i << ": " << ::Describe(got[i]) << " against " << ::Describe(want[i]);
    }
    return ::testing::AssertionSuccess();
}

// Runs a level's kernel (or the reference) on a block; for the anti-aliased form in two calls, the state going
// from the first to the second.
inline void RunShaperWith(const Setting& s, ZWaveshaperBlockFunction kernel, Build build, Estimate estimate16, Block& b,
                          int32_t offset, int32_t n, bool inPlace, ZWaveshaperState& state)
{
    const ZWaveshaper w = Record(s);
    const float* in = (inPlace ? b.out.data() : b.in.data()) + offset;
    float* out = b.out.data() + offset;
    if (inPlace)
        std::copy(b.in.begin(), b.in.end(), b.out.begin());
    const int32_t first = n > 0 ? n / 3 : n;
    const int32_t parts[2] = {first, n > 0 ? n - first : n};
    int32_t at = 0;
    for (int32_t part : parts)
    {
        if (s.form != Form::Antialiased && at > 0)
            break;
        const int32_t count = s.form == Form::Antialiased ? part : n;
        if (kernel == nullptr)
        {
            if (s.form == Form::Antialiased)
                AntialiasedReference(FamilyOf(s.type), w, state, in + at, out + at, count);
            else
                BlockReference(build, FamilyOf(s.type), s.form, w, in + at, out + at, count, estimate16);
        }
        else
            kernel(&w, &state, in + at, out + at, count);
        at += count > 0 ? count : 0;
    }
}

inline void Fill(Block& b, uint32_t seed, bool specials, Form form, float knee)
{
    b.in = RandomValues<float>(kShaperRoom, seed, -2.6f, 2.6f);
    if (!specials)
        return;
    // Fold forms leave magnitudes of 2^31 and more and non-finite inputs open.
    const bool folds = form == Form::Fold || form == Form::KneeFold;
    const std::vector<float> values =
        folds ? std::vector<float>{-0.0f, 0.0f, 1.0f, -1.0f, 1.5f, -2.25f, 3.25f, 2.0f, knee, 1e-30f, 0.99999994f}
              : std::vector<float>{kInf, -kInf, kNaN, -0.0f, 0.0f, 1e30f, -1e-30f, 1.0f, -1.0f, knee, 0.99999994f};
    for (size_t k = 0; k * 5 + 2 < b.in.size(); ++k)
        b.in[k * 5 + 2] = values[k % values.size()];
}

// The block function a selector gives for a type and form.
inline ZWaveshaperBlockFunction SelectFor(ZVectorKernels::SelectShaperFn select, int type, Form form)
{
    const bool knee = form == Form::Knee || form == Form::KneeFold;
    const bool fold = form == Form::Fold || form == Form::KneeFold;
    return select(form == Form::Antialiased, knee, fold, type);
}

// A test's run of its kernel of a level, or of the reference, on a block.
using ShaperRun = void (*)(const Setting& s, int32_t level, bool reference, Block& b, int32_t offset, int32_t n,
                           bool inPlace, ZWaveshaperState& state);

// A narrower build the kernels under test are held against: its level, the tolerance of its outputs (of the
// anti-aliased forms apart) and of the quotient it leaves (0: the same bits; none: not compared).
struct ShaperPeer
{
    int32_t level;
    const char* name;
    double tolerance;
    double antialiasedTolerance;
    std::optional<double> slopeTolerance;
};

// Every setting at every count, at offsets 0 and 1, apart and in place, from a state of its own: the kernels of the
// level against the reference bit for bit (outputs and state), and against each peer.
inline void CheckShapers(ShaperRun run, int32_t level, std::initializer_list<int32_t> counts,
                         std::initializer_list<ShaperPeer> peers)
{
    uint32_t seed = 1;
    for (const Setting& s : Settings())
        for (const int32_t n : counts)
            for (const int32_t offset : {0, 1})
                for (const bool inPlace : {false, true})
                {
                    Block wide, want;
                    Fill(wide, ++seed, false, s.form, s.knee);
                    want.in = wide.in;
                    ZWaveshaperState sw{0.1, 0.05, 0.3}, sr = sw;
                    run(s, level, false, wide, offset, n, inPlace, sw);
                    run(s, level, true, want, offset, n, inPlace, sr);
                    const std::string where = Describe(s) + " n=" + std::to_string(n) +
                                              " offset=" + std::to_string(offset) + (inPlace ? " in place" : "");
                    ASSERT_TRUE(SameArrays(wide.out, want.out, 0.0)) << where << " against the reference";
                    EXPECT_TRUE(::SameBits(sw.previousInput, sr.previousInput) &&
                                ::SameBits(sw.previousIntegral, sr.previousIntegral) &&
                                ::SameBits(sw.previousSlope, sr.previousSlope))
                        << where << " state";
                    for (const ShaperPeer& peer : peers)
                    {
                        Block narrow;
                        narrow.in = wide.in;
                        ZWaveshaperState sn{0.1, 0.05, 0.3};
                        run(s, peer.level, false, narrow, offset, n, inPlace, sn);
                        const double tolerance =
                            s.form == Form::Antialiased ? peer.antialiasedTolerance : peer.tolerance;
                        ASSERT_TRUE(SameArrays(wide.out, narrow.out, tolerance))
                            << where << " against the " << peer.name << " build";
                        if (peer.slopeTolerance == 0.0)
                        {
                            EXPECT_TRUE(::SameBits(sw.previousSlope, sn.previousSlope)) << where;
                        }
                        else if (peer.slopeTolerance)
                        {
                            EXPECT_NEAR(sw.previousSlope, sn.previousSlope, *peer.slopeTolerance) << where;
                        }
                    }
                }
}

// Inputs with special values, at offset 1, apart and in place: the kernels of the level against the reference.
inline void CheckShaperSpecials(ShaperRun run, int32_t level, std::initializer_list<int32_t> counts, uint32_t seed)
{
    for (const Setting& s : Settings())
        for (const int32_t n : counts)
            for (const bool inPlace : {false, true})
            {
                Block wide, want;
                Fill(wide, ++seed, true, s.form, s.knee);
                want.in = wide.in;
                ZWaveshaperState sw, sr;
                run(s, level, false, wide, 1, n, inPlace, sw);
                run(s, level, true, want, 1, n, inPlace, sr);
                ASSERT_TRUE(SameArrays(wide.out, want.out, 0.0))
                    << Describe(s) << " n=" << n << (inPlace ? " in place" : "");
                EXPECT_TRUE(::SameBits(sw.previousSlope, sr.previousSlope)) << Describe(s);
            }
}
}
