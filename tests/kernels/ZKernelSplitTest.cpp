// Elementwise kernels give element i the same bits whatever the call's length: a block processed in one call, in
// two calls split anywhere, or as the start of a longer call. Offline renders repeat sample for sample only if
// this holds for every host block size. Checked at every build this processor runs.

#include "library/kernels/ZArrayKernels.h"
#include "library/kernels/ZBlockKernels.h"
#include "library/kernels/ZCurveKernels.h"
#include "library/kernels/ZDoubleKernels.h"
#include "library/kernels/ZModulationKernels.h"
#include "library/kernels/ZStereoKernels.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/kernels/ZWaveformKernels.h"

#include "tests/kernels/ZKernelTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace splittest
{
namespace VK = ZVectorKernels;

// The longest base length, 32 * 16 + 5, so blocks of 4, 8 or 16 elements leave five over. The
// longest single call is 37 elements more, 554.
constexpr int32_t kLongest = 517;

// Six float and four double arrays; a kernel reads and writes them from element `at` on.
struct Arrays
{
    std::vector<float> f[6];
    std::vector<double> d[4];

    // Room for `elements` elements of two values each (interleaved pairs) and the gather's stride.
    Arrays(uint32_t seed, float lo, float hi, int32_t elements)
    {
        // Twice the elements covers interleaved pairs and the operands read at a stride of two,
        // which reach index 2 * (at + n) - 1. For 554 elements that is 1108 values, and eight are
        // spare.
        const size_t room = 2 * static_cast<size_t>(elements) + 8;
        // The factor 13 exceeds the six arrays, so no two float arrays share a generator seed,
        // within one seed or between neighbours: seed 1 uses 13 to 18, seed 2 uses 26 to 31. The
        // doubles do the same with 17.
        for (int k = 0; k < 6; ++k)
            f[k] = RandomValues<float>(room, seed * 13u + k, lo, hi);
        for (int k = 0; k < 4; ++k)
            d[k] = RandomValues<double>(room, seed * 17u + k, double(lo), double(hi));
    }
    // Compares every array to its end, not just the elements processed, so a write to an input or
    // past the block also shows when the two runs differ in it. Comparing bytes tells -0 from +0
    // and one NaN pattern from another. Both objects must have been built for the same number of
    // elements.
    bool SameBits(const Arrays& o) const
    {
        for (int k = 0; k < 6; ++k)
            if (std::memcmp(f[k].data(), o.f[k].data(), f[k].size() * sizeof(float)) != 0)
                return false;
        for (int k = 0; k < 4; ++k)
            if (std::memcmp(d[k].data(), o.d[k].data(), d[k].size() * sizeof(double)) != 0)
                return false;
        return true;
    }
};

// Runs a kernel of the given build over elements [at, at + n); Pairs counts two floats (or doubles) per element.
struct Call
{
    int32_t level, at, n;
    // Not owned; the arrays must outlive the call and are changed in place.
    Arrays* a;
    int32_t pairs = 1;
    // The start moves with `at`, so a second call continues where the first stopped: at 5 with
    // pairs 2 begins at float 10. An operand with two values per element in a case of pairs 1 has
    // to add `at` once more itself.
    float* F(int k) const { return a->f[k].data() + pairs * at; }
    double* D(int k) const { return a->d[k].data() + pairs * at; }
};

struct Case
{
    std::string name;
    int32_t pairs;  // floats or doubles per element
    // The range from which all ten arrays are drawn, outputs included, so a kernel that
    // accumulates starts from ordinary values.
    float lo, hi;
    // Has to take every array position from the Call. A pointer that ignored `at` would make the
    // second half of a split work on the wrong elements.
    std::function<void(const Call&)> run;
};

// An 8192-point table with its guard points and its holder.
struct Table
{
    std::vector<float> storage = RandomValues<float>(8192 + 4, 7, -1.0f, 1.0f);
    // Points into this object's own storage, and kernels receive the address of this member. A
    // copied Table would still point into the original's storage, so the one shared instance is
    // handed out by reference.
    const float* table;
    Table()
    {
        // With the table starting at storage[1], this makes table[-1] equal table[8191], so a read
        // one point before the start wraps round.
        storage[0] = storage[8192];
        // The far side wraps too: table[8192] repeats table[0] here and table[8193] repeats
        // table[1] on the next line. The last stored value, table[8194], stays random.
        storage[8193] = storage[1];
        storage[8194] = storage[2];
        table = storage.data() + 1;
    }
};
const Table& SharedTable()
{
    // Built on first use and kept until the program ends, so the holder address taken inside the
    // cases stays valid for every run.
    static const Table t;
    return t;
}

// Curve shape records (linear and periodic ones begin at the segment end).
constexpr double kLinearShape[] = {9.0, 0.3, -1.7};
constexpr double kQuadraticShape[] = {0.7, -1.3, 0.2};
constexpr double kSqrtQuadraticShape[] = {0.5, -0.4, 0.1, 0.0, 0.0, 0.3, 0.2, 1.1, 0.9};
constexpr double kCubicShape[] = {0.3, -0.6, 1.2, -0.1};
// The leading 9.0 lies above every input drawn from [-2, 2), so no input of these cases reaches
// the segment end.
constexpr double kSquareShape[] = {9.0, 0.1, -0.5, 0.8, 0.0, 3.3};
constexpr double kSawShape[] = {9.0, 0.1, -0.5, 1.5, 2.7};
constexpr double kTriangleShape[] = {9.0, 0.1, -0.5, 1.5, 0.0, 2.7};
constexpr double kTwoSidedPowerShape[] = {2.0, 0.25, -0.5, 1.5, 1.7, 1.6, 2.0, 0.2, 0.1, 0.8, 0.7, 2.2, 0.3};

// Picks the kernel of the level under test rather than the one bound for this processor. It
// expects a Call named c in scope.
#define K(name) VK::name.KernelFor(c.level)
// The body is variadic because commas in the kernel arguments and in the braced channel lists
// would otherwise split it into several macro arguments. The lambda captures nothing, so a body
// can use only c, constants and statics.
#define CASE(name, lo, hi, ...)                                                                                        \
    {                                                                                                                  \
        name, 1, lo, hi, [](const Call& c) { __VA_ARGS__; }                                                            \
    }
// Here c.n still counts elements while F and D advance two values for each, so n = 3 covers six
// floats.
#define PAIRS(name, lo, hi, ...)                                                                                       \
    {                                                                                                                  \
        name, 2, lo, hi, [](const Call& c) { __VA_ARGS__; }                                                            \
    }

const std::vector<Case>& Cases()
{
    // Every array argument of a call is a different array, so no case tests overlapping operands.
    // Mod draws from 0.5 upwards, which keeps zero out of all its inputs. Deinterleave is given 2
    // * n values and an input start of 2 * at, because its one input holds both outputs' elements.
    static const std::vector<Case> cases = {
        CASE("Negate", -2, 2, K(Negate)(c.F(0), c.n)),
        CASE("ModConst", -9, 9, K(ModConst)(c.F(0), c.F(1), c.n, 1.37f)),
        CASE("Mod", 0.5f, 9, K(Mod)(c.F(0), c.F(1), c.F(2), c.n)),
        CASE("Frac", -9, 9, K(Frac)(c.F(0), c.F(1), c.n)),
        CASE("SubFromConst", -2, 2, K(SubFromConst)(c.F(0), c.F(1), c.n, 0.7f)),
        CASE("Clamp", -2, 2, K(Clamp)(c.F(0), c.F(1), c.n, -0.8f, 0.9f)),
        CASE("Deinterleave", -2, 2, K(Deinterleave)(c.F(0), c.F(1), c.F(2) + c.at, 2 * c.n)),
        CASE("GatherStrided1", -2, 2, K(GatherStrided)(c.F(0), c.F(1), c.n, 1)),
        CASE("GatherStrided2", -2, 2, K(GatherStrided)(c.F(0), c.F(1) + c.at, c.n, 2)),
        CASE("AccumulateStrided1", -2, 2, K(AccumulateStrided)(c.F(0), c.F(1), c.n, 1)),
        CASE("AccumulateStrided2", -2, 2, K(AccumulateStrided)(c.F(0), c.F(1) + c.at, c.n, 2)),
        CASE("MulConstAdd", -2, 2, K(MulConstAdd)(c.F(0), c.F(1), c.n, 0.37f)),
        CASE("AddConstMulConst", -2, 2, K(AddConstMulConst)(c.F(0), c.F(1), c.n, 0.31f, 1.7f)),
        CASE("AddMulClamp", -2, 2, K(AddMulClamp)(c.F(0), c.F(1), c.n, 0.31f, 1.7f, -1.1f, 1.2f)),
        CASE("MulConstAddConst", -2, 2, K(MulConstAddConst)(c.F(0), c.F(1), c.n, 0.31f, 1.7f)),
        CASE("ScaleToTwo", -2, 2, K(ScaleToTwo)(c.F(0), c.F(1), c.F(2), c.n, 0.37f)),
        CASE("ScaleAccumulateTwo", -2, 2, K(ScaleAccumulateTwo)(c.F(0), c.F(1), c.F(2), c.n, 0.37f)),
        CASE("MulToTwo", -2, 2, K(MulToTwo)(c.F(0), c.F(1), c.F(2), c.F(3), c.n)),
        CASE("MulAccumulateTwo", -2, 2, K(MulAccumulateTwo)(c.F(0), c.F(1), c.F(2), c.F(3), c.n)),
        CASE("MulMulConst", -2, 2, K(MulMulConst)(c.F(0), c.F(1), c.F(2), c.n, 0.37f)),
        CASE("MulMulConstAdd", -2, 2, K(MulMulConstAdd)(c.F(0), c.F(1), c.F(2), c.n, 0.37f)),
        CASE("MixTwo", -2, 2, K(MixTwo)(c.F(0), c.F(1), c.F(2), c.n, 0.37f, -0.71f)),
        CASE("MixInPlace", -2, 2, K(MixInPlace)(c.F(0), c.F(1), c.n, 0.37f, -0.71f)),
        CASE("MixTwoVar", -2, 2, K(MixTwoVar)(c.F(0), c.F(1), c.F(2), c.n, c.F(3), c.F(4))),
        CASE("MixInPlaceVar", -2, 2, K(MixInPlaceVar)(c.F(0), c.F(1), c.n, c.F(2), c.F(3))),
        CASE("Lerp", -2, 2, K(Lerp)(c.F(0), c.F(1), c.F(2), c.n, c.F(3))),
        PAIRS("ComplexMulConj", -2, 2, K(ComplexMulConj)(c.F(0), c.F(1), c.F(2), c.n)),
        CASE("Pow4", -2, 2, K(Pow4)(c.F(0), c.F(1), c.n)),
        CASE("Add", -2, 2, K(Add)(c.F(0), c.F(1), c.n)),
        CASE("Swap", -2, 2, K(Swap)(c.F(0), c.F(1), c.n)),
        CASE("AddConstDepth", -2, 2, K(AddConstDepth)(c.F(0), c.n, 0.37f, 0.61f)),
        CASE("SubConstDepth", -2, 2, K(SubConstDepth)(c.F(0), c.n, 0.37f, 0.61f)),
        CASE("MaxConstDepth", -2, 2, K(MaxConstDepth)(c.F(0), c.n, 0.37f, 0.61f)),
        CASE("MinConstDepth", -2, 2, K(MinConstDepth)(c.F(0), c.n, 0.37f, 0.61f)),
        CASE("MulDepth", -2, 2, K(MulDepth)(c.F(0), c.F(1), c.n, 0.61f)),
        CASE("AddDepth", -2, 2, K(AddDepth)(c.F(0), c.F(1), c.n, 0.61f)),
        CASE("SubDepth", -2, 2, K(SubDepth)(c.F(0), c.F(1), c.n, 0.61f)),
        CASE("MaxDepth", -2, 2, K(MaxDepth)(c.F(0), c.F(1), c.n, 0.61f)),
        CASE("MinDepth", -2, 2, K(MinDepth)(c.F(0), c.F(1), c.n, 0.61f)),
        CASE("NegateDouble", -2, 2, K(NegateDouble)(c.D(0), c.n)),
        CASE("ClampDouble", -2, 2, K(ClampDouble)(c.D(0), c.D(1), c.n, -0.8, 0.9)),
        CASE("AddConstMulConstDouble", -2, 2, K(AddConstMulConstDouble)(c.D(0), c.D(1), c.n, 0.31, 1.7)),
        CASE("MulConstAddConstDouble", -2, 2, K(MulConstAddConstDouble)(c.D(0), c.D(1), c.n, 0.31, 1.7)),
        PAIRS("ComplexNormalizeDouble", -2, 2, K(ComplexNormalizeDouble)(c.D(0), c.D(1), c.n)),
        PAIRS("ComplexMulJDouble", -2, 2, K(ComplexMulJDouble)(c.D(0), c.D(1), c.n)),
        CASE("CubeDouble", -2, 2, K(CubeDouble)(c.D(0), c.D(1), c.n)),
        CASE("Pow4Double", -2, 2, K(Pow4Double)(c.D(0), c.D(1), c.n)),
        CASE("SwapDouble", -2, 2, K(SwapDouble)(c.D(0), c.D(1), c.n)),
        CASE("LRToMidSideHalf", -2, 2, K(LRToMidSideHalf)(c.F(0), c.F(1), c.F(2), c.F(3), c.n)),
        CASE("MidSideToLR", -2, 2, K(MidSideToLR)(c.F(0), c.F(1), c.F(2), c.F(3), c.n)),
        CASE("ChannelPowerSum1", -2, 2, const float* ch[] = {c.F(1)}; K(ChannelPowerSum)(c.F(0), ch, 1, c.n)),
        CASE("ChannelPowerSum2", -2, 2, const float* ch[] = {c.F(1), c.F(2)}; K(ChannelPowerSum)(c.F(0), ch, 2, c.n)),
        CASE("ChannelPowerSum5", -2, 2, const float* ch[] = {c.F(1), c.F(2), c.F(3), c.F(4), c.F(5)};
             K(ChannelPowerSum)(c.F(0), ch, 5, c.n)),
        CASE("ChannelReduce1", -2, 2, const float* ch[] = {c.F(1)}; K(ChannelReduce)(c.F(0), ch, 1, c.n, 0.3f)),
        CASE("ChannelReduce3", -2, 2, const float* ch[] = {c.F(1), c.F(2), c.F(3)};
             K(ChannelReduce)(c.F(0), ch, 3, c.n, 0.3f)),
        CASE("WavetableLookupLinear", 0, 1, const float* const* h = &SharedTable().table;
             K(WavetableLookupLinear)(h, c.F(0), c.F(1), c.n)),
        CASE("WavetableLookupCubic", 0, 1, const float* const* h = &SharedTable().table;
             K(WavetableLookupCubic)(h, c.F(0), c.F(1), c.n)),
        // Left out: the offset quartic, steps, power and sine maps, whose single elements round differently from
        // their lanes.
        CASE("ShapeLinearMap", -2, 2, K(ShapeLinearMap)(kLinearShape, c.F(0), c.F(1), c.n)),
        CASE("ShapeQuadraticMap", -2, 2, K(ShapeQuadraticMap)(kQuadraticShape, c.F(0), c.F(1), c.n)),
        CASE("ShapeSqrtQuadraticMap", -2, 2, K(ShapeSqrtQuadraticMap)(kSqrtQuadraticShape, c.F(0), c.F(1), c.n)),
        CASE("ShapeCubicMap", -2, 2, K(ShapeCubicMap)(kCubicShape, c.F(0), c.F(1), c.n)),
        CASE("ShapeSquareMap", -2, 2, K(ShapeSquareMap)(kSquareShape, c.F(0), c.F(1), c.n)),
        CASE("ShapeSawMap", -2, 2, K(ShapeSawMap)(kSawShape, c.F(0), c.F(1), c.n)),
        CASE("ShapeTriangleMap", -2, 2, K(ShapeTriangleMap)(kTriangleShape, c.F(0), c.F(1), c.n)),
        CASE("ShapeTwoSidedPowerMap", -2, 2, K(ShapeTwoSidedPowerMap)(kTwoSidedPowerShape, c.F(0), c.F(1), c.n)),
    };
    return cases;
}

// The stereo kernels in each of their forms (accumulate or not, mod array or not).
std::vector<Case> StereoCases()
{
    std::vector<Case> cases;
    // The two low bits of form choose the variant: 0 is plain, 1 accumulates, 2 has a mod array
    // and 3 has both, with the suffix AccMod. Two pans and three kernels in each form make 24
    // cases.
    for (int form = 0; form < 4; ++form)
    {
        const bool acc = (form & 1) != 0, mod = (form & 2) != 0;
        const std::string suffix = std::string(acc ? "Acc" : "") + (mod ? "Mod" : "");
        const auto add = [&](const std::string& name, std::function<void(const Call&, bool, const float*)> run)
        {
            // Captures by value because the case outlives this loop iteration. The mod array is
            // F(4), which no other argument uses, and it moves with `at`, so each element keeps
            // its mod value in a split.
            cases.push_back(
                {name + suffix, 1, -2, 2, [run, acc, mod](const Call& c) { run(c, acc, mod ? c.F(4) : nullptr); }});
        };
        // One pan of each sign, so that code which depends on the side is run both ways.
        for (const float pan : {-0.4f, 0.3f})
        {
            const std::string p = pan < 0 ? "Left" : "Right";
            add("PanStereo" + p,
                [pan](const Call& c, bool a, const float* m)
                {
                    K(PanStereo)
                    (c.F(0), c.F(1), c.F(2), c.F(3), c.n, 0.83f, pan, a, m);
                });
            add("PanStereoMatrix" + p,
                [pan](const Call& c, bool a, const float* m)
                {
                    K(PanStereoMatrix)
                    (c.F(0), c.F(1), c.F(2), c.F(3), c.n, 0.83f, pan, 1.4f, a, m);
                });
            add("PanToStereo" + p,
                [pan](const Call& c, bool a, const float* m)
                {
                    K(PanToStereo)
                    (c.F(0), c.F(1), c.F(2), c.F(3), c.n, 0.83f, pan, 0.6f, a, m);
                });
        }
    }
    // This kernel takes neither an accumulate flag nor a mod array, so it stays outside the loop
    // over forms.
    for (const bool normalise : {false, true})
        cases.push_back(
            {std::string("StereoCrossMix") + (normalise ? "Normalised" : ""), 1, -2, 2, [normalise](const Call& c) {
                 K(StereoCrossMix)(c.F(0), c.F(1), c.F(2), c.F(3), c.n, 1.6f, normalise);
             }});
    return cases;
}

#undef K
#undef CASE
#undef PAIRS

class ZKernelSplitTest : public ZKernelTest
{
};

std::vector<int32_t> Counts()
{
    std::vector<int32_t> counts;
    // Every length to 40 gives every remainder of 4, 8 and 16, after no full block of sixteen, one
    // or two.
    for (int32_t n = 1; n <= 40; ++n)
        counts.push_back(n);
    // Lengths on both sides of 64, then two longer ones that end in a remainder of four and of
    // five after the sixteens.
    for (int32_t n : {63, 64, 65, 100, kLongest})
        counts.push_back(n);
    return counts;
}

// One call over n, two calls split at every point, and the first n of a call over more.
void CheckCase(const Case& k, int32_t level)
{
    for (const int32_t n : Counts())
    {
        // 37 is odd and no multiple of a lane count, so the longer call ends in another remainder.
        // With n = 3 the short call is all remainder, while in the call over 40 the same elements
        // can fall in a full block.
        const int32_t more = n + 37;
        // Sized for the longer call, so every run below fits. It stays unchanged and each run gets
        // a copy, since many kernels update their arrays in place.
        const Arrays input(static_cast<uint32_t>(n), k.lo, k.hi, more);
        Arrays whole = input;
        k.run({level, 0, n, &whole, k.pairs});
        // A length of 1 has no split. Nothing is skipped below n = 82; n = 100 tries 1 to 40, 58,
        // and 60 to 99.
        for (int32_t s = 1; s < n; ++s)
        {
            // Long blocks: every split near either end, a sample in between.
            if (s > 40 && s < n - 40 && s % 29 != 0)
                continue;
            Arrays split = input;
            k.run({level, 0, s, &split, k.pairs});
            k.run({level, s, n - s, &split, k.pairs});
            // A failed assertion returns from this function only, so the remaining lengths of this
            // case are dropped and the caller goes on to the next case.
            ASSERT_TRUE(split.SameBits(whole)) << k.name << " level " << level << ": n " << n << " split at " << s;
        }
        Arrays longer = input;
        k.run({level, 0, more, &longer, k.pairs});
        // Elements from n on are still unprocessed in whole. Running them in a second call lets
        // the arrays be compared in full with the longer run, which also tests a split of that run
        // at n.
        Arrays rest = whole;
        k.run({level, n, more - n, &rest, k.pairs});
        ASSERT_TRUE(rest.SameBits(longer)) << k.name << " level " << level << ": first " << n << " of " << more;
    }
}

TEST_F(ZKernelSplitTest, ElementwiseKernelsDoNotDependOnTheCallLength)
{
    // A copy, because the shared list is const and the stereo cases are appended to it.
    std::vector<Case> all = Cases();
    for (Case& c : StereoCases())
        all.push_back(std::move(c));
    for (const int32_t level : BuildLevels())
        for (const Case& k : all)
        {
            SCOPED_TRACE(k.name);
            CheckCase(k, level);
        }
}

// The table oscillators' phase is an integer accumulator, exact at every element: sample i of a call is the same
// whatever the call's length.
TEST_F(ZKernelSplitTest, TableOscillatorsDoNotDependOnTheCallLength)
{
    const float* const* holder = &SharedTable().table;
    for (const int32_t level : BuildLevels())
        for (const bool cubic : {false, true})
        {
            const auto kernel = cubic ? VK::WavetableCubic.KernelFor(level) : VK::WavetableLinear.KernelFor(level);
            for (const int32_t n : Counts())
            {
                std::vector<float> shorter(n), longer(n + 37);
                // Both calls get the same start and step, so length is the only difference. Only
                // the common beginning is compared, as a call that began later would need another
                // start value.
                kernel(holder, shorter.data(), 0.731, 0.0123, n);
                kernel(holder, longer.data(), 0.731, 0.0123, n + 37);
                // Unlike in CheckCase, a mismatch here ends the whole test, leaving later lengths
                // and levels unrun.
                ASSERT_EQ(0, std::memcmp(shorter.data(), longer.data(), n * sizeof(float)))
                    << (cubic ? "cubic" : "linear") << " level " << level << ": first " << n << " of " << n + 37;
            }
        }
}
}
}
