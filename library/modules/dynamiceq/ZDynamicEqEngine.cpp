#include "library/modules/dynamiceq/ZDynamicEqEngine.h"

#include "library/dsp/filters/ZDirectFormLanes.h"
#include "library/kernels/ZDetectorKernels.h"
#include "library/kernels/ZLaneFilterKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// One cut section sample by sample: the paired block kernel rounds by where a block starts, and the cuts must
// give the same samples however a host splits its blocks.
void RunCutSection(const ZFilterCoefficients& c, ZFilterSectionState& s, float* x, int32_t n)
{
    double y1 = s.y1, y2 = s.y2, x1 = s.x1, x2 = s.x2;
    for (int32_t i = 0; i < n; ++i)
    {
        const double in = double(x[i]);
        const double y = std::clamp(c.b0 * in + c.b1 * x1 + c.b2 * x2 + c.a2 * y2 + c.a1 * y1, -100000.0, 100000.0);
        y2 = y1;
        y1 = y;
        x2 = x1;
        x1 = in;
        x[i] = float(y);
    }
    s.y1 = y1;
    s.y2 = y2;
    s.x1 = x1;
    s.x2 = x2;
}

// Whether every v[j] * scale (in double precision) lies below bound, stopping at the first four that do not.
bool EqAllBelow(const float* v, int32_t n, double scale, double bound)
{
    int32_t j = 0;
#if defined(__SSE2__)
    if (scale == 1.0)
    {
        // A float lies below bound exactly when it lies below the least float at or above bound: the test in
        // floats, four at a time without conversions.
        float least = float(bound);
        if (double(least) < bound)
            least = std::nextafter(least, HUGE_VALF);
        const __m128 b = _mm_set1_ps(least);
        for (; j + 4 <= n; j += 4)
            if (_mm_movemask_ps(_mm_cmplt_ps(_mm_loadu_ps(v + j), b)) != 15)
                return false;
        for (; j < n; ++j)
            if (!(v[j] < least))
                return false;
        return true;
    }
    const __m128d s = _mm_set1_pd(scale);
    const __m128d b = _mm_set1_pd(bound);
    for (; j + 4 <= n; j += 4)
    {
        const __m128 x = _mm_loadu_ps(v + j);
        const __m128d low = _mm_cmplt_pd(_mm_mul_pd(_mm_cvtps_pd(x), s), b);
        const __m128d high = _mm_cmplt_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), s), b);
        if (_mm_movemask_pd(_mm_and_pd(low, high)) != 3)
            return false;
    }
#endif
    for (; j < n; ++j)
        if (!(double(v[j]) * scale < bound))
            return false;
    return true;
}

// a[j] = std::max(a[j]^2, b[j]^2) and b[j] = b[j]^2: the squares of two channels' detector input and the louder
// of them, as squaring each block and then taking std::max gives them.
void SquareLouderOfTwo(float* a, float* b, int32_t n)
{
    int32_t j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= n; j += 4)
    {
        const __m128 x = _mm_loadu_ps(a + j);
        const __m128 y = _mm_loadu_ps(b + j);
        const __m128 xx = _mm_mul_ps(x, x);
        const __m128 yy = _mm_mul_ps(y, y);
        // std::max(xx, yy) is yy where xx < yy, else xx: the vector unit's maximum of (yy, xx).
        _mm_storeu_ps(a + j, _mm_max_ps(yy, xx));
        _mm_storeu_ps(b + j, yy);
    }
#endif
    for (; j < n; ++j)
    {
        a[j] = std::max(a[j] * a[j], b[j] * b[j]);
        b[j] = b[j] * b[j];
    }
}
}

namespace
{
constexpr uint32_t kOwnUpdateFlags = ZParameter::kFlagUpdatesProcessing | (ZParameter::kFlagUpdatesProcessing << 1);

void DefineSection(ZValueParameter& p, ZAudioPluginRoot* owner, double minimum, double maximum, const char* name,
                   const ZString& key, const char* help)
{
    ZBoundDouble& v = p.GetValue();
    v.SetRange(minimum, maximum);
    v.SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    v.SetDefault(0.0);
    v.Set(0.0);
    p.InitReal(owner, ZString(name), key, ZString(help));
    // Host changes follow at their sample offsets, without smoothing.
    p.SetFlagBits(ZParameter::kFlagImmediate | ZParameter::kFlagSmooth, false);
}
}  // namespace

void ZDynamicEqEngine::DefineInputGain(ZAudioPluginRoot* owner, const ZString& keySuffix)
{
    DefineSection(inputGain, owner, -24.0, 24.0, "Input gain", ZString("Gain") + keySuffix,
                  "<name>Input gain</name> defines input gain applied before the equalization. Therefore this "
                  "affects all dynamics-based processes.");
    inputGain.SetShortName(ZString("Input"));
    inputGain.SetFlagBits(kOwnUpdateFlags, false);
    inputGainDefined = true;
}

