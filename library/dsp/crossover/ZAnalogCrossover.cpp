/*
 * Splits a channel into bands with recursive filters: Design computes a low-pass, high-pass and
 * all-pass cascade per crossover point, and the processing calls run them on states held in a
 * ZCrossoverBank, so one design can serve many channels. A bank for n bands has four rows of n
 * stages per band: high-pass, all-pass, and two low-pass rows, one per pass. From slope code 2 up,
 * a block lists the sections and states its band needs, from lists kept by Design or by walking
 * the design, and hands them to a cascade kernel. Design must come before processing, and the kept
 * lists must be rebuilt whenever the cascades move.
 */
#include "library/dsp/crossover/ZAnalogCrossover.h"

#include "library/dsp/filters/ZButterworth.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZVectorKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace
{
// Sections of a Linkwitz-Riley cascade by slope code (codes 3 to 7); codes 0 to 2 have one.
int32_t CrossoverSectionCount(int32_t slope) { return slope >= 3 ? slope - 2 : 1; }
// Steep slopes run each cascade twice: code 5 has three second-order sections, and 3 x 2 passes x
// 12 dB gives its 72 dB per octave.
int32_t CrossoverPasses(int32_t slope) { return slope >= 3 ? 2 : 1; }
}  // namespace

// ---- ZCrossoverBank ----

void ZCrossoverBank::LayOut(int32_t n)
{
    // Six bands need 144 stages and still fit inline; seven need 196 and go to the heap.
    const int32_t count = 4 * n * n;
    if (count > kInlineStages)
    {
        if (heap_ == nullptr || count > stageCount_)
            heap_ = std::make_unique<ZCrossoverStage[]>(size_t(count));
        stages_ = heap_.get();
    }
    else
    {
        heap_.reset();
        stages_ = inline_;
    }
    stageCount_ = count;
    bandCount_ = n;
    // A stage's index depends on n, so old states would land under other filters. The clear comes
    // after stageCount_ is set because that tells it how much to zero.
    Clear();
}

void ZCrossoverBank::PrepareWork(int32_t length)
{
    if (length <= work_.GetCount())
        return;
    const int32_t size = length >= 3 ? int32_t(std::bit_ceil(uint32_t(length))) : length;
    work_.SetCount(size);
}

void ZCrossoverBank::Drop()
{
    heap_.reset();
    stages_ = inline_;
    // A count of 0 makes the next SetBandCount lay out again even for the same n.
    stageCount_ = 0;
    bandCount_ = 0;
    work_.Free();
}

void ZCrossoverBank::Clear()
{
    if (stageCount_ > 0)
        std::memset(static_cast<void*>(stages_), 0, sizeof(ZCrossoverStage) * size_t(stageCount_));
}

// ---- ZAnalogCrossover ----

void ZAnalogCrossover::Reserve(int32_t bands)
{
    const size_t n = size_t(std::clamp(bands, 1, kMaxCrossoverBands));
    highPass_.reserve(n);
    lowPass_.reserve(n);
    allPass_.reserve(n);
    // The designs may have moved: the kept lists point into them again.
    KeepLists();
}

