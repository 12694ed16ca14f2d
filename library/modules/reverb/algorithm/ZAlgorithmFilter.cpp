/*
 * Runs one filter section per channel, with coefficients, state and a designed flag held in
 * parallel arrays in the base class. SetParameters parses semicolon-separated text into members,
 * Configure turns them and the sample rate into a section, and ProcessChannel then filters with
 * it, so parameters must be set before Configure to take effect. The plain, shelf and all-pass
 * nodes design once per Configure, while the modulated all-pass stores base values and redesigns
 * its section as it processes. A channel without a design has its input copied to its output.
 */
#include "library/modules/reverb/algorithm/ZAlgorithmFilter.h"

#include "library/dsp/filters/ZFilterDesign.h"
#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{
// The type names "filter" accepts; index = type number.
constexpr const char* kTypeNames[10] = {"Peak",     "PeakAnalog", "LowShelf",  "HighShelf", "LowPass",
                                        "HighPass", "LowPass6",   "HighPass6", "BandPass",  "Notch"};

// The result goes unchanged to ZFilterDesign::Design, so the order of the name table must agree
// with the filter type numbers. Case is ignored: "notch" gives 9.
int32_t TypeOfName(const ZString& name)
{
    for (int32_t i = 0; i < 10; ++i)
        if (name.EqualsNoCase(ZString::FromCString(kTypeNames[i])))
            return i;
    return 0;
}

// Squaring the draw favours low Q values. With maxQ 1 a draw of 0.5 gives 0.05 + 0.25 * 0.95 =
// 0.2875, well under the midpoint. A maxQ below 0.05 turns the range round, so that larger draws
// then lower the Q from 0.05 towards maxQ.
double RandomQ(ZAlgorithmBuildContext& context, double maxQ)
{
    const double u = ZAlgorithmDraw::Unit(context);
    return 0.05 + u * u * (maxQ - 0.05);
}
}

void ZAlgorithmFilterBase::Reset() { std::fill(states_.begin(), states_.end(), ZFilterSectionState()); }

const ZFilterCoefficients* ZAlgorithmFilterBase::GetSection(int32_t channel) const
{
    // The flag is needed beside the range test: configuring channel 3 first also creates entries 0
    // to 2, which have no design yet.
    if (channel < 0 || channel >= int32_t(designed_.size()) || !designed_[size_t(channel)])
        return nullptr;
    return &sections_[size_t(channel)];
}

// The three arrays grow together, so one index is valid in all of them. A later call may
// reallocate the storage, so use the returned reference at once and do not keep it.
ZFilterCoefficients& ZAlgorithmFilterBase::Section(int32_t channel)
{
    ZAlgorithmBlock::GrowTo(sections_, channel);
    ZAlgorithmBlock::GrowTo(states_, channel);
    ZAlgorithmBlock::GrowTo(designed_, channel, uint8_t(0));
    designed_[size_t(channel)] = 1;
    return sections_[size_t(channel)];
}

void ZAlgorithmFilterBase::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (n <= 0)
        return;
    // A shelf switched off by a later Configure can still hold its earlier design, so the flag is
    // tested as well as the section.
    if (!enabled_ || GetSection(channel) == nullptr)
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    ZVectorKernels::Biquad(&sections_[size_t(channel)], &states_[size_t(channel)], input, output, n);
}

// A field missing from the end of the text leaves its member as it was. "1000;HighShelf;0.7;3"
// gives 1000 Hz, type 3, Q 0.7 and 3 dB.
void ZAlgorithmFilter::SetParameters(ZString text)
{
    ZParameterReader reader(text);
    frequencyHz_ = std::max(reader.Next(), 1.0);
    if (reader.AtEnd())
        return;
    // The type field is a name, not a number: read it before the reader moves past it.
    const int32_t separator = text.Find(u';');
    ZString rest = text.Mid(separator + 1, text.Length());
    const int32_t end = rest.Find(u';');
    filterType_ = TypeOfName(end < 0 ? rest : rest.Left(end));
    // Steps over the name and discards the number, so that the next read yields Q.
    reader.Next();
    if (reader.AtEnd())
        return;
    q_ = std::clamp(reader.Next(), 0.01, 100.0);
    if (reader.AtEnd())
        return;
    gainDb_ = std::clamp(reader.Next(), -100.0, 100.0);
}