void ZDynamicEqEngine::DefineOutputGain(ZAudioPluginRoot* owner, const ZString& keySuffix)
{
    DefineSection(outputGain, owner, -24.0, 24.0, "Output gain", ZString("GainOut") + keySuffix,
                  "<name>Output gain</name> defines output gain applied after the equalization. Please note that "
                  "the real output gain is affected by dry/wet parameter, as opposed to input gain, which is not, "
                  "because it affects the resulting sound.");
    outputGain.SetShortName(ZString("Output"));
    outputGain.SetFlagBits(kOwnUpdateFlags, false);
    outputGain.SetFlagBits(ZParameter::kFlagSendAll, true);
    outputGainDefined = true;
}

void ZDynamicEqEngine::DefineAnalog(ZAudioPluginRoot* owner, const ZString& keySuffix)
{
    DefineSection(analog, owner, 0.0, 1.0, "Analog", ZString("Analog") + keySuffix,
                  "<name>Analog</name> controls the amount of internal nonlinearities in each filter, typical for "
                  "analog equalizers. Note that this processing also changes the actual filter shapes, so they "
                  "won't fully match the displayed graphs anymore when Analog feature is used. It can also require "
                  "a solid amount of CPU power.");
    analog.displayColour = 0xFF7F0000;
    analog.SetFlags2(uint8_t(analog.GetFlags2() | ZParameter::kFlags2Visible));
    analogDefined = true;
}

void ZDynamicEqEngine::DefineNonlinearGain(ZAudioPluginRoot* owner, const ZString& keySuffix)
{
    DefineSection(nonlinearGain, owner, 0.0, 1.0, "Nonlinear gain", ZString("NonlinearGain") + keySuffix,
                  "<name>Nonlinear gain</name> changes the way the band gain is interpreted. Normally the gain is "
                  "assumed to be exactly as you set it. But in some cases, e.g. during mastering, you may focus on "
                  "very small gains and that's exactly what this feature does.");
    nonlinearGain.SetFlagBits(ZParameter::kFlagSmooth, true);
    nonlinearGain.SetFlagBits(ZParameter::kFlagUpdatesProcessing << 1, false);
    nonlinearGain.displayInteger = 160700;
    nonlinearGainDefined = true;
}

void ZDynamicEqEngine::ApplySectionParameters()
{
    if (analogDefined)
    {
        const double a = analog.GetEffectiveValue();
        saturationAmount = a * a * a * a * a * a;
    }
    const float curve = nonlinearGainDefined ? float(nonlinearGain.GetEffectiveValue()) : 0.0f;
    if (curve != gainCurve)
    {
        gainCurve = curve;
        updatePending.store(true, std::memory_order_relaxed);
    }
}

void ZDynamicEqEngine::DefineBands(int32_t count)
{
    bandCount = std::clamp(count, 1, kMaxBands);
    bandParameters.DefineParameters(this, ZString());
    SetBandCount(false);
    for (auto& entry : gainHistory)
        std::fill(entry.begin(), entry.end(), 0.0);
    runningGainsValid = false;
}

void ZDynamicEqEngine::DefineBands(ZAudioPluginBase& owner, int32_t count, const ZString& groupName)
{
    bandParameters.groupName = groupName;
    DefineBands(count);
    owner.GetProviders(0).Add(&bandParameters);
}

void ZDynamicEqEngine::Reset(int32_t channels, double rate)
{
    channels = std::max(channels, 1);
    ZDynamicEqualizer::Reset(channels, rate);
    channelStates_.clear();
    for (int32_t c = 0; c < channels; ++c)
    {
        channelStates_.push_back(std::make_unique<ZEqChannelState>());
        ResetDetectors(*channelStates_.back());
    }
    inputCopy_.assign(size_t(channels), std::vector<float>(kChunk));
    gain_.assign(kChunk, 0.0f);
    pairGain_.assign(kChunk, 0.0f);
    pairScratch_.assign(kChunk, 0.0f);
    aBuffer_.assign(kChunk, 0.0f);
    peak_.assign(kChunk, 0.0f);
    transient_.assign(kChunk, 0.0f);
    linked_.assign(size_t(channels), std::vector<float>(kChunk));
    UpdateUnlocked();
}

void ZDynamicEqEngine::Update()
{
    if (sampleRate < 1.0)
        return;
    ZLockable* lock = processingLock;
    if (lock)
        lock->Lock(kLockWait | kLockExclusive);
    UpdateUnlocked();
    if (lock)
        lock->Unlock(kLockExclusive);
}