void ZAnalogCrossover::Design(int32_t n, const double* limitsHz, double sampleRateHz, int32_t slope)
{
    n = std::clamp(n, 1, kMaxCrossoverBands);
    slope = std::clamp(slope, 0, kCrossoverSlopeCount - 1);
    bandCount_ = n;
    slope_ = slope;
    highPass_.resize(size_t(n - 1));
    lowPass_.resize(size_t(n - 1));
    // One entry more than there are points; the last is emptied at the end, because a new
    // cascade's count starts at five.
    allPass_.resize(size_t(n));
    const int32_t sections = CrossoverSectionCount(slope);
    const double* q = slope >= 3 ? ButterworthQualities(sections) : nullptr;
    const double nyquistLimit = 0.49 * sampleRateHz;
    for (int32_t j = 0; j + 1 < n; ++j)
    {
        // The Nyquist limit is applied last and wins: 18000 Hz at a 32000 Hz rate becomes 0.49 x
        // 32000 = 15680 Hz.
        const double f = std::min(std::clamp(limitsHz[j], 20.0, 20000.0), nyquistLimit);
        ZFilterCascade& hp = highPass_[size_t(j)];
        ZFilterCascade& lp = lowPass_[size_t(j)];
        ZFilterCascade& ap = allPass_[size_t(j)];
        switch (slope)
        {
        case 0:
            ZFilterDesign::Design(lp.sections[0], ZFilterType::LowPass6Bilinear, 0.0, f, sampleRateHz, 1.0);
            ZFilterDesign::Design(hp.sections[0], ZFilterType::HighPass6Bilinear, 0.0, f, sampleRateHz, 1.0);
            lp.count = hp.count = 1;
            ap.count = 0;
            break;
        case 1:
            ZFilterDesign::Design(lp.sections[0], ZFilterType::LowPass6Zero, 0.0, f, sampleRateHz, 1.0);
            ZFilterDesign::Design(hp.sections[0], ZFilterType::HighPass6Zero, 0.0, f, sampleRateHz, 1.0);
            lp.count = hp.count = 1;
            ap.count = 0;
            break;
        // With Q 0.5 the pair has two equal real poles, and the difference of low-pass and
        // high-pass is a first-order all-pass, hence AllPass6 for the compensation.
        case 2:
            ZFilterDesign::Design(lp.sections[0], ZFilterType::LowPass, 0.0, f, sampleRateHz, 0.5);
            ZFilterDesign::Design(hp.sections[0], ZFilterType::HighPass, 0.0, f, sampleRateHz, 0.5);
            ZFilterDesign::Design(ap.sections[0], ZFilterType::AllPass6, 0.0, f, sampleRateHz, 0.5);
            lp.count = hp.count = ap.count = 1;
            break;
        default:
            // The low-pass and high-pass run twice but the all-pass once: the squared Butterworth
            // pair adds up to an all-pass with the poles of a single pass.
            for (int32_t k = 0; k < sections; ++k)
            {
                ZFilterDesign::Design(lp.sections[k], ZFilterType::LowPass, 0.0, f, sampleRateHz, q[k]);
                ZFilterDesign::Design(hp.sections[k], ZFilterType::HighPass, 0.0, f, sampleRateHz, q[k]);
                ZFilterDesign::Design(ap.sections[k], ZFilterType::AllPass, 0.0, f, sampleRateHz, q[k]);
            }
            lp.count = hp.count = ap.count = sections;
            break;
        }
    }
    allPass_[size_t(n - 1)].count = 0;
    KeepLists();
}

void ZAnalogCrossover::KeepLists()
{
    // The lists hold pointers into the design vectors, so this must run after anything that moves
    // or recounts the cascades. Stage numbers are kept for the states, which lets one list serve
    // every bank laid out for n bands.
    const int32_t n = bandCount_;
    const int32_t passes = CrossoverPasses(slope_);
    for (int32_t v = 0; v < kKeptBands; ++v)
    {
        KeptList& list = kept_[v];
        list.count = -1;
        if (v >= n)
            continue;
        // Gather's walk, with each state's place in place of its address.
        int32_t count = 0;
        auto add = [&](ZFilterCascade& cascade, int32_t stage)
        {
            for (int32_t k = 0; k < cascade.count; ++k)
            {
                // Room for 20 entries: at slope code 7 the second of three bands needs 10
                // high-pass and 10 low-pass entries and just fits; with four bands it needs 30 and
                // the list is given up.
                if (count == kKeptEntries)
                {
                    count = -1;
                    return false;
                }
                list.sections[count] = &cascade.sections[k];
                list.stages[count] = stage;
                list.slots[count++] = k;
            }
            return true;
        };
        bool fits = true;
        if (v >= 1)
            for (int32_t pass = 0; pass < passes && fits; ++pass)
                fits = add(highPass_[size_t(v - 1)], 4 * v * n + pass);
        for (int32_t j = v; j + 1 < n && fits; ++j)
            for (int32_t pass = 0; pass < passes && fits; ++pass)
                fits = add(lowPass_[size_t(j)], (4 * v + 2 + pass) * n + j);
        list.count = fits ? count : -1;
    }
}

