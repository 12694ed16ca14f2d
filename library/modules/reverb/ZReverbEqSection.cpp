/*
 * Filters a block in place through the inherited engine, then adds soft saturation with a
 * waveshaper. Setup sizes the state and raises the changed flag; the next processed block takes
 * that flag and pushes Dry/Wet and Shift into the engine. While registered is false, both are
 * replaced by 1.0 and saturation is skipped.
 */
#include "library/modules/reverb/ZReverbEqSection.h"

#include <cmath>
#include <memory>

const char* const ZReverbEqSection::kLocationNames[kLocationCount] = {"Input", "Input after dynamics", "Reverb",
                                                                      "Reverb after dynamics", "Output"};

ZReverbEqSection::ZReverbEqSection()
    : dryWet(std::make_unique<ZBoundPercent>(ZValueBinding<double>(1.0), 0.0, 1.0)),
      softSaturation(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.0), 0.0, 1.0)),
      shift(std::make_unique<ZBoundDouble>(ZValueBinding<double>(0.0), -24.0, 24.0)),
      location(kLocationNames, kLocationCount, int32_t(Location::Reverb))
{
    shift.GetValue().SetFormat(ZString("{0;+.02}"));
    shaper.Setup(0, 0.0, true, false);
}

ZReverbEqSection::~ZReverbEqSection() = default;

void ZReverbEqSection::Setup(int32_t count, double sampleRate)
{
    Reset(count, sampleRate);
    shaperStates.assign(size_t(count < 1 ? 1 : count), ZWaveshaperState{});
    changed.store(true, std::memory_order_relaxed);
    if (analysis != nullptr)
        analysis->SetSampleRate(sampleRate);
}

void ZReverbEqSection::UpdateSection()
{
    if (channelCount <= 0)
        return;
    baseAmount = registered ? dryWet.GetEffectiveValue() : 1.0;
    // The constant is ln(2) / 12, so Shift counts semitones: 12 gives 2, -24 gives 0.25. Rounding
    // to float first keeps the engine's value equal to what GetFrequencyFactor returns.
    frequencyFactor = registered ? double(float(std::exp(shift.GetEffectiveValue() * 0.057762265046662105))) : 1.0;
    Update();
    ++changeCounter;
}

void ZReverbEqSection::ProcessSection(float* const* buffers, const float* const* sideChain, int32_t n, int32_t count)
{
    // Read before the exchange: most blocks find nothing changed, and a plain load costs no locked write.
    if (changed.load(std::memory_order_relaxed) && changed.exchange(false, std::memory_order_relaxed))
        UpdateSection();
    Process(buffers, sideChain, buffers, n, count);
    if (!registered)
        return;
    const double amount = softSaturation.GetEffectiveValue();
    double start = amount;
    double step = 0.0;
    // A changed amount ramps across the block: from 0 to 0.5 over 100 samples the step is 0.005. A
    // drop to 0 still takes this branch once, so the saturation fades out before later blocks
    // return early.
    if (std::fabs(amount - previousSaturation) >= 1e-10)
    {
        start = previousSaturation;
        step = (amount - previousSaturation) / double(n);
        previousSaturation = amount;
    }
    else if (amount <= 1e-10)
        return;
    for (int32_t c = 0; c < count && size_t(c) < shaperStates.size(); ++c)
        shaper.ProcessRamp(shaperStates[size_t(c)], buffers[c], buffers[c], n, start, step);
}