void ZDynamicEqEngine::UpdateUnlocked()
{
    updatePending.store(false, std::memory_order_relaxed);
    if (channelCount <= 0)
        return;
    amount = float(baseAmount);
    UpdateLocked();
    for (auto& state : channelStates_)
        BindDetectors(*state);
    // Detector blocks and follower lanes for every unit and channel; they only grow.
    detectorChannels_ = std::max(detectorChannels_, int32_t(channelStates_.size()));
    const size_t blocks = size_t(std::max(unitsInUse, 1)) * size_t(detectorChannels_);
    if (detectorBlocks_.size() < blocks * kSlice)
        detectorBlocks_.resize(blocks * kSlice);
    if (lanes_.size() < 2 * blocks)
        lanes_.resize(2 * blocks);
    ++updateCount;
}

void ZDynamicEqEngine::Process(const float* const* inputs, const float* const* sideChain, float* const* outputs,
                               int32_t n, int32_t channels)
{
    channels = std::min(channels, int32_t(channelStates_.size()));
    if (channels <= 0 || n <= 0)
        return;
    // Read first: the exchange (a locked write) only when an update is pending.
    if (updatePending.load(std::memory_order_relaxed) && updatePending.exchange(false, std::memory_order_relaxed))
        UpdateUnlocked();
    channels = std::min(channels, 64);
    if (n <= kChunk)
    {
        // One chunk (most blocks): the callers' lists as they are, a missing side chain as absent channels.
        static constexpr const float* kNoSideChain[64] = {};
        ProcessChunk(inputs, sideChain != nullptr ? sideChain : kNoSideChain, outputs, n, channels);
        runningGainsValid = true;
        return;
    }
    ProcessChunks(inputs, sideChain, outputs, n, channels);
}

// Out of line: a one-chunk block (most blocks) sets up none of its lists.
[[gnu::noinline]] void ZDynamicEqEngine::ProcessChunks(const float* const* inputs, const float* const* sideChain,
                                                       float* const* outputs, int32_t n, int32_t channels)
{
    const float* in[64];
    const float* side[64];
    float* out[64];
    for (int32_t done = 0; done < n; done += kChunk)
    {
        const int32_t m = std::min(kChunk, n - done);
        for (int32_t c = 0; c < channels; ++c)
        {
            in[c] = inputs[c] + done;
            side[c] = sideChain && sideChain[c] ? sideChain[c] + done : nullptr;
            out[c] = outputs[c] + done;
        }
        ProcessChunk(in, side, out, m, channels);
    }
    runningGainsValid = true;
}

void ZDynamicEqEngine::ProcessChunk(const float* const* inputs, const float* const* sideChain, float* const* outputs,
                                    int32_t n, int32_t channels)
{
    const bool bands = bandsProcessed.load(std::memory_order_relaxed) && unitsInUse > 0;
    // The input is kept aside only for a unit that measures it (the outputs may be the inputs).
    bool measuresInput = false;
    for (int32_t u = 0; bands && u < unitsInUse && !measuresInput; ++u)
        measuresInput = IsDynamicUnit(u) && units[size_t(u)]->inputMeasurement;
    for (int32_t c = 0; c < channels; ++c)
    {
        if (measuresInput)
        {
            std::copy(inputs[c], inputs[c] + n, inputCopy_[size_t(c)].begin());
            std::copy(inputCopy_[size_t(c)].begin(), inputCopy_[size_t(c)].begin() + n, outputs[c]);
        }
        else if (outputs[c] != inputs[c])
            std::memmove(outputs[c], inputs[c], sizeof(float) * size_t(n));
    }
    // The cut filters two channels side by side (the same bits as one channel at a time).
    for (int32_t c = 0; c < channels; c += 2)
    {
        ZEqChannelState& state = *channelStates_[size_t(c)];
        if (c + 1 == channels)
        {
            if (highPassActive)
                for (int32_t i = 0; i < highPassSections.count; ++i)
                    RunCutSection(highPassSections[i], state.highPass[i], outputs[c], n);
            if (lowPassActive)
                for (int32_t i = 0; i < lowPassSections.count; ++i)
                    RunCutSection(lowPassSections[i], state.lowPass[i], outputs[c], n);
            break;
        }
        // Every cut section of the pair in one pass (high-pass, then low-pass); a lone section straight to the
        // pair kernel.
        ZEqChannelState& next = *channelStates_[size_t(c) + 1];
        const int32_t highCount = highPassActive ? highPassSections.count : 0;
        const int32_t lowCount = lowPassActive ? lowPassSections.count : 0;
        if (highCount + lowCount == 1)
        {
            if (highCount == 1)
                ZDirectFormLanes::RunPair(highPassSections[0], state.highPass[0], next.highPass[0], outputs[c],
                                          outputs[c + 1], n);
            else
                ZDirectFormLanes::RunPair(lowPassSections[0], state.lowPass[0], next.lowPass[0], outputs[c],
                                          outputs[c + 1], n);
            continue;
        }
        constexpr int32_t kCutMost = 2 * ZFilterStateBlock10::kCapacity;
        const ZFilterCoefficients* sections[kCutMost];
        ZFilterSectionState* statesA[kCutMost];
        ZFilterSectionState* statesB[kCutMost];
        int32_t count = 0;
        for (int32_t i = 0; i < highCount; ++i, ++count)
        {
            sections[count] = &highPassSections[i];
            statesA[count] = &state.highPass[i];
            statesB[count] = &next.highPass[i];
        }
        for (int32_t i = 0; i < lowCount; ++i, ++count)
        {
            sections[count] = &lowPassSections[i];
            statesA[count] = &state.lowPass[i];
            statesB[count] = &next.lowPass[i];
        }
        if (count > 0)
            ZDirectFormLanes::RunPairCascade(sections, statesA, statesB, count, outputs[c], outputs[c + 1], n);
    }
    if (bands)
        RunUnits(sideChain, outputs, n, channels);
}