int32_t ZAnalogCrossover::Gathered(ZCrossoverBank& bank, int32_t v, ZFilterCoefficients** sections,
                                   ZFilterSectionState** states) const
{
    // Bands past the kept ones, or too long to keep, are walked anew; both ways give the same
    // sections in the same order.
    if (v >= kKeptBands || kept_[v].count < 0)
        return Gather(bank, v, sections, states, 0);
    const KeptList& list = kept_[v];
    for (int32_t i = 0; i < list.count; ++i)
    {
        sections[i] = list.sections[i];
        // The bank must already be laid out for this design's n, or the stage number would name
        // another filter's state.
        states[i] = &bank.Stage(list.stages[i]).sections[list.slots[i]];
    }
    return list.count;
}

namespace
{
// Whether a cascade slot runs its SSE2 kernel. Its single sections step two samples at a time, which rounds
// differently from their one-sample steps, so where a call ends would change the samples; fed one sample per call
// they give the same samples however the blocks are cut (tested). The 256-bit cascades step every sample alike and
// run as they are.
template <class Entry, class Kernel>
bool AnalogCascadeStepsBlocks(const Entry& entry, Kernel sse2)
{
    // An entry that has not been bound yet still holds its resolver, so the kernel chosen for the
    // CPU level is compared instead.
    const auto bound = entry.Load();
    return bound == sse2 || (bound == entry.Resolver() && entry.KernelFor(GetCPUFeatureLevel()) == sse2);
}
}  // namespace

void ZAnalogCrossover::Cascade(ZFilterCoefficients* sections, ZFilterSectionState* states, int32_t count,
                               const float* src, float* dst, int32_t length) const
{
    if (!splitInvariant_ || !AnalogCascadeStepsBlocks(ZVectorKernels::BiquadCascade, &ZKernelsSSE2::BiquadCascade))
    {
        ZVectorKernels::BiquadCascade(sections, states, count, src, dst, length, false);
        return;
    }
    for (int32_t at = 0; at < length; ++at)
        ZVectorKernels::BiquadCascade(sections, states, count, src + at, dst + at, 1, false);
}

void ZAnalogCrossover::CascadeMulti(ZFilterCoefficients* const* sections, ZFilterSectionState* const* states,
                                    int32_t count, const float* src, float* dst, int32_t length) const
{
    if (!splitInvariant_ ||
        !AnalogCascadeStepsBlocks(ZVectorKernels::BiquadCascadeMulti, &ZKernelsSSE2::BiquadCascadeMulti))
    {
        ZVectorKernels::BiquadCascadeMulti(sections, states, count, src, dst, length, false);
        return;
    }
    for (int32_t at = 0; at < length; ++at)
        ZVectorKernels::BiquadCascadeMulti(sections, states, count, src + at, dst + at, 1, false);
}

int32_t ZAnalogCrossover::Gather(ZCrossoverBank& bank, int32_t v, ZFilterCoefficients** sections,
                                 ZFilterSectionState** states, int32_t count) const
{
    // Lists the high-pass of the point below the band, then the low-pass of each point from the
    // band up: band 1 of 4 gives HP0, LP1 and LP2, each repeated per pass. A second pass uses the
    // same sections but its own stage, since it filters the output of the first. KeepLists repeats
    // this walk and its stage numbers, so the two have to change together.
    const int32_t n = bandCount_;
    const int32_t passes = CrossoverPasses(slope_);
    if (v >= 1)
    {
        ZFilterCascade& hp = highPass_[size_t(v - 1)];
        for (int32_t pass = 0; pass < passes; ++pass)
        {
            ZCrossoverStage& stage = bank.Stage(4 * v * n + pass);
            for (int32_t k = 0; k < hp.count; ++k)
            {
                sections[count] = &hp.sections[k];
                states[count++] = &stage.sections[k];
            }
        }
    }
    for (int32_t j = v; j + 1 < n; ++j)
    {
        ZFilterCascade& lp = lowPass_[size_t(j)];
        for (int32_t pass = 0; pass < passes; ++pass)
        {
            // With n = 4, band 1, pass 1 and point 2 this is (4 + 2 + 1) x 4 + 2 = 30, of 64
            // stages.
            ZCrossoverStage& stage = bank.Stage((4 * v + 2 + pass) * n + j);
            for (int32_t k = 0; k < lp.count; ++k)
            {
                sections[count] = &lp.sections[k];
                states[count++] = &stage.sections[k];
            }
        }
    }
    return count;
}

