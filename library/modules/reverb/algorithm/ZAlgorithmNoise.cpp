/*
 * Turns a node's settings into one decaying noise impulse per channel and convolves the channel
 * with it. Configure works out the wanted settings, ProcessBlock asks the base's loader for a
 * build, and LoadImpulses generates and installs the impulse. wanted_ may change at a
 * configuration while building_ stays fixed during a build, so code that writes building_ must
 * first stop the loader or find it idle. An atomic flag, polled during generation, ends a running
 * build early. The plain noise node shares only the random generator step.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmNoise.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "platform/ZClock.h"

#include <algorithm>
#include <cmath>

namespace
{
// Natural logarithms, so envelopes and sweeps can be computed as exp of a sum: exp(kLn0001) is
// 0.001, the level the decay approaches at the end of the impulse.
constexpr double kLn0001 = -6.907755278982137;
constexpr double kLn20000 = 9.903487552536127;
constexpr double kLn20 = 2.995732273553991;
// kCancelPoll must stay a multiple of this, because Glide can test it only at block starts: 4096 /
// 256 gives one check every 16 blocks.
constexpr int32_t kGlideBlock = 256;
// Generation polls for cancellation this often.
constexpr int32_t kCancelPoll = 4096;

// Advances the caller's state and returns its bits 16 to 47, so the same starting state repeats
// the same sequence.
uint32_t Draw(uint64_t& state)
{
    state = ZRandomState::Step(state);
    return uint32_t(state >> 16);
}

// Throws instead of returning a flag, so a cancelled build leaves LoadImpulses before an
// unfinished impulse is installed. Null means there is nothing to poll.
void CheckCancel(const std::atomic<bool>* cancelled)
{
    if (cancelled != nullptr && cancelled->load(std::memory_order_acquire))
        throw ZException(ZString::FromCString("The noise impulse build was cancelled."));
}

// A filter whose cut-off moves from start towards target over the impulse, redesigned every 256 samples.
template <class Cutoff>
void Glide(float* x, int32_t n, ZFilterType type, double rate, double q, Cutoff cutoff,
           const std::atomic<bool>* cancelled)
{
    // The state outlives the redesigns: each block continues from the filter memory of the one
    // before, where a fresh state would cause a break every 256 samples.
    ZFilterCoefficients section;
    ZFilterSectionState state;
    for (int32_t k = 0; k < n; k += kGlideBlock)
    {
        if (k % kCancelPoll == 0)
            CheckCancel(cancelled);
        // Held below the Nyquist frequency, so low rates keep a valid design.
        const double f = std::min(cutoff(double(k) * (1.0 / double(n))), 0.499 * rate);
        ZFilterDesign::Design(section, type, 0.0, f, rate, q);
        ZVectorKernels::Biquad(&section, &state, x + k, x + k, std::min(kGlideBlock, n - k));
    }
}
}

ZAlgorithmNoise::ZAlgorithmNoise() : state_(uint32_t(platform::MonotonicMilliseconds())) {}

// The channels draw from one state_, so a second channel continues the sequence where the first
// stopped instead of repeating its noise.
void ZAlgorithmNoise::ProcessChannel(int32_t, const float*, float* output, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        output[i] = float(double(Draw(state_)) / 4294967295.0);
}

bool ZNoiseImpulseSettings::Assign(const ZNoiseImpulseSettings& o)
{
    bool changed = false;
    // NaN needs its own test because a difference with NaN fails the >= comparison; NaN on both
    // sides counts as unchanged. A step below 1e-10 is not stored, so slow drift adds up against
    // the old value until it counts.
    auto setDouble = [&](double& to, double from)
    {
        if (std::abs(to - from) >= 1e-10 || std::isnan(to) != std::isnan(from))
        {
            to = from;
            changed = true;
        }
    };
    setDouble(sampleRate, o.sampleRate);
    setDouble(shape, o.shape);
    setDouble(lowPassHz, o.lowPassHz);
    setDouble(lowPassQ, o.lowPassQ);
    setDouble(lowPassCurve, o.lowPassCurve);
    setDouble(highPassHz, o.highPassHz);
    setDouble(highPassQ, o.highPassQ);
    setDouble(highPassCurve, o.highPassCurve);
    if (length != o.length || seed != o.seed)
    {
        length = o.length;
        seed = o.seed;
        changed = true;
    }
    return changed;
}

void GenerateNoiseImpulse(const ZNoiseImpulseSettings& s, std::vector<float>& impulse,
                          const std::atomic<bool>* cancelled)
{
    const int32_t n = s.length;
    if (n <= 0)
    {
        impulse.clear();
        return;
    }
    impulse.assign(size_t(n), 0.0f);
    float* x = impulse.data();
    // Exponent on the envelope's time axis. Shape 0 gives 1, a plain exponential that is at 0.0316
    // halfway; shape 1 gives 4, which still holds 0.649 halfway because 0.5^4 is only 0.0625.
    const double e = double(float(std::pow(4.0, s.shape)));
    uint64_t state = s.seed;
    const double inverse = 1.0 / double(n);
    const double base = std::exp(kLn0001 / double(n));
    double power = 1.0;
    // Starts at 1, so the first sample keeps the 0 from the assign above.
    for (int32_t i = 1; i < n; ++i)
    {
        if (i % kCancelPoll == 0)
            CheckCancel(cancelled);
        const uint32_t v = Draw(state);
        // Maps the draw to [-1, 1): 0 gives -1, and the largest draw, which would give exactly 1,
        // is folded to -1.
        const double d = v == 4294967295u ? -1.0 : double(v) * 2.0 / 4294967295.0 - 1.0;
        if (e >= 1e-8)
            x[i] = float(d * std::exp(kLn0001 * std::pow(double(i) * inverse, e)));
        else
        {
            power *= base;
            x[i] = float(d * power);
        }
    }
    float largest = 0.0f;
    float energy = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        largest = std::max(largest, std::abs(x[i]));
        energy += x[i] * x[i];
    }
    // Equals the smaller of largest / sqrt(energy) and 1 / largest. A peak of 0.5 with energy 4
    // gives max(2 / 0.25, 1) = 8 and a gain of 1 / (0.5 * 8) = 0.25. The fixed 2 avoids dividing
    // by a peak near zero, as with a length of 1, whose only sample is 0.
    const float gain =
        largest >= 1e-10f ? 1.0f / (largest * std::max(std::sqrt(energy) / (largest * largest), 1.0f)) : 2.0f;
    for (int32_t i = 0; i < n; ++i)
        x[i] *= gain;
    // The sweep starts at 20 kHz, so a target there or above skips the filter. Configure relies on
    // this when it passes 100000 for a panel that is off.
    if (s.lowPassHz < 19999.9999)
    {
        // Time exponent of the sweep. Curve 0 gives 1, a straight line in log frequency that
        // passes 6325 Hz halfway to 2000 Hz; curve 1 gives 10, which moves most of the change to
        // the end.
        const double m = double(float(std::pow(10.0, s.lowPassCurve)));
        const double target = std::log(s.lowPassHz);
        Glide(
            x, n, ZFilterType::LowPass, s.sampleRate, s.lowPassQ,
            [&](double t) { return std::exp(kLn20000 - std::pow(t, m) * (kLn20000 - target)); }, cancelled);
    }
    // The sweep rises from 20 Hz, so lower targets, including the 0 of a panel that is off, skip
    // it. It filters the samples already low-passed, and the level is not adjusted again
    // afterwards.
    if (s.highPassHz > 20.0001)
    {
        const double m = double(float(std::pow(10.0, s.highPassCurve)));
        const double target = std::log(s.highPassHz);
        Glide(
            x, n, ZFilterType::HighPass, s.sampleRate, s.highPassQ,
            [&](double t) { return std::exp(kLn20 + std::pow(t, m) * (target - kLn20)); }, cancelled);
    }
}

ZNoiseConvolver::~ZNoiseConvolver()
{
    // The loader works on this object's members, so it is stopped while they still exist; raising
    // the flag first keeps the wait short.
    cancel_.store(true, std::memory_order_release);
    StopLoader();
}

namespace
{
std::atomic<bool> gFirstBuildsInBackground{true};
}

void ZNoiseConvolver::SetFirstBuildsInBackground(bool on) { gFirstBuildsInBackground.store(on); }

bool ZNoiseConvolver::AreFirstBuildsInBackground() { return gFirstBuildsInBackground.load(); }

void ZNoiseConvolver::LoadImpulses(Engine& engine)
{
    if (silentSetup_)
    {
        // One zero sample: silence (an empty convolution would pass the dry input).
        const float silence = 0.0f;
        engine.convolutions[0]->Initialize(&silence, 1);
        return;
    }
    // Reads building_ and not wanted_, which the audio thread may change during the build.
    GenerateNoiseImpulse(building_, impulse_, &cancel_);
    engine.convolutions[0]->Initialize(impulse_.data(), int32_t(impulse_.size()));
    impulse_.clear();
    impulse_.shrink_to_fit();
}

void ZNoiseConvolver::Cancel()
{
    cancel_.store(true, std::memory_order_release);
    StopLoader();
    // Lowered only once the loader has stopped: any earlier, a running build could miss the
    // request; left raised, the next build would throw at its first poll.
    cancel_.store(false, std::memory_order_release);
    // Configure treats a length of 0 or less as a first build.
    wanted_.length = -1;
    buildPending_ = false;
}

void ZNoiseConvolver::BuildNow()
{
    cancel_.store(true, std::memory_order_release);
    StopLoader();
    cancel_.store(false, std::memory_order_release);
    building_ = wanted_;
    buildPending_ = false;
    Setup(1, std::max(wanted_.sampleRate, kMinSampleRate));
}

void ZNoiseConvolver::BuildInBackground()
{
    if (wanted_.length <= 0 || !AreFirstBuildsInBackground())
    {
        BuildNow();
        return;
    }
    cancel_.store(true, std::memory_order_release);
    StopLoader();
    cancel_.store(false, std::memory_order_release);
    building_ = wanted_;
    silentSetup_ = true;
    try
    {
        Setup(1, std::max(wanted_.sampleRate, kMinSampleRate));
    }
    catch (...)
    {
        // Left set, the flag would make later builds load silence, so the throwing path clears it
        // too.
        silentSetup_ = false;
        throw;
    }
    silentSetup_ = false;
    buildPending_ = true;
}

void ZNoiseConvolver::ProcessBlock(const float* input, float* output, int32_t n)
{
    // The build's settings change only while no build runs: nothing is queued and no fade is under way.
    if (buildPending_ && !IsLoaderQueued() && !IsCrossfading() && !IsNextReady())
    {
        // Requests made during a build merge into one: the flag stays set and the latest wanted_
        // is taken once the loader is idle.
        building_ = wanted_;
        buildPending_ = false;
        RequestReload();
    }
    const float* inputs[1] = {input};
    float* outputs[1] = {output};
    Process(inputs, outputs, n);
}

void ZAlgorithmConvoNoise::SetParameters(ZString text)
{
    ZParameterReader reader(text);
    shape_ = reader.Next();
    if (reader.AtEnd())
        return;
    length_ = std::clamp(reader.Next(), 0.0, 60.0);
    lengthGiven_ = length_ > 0.0;
    // Curves are given whenever present; Q and frequencies only when above 0.
    double* values[kGivenCount] = {&lowPassCurve_, &lowPassQ_, &lowPassHz_, &highPassCurve_, &highPassQ_, &highPassHz_};
    // Runs parallel to values in text order, which differs from the enum's order, so both tables
    // must change together. With "0;2;0;0.7;4000" the low-pass curve, Q and frequency become
    // given.
    const Given flags[kGivenCount] = {kLowPassCurve, kLowPassQ, kLowPassHz, kHighPassCurve, kHighPassQ, kHighPassHz};
    for (int32_t i = 0; i < kGivenCount && !reader.AtEnd(); ++i)
    {
        *values[i] = reader.Next();
        const bool curve = flags[i] == kLowPassCurve || flags[i] == kHighPassCurve;
        given_[flags[i]] = curve || *values[i] > 0.0;
    }
}

void ZAlgorithmConvoNoise::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    const double seconds = lengthGiven_ ? length_ : settings.decayTime;
    counts.ownSeconds += 2.0 * (std::isfinite(seconds) ? std::clamp(seconds, 0.0, 3600.0) : 0.0);
}

void ZAlgorithmConvoNoise::Reset()
{
    for (auto& convolver : convolvers_)
        convolver->Cancel();
}

void ZAlgorithmConvoNoise::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    const ZAlgorithmSettings& s = context.settings;
    const double rate = s.sampleRate;
    const double seconds = lengthGiven_ ? length_ : s.decayTime;
    const double samples = std::nearbyint(seconds * rate);
    // 1.5 s at 48000 Hz gives 72000. A non-finite product becomes 0 and a negative one at most -1
    // or 0, which both mean an empty impulse.
    lengthSamples_ = std::isfinite(samples) ? int32_t(std::clamp(samples, -1.0, 2147483647.0)) : 0;
    // The factor keeps channels apart even when a draw repeats: a draw of 7 seeds channels 0 and 1
    // with 7 and 14.
    const uint32_t seed = uint32_t(uint64_t(channel + 1) * context.DrawNodeRandom());
    while (int32_t(convolvers_.size()) <= channel)
        convolvers_.push_back(std::make_unique<ZNoiseConvolver>());
    ZNoiseConvolver& convolver = *convolvers_[size_t(channel)];
    // Must be read before SetSettings below overwrites the stored length, or a first build would
    // no longer be recognised.
    const bool buildNow = convolver.GetSettings().length <= 0 || std::abs(convolver.GetSampleRate() - rate) >= 1e-10;

    ZNoiseImpulseSettings next;
    next.length = lengthSamples_;
    next.seed = seed;
    next.shape = shape_;
    next.sampleRate = rate;
    const bool high = ZAlgorithmDamping::HighOn(s);
    const bool low = ZAlgorithmDamping::LowOn(s);
    // The high dampening panel drives the low-pass and the low panel the high-pass. Values from
    // the text replace the panel's frequency and Q but do not switch a filter on.
    next.lowPassHz = high ? (given_[kLowPassHz] ? lowPassHz_ : ZAlgorithmDamping::HighFrequency(s)) : 100000.0;
    next.lowPassQ = high ? (given_[kLowPassQ] ? lowPassQ_ : ZAlgorithmDamping::HighQ(s)) : 100000.0;
    next.lowPassCurve = given_[kLowPassCurve] ? lowPassCurve_ : 0.0;
    next.highPassHz = low ? (given_[kHighPassHz] ? highPassHz_ : ZAlgorithmDamping::LowFrequency(s)) : 0.0;
    next.highPassQ = low ? (given_[kHighPassQ] ? highPassQ_ : ZAlgorithmDamping::LowQ(s)) : 0.0;
    next.highPassCurve = given_[kHighPassCurve] ? highPassCurve_ : 0.0;
    highPassCurve_ = next.highPassCurve;

    const bool changed = convolver.SetSettings(next);
    // Configuration runs on the audio thread: a minute of impulse is never generated there.
    if (buildNow)
        convolver.BuildInBackground();
    else if (changed)
        convolver.RequestBuild();
}

void ZAlgorithmConvoNoise::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (channel < 0 || channel >= GetConvolverCount())
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    convolvers_[size_t(channel)]->ProcessBlock(input, output, n);
}

void ZAlgorithmConvoNoise::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    for (int32_t c = 0; c < channels; ++c)
        ProcessChannel(c, inputs[c], outputs[c], n);
}