// Out of line: a chunk of cut filters alone (the reverb's sections) saves no registers for the wave.
[[gnu::noinline]] void ZDynamicEqEngine::RunUnits(const float* const* sideChain, float* const* outputs, int32_t n,
                                                  int32_t channels)
{
    // The units run as a wave over slices of the chunk: at step t unit u works on slice t - u, which unit u - 1
    // finished at the step before. Every unit sees exactly the signal it would see running the whole chunk
    // after the units before it, while the followers of all units in the wave step together.
    slice_ = sliceLength == kShortSlice ? kShortSlice : kSlice;
    const int32_t slices = (n + slice_ - 1) / slice_;
    const int32_t lastLength = n - (slices - 1) * slice_;
    for (int32_t t = 0; t < slices + unitsInUse - 1; ++t)
    {
        const int32_t firstUnit = std::max(0, t - slices + 1);
        const int32_t endUnit = std::min(unitsInUse, t + 1);
        int32_t fullLanes = 0;
        int32_t lastLanes = 0;
        ZFollowerLane* lanes = lanes_.data();
        const int32_t laneRoom = int32_t(lanes_.size()) / 2;
        // Detector input of every unit in the wave first, so that their contribution filters run together.
        for (int32_t u = firstUnit; u < endUnit; ++u)
        {
            const int32_t slice = t - u;
            const int32_t offset = slice * slice_;
            const int32_t m = slice == slices - 1 ? lastLength : slice_;
            if (!IsDynamicUnit(u))
            {
                ZDynamicEqUnit& unit = *units[size_t(u)];
                for (int32_t c = 0; c < channels; ++c)
                    if (unit.AppliesTo(c))
                        unit.SetFor(c).Process(channelStates_[size_t(c)]->units[size_t(u)], outputs[c] + offset,
                                               outputs[c] + offset, m, saturationAmount);
                continue;
            }
            PrepareDetection(u, sideChain, outputs, offset, m, channels);
        }
        FilterContributions(t, firstUnit, endUnit, slices, lastLength, channels);
        for (int32_t u = firstUnit; u < endUnit; ++u)
        {
            if (!IsDynamicUnit(u))
                continue;
            const int32_t slice = t - u;
            const int32_t m = slice == slices - 1 ? lastLength : slice_;
            const bool last = m != slice_;
            const int32_t added = MeasureUnit(u, m, channels, last ? lanes + laneRoom + lastLanes : lanes + fullLanes);
            (last ? lastLanes : fullLanes) += added;
        }
        ZLevelDetector::MeasureLanes(lanes, fullLanes, slice_);
        ZLevelDetector::MeasureLanes(lanes + laneRoom, lastLanes, lastLength);
        ZLevelDetector::Follow(lanes, fullLanes, slice_);
        ZLevelDetector::Follow(lanes + laneRoom, lastLanes, lastLength);
        for (int32_t u = firstUnit; u < endUnit; ++u)
        {
            if (!IsDynamicUnit(u))
                continue;
            const int32_t slice = t - u;
            const int32_t m = slice == slices - 1 ? lastLength : slice_;
            ApplyUnitGains(u, outputs, slice * slice_, m, channels);
        }
        FlushSteady();
    }
}

inline bool ZDynamicEqEngine::IsDynamicUnit(int32_t u) const
{
    const ZDynamicEqUnit& unit = *units[size_t(u)];
    return !unit.isStatic && unit.dynamic && size_t(u) < detectors.size();
}

inline float* ZDynamicEqEngine::DetectorBlock(int32_t u, int32_t c)
{
    return detectorBlocks_.data() + (size_t(u) * size_t(detectorChannels_) + size_t(c)) * kSlice;
}

inline int32_t ZDynamicEqEngine::ContributionSections(int32_t u) const
{
    const ZDynamicEqUnit& unit = *units[size_t(u)];
    return unit.mode != 2 ? unit.contribution.count : 0;
}

