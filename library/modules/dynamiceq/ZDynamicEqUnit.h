#pragma once
// A processing unit of the dynamic equaliser: one band, or one harmonic copy of a band, or the single listen
// unit, with its filter sets (one per channel when the channels are processed apart), the contribution filter
// that feeds its detector, the detector's band-pass and the settings of the dynamics path.
//
// Set up by the equaliser's Update under the owner's processing lock (allocates when sets grow); read by the
// block processing.

#include "library/modules/dynamiceq/ZEqFilterSet.h"

#include <cstdint>
#include <vector>

class ZDynamicEqBand;
class ZBandDynamics;
class ZEnvelope;

class ZDynamicEqUnit
{
public:
    // Points of the compiled gain shape over the share 0 .. 1 of the level above the threshold.
    static constexpr int32_t kGainShapePoints = 257;
    // The graph editors' compiler of a gain-shape envelope: fills count values of the curve at x = MinX + (MaxX -
    // MinX) i / (count - 1); false when the envelope cannot be compiled. Until it is installed the gain shape
    // is not applied.
    using GainShapeCompiler = bool (*)(const ZEnvelope& shape, float* values, int32_t count);
    static GainShapeCompiler gainShapeCompiler;

    // channelGains: the running gain of each channel (dB) or null; channelEnabled the band's two switches.
    void Setup(const ZBandDynamics& dynamics, ZDynamicEqBand* band, int32_t bandType, double gainDb, double rangeDb,
               double runningGainDb, const double* channelGains, double frequencyHz, int32_t channelCount,
               double sampleRateHz, double q, double width, double order, bool left, bool right,
               double detectorFrequencyHz, double detectorQ, double detectorWidth);
    void SetupStatic(bool sideChainOn, int32_t code, double gainDb, double frequencyHz, double sampleRateHz, double q,
                     double width, double order);
    void SetupListen(const ZBandDynamics& dynamics, int32_t bandType, double gainDb, double frequencyHz,
                     double sampleRateHz, double q, double width, double order);

    // Every setting back to its default, the storage of the sets, grids and curves kept: the unit list keeps
    // its units from update to update, so that an update on the audio thread allocates only when it grows.
    void Recycle();

    // The set that runs on a channel.
    ZEqFilterSet& SetFor(int32_t channel) { return sets[perChannel ? size_t(channel) : 0]; }
    bool AppliesTo(int32_t channel) const { return channelEnabled[channel & 1]; }

    bool perChannel = false;
    std::vector<ZEqFilterSet> sets = std::vector<ZEqFilterSet>(1);
    bool channelEnabled[2] = {true, true};
    int32_t mode = 0;
    int32_t shape = 0;
    ZEqFilterSet contribution;
    ZDynamicEqBand* band = nullptr;
    int32_t copy = 0;  // which of its band's units: 0 the band's own, k its k-th harmonic copy
    ZEqUnitKey Key() const { return ZEqUnitKey{band, copy}; }
    double gain = 0.0;  // dB
    double depth = 0.0;  // dB after compensation
    double range = 0.0;  // dB
    float threshold = 0.0f;  // on the shape's scale
    float levelGain = 1.0f;
    bool levelGainOn = false;
    bool transientOn = false;
    float transientAmount = 0.0f;
    static constexpr double kTransientWindow = 0.01;  // s
    double transientWindow = kTransientWindow;  // s
    double transientSampleRate = 0.0;  // Hz
    double transientRateFactor = 0.0;  // sample rate / 44100
    double transientNormaliser = 0.0;
    int32_t transientLengths[2] = {1, 1};  // samples of the recent and the lagging moving mean
    double linkChannels = 1.0;
    int32_t detectorDelay = 0;  // samples
    bool linkGridOn = false;
    std::vector<std::vector<float>> linkGrid;
    bool isStatic = false;
    bool inputMeasurement = false;
    bool sideChain = false;
    bool dynamic = false;
    bool detectorHighPassOn = false;
    bool detectorLowPassOn = false;
    ZFilterCoefficients detectorHighPass;
    ZFilterCoefficients detectorLowPass;
    bool gainShapeOn = false;
    std::vector<float> gainShape;  // kGainShapePoints values, shift and scale applied
    double detectorAttack = 0.0;  // s, as given to the unit's detector
    double detectorRelease = 0.0;  // s
};