void ZAnalogCrossover::ProcessBand(ZCrossoverBank& bank, int32_t v, const float* input, float* output,
                                   int32_t length) const
{
    if (length <= 0)
        return;
    const int32_t n = bandCount_;
    if (n < 2)
    {
        if (output != input)
            platform::signal::Copy(output, input, length);
        return;
    }
    if (v < 0 || v >= n)
    {
        // A band the design does not have (an owner whose band count moved ahead of the redesign) is silent.
        platform::signal::Zero(output, length);
        return;
    }
    // Does nothing when the bank already fits; otherwise it zeroes the history and may allocate.
    // It has to come before any stage address is taken.
    bank.SetBandCount(n);
    if (slope_ <= 1)
    {
        // A tree of complementary pairs: band v = LPv . HPv-1 ... HP0, the top band the high-passes alone.
        float* work = nullptr;
        // The high-pass output stays in the work buffer for the next band. With three bands, band
        // 0 is LP0 of the input, band 1 puts HP0 in the buffer and outputs LP1 of it, and band 2
        // runs HP1 over the buffer and outputs that. Skipping or repeating a band would break the
        // chain.
        if (v >= 1)
        {
            bank.PrepareWork(length);
            work = bank.Work();
            ZFilterCascade& hp = highPass_[size_t(v - 1)];
            Cascade(hp.sections, bank.Stage(4 * (v - 1) * n).sections, hp.count, v == 1 ? input : work, work, length);
        }
        if (v + 1 < n)
        {
            ZFilterCascade& lp = lowPass_[size_t(v)];
            Cascade(lp.sections, bank.Stage((4 * v + 2) * n).sections, lp.count, v == 0 ? input : work, output, length);
        }
        else
            platform::signal::Copy(output, work, length);
        return;
    }

    const float* source = input;
    // Bands 0 and 1 together carry the all-pass of point 0, so band 2 gets it too for the phases
    // to match, and band 3 those of points 0 and 1.
    if (v >= 2)
    {
        // The running all-pass chain: band 2 starts it from the input, every later band continues it.
        bank.PrepareWork(length);
        float* work = bank.Work();
        ZFilterCascade& ap = allPass_[size_t(v - 2)];
        // The state sits in the band's all-pass row: band 3 of 4 uses stage 48 + 4 + 1 = 53 with
        // the all-pass of point 1.
        Cascade(ap.sections, bank.Stage(4 * v * n + n + v - 2).sections, ap.count, v == 2 ? input : work, work, length);
        source = work;
    }
    // Room for 640 entries; the lowest band of 32 at five sections needs 31 x 2 x 5 = 310.
    ZFilterCoefficients* sections[4 * kCrossoverCascadeSections * kMaxCrossoverBands];
    ZFilterSectionState* states[4 * kCrossoverCascadeSections * kMaxCrossoverBands];
    const int32_t count = Gathered(bank, v, sections, states);
    if (count == 0)
        platform::signal::Copy(output, source, length);
    else
        CascadeMulti(sections, states, count, source, output, length);
    // At slope code 2 the low-pass and high-pass of a point are half a turn apart at the crossover
    // frequency and would cancel in a two-band sum, so odd bands are inverted.
    if (slope_ == 2 && (v & 1) != 0)
        ZVectorKernels::Negate(output, length);
}