void ZDynamicEqEngine::PrepareDetection(int32_t u, const float* const* sideChain, float* const* outputs, int32_t offset,
                                        int32_t n, int32_t channels)
{
    ZDynamicEqUnit& unit = *units[size_t(u)];
    // Detector input of every channel, band-limited, in the unit's detector blocks.
    const int32_t sections = ContributionSections(u);
    for (int32_t c = 0; c < channels; ++c)
    {
        ZEqDetectorState& ds = *channelStates_[size_t(c)]->detectors[size_t(u)];
        const float* source = unit.sideChain && sideChain[c] ? sideChain[c] + offset
                              : unit.inputMeasurement        ? inputCopy_[size_t(c)].data() + offset
                                                             : outputs[c] + offset;
        float* det = DetectorBlock(u, c);
        const float* filtered = source;
        if (unit.detectorHighPassOn)
        {
            ZVectorKernels::Biquad(&unit.detectorHighPass, &ds.bandPass[0], filtered, det, n);
            filtered = det;
        }
        if (unit.detectorLowPassOn)
        {
            ZVectorKernels::Biquad(&unit.detectorLowPass, &ds.bandPass[1], filtered, det, n);
            filtered = det;
        }
        if (filtered != det)
            std::copy(filtered, filtered + n, det);
        if (unit.mode != 2)
            ds.contribution.Sync(sections);
    }
}

void ZDynamicEqEngine::FilterContributions(int32_t t, int32_t firstUnit, int32_t endUnit, int32_t slices,
                                           int32_t lastLength, int32_t channels)
{
    // Section i of every unit in the wave and every channel in one call, the full slices apart from the chunk's
    // short last one: the lines' recursions fill the vector lanes side by side.
    int32_t most = 0;
    for (int32_t u = firstUnit; u < endUnit; ++u)
        if (IsDynamicUnit(u))
            most = std::max(most, ContributionSections(u));
    const ZFilterCoefficients* sections[64];
    ZFilterSectionState* states[64];
    float* lines[64];
    for (int32_t i = 0; i < most; ++i)
        for (int32_t pass = 0; pass < 2; ++pass)
        {
            const bool shortPass = pass == 1;
            const int32_t n = shortPass ? lastLength : slice_;
            int32_t count = 0;
            for (int32_t u = firstUnit; u < endUnit; ++u)
            {
                const int32_t m = t - u == slices - 1 ? lastLength : slice_;
                if ((m != slice_) != shortPass || !IsDynamicUnit(u) || ContributionSections(u) <= i)
                    continue;
                const ZFilterCoefficients* section = &units[size_t(u)]->contribution.sections[size_t(i)];
                for (int32_t c = 0; c < channels; ++c)
                {
                    if (count == 64)
                    {
                        ZVectorKernels::BiquadLinesEach(sections, states, lines, count, n);
                        count = 0;
                    }
                    sections[count] = section;
                    states[count] = &channelStates_[size_t(c)]->detectors[size_t(u)]->contribution.states[size_t(i)];
                    lines[count] = DetectorBlock(u, c);
                    ++count;
                }
            }
            ZVectorKernels::BiquadLinesEach(sections, states, lines, count, n);
        }
}

int32_t ZDynamicEqEngine::MeasureUnit(int32_t u, int32_t n, int32_t channels, ZFollowerLane* lanes)
{
    ZDynamicEqUnit& unit = *units[size_t(u)];
    const bool shared = channels >= 2 && !unit.perChannel;
    if (shared && channels == 2 && unit.detectorDelay <= 0 && !unit.transientOn)
    {
        // Two fully linked channels without delay or transients: both squared and the louder taken in one pass.
        SquareLouderOfTwo(DetectorBlock(u, 0), DetectorBlock(u, 1), n);
        channelStates_[1]->detectors[size_t(u)]->idle = true;
        ZLevelDetector& level = *detectors[size_t(u)];
        ZEqDetectorState& ds = *channelStates_[0]->detectors[size_t(u)];
        if (ds.idle)
            ResumeDetector(level, ds.channel, ds);
        lanes[0] = ZFollowerLane{&level, &ds.channel, DetectorBlock(u, 0)};
        return 1;
    }
    // The filtered detector input delayed, then squared into power.
    for (int32_t c = 0; c < channels; ++c)
    {
        ZEqDetectorState& ds = *channelStates_[size_t(c)]->detectors[size_t(u)];
        float* det = DetectorBlock(u, c);
        if (unit.detectorDelay > 0)
            ds.delay.Process(det, n);
        for (int32_t j = 0; j < n; ++j)
            det[j] = det[j] * det[j];
        if (unit.transientOn)
            MixTransient(unit, ds, det, n);
    }
    // Fully linked channels see the loudest one: a single detection serves them all, and their gain
    // sections share one design per sample. Only the first channel's detector state runs meanwhile.
    if (shared)
    {
        float* first = DetectorBlock(u, 0);
        for (int32_t c = 1; c < channels; ++c)
        {
            const float* other = DetectorBlock(u, c);
            for (int32_t j = 0; j < n; ++j)
                first[j] = std::max(first[j], other[j]);
            channelStates_[size_t(c)]->detectors[size_t(u)]->idle = true;
        }
    }
    const int32_t detecting = shared ? 1 : channels;
    LinkChannels(unit, u, n, detecting);
    ZLevelDetector& level = *detectors[size_t(u)];
    for (int32_t c = 0; c < detecting; ++c)
    {
        ZEqDetectorState& ds = *channelStates_[size_t(c)]->detectors[size_t(u)];
        if (ds.idle)
            ResumeDetector(level, channelStates_[0]->detectors[size_t(u)]->channel, ds);
        lanes[c] = ZFollowerLane{&level, &ds.channel, DetectorBlock(u, c)};
    }
    return detecting;
}

