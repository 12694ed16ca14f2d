#include "library/modules/reverb/ZReverbDynamics.h"

#include <memory>

const char* const ZReverbDynamics::kReleaseModeNames[kReleaseModeCount] = {"Manual",   "Automatic", "Automatic fast",
                                                                           "Linear 1", "Linear 2",  "Opto"};

namespace
{
std::unique_ptr<ZBoundDouble> Decibels(double minimum, double maximum)
{
    return ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), minimum, maximum);
}
}  // namespace

ZReverbDynamics::ZReverbDynamics(ZAudioPluginRoot*)
    : dryWet(std::make_unique<ZBoundPercent>(ZValueBinding<double>(1.0), 0.0, 1.0)),
      rmsLength(std::make_unique<ZBoundTimeOff>(ZValueBinding<double>(0.001), 0.0, 1.0)), gainIn(Decibels(-24.0, 24.0)),
      gainOut(Decibels(-24.0, 24.0)), attack(std::make_unique<ZBoundTime>(ZValueBinding<double>(0.01), 0.0, 10.0)),
      release(std::make_unique<ZBoundTime>(ZValueBinding<double>(0.1), 0.0, 10.0)),
      releaseMode(kReleaseModeNames, kReleaseModeCount, 0),
      peakHold(std::make_unique<ZBoundTime>(ZValueBinding<double>(0.0), 0.0, 1.0)),
      lookAhead(std::make_unique<ZBoundTimeOffQuartic>(ZValueBinding<double>(0.0), 0.0, 1.0)),
      frequencyMin(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(20.0), 20.0, 20000.0)),
      frequencyMax(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(20000.0), 20.0, 20000.0)),
      gateThreshold(std::make_unique<ZBoundGain>(ZValueBinding<double>(0.4), 0.01, 1.0)),
      gateRatio(std::make_unique<ZBoundRatio>(ZValueBinding<double>(8.0), 1.0, 20.0)),
      gateKnee(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.5), 0.0, 1.0)), gateRange(Decibels(1.0, 96.0)),
      compThreshold(std::make_unique<ZBoundGain>(ZValueBinding<double>(0.5), 0.01, 1.0)),
      compRatio(std::make_unique<ZBoundRatio>(ZValueBinding<double>(2.0), 1.0, 20.0)),
      compKnee(std::make_unique<ZBoundPercent>(ZValueBinding<double>(0.5), 0.0, 1.0)),
      compRange(std::make_unique<ZBoundMaxText>(ZValueBinding<double>(96.0), 1.0, 96.0))
{
    processor.SetDefaults();
}

void ZReverbDynamics::ResetChannels(int32_t count, double sampleRate)
{
    if (count < 0)
        count = 0;
    channels.SetCount(count, false);
    channels.SetCapacity(count);
    while (channels.GetCount() < count)
        channels.Append();
    processor.UpdateSideChainFilters(sampleRate);
    for (int32_t c = 0; c < channels.GetCount(); ++c)
        processor.ResetChannel(channels[c]);
    prepared = false;
}