void ZAnalogCrossover::ProcessBandPair(ZCrossoverBank& bankA, ZCrossoverBank& bankB, int32_t v, const float* inputA,
                                       const float* inputB, float* outputA, float* outputB, int32_t length) const
{
    // A count of 2 from slope code 3 up means code 3 with two bands, since a third band or a
    // steeper slope gives at least four entries. Slope code 2 can also reach 2, but its odd bands
    // need the sign change in ProcessBand. Split-invariant mode on the SSE2 kernels takes the
    // fallback too, where samples are fed one by one.
    const int32_t n = bandCount_;
    // No all-pass runs before the lowest two bands: both cascades read the inputs. Their kept list names the two
    // sections and where their states lie in a bank.
    if (length > 0 && n >= 2 && slope_ >= 3 && v >= 0 && v < 2 && v < n && kept_[v].count == 2 &&
        (!splitInvariant_ ||
         !AnalogCascadeStepsBlocks(ZVectorKernels::BiquadCascadeMulti, &ZKernelsSSE2::BiquadCascadeMulti)))
    {
        bankA.SetBandCount(n);
        bankB.SetBandCount(n);
        const KeptList& list = kept_[v];
        ZFilterCoefficients* const sections[2] = {list.sections[0], list.sections[1]};
        ZFilterSectionState* const statesA[2] = {&bankA.Stage(list.stages[0]).sections[list.slots[0]],
                                                 &bankA.Stage(list.stages[1]).sections[list.slots[1]]};
        ZFilterSectionState* const statesB[2] = {&bankB.Stage(list.stages[0]).sections[list.slots[0]],
                                                 &bankB.Stage(list.stages[1]).sections[list.slots[1]]};
        ZVectorKernels::BiquadCascadeMultiTwo(sections, statesA, sections, statesB, 2, inputA, inputB, outputA, outputB,
                                              length);
        return;
    }
    ProcessBand(bankA, v, inputA, outputA, length);
    ProcessBand(bankB, v, inputB, outputB, length);
}

void ZAnalogCrossover::RunBandChain(ZCrossoverBank& bank, int32_t v, const float* input, float* output,
                                    int32_t length) const
{
    if (length <= 0)
        return;
    const int32_t n = bandCount_;
    if (n < 2)
    {
        if (output != input)
            platform::signal::Move(output, input, length);
        return;
    }
    if (v < 0 || v >= n)
    {
        platform::signal::Zero(output, length);
        return;
    }
    bank.SetBandCount(n);
    ZFilterCoefficients* sections[4 * kCrossoverCascadeSections * kMaxCrossoverBands];
    ZFilterSectionState* states[4 * kCrossoverCascadeSections * kMaxCrossoverBands];
    // Nothing passes through the work buffer, so bands may run in any order. The histories are the
    // same stages ProcessBand uses, so mixing both calls on one bank mixes their histories.
    const int32_t count = Gathered(bank, v, sections, states);
    if (count == 0)
    {
        if (output != input)
            platform::signal::Move(output, input, length);
    }
    else
        CascadeMulti(sections, states, count, input, output, length);
    if (slope_ == 2 && (v & 1) != 0)
        ZVectorKernels::Negate(output, length);
}

void ZAnalogCrossover::ProcessAllPass(ZCrossoverBank& bank, int32_t channel, const float* source, float* destination,
                                      int32_t length) const
{
    if (length <= 0)
        return;
    const int32_t n = bandCount_;
    if (slope_ <= 1 || n < 2 || channel < 0 || channel >= n)
    {
        if (destination != source)
            platform::signal::Move(destination, source, length);
        return;
    }
    bank.SetBandCount(n);
    ZFilterCoefficients* sections[kCrossoverCascadeSections * kMaxCrossoverBands];
    ZFilterSectionState* states[kCrossoverCascadeSections * kMaxCrossoverBands];
    int32_t count = 0;
    for (int32_t j = 0; j + 1 < n; ++j)
    {
        ZFilterCascade& ap = allPass_[size_t(j)];
        // This is the row where ProcessBand keeps its running all-pass, so a bank shared by both
        // calls can mix the two histories.
        ZCrossoverStage& stage = bank.Stage((4 * channel + 1) * n + j);
        for (int32_t k = 0; k < ap.count; ++k)
        {
            sections[count] = &ap.sections[k];
            states[count++] = &stage.sections[k];
        }
    }
    CascadeMulti(sections, states, count, source, destination, length);
}