void ZDynamicEqEngine::ApplyUnitGains(int32_t u, float* const* outputs, int32_t offset, int32_t n, int32_t channels)
{
    ZDynamicEqUnit& unit = *units[size_t(u)];
    const bool shared = channels >= 2 && !unit.perChannel;
    const int32_t detecting = shared ? 1 : channels;
    bool resting = true;
    for (int32_t c = 0; c < detecting; ++c)
        resting &= ShapeGains(unit, DetectorBlock(u, c), n);
    ZEqStateList* lists[64];
    float* buffers[64];
    int32_t count = 0;
    std::vector<double>& history = gainHistory[size_t(u)];
    if (resting && n == slice_ && saturationAmount < 1e-8)
    {
        // Every detecting channel rests at the static gain over a full slice: each set is only designed for that
        // one gain, and its lines join the steady batch, without gains sample by sample.
        const float gain = float(unit.gain) + DetectorBlock(u, 0)[0];
        for (int32_t c = 0; c < channels; ++c)
        {
            if (!unit.AppliesTo(c))
                continue;
            history[size_t(std::min(c, int32_t(history.size()) - 1))] = gain;
            lists[count] = &channelStates_[size_t(c)]->units[size_t(u)];
            buffers[count] = outputs[c] + offset;
            ++count;
            if (!shared)
            {
                RunSteadySet(unit.SetFor(c), lists, buffers, 1, gain);
                count = 0;
            }
        }
        if (shared && count > 0)
            RunSteadySet(unit.SetFor(0), lists, buffers, count, gain);
        return;
    }
    if (!shared && channels == 2 && unit.AppliesTo(0) && unit.AppliesTo(1))
    {
        // A pair of channels detected apart: their sets differ only in their gains, so their recursions can run
        // side by side.
        float* gains[2] = {gain_.data(), pairGain_.data()};
        for (int32_t c = 0; c < 2; ++c)
        {
            const float* offsetDb = DetectorBlock(u, c);
            for (int32_t j = 0; j < n; ++j)
                gains[c][j] = float(unit.gain) + offsetDb[j];
            history[size_t(std::min(c, int32_t(history.size()) - 1))] = gains[c][n - 1];
            lists[c] = &channelStates_[size_t(c)]->units[size_t(u)];
            buffers[c] = outputs[c] + offset;
        }
        if (ZEqFilterSet::ProcessDynamicPair(unit.SetFor(0), unit.SetFor(1), *lists[0], *lists[1], buffers[0],
                                             buffers[1], n, gains[0], gains[1], pairScratch_.data(), aBuffer_.data(),
                                             saturationAmount))
            return;
        RunUnitSet(unit.SetFor(0), lists, buffers, n, 1, gains[0]);
        RunUnitSet(unit.SetFor(1), lists + 1, buffers + 1, n, 1, gains[1]);
        return;
    }
    for (int32_t c = 0; c < channels; ++c)
    {
        if (!unit.AppliesTo(c))
            continue;
        if (!shared || count == 0)
        {
            const float* offsetDb = DetectorBlock(u, shared ? 0 : c);
            for (int32_t j = 0; j < n; ++j)
                gain_[size_t(j)] = float(unit.gain) + offsetDb[j];
        }
        history[size_t(std::min(c, int32_t(history.size()) - 1))] = gain_[size_t(n - 1)];
        lists[count] = &channelStates_[size_t(c)]->units[size_t(u)];
        buffers[count] = outputs[c] + offset;
        ++count;
        if (!shared)
        {
            RunUnitSet(unit.SetFor(c), lists, buffers, n, 1, gain_.data());
            count = 0;
        }
    }
    if (shared && count > 0)
        RunUnitSet(unit.SetFor(0), lists, buffers, n, count, gain_.data());
}