void ZAlgorithmFilter::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    const double rate = context.settings.sampleRate;
    // The cap keeps the design frequency below half the sample rate: at 48000 Hz it is 23952 Hz.
    ZFilterDesign::Design(Section(channel), filterType_, gainDb_, std::min(frequencyHz_, 0.499 * rate), rate, q_);
}

void ZAlgorithmFilterShelf::SetParameters(ZString text)
{
    ZParameterReader reader(text);
    frequencySpread_ = std::max(reader.Next(), 1.0);
    if (!reader.AtEnd())
        qSpread_ = std::clamp(reader.Next(), 0.01, 100.0);
}

void ZAlgorithmFilterShelf::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    const ZAlgorithmSettings& s = context.settings;
    enabled_ = high_ ? ZAlgorithmDamping::HighOn(s) : ZAlgorithmDamping::LowOn(s);
    // Both draws come before the early return, so a disabled side or a negative channel uses as
    // many random values as an active one. A zero spread takes no draw and gives a factor of 1.
    // With a spread of 1, a draw of 0.5 multiplies the frequency by 2^0.5, about 1.414.
    const double frequencyFactor =
        std::abs(frequencySpread_) >= 1e-10 ? std::exp2(frequencySpread_ * ZAlgorithmDraw::Symmetric(context)) : 1.0;
    const double qFactor = std::abs(qSpread_) >= 1e-10 ? std::exp2(qSpread_ * ZAlgorithmDraw::Symmetric(context)) : 1.0;
    if (!enabled_ || channel < 0)
        return;
    const double rate = s.sampleRate;
    const double base = high_ ? ZAlgorithmDamping::HighFrequency(s) : ZAlgorithmDamping::LowFrequency(s);
    // The 20 Hz floor is applied last, after the cap just under half the sample rate.
    const double frequency = std::max(std::min(frequencyFactor * base, 0.49999 * rate), 20.0);
    const double q = qFactor * (high_ ? ZAlgorithmDamping::HighQ(s) : ZAlgorithmDamping::LowQ(s));
    const double gain = high_ ? ZAlgorithmDamping::HighGain(s) : ZAlgorithmDamping::LowGain(s);
    ZFilterDesign::Design(Section(channel), high_ ? ZFilterType::HighShelf : ZFilterType::LowShelf, gain, frequency,
                          rate, q);
}

void ZAlgorithmFilterA::ReadFrequencyAndQ(ZString text)
{
    ZParameterReader reader(text);
    frequencyHz_ = std::max(reader.Next(), 1.0);
    if (!reader.AtEnd())
        maxQ_ = std::clamp(reader.Next(), 0.01, 100.0);
}

void ZAlgorithmFilterA::SetParameters(ZString text) { ReadFrequencyAndQ(text); }

void ZAlgorithmFilterA::CountAutoValues(const ZAlgorithmSettings&, ZAutoValueCounts& counts) { counts.poolA += 3; }

void ZAlgorithmFilterA::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    enabled_ = true;
    const double frequency =
        std::abs(frequencyHz_) >= 1e-10 ? frequencyHz_ : ZAlgorithmValues::RandomFrequency(context);
    // The Q is drawn before the channel test, so a negative channel still consumes its random
    // values although it designs nothing.
    const double q = RandomQ(context, maxQ_);
    if (channel < 0)
        return;
    const double rate = context.settings.sampleRate;
    ZFilterDesign::Design(Section(channel), ZFilterType::AllPass, 0.0, std::min(frequency, 0.499 * rate), rate, q);
}

void ZAlgorithmFilterAMod::SetParameters(ZString text)
{
    ZParameterReader reader(text);
    frequencyDepth_ = std::clamp(reader.Next(), -10.0, 10.0);
    if (reader.AtEnd())
        return;
    qDepth_ = std::clamp(reader.Next(), -10.0, 10.0);
    if (reader.AtEnd())
        return;
    rateHz_ = reader.Next();
    // Makes Configure use the given rate, even one of 0, in place of a random one.
    rateGiven_ = true;
    if (reader.AtEnd())
        return;
    // The rest is the all-pass text: frequency;largest Q.
    for (int32_t skipped = 0; skipped < 3; ++skipped)
        text.Delete(0, text.Find(u';') + 1);
    // For "1;0;0.2;500;2" the three cuts leave "500;2", which is read as 500 Hz and a largest Q of
    // 2.
    ReadFrequencyAndQ(text);
}