void ZDynamicEqEngine::RunUnitSet(ZEqFilterSet& set, ZEqStateList* const* lists, float* const* buffers, int32_t n,
                                  int32_t count, const float* gain)
{
    const bool constant = n == slice_ && saturationAmount < 1e-8 && ZEqFilterSet::GainHolds(gain, n);
    if (!constant || count > kSteadyLines)
    {
        set.ProcessDynamic(lists, buffers, n, count, gain, aBuffer_.data(), saturationAmount);
        return;
    }
    RunSteadySet(set, lists, buffers, count, gain[0]);
}

void ZDynamicEqEngine::RunSteadySet(ZEqFilterSet& set, ZEqStateList* const* lists, float* const* buffers, int32_t count,
                                    float gain)
{
    if (count > kSteadyLines)
    {
        // More lines than the batch holds: run at once, as a gain that holds over the slice runs.
        float gains[kSlice];
        std::fill(gains, gains + slice_, gain);
        set.ProcessDynamic(lists, buffers, slice_, count, gains, aBuffer_.data(), saturationAmount);
        return;
    }
    if (steadyCount_ + count > kSteadyLines)
        FlushSteady();
    for (int32_t ch = 0; ch < count; ++ch)
        lists[ch]->Sync(set.count);
    set.DesignSteady(&gain, aBuffer_.data());
    for (int32_t ch = 0; ch < count; ++ch)
    {
        steadySets_[steadyCount_] = &set;
        steadyLists_[steadyCount_] = lists[ch];
        steadyLines_[steadyCount_] = buffers[ch];
        ++steadyCount_;
    }
}

void ZDynamicEqEngine::FlushSteady()
{
    int32_t most = 0;
    for (int32_t k = 0; k < steadyCount_; ++k)
        most = std::max(most, steadySets_[k]->count);
    const ZFilterCoefficients* sections[kSteadyLines];
    ZFilterSectionState* states[kSteadyLines];
    float* lines[kSteadyLines];
    for (int32_t i = 0; i < most; ++i)
    {
        int32_t count = 0;
        for (int32_t k = 0; k < steadyCount_; ++k)
        {
            if (steadySets_[k]->count <= i)
                continue;
            sections[count] = &steadySets_[k]->sections[size_t(i)];
            states[count] = &steadyLists_[k]->states[size_t(i)];
            lines[count] = steadyLines_[k];
            ++count;
        }
        ZVectorKernels::BiquadLinesEach(sections, states, lines, count, slice_);
    }
    steadyCount_ = 0;
}

void ZDynamicEqEngine::MixTransient(const ZDynamicEqUnit& unit, ZEqDetectorState& ds, float* power, int32_t n)
{
    // The recent mean power against a lagging mean of it: the excess marks a rise in level. A step from
    // silence to power P reaches P at its peak (the lagging mean is then half way up the ramp).
    float* recent = transient_.data();
    float* lagging = linked_[0].data();
    ds.transient[0].Process(power, recent, n);
    ds.transient[1].Process(recent, lagging, n);
    const float a = unit.transientAmount;
    for (int32_t j = 0; j < n; ++j)
    {
        const float rise = std::max(recent[j] - lagging[j], 0.0f) * 2.0f;
        power[j] += a * (rise - power[j]);
    }
}

void ZDynamicEqEngine::ResumeDetector(const ZLevelDetector& level, const ZDetectorChannel& from,
                                      ZEqDetectorState& state)
{
    // The detector slept while the first channel's detection served every channel: it takes over that
    // channel's envelope, which is where it would be had it run on the same linked input. Its measuring
    // windows restart empty (they span milliseconds). No allocation: the windows keep their lengths.
    ZDetectorChannel& to = state.channel;
    level.ResetChannel(to);
    level.BindChannel(to);
    to.level = from.level;
    to.envelope = from.envelope;
    to.releaseCoefficient = from.releaseCoefficient;
    to.autoReleaseSamples = from.autoReleaseSamples;
    to.logEnvelope = from.logEnvelope;
    to.logEnvelopeValid = from.logEnvelopeValid;
    state.idle = false;
}

void ZDynamicEqEngine::LinkChannels(const ZDynamicEqUnit& unit, int32_t u, int32_t n, int32_t channels)
{
    // Linking: every channel's power moves towards the loudest channel's by the link amount.
    const double link = std::clamp(unit.linkChannels, 0.0, 1.0);
    if (channels >= 2 && unit.linkGridOn)
    {
        // The grid's row c weighs the channels' powers for channel c's detector, which sees the loudest.
        for (int32_t c = 0; c < channels; ++c)
        {
            float* out = linked_[size_t(c)].data();
            const std::vector<float>* row = size_t(c) < unit.linkGrid.size() && !unit.linkGrid[size_t(c)].empty()
                                                ? &unit.linkGrid[size_t(c)]
                                                : nullptr;
            if (row == nullptr)
            {
                std::copy(DetectorBlock(u, c), DetectorBlock(u, c) + n, out);
                continue;
            }
            std::fill(out, out + n, 0.0f);
            const int32_t columns = std::min(channels, int32_t(row->size()));
            for (int32_t k = 0; k < columns; ++k)
            {
                const float w = std::max((*row)[size_t(k)], 0.0f);
                const float* p = DetectorBlock(u, k);
                for (int32_t j = 0; j < n; ++j)
                    out[j] = std::max(out[j], w * p[j]);
            }
        }
        for (int32_t c = 0; c < channels; ++c)
            std::copy(linked_[size_t(c)].begin(), linked_[size_t(c)].begin() + n, DetectorBlock(u, c));
    }
    else if (channels == 2 && link > 0.0)
        ZDetectorKernels::LinkPair(DetectorBlock(u, 0), DetectorBlock(u, 1), n, 1.0 - link, link);
    else if (channels >= 2 && link > 0.0)
    {
        float* peak = peak_.data();
        // The first two channels in one pass.
        const float* first = DetectorBlock(u, 0);
        const float* second = DetectorBlock(u, 1);
        for (int32_t j = 0; j < n; ++j)
            peak[j] = std::max(std::max(0.0f, first[j]), second[j]);
        for (int32_t c = 2; c < channels; ++c)
        {
            const float* det = DetectorBlock(u, c);
            for (int32_t j = 0; j < n; ++j)
                peak[j] = std::max(peak[j], det[j]);
        }
        const double keep = 1.0 - link;
        for (int32_t c = 0; c < channels; ++c)
        {
            float* det = DetectorBlock(u, c);
            for (int32_t j = 0; j < n; ++j)
                det[j] = float(keep * det[j] + link * peak[j]);
        }
    }
}

bool ZDynamicEqEngine::ShapeGains(const ZDynamicEqUnit& unit, float* det, int32_t n)
{
    // The excess over the threshold on the shape's scale, as a share of the room above it up to full scale,
    // through the gain shape when one is compiled.
    const double t = unit.threshold;
    const double top = unit.shape == 0 ? 1.0 : unit.shape == 1 ? 1.0 : std::log(0.99999);
    const double room = top - t;
    const double limit = std::fabs(unit.range);
    const double levelGain = unit.levelGainOn ? double(unit.levelGain) : 1.0;
    const float* shapeCurve = unit.gainShapeOn && !unit.gainShape.empty() ? unit.gainShape.data() : nullptr;
    const int32_t m = std::min(n, kSlice);
    if (!shapeCurve)
    {
        // A slice whose every level lies clearly below the threshold has a share of 0 throughout: the band
        // rests at its static gain. The bound on the linear level keeps a margin far above rounding.
        const double bound = (unit.shape == 0 ? t : unit.shape == 1 ? t * t : std::exp(t)) * (1.0 - 1e-6);
        // A loud slice fails at its first levels: the test stops there.
        if (EqAllBelow(det, m, levelGain, bound))
        {
            std::fill(det, det + m, float(std::min(std::max(unit.depth * 0.0, -limit), limit)));
            return m > 0;
        }
        if (unit.shape == 1 && room > 1e-12)
        {
            // The default scale in one pass, four levels at a time.
            ZDetectorKernels::SquaredExcessGain(det, det, m, levelGain, t, room, unit.depth, limit);
            return false;
        }
    }
    // Stage by stage, so that each loop is free of branches.
    double share[kSlice];
    switch (unit.shape)
    {
    case 0:
        for (int32_t j = 0; j < m; ++j)
            share[j] = det[j] * levelGain;
        break;
    case 1:
        ZDetectorKernels::ScaledRoot(share, det, m, levelGain);
        break;
    default:
        for (int32_t j = 0; j < m; ++j)
            share[j] = std::log(std::min(std::max(det[j] * levelGain, 1e-10), 0.99999));
        break;
    }
    if (room > 1e-12)
        for (int32_t j = 0; j < m; ++j)
            share[j] = std::min(std::max((share[j] - t) / room, 0.0), 1.0);
    else
        for (int32_t j = 0; j < m; ++j)
            share[j] = share[j] >= t ? 1.0 : 0.0;
    if (shapeCurve)
        for (int32_t j = 0; j < m; ++j)
        {
            const double x = share[j] * (ZDynamicEqUnit::kGainShapePoints - 1);
            const int32_t i = std::min(int32_t(x), ZDynamicEqUnit::kGainShapePoints - 2);
            share[j] = shapeCurve[i] + (x - i) * (shapeCurve[i + 1] - shapeCurve[i]);
        }
    for (int32_t j = 0; j < m; ++j)
        det[j] = float(std::min(std::max(unit.depth * share[j], -limit), limit));
    return false;
}