void ZAlgorithmFilterAMod::Reset()
{
    ZAlgorithmFilterBase::Reset();
    std::fill(phases_.begin(), phases_.end(), 0.0);
}

void ZAlgorithmFilterAMod::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    if (channel < 0)
        return;
    enabled_ = true;
    // Kept because ProcessChannel redesigns the section without access to the build context.
    sampleRate_ = context.settings.sampleRate;
    ZAlgorithmBlock::GrowTo(baseFrequencies_, channel);
    ZAlgorithmBlock::GrowTo(qValues_, channel);
    ZAlgorithmBlock::GrowTo(phases_, channel, 0.0);
    ZAlgorithmBlock::GrowTo(phaseIncrements_, channel);
    baseFrequencies_[size_t(channel)] =
        std::abs(frequencyHz_) >= 1e-10 ? frequencyHz_ : ZAlgorithmValues::RandomFrequency(context);
    qValues_[size_t(channel)] = RandomQ(context, maxQ_);
    double rate = rateHz_;
    if (!rateGiven_)
    {
        const double u = ZAlgorithmDraw::Unit(context);
        // Squaring favours slow sweeps: a draw of 0.5 gives 0.35 Hz.
        rate = 0.1 + u * u;
    }
    // The step is in radians per sample; 0.2 Hz at 48000 Hz gives about 0.0000262.
    phaseIncrements_[size_t(channel)] = rate * 2.0 * std::numbers::pi / sampleRate_;
    // Designed per chunk while processing; the first design here keeps an unprocessed section valid.
    ZFilterDesign::Design(Section(channel), ZFilterType::AllPass, 0.0,
                          std::min(baseFrequencies_[size_t(channel)], 0.4999999999 * sampleRate_), sampleRate_,
                          std::max(std::min(qValues_[size_t(channel)], 10.0), 0.01));
}

void ZAlgorithmFilterAMod::SkipSilence(int32_t n)
{
    // The phase steps by the same 32-sample chunks as a block of n.
    for (size_t c = 0; c < phases_.size() && c < phaseIncrements_.size(); ++c)
    {
        // ProcessChannel leaves the phase of an undesigned channel alone, so it must stand still
        // here too.
        if (GetSection(int32_t(c)) == nullptr)
            continue;
        double phase = phases_[c];
        // Adding chunk by chunk repeats the floating-point rounding of ProcessChannel, which one
        // multiplication by n might not. For n = 70 the steps are 32, 32 and 6.
        for (int32_t done = 0; done < n; done += 32)
            phase += double(std::min(32, n - done)) * phaseIncrements_[c];
        phases_[c] = ZAlgorithmValues::WrapPhase(phase);
    }
}

void ZAlgorithmFilterAMod::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    if (GetSection(channel) == nullptr)
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    const size_t c = size_t(channel);
    double phase = phases_[c];
    constexpr int32_t kChunk = 32;
    for (int32_t done = 0; done < n; done += kChunk)
    {
        const int32_t chunk = std::min(kChunk, n - done);
        // The factor ln 2 turns the exponentials below into powers of two, so the depths count
        // octaves. With depth 1 and a base of 1000 Hz the sweep runs from 500 to 2000 Hz. The sine
        // is taken at the start of the chunk and held for all its samples.
        const double s = std::sin(phase) * std::numbers::ln2;
        const double frequency =
            std::max(std::min(std::exp(frequencyDepth_ * s) * baseFrequencies_[c], 0.49999 * sampleRate_), 20.0);
        const double q = std::max(std::min(std::exp(qDepth_ * s) * qValues_[c], 10.0), 0.01);
        ZFilterDesign::Design(sections_[c], ZFilterType::AllPass, 0.0, std::min(0.4999999999 * sampleRate_, frequency),
                              sampleRate_, q);
        // The state carries over from chunk to chunk while the coefficients change; clearing it
        // here would break the signal at each redesign.
        ZVectorKernels::Biquad(&sections_[c], &states_[c], input + done, output + done, chunk);
        phase += double(chunk) * phaseIncrements_[c];
    }
    // Wrapping once per call keeps the stored phase from growing without limit.
    phases_[c] = ZAlgorithmValues::WrapPhase(phase);
}
