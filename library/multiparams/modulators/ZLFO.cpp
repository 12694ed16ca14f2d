/*
 * Turns one modulator's source into values for the parameters linked to it, once per processing
 * sub-block. ProcessBlock advances a phase, reads the LFO shape there, mixes it with the running
 * mode's own source (level follower, envelope, randomizer or pitch detector) and writes the result
 * through the link list. Setup must run first: it resets the running state and sizes the buffers.
 * Changes from other threads reach the audio thread through atomic flags, which ProcessBlock
 * exchanges before using the settings. partLock_ guards the links and the processing lock guards
 * the delay ring.
 */
#include "library/multiparams/modulators/ZLFO.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/core/strings/ZValueText.h"
#include "library/multiparams/modulators/ZModulatorHost.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/config/ZPluginConfiguration.h"

#include <algorithm>
#include <cmath>

namespace
{
// The pitch range parameters hold log10 of a frequency, so these two are the exponents for 20 Hz
// and 20000 Hz. DetectPitch raises 10 to them.
constexpr double kLFOLog20 = 1.3010299956639813;
constexpr double kLFOLog20000 = 4.301029995663981;
constexpr double kLFOSqrtHalf = 0.7071067811865476;

// The order matters: DetectPitch hands the chosen index to the analysis as its search mode, so
// reordering the names would change what a chosen mode does.
const char* const kLFOPitchModes[3] = {"Robust", "Spectrum", "Loudest frequency"};

// DefineParameters hands these help texts to the parameters. The tags are part of the text and
// must stay balanced when the wording changes.
const char* const kLFOHelpFrequency = "<name>Frequency</name> defines the modulation speed.";
const char* const kLFOHelpSideChain =
    "<name>Side-chain input</name> makes the modulator analyze the side-chain input instead of the regular input.";
const char* const kLFOHelpPhase =
    "<name>Phase</name> defines the offset from zero of the signal curve. By default it is 75%, because when you look "
    "at common oscillator shapes, such as a sine or triangle, at position 75% its value is minimal. Then when you "
    "look at the right side, the value is growing up to the 25%, where it becomes the maximum.";
const char* const kLFOHelpInterval =
    "<name>Interval</name> defines the size of the interval from the oscillator shape in addition to "
    "<control>Phase</control>. As a result, phase defines where you start on the shape and interval specifies size "
    "of the window on the shape. Default value is 50% as for example sine grows from minimum to maximum in 50% of "
    "the period.";
const char* const kLFOHelpFollowerLFO =
    "<name>LFO modulation</name> defines the amount of LFO modulation to be applied in addition to the follower. "
    "With 0% the modulator uses only the follower; with 100% the modulator does the same job as if the modulator "
    "were in <value>Normal</value> mode. To set the LFO parameters switch to normal mode temporarily.";
const char* const kLFOHelpLevelMin =
    "<name>Level min</name> defines the minimum input level that is transformed into a modulator value of 0%. For "
    "example if you set the minimum / maximum levels to -50dB ... -20dB, then an input level of -50dB or lower "
    "results in a value of 0% and an input level at -20dB or above results in 100%.";
const char* const kLFOHelpLevelMax =
    "<name>Level max</name> defines the maximum input level that is transformed into a modulator value of 100%. For "
    "example if you set the minimum / maximum levels to -50dB ... -20dB, then an input level of -50dB or lower "
    "results in a value of 0% and an input level at -20dB or above results in 100%.";
const char* const kLFOHelpDelay = "<name>Delay</name> defines how much the follower output should be delayed. It is a "
                                  "powerful way to keep attacks intact for example.";
const char* const kLFOHelpThreshold =
    "<name>Maximize</name> enables threshold-based maximization. Normally the input signal is used to drive the "
    "level follower. In this mode however each input sample is treated as 0 or 1, depending on whether it is below "
    "or above the threshold. As a result you can get very fast and sharp transitions.";
const char* const kLFOHelpBandMin =
    "<name>Minimum</name> defines the high-pass filter cut-off frequency. The band-pass is disabled if both the "
    "minimum and maximum frequencies are set to their limits, thus from 20Hz to 20kHz.";
const char* const kLFOHelpBandMax =
    "<name>Maximum</name> defines the low-pass filter cut-off frequency. The band-pass is disabled if both the "
    "minimum and maximum frequencies are set to their limits, thus from 20Hz to 20kHz.";
const char* const kLFOHelpQ = "<name>Q</name> defines the bandwidth for the high-pass and low-pass filters.";
const char* const kLFOHelpTransient =
    "<name>Transient modulation</name> lets you detect transients and blend that detection with the control signal. "
    "This way you may let the modulator be controlled not by level (alone or in combination with pitch for "
    "example), but also by transients detected in either of these properties - level or pitch.";
const char* const kLFOHelpEnvelopeLFO =
    "<name>LFO modulation</name> defines the amount of LFO modulation applied in addition to the envelope. With 0% "
    "the modulator uses only the envelope; with 100% the modulator does the same job as if the modulator were in "
    "<value>Normal</value> mode. To set the LFO parameters switch to normal mode temporarily.";
const char* const kLFOHelpTrigger =
    "<name>Trigger</name> button servers for manual triggering. It can be associated to other modulators as well "
    "for example, so it enables you to trigger the envelope pretty much any way.";
const char* const kLFOHelpThresholdOn =
    "<name>Threshold On</name> defines the note-on level. When the input level rises above it the envelope is "
    "started. Then it stays into the sustain stage until the level falls below <reference>Threshold Off</reference> "
    "and the release stage is initiated.";
const char* const kLFOHelpThresholdOff =
    "<name>Threshold Off</name> defines the note off level. When the input level rises above <reference>Threshold "
    "On</reference>, the envelope is started. Then it stays into the sustain stage until the level falls below this "
    "threshold off and the release stage is initiated.";
const char* const kLFOHelpEnvelopeRMS =
    "<name>RMS length</name> defines the window length used for smoothing the input. In most cases the input "
    "waveform contains lots of separate peaks and short transients. All of them would generate note-on events and "
    "the spaces between them would similarly cause note-offs. RMS is used to smooth the input. The longer the "
    "window, the longer interval it takes and the longer delay it exhibits. If it is too short, unpredictable "
    "behaviour can be expected.";
const char* const kLFOHelpEnvelopeBandMin =
    "<name>Minimum</name> defines the high-pass filter cut-off frequency. The bandpass is disabled if both "
    "frequencies are set to their limits, thus from 20Hz to 20kHz.";
const char* const kLFOHelpEnvelopeBandMax =
    "<name>Maximum</name> defines the low-pass filter cut-off frequency.The bandpass is disabled if both frequencies "
    "are set to their limits, thus from 20Hz to 20kHz.";
const char* const kLFOHelpRandomLFO =
    "<name>LFO modulation</name> defines the amount of LFO modulation applied in addition to the random generator. "
    "With 0% the modulator uses only the randomizer; with 100% the modulator does the same job as if the modulator "
    "were in <value>Normal</value> mode. To set the LFO parameters switch to normal mode temporarily.";
const char* const kLFOHelpRandomSpeed =
    "<name>Speed</name> defines the speed of the random changes proportional to the "
    "current tempo. 0% means that the speed is the same as your song's tempo.";
const char* const kLFOHelpSmoothness =
    "<name>Smoothness</name> defines the amount of smoothing of the randomizer curve in order to minimize abrupt "
    "edges.";
const char* const kLFOHelpPitchLFO =
    "<name>LFO modulation</name> defines the amount of LFO modulation applied in addition to the pitch detector. "
    "With 0% the modulator uses only the pitch detector; with 100% the modulator does the same job as if the "
    "modulator were in <value>Normal</value> mode. To set the LFO parameters switch to normal mode temporarily.";
const char* const kLFOHelpFFT =
    "<name>FFT size</name> defines the resolution of the pitch detector (for 44/48kHz sampling rates, automatically "
    "converted when needed). The higher it is, the more accurate the pitch will be, but its response will also be "
    "slower.";

// A phase in cycles: "90° (25.0%)", typed in degrees.
class ZLFOPhaseValue : public ZBoundDouble
{
public:
    // The stored value is a fraction of a cycle. A phase uses a maximum of 1; an interval uses 2,
    // so its window can span two whole cycles of the shape.
    ZLFOPhaseValue(double defaultValue, double maximum)
        : ZBoundDouble(ZValueBinding<double>(defaultValue), 0.0, maximum)
    {
    }

protected:
    // Degrees are rounded to a whole number while the percentage keeps a decimal, so 0.75 shows as
    // 270° (75.0%) and 0.001 as 0° (0.1%).
    ZString FormatNumber(double v) const override
    {
        // Tiny remainders and a negative zero get a fixed text, so they can't show up with a minus
        // sign.
        if (std::fabs(v) < 1e-10)
            return ZString("0") + ZString(u"\u00b0") + ZString(" (0%)");
        return ZString::FromInteger(int64_t(std::nearbyint(v * 360.0))) + ZString(u"\u00b0") + ZString(" (") +
               ZString::FormatDouble(v * 100.0, 1) + ZString("%)");
    }
    // The number typed is read as degrees, even though the text shown also has a percentage: 270
    // gives 0.75. The second member tells the caller whether the number is usable.
    ZParsedNumber<double> ParseNumber(const ZString& text) const override
    {
        const double degrees = text.ToDouble();
        return {degrees / 360.0, std::isfinite(degrees)};
    }
};

// A linear gain shown in decibels, typed in decibels.
class ZLFOLinearGainValue : public ZBoundDouble
{
public:
    // The upper limit of 1 caps the gain at 0 dB.
    explicit ZLFOLinearGainValue(double defaultValue) : ZBoundDouble(ZValueBinding<double>(defaultValue), 0.0, 1.0) {}

protected:
    ZString FormatNumber(double v) const override { return FormatDecibels(v); }
    // Inverse of the decibel display: -20 gives exp(-2.3026) = 0.1 and 0 gives 1. An infinite or
    // NaN number is reported as unusable.
    ZParsedNumber<double> ParseNumber(const ZString& text) const override
    {
        const double db = text.ToDouble();
        return {std::exp(db * 0.11512925464970228), std::isfinite(db)};
    }
};

// A time in seconds starting at 0; the code multiplies it by the sample rate where it needs
// samples.
std::unique_ptr<ZBoundDouble> LFOTime(double def, double maximum)
{
    return std::make_unique<ZBoundTime>(ZValueBinding<double>(def), 0.0, maximum);
}

std::unique_ptr<ZBoundDouble> LFOPlain(double def, double lo, double hi)
{
    return std::make_unique<ZBoundDouble>(ZValueBinding<double>(def), lo, hi);
}

// Names, range, default and help; the key "~" keeps the generic parameter store away.
void LFODefine(ZValueParameter& p, const char* name, const char* shortName, double lo, double hi, double def,
               const char* help)
{
    // The constructor already gave the value a range and default. Writing them again lets Reset
    // bring an edited parameter back to its starting value.
    ZBoundDouble& v = p.GetValue();
    v.SetRange(lo, hi);
    v.SetDefault(def);
    v.Set(def);
    p.InitReal(nullptr, ZString(name), ZString("~"), ZString(help != nullptr ? help : ""));
    if (shortName != nullptr)
        p.SetShortName(ZString(shortName));
    // The processing code reads the effective value, not the stored one. Without these two writes
    // an earlier modulated value would survive a Reset.
    p.StoreEffective(def);
    p.SetPreviousEffective(def);
}

// Describes a switch that starts off. The explicit write of 0 also turns it off when Reset defines
// it a second time.
void LFODefineSwitch(ZSwitchParameter& p, const char* name, const char* help)
{
    p.InitSwitch(nullptr, ZString(name), ZString("~"), ZString(help), false, 0, false);
    p.SetNormalized(0.0);
}

// Unlike LFODefine this leaves the effective value alone, because the integer settings are read
// through GetCurrentValue.
void LFODefineInteger(ZIntegerParameter& p, const char* name, int32_t lo, int32_t hi, int32_t def, const char* help)
{
    ZBoundInt& v = p.GetValue();
    v.SetRange(lo, hi);
    v.SetDefault(def);
    v.Set(def);
    p.SetNames(nullptr, ZString(name), ZString("~"), ZString(help));
}

// H(z): the randomizer's hash of a step index, 0 .. 1.
double LFOHash(uint64_t z)
{
    // The product wraps modulo 2^64, and the shifts fold its upper bits into the low 16. One index
    // gives the same result every time, which makes the position-driven random curve repeatable.
    // Index 0 gives exactly 0, and both 0 and 1 can occur.
    const uint64_t w = z * 9191895789242668861ull;
    const uint64_t h = (w ^ (w >> 19) ^ (w >> 37)) & 0xFFFFu;
    return double(h) / 65535.0;
}

// Drops the low 16 bits of the draw. The value 0xFFFFFFFF is turned into 0 and the others pass
// unchanged.
uint64_t LFODraw32()
{
    const uint64_t r = ZRandomState::Draw() >> 16;
    return r == 0xFFFFFFFFull ? 0 : r;
}

double LFODrawUnit()
{
    // The factor is very nearly 1 / (2^32 - 1). As 0xFFFFFFFF is replaced by 0, the largest 32-bit
    // value left, 0xFFFFFFFE, still lands just below 1.
    const uint64_t r = ZRandomState::Draw() >> 16;
    return r == 0xFFFFFFFFull ? 0.0 : double(r) * (0x1p-32 + 0x1p-64);
}
}  // namespace

// ---- Sections ----

ZLFO::Follower::Follower()
    : Attack(LFOTime(0.01, 1)), Release(LFOTime(0.1, 10)), Hold(LFOTime(0, 10)), RMSLength(LFOTime(0.01, 1)),
      Delay(LFOTime(0, 10)), Phase(std::make_unique<ZLFOPhaseValue>(0.75, 1)),
      IntervalSize(std::make_unique<ZLFOPhaseValue>(0.5, 2)),
      LevelMin(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(-50), -120, 0)),
      LevelMax(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0), -120, 0)),
      Threshold(std::make_unique<ZLFOLinearGainValue>(0.025)),
      BandPassMin(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(20), 20, 20000)),
      BandPassMax(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(20000), 20, 20000)),
      BandPassQ(LFOPlain(kLFOSqrtHalf, 0.05, 10))
{
}

ZLFO::Envelope::Envelope()
    : Phase(std::make_unique<ZLFOPhaseValue>(0.75, 1)), IntervalSize(std::make_unique<ZLFOPhaseValue>(0.5, 2)),
      ThresholdOn(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(-40), -80, 0)),
      ThresholdOff(ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(-60), -80, 0)),
      DetectorAttack(LFOTime(0.01, 1)), DetectorRelease(LFOTime(0.01, 10)), DetectorHold(LFOTime(0.02, 10)),
      RMSLength(LFOTime(0.02, 1)),
      BandPassMin(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(20), 20, 20000)),
      BandPassMax(std::make_unique<ZBoundLogFrequency>(ZValueBinding<double>(20000), 20, 20000)),
      BandPassQ(LFOPlain(kLFOSqrtHalf, 0.05, 10))
{
}

// Speed is an exponent of 2 in RunRandomizer: 0 keeps the base speed, 1 doubles it, and the limits
// of -10 and 10 mean 1/1024 and 1024 times.
ZLFO::Randomizer::Randomizer()
    : Speed(LFOPlain(0, -10, 10)), Phase(std::make_unique<ZLFOPhaseValue>(0.75, 1)),
      IntervalSize(std::make_unique<ZLFOPhaseValue>(0.5, 2))
{
}

// The four frequency values are log10 exponents: the recognized range defaults to 10^1.699 = 50 Hz
// up to 10^3 = 1000 Hz. FFTSize is a power of two as well, so 12 stands for 4096 samples and the
// range 8 to 14 for 256 to 16384.
ZLFO::Pitch::Pitch()
    : MinFrequency(LFOPlain(kLFOLog20, kLFOLog20, kLFOLog20000)),
      MaxFrequency(LFOPlain(kLFOLog20000, kLFOLog20, kLFOLog20000)),
      MinFrequencyRec(LFOPlain(1.6989700043360187, kLFOLog20, kLFOLog20000)),
      MaxFrequencyRec(LFOPlain(3, kLFOLog20, kLFOLog20000)), DetectionMode(kLFOPitchModes, 3, 0),
      Stabilization(LFOTime(0.01, 1)), Threshold(std::make_unique<ZLFOLinearGainValue>(0.1)),
      FFTSize(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(12), 8, 14)),
      ShiftOctaves(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(0), -10, 10)),
      ShiftSemitones(std::make_unique<ZBoundInt>(ZValueBinding<int32_t>(0), -24, 24)),
      ShiftCents(LFOPlain(0, -100, 100))
{
    ShiftCents.GetValue().SetFormat(ZString("{+0.1}"));
}

// ---- Construction ----

ZLFO::ZLFO(ZAudioPlugin& owner, ZModulatorHost* host)
    : ZModulationPart(&owner),
      Frequency(std::make_unique<ZBoundFrequencyQuartic>(ZValueBinding<double>(1), 0.001, 100)),
      Sync(ZTempoSync::kOfferPhase | ZTempoSync::kOfferCount), plugin_(owner), host_(host)
{
    Signal.Owner = this;
    Sync.DefineParameters(nullptr);
    // Runs before the change handlers below are connected, so writing the defaults can't call
    // them. It asks for the owner's input port count, which must be known by now.
    Reset();
    // The shape section: the harmonic generator's parameters and the host visibility of points and harmonics
    // are off for modulators; the product options come from the plug-in's definition.
    ShapeSection.tag = std::max(versionStamp, 5);
    ShapeSection.sectionOptions &=
        uint8_t(~(ZLFOShapeSection::kSectionHarmonicGenerator | ZLFOShapeSection::kSectionPointsVisible |
                  ZLFOShapeSection::kSectionHarmonicsVisible));
    const ZPluginFeatureOptions& features = owner.GetFeatureOptions();
    // The array is positional: each entry belongs to the section option with the same index, so a
    // new option has to go in at its own place.
    const uint8_t shapeOptions[ZLFOShapeSection::kProductOptionCount] = {
        features.oscAutomateStepSequencer,
        features.oscAutomateCustomShape,
        features.oscAutomateTransform,
        features.oscAutomateShapeHarmonics,
        features.oscAutomateHarmonics,
        features.modulatorAutomateShape,
        0,
        0,
    };
    ShapeSection.Attach(&owner, &Signal, ZString(), false, shapeOptions,
                        ZPluginConfiguration::ReadPluginConfiguration().acm != 0);
    Sync.Recalculate();
    // The detector times only raise a flag when they change, and ProcessBlock applies them at its
    // next sub-block. The band edges and Q need no handler because ProcessFollower compares them
    // with the filter's values on each call.
    for (ZParameter* p : {static_cast<ZParameter*>(&follower.Attack), static_cast<ZParameter*>(&follower.Release),
                          static_cast<ZParameter*>(&follower.Hold), static_cast<ZParameter*>(&follower.RMSLength),
                          static_cast<ZParameter*>(&follower.Delay)})
        p->GetEffectiveChangedEvent().Connect(this, &ZLFO::OnFollowerTimeChanged);
    for (ZParameter* p :
         {static_cast<ZParameter*>(&envelope.DetectorAttack), static_cast<ZParameter*>(&envelope.DetectorRelease),
          static_cast<ZParameter*>(&envelope.DetectorHold), static_cast<ZParameter*>(&envelope.RMSLength)})
        p->GetEffectiveChangedEvent().Connect(this, &ZLFO::OnEnvelopeTimeChanged);
    Enabled.GetEffectiveChangedEvent().Connect(this, &ZLFO::OnEnabledEvent);
}

ZLFO::~ZLFO() = default;

// Can run on whichever thread changes the effective value. Off the audio thread, a delay beyond
// the reserve tries to enlarge the ring at once. If the processing lock is busy nothing is
// enlarged here, and ProcessUpdate tries again.
void ZLFO::OnFollowerTimeChanged(ZParameterEventPayload*)
{
    // An editor's longer "Delay" gets its ring here, so that the audio thread's update allocates nothing.
    if (!ZAudioPluginBase::IsAudioThread() &&
        GetFollowerDelaySamples() > followerDelayReserve_.load(std::memory_order_relaxed))
        TryReserveFollowerDelay();
    // Raised after the attempt to enlarge the ring, so a sub-block that sees the flag can already
    // use the larger reserve.
    followerTimesChanged.store(true);
}
// ProcessBlock takes this flag in the MIDI envelope mode, where it rebuilds the envelope and
// updates the detector together.
void ZLFO::OnEnvelopeTimeChanged(ZParameterEventPayload*) { envelopeTimesChanged.store(true); }
void ZLFO::OnEnabledEvent(ZParameterEventPayload*) { OnEnabledChanged(); }

bool ZLFO::HasAudioInput() const { return plugin_.GetInputPortCount() > 0; }

// Without an input port there is no signal to follow, so the follower and pitch modes run as the
// plain LFO. The MIDI envelope keeps running, since notes and the Trigger switch can still drive
// it. The chosen mode itself isn't changed.
int32_t ZLFO::GetRunningMode() const
{
    if (!HasAudioInput() && (mode == kEnvelope || mode == kPitch))
        return kNormal;
    return mode;
}

ZString ZLFO::GetGroupName() const
{
    // index counts from 0 and the name from 1, so index 0 is shown as "Mod 1".
    return ZString::AppendWithDash(ZString("Modulators"), ZString("Mod ") + ZString::FromInteger(index + 1));
}

void ZLFO::ClearLinks() { ZModulationPart::ClearLinks(); }

// Writes names, ranges, defaults and the plain settings back to their starting state; Reset relies
// on it. The audio-driven parameters are defined only with an input port. RegisterParameters tests
// the same condition, and the two lists must stay in step.
void ZLFO::DefineParameters()
{
    const bool audio = HasAudioInput();
    Enabled.InitSwitch(nullptr, ZString("Enabled"), ZString("~"), ZString(), false, 0, false);
    Enabled.SetNormalized(0.0);
    LFODefine(Frequency, "Frequency", nullptr, 0.001, 100, 1, kLFOHelpFrequency);
    LFODefineSwitch(SideChain, "Side-chain", kLFOHelpSideChain);
    LFODefineSwitch(MIDIReset, "MIDI reset parameter", "");
    MIDIReset.SetFlagBits(ZParameter::kFlagHostVisible, false);

    Follower& f = follower;
    if (audio)
    {
        LFODefine(f.LFOModulation, "LFO modulation", nullptr, 0, 1, 0, kLFOHelpFollowerLFO);
        f.maximize = false;
        // Mode 2 is the decibel mapping in MapFollower.
        f.followerMode = 2;
        LFODefine(f.LevelMin, "Level min", nullptr, -120, 0, -50, kLFOHelpLevelMin);
        LFODefine(f.LevelMax, "Level max", nullptr, -120, 0, 0, kLFOHelpLevelMax);
        LFODefine(f.Attack, "Attack", nullptr, 0, 1, 0.01, nullptr);
        LFODefine(f.Release, "Release", nullptr, 0, 10, 0.1, nullptr);
        LFODefine(f.Hold, "Hold", nullptr, 0, 10, 0, nullptr);
        LFODefine(f.RMSLength, "RMS length", nullptr, 0, 1, 0.01, nullptr);
        LFODefine(f.Delay, "Delay", nullptr, 0, 10, 0, kLFOHelpDelay);
        f.Delay.SetFlagBits(ZParameter::kFlagImmediate);
        f.releaseTimeMode = 0;
        f.project = false;
        LFODefine(f.Phase, "Phase", nullptr, 0, 1, 0.75, kLFOHelpPhase);
        LFODefine(f.IntervalSize, "Interval size", nullptr, 0, 2, 0.5, kLFOHelpInterval);
        LFODefine(f.Threshold, "Threshold", nullptr, 0, 1, 0.025, kLFOHelpThreshold);
        LFODefine(f.BandPassMin, "Bandpass min", "Min", 20, 20000, 20, kLFOHelpBandMin);
        LFODefine(f.BandPassMax, "Bandpass max", "Max", 20, 20000, 20000, kLFOHelpBandMax);
        LFODefine(f.BandPassQ, "Bandpass Q", "Q", 0.05, 10, kLFOSqrtHalf, kLFOHelpQ);
        f.BandPassQ.GetValue().SetFormat(ZString("{0.4}"));
        LFODefine(PitchModulation, "Pitch modulation", nullptr, 0, 1, 0, nullptr);
        LFODefine(TransientModulation, "Transient modulation", nullptr, 0, 1, 0, kLFOHelpTransient);
    }

    Envelope& e = envelope;
    LFODefine(e.LFOModulation, "LFO modulation", nullptr, 0, 1, 0, kLFOHelpEnvelopeLFO);
    // Source 0 leaves the envelope to MIDI notes. With an input port it becomes 1 below, the level
    // trigger, and ProcessNote then passes over envelope notes.
    e.triggerSource = 0;
    // Action 4 releases the envelope in ApplyAction. For notes, ProcessNote lets it through only
    // when the last held one goes.
    e.actionOff = 4;
    LFODefineSwitch(e.Trigger, "Trigger", kLFOHelpTrigger);
    // These replace the envelope's general defaults: 20 ms attack, 200 ms release and full
    // sustain. They have to be in the stored block before FinishCreation sets up the envelope
    // parameters, which take their defaults from there.
    e.adsr.stored[ZADSR::kAttack] = 0.02;
    e.adsr.stored[ZADSR::kRelease] = 0.2;
    e.adsr.stored[ZADSR::kSustain] = 1;
    e.adsr.ImmediateRelease = false;
    // No parameter set commits the envelope's block yet: the reset values take effect at once.
    e.adsr.CopyStoredToEffective();
    if (audio)
    {
        e.triggerSource = 1;
        LFODefine(e.ThresholdOn, "Threshold on", nullptr, -80, 0, -40, kLFOHelpThresholdOn);
        LFODefine(e.ThresholdOff, "Threshold off", nullptr, -80, 0, -60, kLFOHelpThresholdOff);
        LFODefine(e.DetectorAttack, "Detector Attack", "Attack", 0, 1, 0.01, nullptr);
        LFODefine(e.DetectorRelease, "Detector Release", "Release", 0, 10, 0.01, nullptr);
        e.releaseTimeMode = 0;
        LFODefine(e.DetectorHold, "Detector Hold", nullptr, 0, 10, 0.02, nullptr);
        LFODefine(e.RMSLength, "RMS length", nullptr, 0, 1, 0.02, kLFOHelpEnvelopeRMS);
        LFODefine(e.BandPassMin, "Bandpass min", "Min", 20, 20000, 20, kLFOHelpEnvelopeBandMin);
        LFODefine(e.BandPassMax, "Bandpass max", "Max", 20, 20000, 20000, kLFOHelpEnvelopeBandMax);
        LFODefine(e.BandPassQ, "Bandpass Q", "Q", 0.05, 10, kLFOSqrtHalf, kLFOHelpQ);
        e.BandPassQ.GetValue().SetFormat(ZString("{0.4}"));
    }
    e.project = false;
    LFODefine(e.Phase, "Phase", nullptr, 0, 1, 0.75, kLFOHelpPhase);
    LFODefine(e.IntervalSize, "Interval size", nullptr, 0, 2, 0.5, kLFOHelpInterval);

    Randomizer& r = randomizer;
    LFODefine(r.LFOModulation, "LFO modulation", nullptr, 0, 1, 0, kLFOHelpRandomLFO);
    LFODefine(r.Speed, "Speed", nullptr, -10, 10, 0, kLFOHelpRandomSpeed);
    // Half way through -10 to 10 lies 0, the unchanged speed, so the control's origin sits at its
    // default.
    r.Speed.GetValue().SetOriginFraction(0.5);
    LFODefine(r.Smoothness, "Smoothness", nullptr, 0, 1, 1, kLFOHelpSmoothness);
    r.randomMode = 0;
    r.eachTargetDifferent = r.syncToLFO = r.project = false;
    LFODefine(r.Phase, "Phase", nullptr, 0, 1, 0.75, kLFOHelpPhase);
    LFODefine(r.IntervalSize, "Interval size", nullptr, 0, 2, 0.5, kLFOHelpInterval);
    r.trueRandom = false;
    // All bits set is an index that ordinary steps don't reach. The first true-random sub-block
    // therefore sees a new step and draws a seed.
    lastStep = ~uint64_t(0);

    if (audio)
    {
        Pitch& p = pitch;
        LFODefine(p.LFOModulation, "LFO modulation", nullptr, 0, 1, 0, kLFOHelpPitchLFO);
        LFODefineInteger(p.ShiftOctaves, "Shift octaves", -10, 10, 0,
                         "<name>Octaves</name> shifts the detected pitch by the specified number of octaves.");
        LFODefineInteger(p.ShiftSemitones, "Shift semitones", -24, 24, 0,
                         "<name>Semitones</name> shifts the detected pitch by the specified number of semitones.");
        LFODefine(p.ShiftCents, "Shift cents", nullptr, -100, 100, 0,
                  "<name>Cents</name> shifts the detected pitch by the specified number of cents of a semitone. The "
                  "actual pitch change is the sum of these 3 control values.");
        LFODefine(p.MinFrequency, "Min frequency", nullptr, kLFOLog20, kLFOLog20000, kLFOLog20, nullptr);
        LFODefine(p.MaxFrequency, "Max frequency", nullptr, kLFOLog20, kLFOLog20000, kLFOLog20000, nullptr);
        LFODefine(p.MinFrequencyRec, "Min recognized frequency", "Min recognized", kLFOLog20, kLFOLog20000,
                  1.6989700043360187, nullptr);
        LFODefine(p.MaxFrequencyRec, "Max recognized frequency", "Max recognized", kLFOLog20, kLFOLog20000, 3, nullptr);
        // This one has a real key instead of "~", so it isn't kept away from the generic parameter
        // store.
        p.DetectionMode.InitChoice(nullptr, ZString("Pitch detection mode"), ZString("PitchDetectionMode"), ZString(),
                                   0);
        LFODefine(p.Stabilization, "Stabilization", nullptr, 0, 1, 0.01, nullptr);
        LFODefine(p.Speed, "Speed", nullptr, 0, 1, 0.75, nullptr);
        LFODefine(p.Threshold, "Threshold", nullptr, 0, 1, 0.1, nullptr);
        LFODefine(p.Accuracy, "Detection accuracy", nullptr, 0, 1, 0.8,
                  "<name>Accuracy</name> defines how quickly and accurately the detector will work at the expense "
                  "of higher CPU usage.");
        LFODefineInteger(p.FFTSize, "FFT size", 8, 14, 12, kLFOHelpFFT);
        p.autoTune = false;
        LFODefine(p.AutoTuneSpeed, "Auto-tune speed", nullptr, 0, 1, 0.5, nullptr);
        LFODefine(p.AutoTuneDepth, "Auto-tune depth", nullptr, 0, 1, 0.5, nullptr);
    }
}

// Back to the state after construction. It waits for partLock_, while ProcessBlock only tries that
// lock, so audio skips writing to the links instead of stalling.
void ZLFO::Reset()
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(partLock_);
        links_.clear();
        links_.shrink_to_fit();
    }
    // Cleared before the parameters are redefined: switching Enabled off there may call
    // OnEnabledChanged, which then returns early and restores nothing.
    lastEnabled = false;
    restoreWhenDisabled = false;
    phaseSyncGroup = 0;
    // The shape parameter block is built only when asked for.
    Signal.Assignable = false;
    feedbackChannel = 0;
    arpReset = false;
    previousMIDIReset = false;
    mode = kNormal;
    transientMode = 0;
    phase = 1;
    followerValue = envelopeValue = 0;
    DefineParameters();
    // Cleared last, because the defaults just written can raise both flags through the handlers.
    // Setup applies the detector settings without looking at them.
    followerTimesChanged.store(false);
    envelopeTimesChanged.store(false);
}

// Second stage of creation, off the audio thread. ProcessNote ignores notes while Suspended is
// set, so clearing it here lets them in.
void ZLFO::FinishCreation()
{
    Suspended.store(false);
    // Repeats the constructor's tag, because versionStamp may have been given its value since
    // then.
    ShapeSection.SetTag(std::max(versionStamp, 5));
    envelope.adsr.EnsureTremoloGenerator();
    // Binds the envelope parameters to the blocks that DefineParameters has filled, so it has to
    // follow the Reset in the constructor.
    envelope.parameters.Setup(envelope.adsr);
}

bool ZLFO::UpdateRangeParameters()
{
    // Both updates always run; their results are combined only at the end. The return value is
    // true when the base class reports a change or the shape's parameter block has appeared or
    // gone.
    bool changed = ZModulationPart::UpdateRangeParameters();
    const bool hadBlock = ShapeSection.GetBlock() != nullptr;
    ShapeSection.UpdateParameterBlock(ZPluginConfiguration::ReadPluginConfiguration().acm != 0);
    return (hadBlock != (ShapeSection.GetBlock() != nullptr)) || changed;
}

// Climbs to the outermost plug-in, so that the check covers links held at any level of nesting.
// The answer isn't used here; the call is made for its effect on the section.
void ZLFO::ReleaseUnusedShapeParameters()
{
    ZAudioPluginBase* top = &plugin_;
    while (top->GetHostPlugin() != nullptr)
        top = top->GetHostPlugin();
    ShapeSection.IsAnyParameterModulated(*top);
}

// ---- Registration ----

void ZLFO::RegisterParameters(ZAudioPluginBase& plugin)
{
    const int32_t v = versionStamp;
    // A registration number is the larger of the modulator's own stamp and the parameter's
    // minimum. With a stamp of 80, at(71) gives 80 and at(110000) gives 110000.
    auto at = [v](int32_t k) { return std::max(v, k); };
    // Registered for the editor, the links and the stored state, never as host parameters.
    auto add = [&](ZParameter& p, const ZString& group, int32_t number)
    { plugin.AddParameterWithOptions(&p, group, number, 0, true); };
    const ZString m = GetGroupName();
    add(Enabled, m, v);
    // The proxies exist only when they were asked for. They lie link after link, so range j of
    // link t is at t * kRangeCount + j. The first link keeps the modulator's stamp, except range 1
    // with at least 3; later links get at least 71.
    if (proxies_ != nullptr)
        for (int32_t t = 0; t < ZRangeProxyParameter::kLinkCount; ++t)
            for (int32_t j = 0; j < ZRangeProxyParameter::kRangeCount; ++j)
                add((*proxies_)[size_t(t * ZRangeProxyParameter::kRangeCount + j)], m,
                    t > 0 ? at(71) : (j == 1 ? at(3) : v));
    add(Frequency, m, v);
    add(Sync.GetPanel(), m, at(110000));
    add(Sync.length, m, at(75));
    add(Sync.type, m, at(75));
    add(Sync.phase, m, at(75));
    plugin.AddParameterWithOptions(&Sync.count, m, at(100200), 0, false);
    add(MIDIReset, m, 120000);
    ShapeSection.name = ZString::AppendWithDash(m, ZString("Shape"));
    // Only the lowest bit of the product option counts. The section's flag is refreshed before it
    // registers its parameters, and its other flag bits are kept.
    const bool automateShape = (ShapeSection.productOptions[ZLFOShapeSection::kOptionAutomateShape] & 1) != 0;
    ShapeSection.sectionOptions = uint8_t((ShapeSection.sectionOptions & ~ZLFOShapeSection::kSectionAutomateShape) |
                                          (automateShape ? ZLFOShapeSection::kSectionAutomateShape : 0));
    ShapeSection.RegisterParameters(plugin);
    const bool audio = HasAudioInput();
    if (audio)
    {
        add(SideChain, m, at(120000));
        const ZString g = ZString::AppendWithDash(m, ZString("Follower"));
        Follower& f = follower;
        add(f.LFOModulation, g, at(10));
        add(f.Attack, g, at(5));
        add(f.Release, g, at(5));
        add(f.Hold, g, at(62));
        add(f.RMSLength, g, at(62));
        add(f.Delay, g, at(100300));
        add(f.Phase, g, at(5));
        add(f.IntervalSize, g, at(5));
        add(f.Threshold, g, at(5));
        add(f.LevelMin, g, at(9));
        add(f.LevelMax, g, at(9));
        add(f.BandPassMin, g, at(6));
        add(f.BandPassMax, g, at(6));
        add(f.BandPassQ, g, at(6));
        add(PitchModulation, m, at(90000));
        add(TransientModulation, m, at(90000));
    }
    const ZString e = ZString::AppendWithDash(m, ZString("Envelope"));
    add(envelope.LFOModulation, e, at(10));
    add(envelope.Trigger, e, at(140000));
    if (audio)
    {
        add(envelope.ThresholdOn, e, at(5));
        add(envelope.ThresholdOff, e, at(5));
        add(envelope.DetectorAttack, e, at(90000));
        add(envelope.DetectorRelease, e, at(90000));
        add(envelope.DetectorHold, e, at(90000));
        add(envelope.RMSLength, e, at(5));
        add(envelope.BandPassMin, e, at(90000));
        add(envelope.BandPassMax, e, at(90000));
        add(envelope.BandPassQ, e, at(90000));
    }
    add(envelope.Phase, e, at(5));
    add(envelope.IntervalSize, e, at(5));
    envelope.parameters.RegisterParameters(plugin, e);
    const ZString r = ZString::AppendWithDash(m, ZString("Randomizer"));
    for (ZParameter* p :
         {static_cast<ZParameter*>(&randomizer.LFOModulation), static_cast<ZParameter*>(&randomizer.Speed),
          static_cast<ZParameter*>(&randomizer.Smoothness), static_cast<ZParameter*>(&randomizer.Phase),
          static_cast<ZParameter*>(&randomizer.IntervalSize)})
        add(*p, r, at(10));
    if (audio)
    {
        const ZString g = ZString::AppendWithDash(m, ZString("Pitch"));
        Pitch& p = pitch;
        for (ZParameter* q : {static_cast<ZParameter*>(&p.LFOModulation), static_cast<ZParameter*>(&p.ShiftOctaves),
                              static_cast<ZParameter*>(&p.ShiftSemitones), static_cast<ZParameter*>(&p.ShiftCents),
                              static_cast<ZParameter*>(&p.MinFrequency), static_cast<ZParameter*>(&p.MaxFrequency)})
            add(*q, g, at(50));
        add(p.MinFrequencyRec, g, at(54));
        add(p.MaxFrequencyRec, g, at(54));
        add(p.DetectionMode, g, 160500);
        add(p.Stabilization, g, at(55));
        add(p.Speed, g, at(74));
        add(p.Threshold, g, at(51));
        add(p.Accuracy, g, at(51));
        add(p.FFTSize, g, at(150000));
        add(p.AutoTuneSpeed, g, at(50));
        add(p.AutoTuneDepth, g, at(50));
    }
}

// ---- GUI update ----

void ZLFO::ProcessUpdate()
{
    // Nothing thrown here may reach the caller: library exceptions are dropped quietly and others
    // are logged.
    try
    {
        // A "Delay" raised while the block ran (the lock was busy) gets its ring now.
        const int32_t reserve = followerDelayReserve_.load(std::memory_order_relaxed);
        // The second condition ends the retries once the ring has reached its limit. Without it, a
        // delay set beyond the limit would ask for the processing lock on every update.
        if (GetFollowerDelaySamples() > reserve && reserve < kMaxFollowerDelay)
        {
            TryReserveFollowerDelay();
            // Raised even if the lock was busy again. The audio thread then just reapplies the
            // delay within the old reserve, and the next update makes another attempt.
            followerTimesChanged.store(true);
        }
        ZLibraryLockGuard guard;
        // The event is queued only when someone listens and none is waiting, so a slow editor gets
        // one pending redraw instead of a growing queue.
        ZSignalGeneratorEvent& updated = Signal.WaveformUpdated;
        if (updated.WasEverConnected() && updated.GetListenerCount() > 0 && updated.GetPendingCount() == 0)
            updated.QueuePayload(ZEvent32::PayloadType{nullptr, &Signal, {0, 0}});
    }
    catch (const ZException&)
    {
    }
    catch (...)
    {
        LogSystemException("ZAudioPlugin::ZLFO::ProcessUpdate");
    }
}

// ---- Set-up ----

void ZLFO::Setup()
{
    // Starts from rest for the current sample rate. In free running 1 reads the same point as 0,
    // since ProcessBlock keeps only the fraction of the phase.
    phase = 1;
    followerValue = envelopeValue = 0;
    const double sr = plugin_.GetSampleRate();
    envelope.adsr.sampleRate = sr;
    envelope.adsr.EnsureTremoloGenerator();
    envelope.state = ZADSRState();
    levelTriggerState = 0;
    // The switch's present state is taken over, so a button already held down doesn't count as a
    // new press in the first sub-block.
    previousTrigger = envelope.Trigger.GetState();
    // Cleared before the rebuild and not after, so that a request arriving meanwhile stays pending
    // for ProcessBlock.
    envelope.adsr.rebuildPending.store(false);
    envelope.adsr.Rebuild();
    // A new rate asks for a new ring: the reserve starts again for this rate.
    followerDelay_.Free();
    // ReserveFollowerDelay returns early when the recorded reserve is large enough, so the old
    // number has to go along with the freed ring.
    followerDelayReserve_.store(0, std::memory_order_relaxed);
    ReserveFollowerDelay();
    PrepareFollowerFilter();
    UpdateFollowerSettings();
    detector_.ResetChannel(detectorChannel_);
    for (ZSideChainChannel& state : bandStates_)
        bandPass_.ResetState(state);
    followerTimesChanged.store(false);
    envelopeTimesChanged.store(false);
    randomClock = 0;
    // Four equal seeds make the first true-random segment run between two equal values. Each new
    // step then brings in one fresh seed.
    const uint64_t r1 = LFODraw32();
    for (uint64_t& s : seeds)
        s = r1;
    // In the per-note random mode this value holds until the first note-on draws another.
    randomValue = LFODrawUnit();
    lastPitch = 0;
    // The detector is built where a pitch is asked for (its frames take memory): the pitch mode, or a follower
    // that blends the pitch in; a section that asks for it later gets it at the next set-up.
    if (mode == kPitch ||
        ((mode == kEnvelope || mode == kMIDIEnvelope) && std::fabs(PitchModulation.GetEffectiveValue()) >= 1e-10))
        SetupPitchDetector();
    // The transient detector's windows: w = 0.05 s (the first at least 0.01 s).
    constexpr double w = 0.05;
    // The detector measures the change from one sample to the next, which gets smaller as the rate
    // rises. This factor makes up for it: about 1 at 44100 Hz and 2 at 88200 Hz.
    transientRate_ = sr * 2.2675736961451248e-05;
    // Both windows come out at 0.05 s, which is 2400 samples at 48000 Hz.
    transientPower_.SetLength(std::max(w, 0.01) * sr);
    transientLevel_.SetLength(w * sr);
    transientPower_.Reset();
    transientLevel_.Reset();
    transientPrevious_ = 0;
    const double w2 = w * w;
    // A sixth-degree polynomial in w, with even and odd powers grouped. For w = 0.05 it gives
    // about 0.0039, the change at which DetectTransients reaches its full output of 1.
    transientNorm_ = 0.01040297688 + w2 * (9.19609538838 + w2 * (1110.73858786 + w2 * 6571.60321045)) +
                     w * (-0.354776623542 + w2 * (-139.423931897 - w2 * 4340.17949486));
}

// Loads the detector's times from the envelope section in the MIDI envelope mode and from the
// follower in the others. With stored set, the parameters' own values are read instead of the
// modulated ones.
void ZLFO::CopyDetectorTimes(bool stored)
{
    const auto read = [stored](const ZValueParameter& p)
    { return stored ? p.GetCurrentValue() : p.GetEffectiveValue(); };
    ZDetectorSettings& s = detectorSettings_;
    // At least 1 Hz, so that times can be turned into samples before the host has set a rate.
    s.sampleRate = std::max(plugin_.GetSampleRate(), 1.0);
    if (mode == kMIDIEnvelope)
    {
        s.attack = read(envelope.DetectorAttack);
        s.release = read(envelope.DetectorRelease);
        s.rmsLength = read(envelope.RMSLength);
        s.peakHold = read(envelope.DetectorHold);
        s.releaseTimeMode = envelope.releaseTimeMode;
    }
    else
    {
        s.attack = read(follower.Attack);
        s.release = read(follower.Release);
        s.rmsLength = read(follower.RMSLength);
        s.peakHold = read(follower.Hold);
        s.releaseTimeMode = follower.releaseTimeMode;
    }
}

int32_t ZLFO::GetFollowerDelaySamples() const
{
    if (mode != kEnvelope)
        return 0;
    const double d = follower.Delay.GetEffectiveValue() * plugin_.GetSampleRate();
    // Limited before the cast, because converting a double beyond the int32 range is undefined.
    return d >= 1 ? int32_t(std::min(d, double(INT32_MAX))) : 0;
}

// Enlarges the ring when needed and otherwise leaves it alone; it doesn't shrink it. The ring may
// be allocated here, so the caller must hold the processing lock or be in Setup.
void ZLFO::ReserveFollowerDelay()
{
    const int32_t needed = std::min(GetFollowerDelaySamples(), kMaxFollowerDelay);
    if (needed <= followerDelayReserve_.load(std::memory_order_relaxed))
        return;
    // Rounded up to a power of two, so small increases of the delay don't allocate each time: 480
    // samples reserve 512, and anything up to 512 then fits.
    int32_t reserve = 1;
    while (reserve < needed)
        reserve *= 2;
    // Twice the reserve: the line's rotation before a change needs up to twice the old delay.
    followerDelay_.SetDelay(2 * reserve);
    followerDelay_.SetDelay(needed);
    // Recorded only after the ring has been enlarged, because the audio thread limits its delay to
    // this number.
    followerDelayReserve_.store(reserve, std::memory_order_relaxed);
}

// Only tries the lock, so an editor change never waits for a running block. Callers have to cope
// with nothing having happened.
void ZLFO::TryReserveFollowerDelay()
{
    const ZLockGuard lock = ZLockGuard::Try(plugin_.GetProcessingLock());
    if (lock.IsHeld())
        ReserveFollowerDelay();
}

void ZLFO::PrepareFollowerFilter()
{
    if (!HasAudioInput())
        return;
    bandPass_.UpdateFilters(std::max(plugin_.GetSampleRate(), 1.0));
    if (bandPass_.sideChainEqOn)
        bandPass_.UpdateEq();
    for (ZSideChainChannel& state : bandStates_)
        bandPass_.PrepareState(state);
}

// Applies the effective times, delay and band of the section the mode uses. It runs in Setup and
// on the audio thread, which is why the delay is cut to the reserve.
void ZLFO::UpdateFollowerSettings()
{
    if (!HasAudioInput())
        return;
    CopyDetectorTimes(false);
    detector_.Setup(detectorSettings_);
    detector_.BindChannel(detectorChannel_);
    // Within the reserve the line never allocates; 0 (and the MIDI envelope's level trigger) passes through.
    followerDelay_.SetDelay(std::min(GetFollowerDelaySamples(), followerDelayReserve_.load(std::memory_order_relaxed)));
    const bool envelopeMode = mode == kMIDIEnvelope;
    UpdateBandPass((envelopeMode ? envelope.BandPassMin : follower.BandPassMin).GetEffectiveValue(),
                   (envelopeMode ? envelope.BandPassMax : follower.BandPassMax).GetEffectiveValue(),
                   (envelopeMode ? envelope.BandPassQ : follower.BandPassQ).GetEffectiveValue());
}

// ---- Block generation ----

double ZLFO::ReadShape(double x) const
{
    // Before a waveform exists the shape reads as 0.
    const float* table = Signal.GetWaveTable();
    if (table == nullptr)
        return 0;
    // Linear interpolation in a table of kCycle samples per cycle. x may exceed 1 and wraps, so
    // 1.25 reads the same point as 0.25. It must not be negative, since the cast and the remainder
    // would then give a negative index; callers limit it to 0. The last sample's neighbour is
    // table[kCycle], so the table needs one extra point.
    const double g = ZSignalGenerator::kCycle * x;
    const auto i = int64_t(g);
    const int64_t k = i % ZSignalGenerator::kCycle;
    const float f = float(g - double(i));
    return table[k] + (table[k + 1] - table[k]) * f;
}

// Turns a source value of 0 to 1 into an output of -1 to 1. Without projection 0.8 becomes 0.6.
// With it the value scans the LFO shape: at the default phase 0.75 and interval 0.5, 0 reads the
// shape at 0.75 and 1 at 1.25, which wraps to 0.25.
double ZLFO::Project(double v, bool project, const ZValueParameter& phaseParameter,
                     const ZValueParameter& interval) const
{
    if (project)
        return ReadShape(std::max(0.0, v * interval.GetEffectiveValue() + phaseParameter.GetEffectiveValue()));
    return std::min(std::max(2 * v - 1, -1.0), 1.0);
}

double ZLFO::MapFollower(double r) const
{
    const double lo = follower.LevelMin.GetEffectiveValue();
    // The upper level is kept at least 1 dB above the lower one, even if the controls cross, so
    // the divisions below have a positive range.
    const double hi = std::max(lo + 1, follower.LevelMax.GetEffectiveValue());
    const double a = std::pow(10.0, lo / 20);
    const double b = std::pow(10.0, hi / 20);
    switch (follower.followerMode)
    {
    case 0:
        return std::clamp((r - a) / (b - a), 0.0, 1.0);
    case 1:
        return std::sqrt(std::clamp((r - a) / (b - a), 0.0, 1.0));
    case 2:
        // Limiting r to a..b first keeps the logarithm away from 0. With levels of -50 and 0 dB, r
        // = 0.1 is -20 dB and gives 30 / 50 = 0.6.
        return std::clamp((20 * std::log10(std::clamp(r, a, b)) - lo) / (hi - lo), 0.0, 1.0);
    case 3:
        // Meant for the direct input of ProcessFollower, which is signed: -a maps to 0 and b to 1.
        return std::clamp((r + a) / (b + a), 0.0, 1.0);
    default:
        return r;
    }
}

// The edges and Q are stored in the filter itself, and ProcessFollower compares against them to
// decide whether to call this again.
void ZLFO::UpdateBandPass(double lo, double hi, double q)
{
    bandPass_.bandPassOn = true;
    bandPass_.lowEdge = lo;
    bandPass_.highEdge = hi;
    bandPass_.resonance = q;
    bandPass_.maxQ = q;
    bandPass_.UpdateBandLimits(std::max(plugin_.GetSampleRate(), 1.0));
}

// Reduces m samples to one level and leaves the detected level of each sample in work_, which the
// envelope's level trigger reads afterwards. The direct path skips the detector and doesn't touch
// work_. The caller must pass at least one sample and a valid first channel.
double ZLFO::ProcessFollower(float* const* inputs, int32_t m, int32_t channels, bool direct, bool maximize,
                             const ZValueParameter& bandMin, const ZValueParameter& bandMax,
                             const ZValueParameter& bandQ)
{
    // Samples beyond the work buffers' block size aren't read.
    m = std::min(m, kMaxFollowerBlock);
    channels = std::max(channels, 1);
    const double lo = bandMin.GetEffectiveValue();
    const double hi = bandMax.GetEffectiveValue();
    const double q = bandQ.GetEffectiveValue();
    // The filter limits are recalculated only when a control has really moved, not on every
    // sub-block.
    if (std::fabs(lo - bandPass_.lowEdge) >= 1e-10 || std::fabs(hi - bandPass_.highEdge) >= 1e-10 ||
        std::fabs(q - bandPass_.resonance) >= 1e-10 || !bandPass_.bandPassOn)
        UpdateBandPass(lo, hi, q);
    const bool filter = bandPass_.IsActive();
    // The band-passed channel c, or the input itself.
    const auto source = [&](int32_t c) -> const float*
    {
        // Filter states exist for kMaxBandChannels channels; further channels are used unfiltered.
        if (!filter || c >= kMaxBandChannels)
            return inputs[c];
        // The channels share one output buffer, so the caller has to finish with one channel
        // before asking for the next.
        bandPass_.Process(bandStates_[c], inputs[c], filtered_, m, false);
        return filtered_;
    };
    if (direct)
    {
        // The result is the middle between the lowest and highest sample of all channels and keeps
        // its sign: -0.2 and 0.6 give 0.2.
        float minimum = 0;
        float maximum = 0;
        for (int32_t c = 0; c < channels; ++c)
        {
            const float* x = source(c);
            for (int32_t i = 0; i < m; ++i)
            {
                // The very first sample sets both ends. Starting from 0 would pull the minimum
                // down to 0 in a block of positive samples.
                const bool first = c == 0 && i == 0;
                minimum = first ? x[i] : std::min(minimum, x[i]);
                maximum = first ? x[i] : std::max(maximum, x[i]);
            }
        }
        return (double(minimum) + double(maximum)) * 0.5;
    }
    float* block = work_;
    std::fill(block, block + m, 0.0f);
    for (int32_t c = 0; c < channels; ++c)
    {
        const float* x = source(c);
        for (int32_t i = 0; i < m; ++i)
            block[i] += x[i] * x[i];
    }
    if (maximize)
    {
        const float t = float(follower.Threshold.GetEffectiveValue());
        for (int32_t i = 0; i < m; ++i)
            block[i] = block[i] >= t ? 1.0f : 0.0f;
    }
    // Turns the sum of squares into a mean over the channels: samples of 0.2 and 0.4 give (0.04 +
    // 0.16) / 2 = 0.1.
    const float d = 1.0f / float(channels);
    for (int32_t i = 0; i < m; ++i)
        block[i] *= d;
    // Pitch and transients are mixed in before the detector, so attack, release, hold and delay
    // act on the mixture as well.
    const bool transient = ApplyPitchAndTransients(inputs, m, block);
    detector_.Process(detectorChannel_, block, m);
    followerDelay_.ProcessInPlace(block, m);
    if (transient)
        for (int32_t i = 0; i < m; ++i)
            block[i] *= block[i];
    // The last sample stands for the whole sub-block, which is why m must not be 0.
    return block[m - 1];
}

// Blends pitch and transients into the squared level in q, in that order, so the transient
// detector also reacts to changes of pitch. Returns true when transients were applied; the caller
// then squares the detector's output.
bool ZLFO::ApplyPitchAndTransients(float* const* inputs, int32_t m, float* q)
{
    const double a = PitchModulation.GetEffectiveValue();
    if (std::fabs(a) >= 1e-10)
    {
        double b = DetectPitch(inputs, m, true);
        if (b >= 0)
        {
            // q holds squared levels, so the pitch is squared to match them before blending.
            b *= b;
            if (std::fabs(a - 1) >= 1e-10)
            {
                // A blend of logarithms, q^(1-a) * b^a. With q = 0.01, b = 0.25 and a = 0.5 it
                // gives sqrt(0.0025) = 0.05. The floor of 0.0001 keeps the logarithm finite in
                // silence.
                const float lb = float(std::log(std::max(b, 0.0001)) * a);
                for (int32_t i = 0; i < m; ++i)
                    q[i] = std::exp(std::log(std::max(q[i], 0.0001f)) * float(1 - a) + lb);
            }
            else
                std::fill(q, q + m, float(b));
        }
    }
    const double t = TransientModulation.GetEffectiveValue();
    if (std::fabs(t) < 1e-10 || transientMode < 0 || transientMode > 3)
        return false;
    const bool blend = std::fabs(t - 1) >= 1e-10;
    // The channels have been consumed by now, so filtered_ is free to hold the transients for a
    // blend. At full amount they are written over q directly, which works because DetectTransients
    // reads each sample before writing it.
    float* s = blend ? filtered_ : q;
    // Modes 0 and 1 react to rising and falling levels, 2 and 3 only to rising ones. The even
    // modes also multiply the result by the input.
    DetectTransients(q, s, m, transientMode >= 2, transientMode == 0 || transientMode == 2);
    for (int32_t i = 0; i < m; ++i)
        q[i] = std::max(q[i], 0.0001f);
    if (blend)
        for (int32_t i = 0; i < m; ++i)
            q[i] = std::exp(std::log(q[i]) * float(1 - t) + std::log(std::max(s[i], 0.0001f)) * float(t));
    return true;
}

// Smooths the input twice, through a power window and a level window, and measures how much the
// smoothed level changes from sample to sample. The result runs from 0 to 1, times the input when
// enhanced is set.
void ZLFO::DetectTransients(const float* x, float* y, int32_t m, bool attackOnly, bool enhanced)
{
    const double nA = double(std::max(transientPower_.GetLength(), 1));
    const double kB = 1.0 / double(std::max(transientLevel_.GetLength(), 1));
    for (int32_t i = 0; i < m; ++i)
    {
        const float in = x[i];
        const double sum = transientPower_.Push(in);
        const double r = std::sqrt(std::max(sum / nA, 0.0));
        const double l = transientLevel_.Push(float(r));
        // Ratio of the present smoothed level to the previous one. The floors keep silence from
        // dividing by 0 and give a ratio of 1 there.
        const double u = std::max(l * kB, 1e-8) / std::max(transientPrevious_ * kB, 1e-8);
        double z = 0;
        // A falling level gives u below 1, and taking 1 / u makes a fall count like the equal
        // rise. At 44100 Hz a ratio of 1.002 gives z = 0.002, or about 0.51 after the division by
        // transientNorm_.
        if (!attackOnly)
            z = (std::max(u, 1 / u) - 1) * transientRate_;
        else if (u > 1)
            z = (u - 1) * transientRate_;
        const double out = std::min(z, transientNorm_) / transientNorm_;
        y[i] = float(enhanced ? out * in : out);
        // Kept as the undivided window sum; the next sample applies kB to it.
        transientPrevious_ = l;
    }
}

// Creates the detector on first use and configures it for the current rate. It allocates, so it
// belongs in Setup and not in a block. Without an input or a usable rate nothing is created, and
// DetectPitch then returns lastPitch.
void ZLFO::SetupPitchDetector()
{
    const double sr = plugin_.GetSampleRate();
    if (!HasAudioInput() || sr < 1)
        return;
    if (pitchDetector_ == nullptr)
        pitchDetector_ = std::make_unique<ZPitchDetector>();
    ZPitchDetector& d = *pitchDetector_;
    // The frame size is scaled from 48000 Hz and rounded to the nearer power of two, so its length
    // in time stays similar. Size 12 at 44100 Hz gives 3763, which becomes 4096; at 32000 Hz it
    // gives 2731, which is nearer to 2048.
    const double f = std::rint(sr * double(1 << pitch.FFTSize.GetCurrentValue()) / 48000.0);
    double g = f >= 3 ? std::exp2(std::ceil(std::log2(f))) : f;
    const int32_t size = int32_t(std::fabs(f - g) < std::fabs(f - g / 2) ? g : g / 2);
    const double accuracy = pitch.Accuracy.GetEffectiveValue();
    // The overlap rises with the accuracy along a curve that flattens at the top: 0.7 at 0, 0.9832
    // at the default 0.8 and 0.995 at 1.
    d.overlap = 0.995 - 0.295 * (1 - accuracy) * (1 - accuracy);
    d.analysis.sampleRate = sr;
    d.frameSize = std::max(size, 4);
    d.SetFrameSize();
    d.analysis.Setup(d.overlap, sr, d.frameSize);
    d.analysis.stabilityTime = pitch.Stabilization.GetEffectiveValue();
    d.analysis.UpdateStabilityFrames();
    d.analysis.smoothing = pitch.Speed.GetEffectiveValue();
    d.analysis.UpdateSmoothing();
    d.Reset();
    lastPitch = 0;
}

// Feeds the detector and returns the shifted pitch within the chosen range, as 0 to 1 when linear
// and otherwise as -1 to 1. When no pitch is found the last result is returned, so the modulation
// holds through pauses instead of jumping.
double ZLFO::DetectPitch(float* const* inputs, int32_t m, bool linear)
{
    if (pitchDetector_ == nullptr)
        return lastPitch;
    ZFrequencyAnalysis& a = pitchDetector_->analysis;
    const double threshold = pitch.Threshold.GetEffectiveValue();
    a.levelThreshold = threshold * threshold;
    a.minFrequency = std::pow(10.0, pitch.MinFrequencyRec.GetEffectiveValue());
    a.maxFrequency = std::pow(10.0, pitch.MaxFrequencyRec.GetEffectiveValue());
    a.searchMode = pitch.DetectionMode.GetIndex();
    a.UpdateBinRange();
    const double stabilization = pitch.Stabilization.GetEffectiveValue();
    // The derived frame count is updated only when the control has moved.
    if (std::fabs(stabilization - a.stabilityTime) >= 1e-10)
    {
        a.stabilityTime = stabilization;
        a.UpdateStabilityFrames();
    }
    const double speed = pitch.Speed.GetEffectiveValue();
    if (std::fabs(speed - a.smoothing) >= 1e-10)
    {
        a.smoothing = speed;
        a.UpdateSmoothing();
    }
    // Only the first channel is analysed. With no input the previous analysis result is used
    // again.
    if (m > 0 && inputs != nullptr && inputs[0] != nullptr)
        pitchDetector_->Process(inputs[0], m);
    const double detected = a.pitch;
    // Written as a negated comparison so that a NaN also counts as no pitch.
    if (!(detected >= 20))
        return lastPitch;
    // The three shifts add up as octaves: 440 Hz with 1 octave and 3 semitones is 440 * 2^1.25,
    // about 1046.5 Hz.
    const double shifted =
        detected * std::exp2(pitch.ShiftCents.GetEffectiveValue() / 1200 + pitch.ShiftOctaves.GetCurrentValue() +
                             pitch.ShiftSemitones.GetCurrentValue() / 12.0);
    double lo = pitch.MinFrequency.GetEffectiveValue();
    double hi = pitch.MaxFrequency.GetEffectiveValue();
    // An empty or reversed range falls back to the full 20 to 20000 Hz, which keeps the divisions
    // below valid.
    if (!(hi > lo + 1e-10))
    {
        lo = 1.3010299956639813;
        hi = 4.301029995663981;
    }
    double v;
    if (linear)
    {
        const double e = std::pow(10.0, lo);
        const double f2 = std::pow(10.0, hi);
        // Proportional to the frequency in Hz, with the lower limit landing at 0.0001 instead of
        // 0. For 20 to 20000 Hz, 10010 Hz gives about 0.50005.
        v = std::clamp((shifted - e) * 0.9998999834060669 / (std::max(e + 0.00001, f2) - e) + 0.00009999999747378752,
                       0.0, 1.0);
    }
    else
        v = 2 * std::clamp((std::log10(shifted) - lo) / (hi - lo), 0.0, 1.0) - 1;
    lastPitch = v;
    return v;
}

// Fills one output value per target. Modes 0 and 1 run along a position (LFO phase, song position
// or an own clock), mode 2 holds a value drawn at note-on.
void ZLFO::RunRandomizer(double lfo, int32_t n, int32_t count, double* values)
{
    Randomizer& r = randomizer;
    // In the per-note mode slot 0 keeps this value; the other modes overwrite the first count
    // slots.
    for (int32_t k = 0; k < kRandomSlots; ++k)
        values[k] = randomValue;
    if (r.randomMode == 2)
    {
        if (count >= 2)
        {
            // The other targets get values hashed from the same draw, so they differ from each
            // other but hold still until the next note.
            const auto s = uint64_t(std::llround(randomValue * 2147483647.0));
            for (int32_t k = 1; k < count; ++k)
                values[k] = LFOHash(s + 256 * uint64_t(k));
        }
    }
    else
    {
        const ZPluginTransport& transport = plugin_.GetTransport();
        double x = 0;
        double exponent = r.Speed.GetEffectiveValue();
        if (r.syncToLFO)
        {
            // Following the LFO, the position is its phase in cycles. The extra exponent makes it
            // two steps per cycle at speed 0.
            x = std::max(0.0, phase);
            exponent += 1;
        }
        else if ((transport.flags & 1) != 0 && transport.position >= 0)
            x = transport.position;
        else
        {
            // Without a running transport an own clock counts two units a second: 24000 samples at
            // 48000 Hz add 1. The position is taken before the clock moves on.
            x = std::max(0.0, randomClock);
            randomClock += n / (0.5 * std::max(plugin_.GetSampleRate(), 1.0));
        }
        // Splits the scaled position into a step and the fraction within it: speed 1 at position
        // 3.3 gives 6.6, step 6 and t = 0.6. The position is limited to 0 above, so the cast to an
        // unsigned step is valid.
        const double k = std::pow(2.0, exponent) * x;
        const double fl = std::floor(k);
        const auto step = uint64_t(fl);
        const double t = k - fl;
        if (r.trueRandom)
        {
            // Any change of step, even a jump or a move backwards, shifts the seeds by exactly one
            // place.
            if (step != lastStep)
            {
                lastStep = step;
                seeds[0] = seeds[1];
                seeds[1] = seeds[2];
                seeds[2] = seeds[3];
                seeds[3] = LFODraw32();
            }
        }
        else
            for (int32_t j = 0; j < 4; ++j)
                seeds[j] = step + uint64_t(j);
        // Smoothness has two meanings: in mode 0 it bends the curve between the points, in mode 1
        // it sets the number of output levels.
        const double smooth = r.Smoothness.GetEffectiveValue();
        for (int32_t j = 0; j < count; ++j)
        {
            // Targets are 256 indexes apart. With position-based seeds, the second target plays
            // what the first one reaches 256 steps later.
            const uint64_t J = 256 * uint64_t(j);
            if (r.randomMode == 1)
            {
                double h = LFOHash(seeds[0] + J);
                if (std::fabs(smooth - 1) >= 1e-10)
                {
                    // Rounds the held value to L evenly spaced levels. Smoothness 0.05 gives 5
                    // levels, so 0.6 becomes round(2.4) / 4 = 0.5. Below 3 there are two levels, 0
                    // and 1; full smoothness skips the rounding.
                    int64_t L = std::llround(smooth * 100);
                    if (L < 3)
                        L = 2;
                    const double q = double(L - 1);
                    h = std::round(h * q) / q;
                }
                values[j] = h;
            }
            else if (r.randomMode == 0)
            {
                const double a = LFOHash(seeds[0] + J);
                const double b = LFOHash(seeds[1] + J);
                const double c = LFOHash(seeds[2] + J);
                const double d = LFOHash(seeds[3] + J);
                // A Catmull-Rom curve from b to c, with a and d shaping the slopes. It meets the
                // straight line at both ends, so consecutive steps join without a jump at any
                // smoothness.
                const double cr = b + 0.5 * t * (c - a) + t * t * (a - 2.5 * b + 2 * c - 0.5 * d) +
                                  0.5 * t * t * t * (3 * b - 3 * c + d - a);
                const double lin = b + (c - b) * t;
                // Smoothness 0 gives the straight line and 1 the curve. The curve can overshoot:
                // values below 0 are cut here, and those above 1 after the scaling below.
                values[j] = std::max(0.0, lin + (cr - lin) * smooth);
            }
            else
                values[j] = 0;
        }
    }
    const double amount = r.LFOModulation.GetEffectiveValue();
    for (int32_t j = 0; j < count; ++j)
    {
        const double y =
            r.project
                ? ReadShape(std::max(0.0, values[j] * r.IntervalSize.GetEffectiveValue() + r.Phase.GetEffectiveValue()))
                : std::min(2 * values[j] - 1, 1.0);
        values[j] = y + (lfo - y) * amount;
    }
}

// Runs once per sub-block on the audio thread: phase first, then the shape, the mode's source and
// finally the links. n is the sub-block length in samples; inputs may be null, and the
// audio-driven sources then hold their last values.
void ZLFO::ProcessBlock(float* const* inputs, int32_t n, int32_t channels)
{
    const bool perTarget = mode == kRandom && randomizer.eachTargetDifferent;
    const double sr = std::max(plugin_.GetSampleRate(), 1.0);
    double inc = Frequency.GetEffectiveValue() / sr;
    // Tempo sync takes precedence over a phase group. Groups are numbered from 1 and the host's
    // slots from 0.
    Sync.UpdateLength();
    if (phaseSyncGroup >= 1 && phaseSyncGroup <= ZModulatorHost::kPhaseSyncGroups && !Sync.IsEnabled() &&
        host_ != nullptr)
        host_->ExchangePhaseSyncGroup(phaseSyncGroup - 1, phase, inc);
    if (midiTrigger.triggerEnabled)
    {
        // The tempo may set the rate but not the phase, which the notes restart.
        double ignored = phase;
        Sync.Apply(plugin_.GetTransport(), ignored, inc, sr);
        const bool reset = MIDIReset.GetState();
        // Only the change from off to on restarts the phase; holding the parameter on doesn't keep
        // resetting it.
        if (reset && !previousMIDIReset)
            phase = midiTrigger.phase;
        previousMIDIReset = reset;
    }
    else
        Sync.Apply(plugin_.GetTransport(), phase, inc, sr);
    displayedIncrement = inc;
    // The flag is taken before the update, so a change made while the table is being rebuilt is
    // picked up in the next sub-block.
    if (Signal.Changed.exchange(false))
        Signal.Update();
    // A single shot stops at its end and holds there. Otherwise just the fraction counts, and
    // floor makes this work for negative phases too: -0.25 reads 0.75.
    const double p = midiTrigger.triggerEnabled && midiTrigger.singleShot
                         ? std::max(0.0, std::min(phase, midiTrigger.SingleShotEnd()))
                         : phase - std::floor(phase);
    displayedPhase = p;
    const double lfo = ReadShape(p);

    const int32_t running = GetRunningMode();
    const bool audio = HasAudioInput() && inputs != nullptr;
    float* const* source = inputs;
    // The channels of all ports lie one after another in the array, so the side-chain port starts
    // one port's width further on.
    if (audio && SideChain.GetState() && plugin_.GetInputPortCount() >= 2)
        source = inputs + plugin_.GetChannelsPerPort();
    const int32_t sourceChannels = std::min(channels, plugin_.GetChannelsPerPort());
    // The samples the audio-driven sources read: a feedback channel may replace the input.
    int32_t m = n;
    // An empty feedback block makes m 0, and the follower and the level trigger then leave their
    // values as they are.
    if (audio && n > 0 && (running == kEnvelope || running == kMIDIEnvelope || running == kPitch))
        SelectFeedbackInput(source, m);
    double out = 0;
    // Filled only by RunRandomizer, and read further down only when perTarget is set.
    double values[kRandomSlots];
    int32_t count = 1;
    switch (running)
    {
    case kNormal:
        out = lfo;
        break;
    case kEnvelope:
    {
        // The output uses the level measured in the previous sub-block; the new measurement
        // follows below. The follower thus reacts one sub-block later.
        const double y = Project(followerValue, follower.project, follower.Phase, follower.IntervalSize);
        if (followerTimesChanged.exchange(false))
            UpdateFollowerSettings();
        // Crossfade from the source to the LFO. With y = 0.2, an LFO value of -0.6 and an amount
        // of 0.25 the result is 0.2 - 0.8 * 0.25 = 0.
        out = y + (lfo - y) * follower.LFOModulation.GetEffectiveValue();
        if (audio && m > 0 && source[0] != nullptr)
            followerValue =
                MapFollower(ProcessFollower(source, m, sourceChannels, follower.followerMode == 3, follower.maximize,
                                            follower.BandPassMin, follower.BandPassMax, follower.BandPassQ));
        break;
    }
    case kMIDIEnvelope:
    {
        ZADSR& adsr = envelope.adsr;
        if (adsr.rebuildPending.exchange(false))
            adsr.Rebuild();
        if (envelopeTimesChanged.exchange(false))
        {
            adsr.Rebuild();
            UpdateFollowerSettings();
        }
        if (m > 0 && audio && envelope.triggerSource == 1 && source[0] != nullptr)
        {
            // Called for the detected levels it leaves in work_; the single returned level isn't
            // needed here.
            const double level = ProcessFollower(source, m, sourceChannels, false, false, envelope.BandPassMin,
                                                 envelope.BandPassMax, envelope.BandPassQ);
            (void)level;
            // Two thresholds give the trigger hysteresis. With the defaults, -40 dB is 0.01 and
            // -60 dB is 0.001, so a level moving between them changes nothing.
            const float on = float(std::pow(10.0, envelope.ThresholdOn.GetEffectiveValue() / 20));
            const float off = float(std::pow(10.0, envelope.ThresholdOff.GetEffectiveValue() / 20));
            int32_t s = levelTriggerState;
            const int32_t count = std::min(m, kMaxFollowerBlock);
            // The scan stops at the first change of state, so a sub-block causes at most one
            // trigger or release from the level.
            for (int32_t i = 0; i < count; ++i)
            {
                if (s > 0 && work_[i] < off)
                {
                    s = 0;
                    break;
                }
                if (s <= 0 && work_[i] > on)
                {
                    s = 1;
                    break;
                }
            }
            if (s != levelTriggerState)
                ApplyEnvelopeAction(s > 0);
            levelTriggerState = s;
        }
        const bool t = envelope.Trigger.GetState();
        // Both edges act: pressing runs the on action, letting go the off action. This works with
        // either trigger source.
        if (t != previousTrigger)
            ApplyEnvelopeAction(t);
        previousTrigger = t;
        adsr.UpdateTremolo(adsr.master, plugin_.GetTransport().tempo);
        // Takes a rebuild request made since the first check, so the envelope advances on the
        // current shape.
        if (adsr.rebuildPending.exchange(false))
            adsr.Rebuild();
        envelopeValue = std::clamp(adsr.Advance(envelope.state, n), 0.0, 1.0);
        const double y = Project(envelopeValue, envelope.project, envelope.Phase, envelope.IntervalSize);
        out = y + (lfo - y) * envelope.LFOModulation.GetEffectiveValue();
        break;
    }
    case kRandom:
        // Separate values cost one hash set per link, so they stop at kRandomSlots; further links
        // reuse the slots in turn.
        count = perTarget ? std::clamp(GetLinkCount(), 1, kRandomSlots) : 1;
        RunRandomizer(lfo, n, count, values);
        out = values[0];
        break;
    case kPitch:
    {
        // An empty feedback entry leaves the pitch on the input's n samples; a feedback block is read for its
        // own length (never past it).
        const double y = DetectPitch(audio ? source : nullptr, audio ? (m > 0 ? m : n) : 0, false);
        out = y + (lfo - y) * pitch.LFOModulation.GetEffectiveValue();
        break;
    }
    default:
        out = 0;
        break;
    }
    // Advanced after reading, so the output belongs to the start of the sub-block. It isn't
    // wrapped here, because the single shot and the synced randomizer need the whole cycles.
    phase += n * inc;
    lastOutput = out;

    // The list is only tried: a load or an edit holding it skips this sub-block.
    const ZLockGuard list = ZLockGuard::Try(partLock_);
    if (!list.IsHeld())
        return;
    const int32_t rows = plugin_.GetParameterCount();
    // Each link's range is worked out with the first link's at hand; the pointer is null only when
    // the loop below doesn't run.
    const ZParameterRange* first = links_.empty() ? nullptr : links_[0].get();
    for (size_t i = 0; i < links_.size(); ++i)
    {
        ZParameterRange& link = *links_[i];
        if (!link.ParameterEnabled.load(std::memory_order_relaxed))
            continue;
        double v = perTarget ? values[i % size_t(kRandomSlots)] : out;
        // A link's shape works on 0 to 1 while the output runs from -1 to 1, so it is converted
        // before and after: 0.4 enters the shape as 0.7.
        if (link.ShapeEnabled && link.GetShape() != nullptr)
            v = 2 * link.Shape(0.5 * v + 0.5) - 1;
        if (link.Invert)
            v = -v;
        const double t = std::min(link.ApplyRange(v, first), 1.0);
        const int32_t row = link.targetIndex.load(std::memory_order_relaxed);
        // A link without a current target has an index outside the table and is skipped.
        if (row < 0 || row >= rows)
            continue;
        // Together with the limit above, the target gets a normalized value between 0 and 1.
        link.SetTarget(std::max(t, 0.0));
    }
}

// Replaces the input with a feedback block if one is chosen. Channel numbers start at 1, and
// anything below leaves the input in place.
void ZLFO::SelectFeedbackInput(float* const*& source, int32_t& m)
{
    if (!plugin_.OffersFeedbackChannels() || feedbackChannel < 1)
        return;
    // A number beyond the table means no feedback channel.
    ZAudioPlugin::FeedbackChannel* entry = plugin_.GetFeedbackChannel(feedbackChannel - 1);
    if (entry == nullptr)
        return;
    if (entry->count < 1)
        m = 0;
    else
    {
        source = entry->channels;
        m = entry->count;
    }
    // The block is consumed.
    entry->count = 0;
    entry->counter = 0;
}

// ---- Envelope triggering ----

void ZLFO::ApplyAction(int32_t a, int32_t offset)
{
    ZADSR& adsr = envelope.adsr;
    switch (a)
    {
    case 0:
    case 1:
    case 3:
        adsr.Trigger(envelope.state, offset);
        break;
    case 2:
        // Clears the running part first, so the envelope starts afresh instead of from where it
        // was.
        envelope.state.ResetRun();
        adsr.Trigger(envelope.state, offset);
        break;
    case 4:
    case 5:
        adsr.Release(envelope.state, offset);
        break;
    default:
        break;
    }
}

// Switch and level changes have no sample position within the sub-block, so they act at its start.
void ZLFO::ApplyEnvelopeAction(bool on) { ApplyAction(on ? envelope.actionOn : envelope.actionOff, 0); }

void ZLFO::ResetPhaseFromMIDI()
{
    if (Enabled.GetState())
        phase = midiTrigger.phase;
}

void ZLFO::ResetPhaseFromArp()
{
    if (arpReset)
        ResetPhaseFromMIDI();
}

// Passes a note to the phase trigger, the per-note randomizer or the envelope. Disabled or
// suspended modulators ignore it, so notes pressed in that time aren't counted either.
void ZLFO::ProcessNote(const ZMIDINoteMessage& message)
{
    if (!Enabled.GetState() || Suspended.load(std::memory_order_relaxed))
        return;
    if (midiTrigger.triggerEnabled)
    {
        // The trigger gets a copy, so whatever it does to the message can't affect the tests
        // below.
        ZMIDINoteMessage copy = message;
        midiTrigger.ProcessNote(copy);
    }
    const bool on = message.kind == ZMIDINoteMessage::kNoteOn;
    if (message.kind != ZMIDINoteMessage::kNoteOn && message.kind != ZMIDINoteMessage::kNoteOff)
        return;
    if (mode == kRandom)
    {
        if (on && randomizer.randomMode == 2)
            randomValue = LFODrawUnit();
        return;
    }
    if (mode != kMIDIEnvelope || envelope.triggerSource == 1)
        return;
    // A setting below 1 accepts all channels. The setting counts from 1 and the message from 0, so
    // setting 1 matches message channel 0.
    if (envelope.midiChannel >= 1 && message.channel + 1 != envelope.midiChannel)
        return;
    if (message.note < envelope.noteMin || message.note > envelope.noteMax)
        return;
    // The tests below treat this as the number of notes held after the message: a first note
    // arrives with 1 and a last release with 0.
    const int32_t held = message.channelCount;
    int32_t a = 0;
    if (on)
    {
        a = envelope.actionOn;
        if (a == 0 || a == 4)
        {
            // Actions 0 and 4 belong to the first note only. The counter adds up such first notes,
            // so when another channel starts while one is still held, its note raises the counter
            // to 2 and doesn't act again.
            if (held > 1)
                return;
            if (singleNoteCounter++ != 0)
                return;
        }
        else if (a == 3)
        {
            // Action 3 needs a second held note, so a single note doesn't start the envelope.
            if (held < 2)
                return;
        }
        else
            singleNoteCounter = 0;
    }
    else
    {
        a = envelope.actionOff;
        if (a == 0 || a == 4)
        {
            if (held > 0)
                return;
            // Counterpart of the counting at note-on: with two first notes counted, the first
            // release leaves 1 and does nothing, the second reaches 0 and acts. Taking at least 1
            // keeps the counter from going negative after a release that wasn't counted.
            singleNoteCounter = std::max(singleNoteCounter, 1) - 1;
            if (singleNoteCounter != 0)
                return;
        }
        else
            singleNoteCounter = 0;
    }
    // The message's offset is passed on, so the envelope can start or release inside the block and
    // not just at its beginning.
    ApplyAction(a, message.offset);
}

// ---- Restore when disabled ----

void ZLFO::OnEnabledChanged()
{
    const bool e = Enabled.GetState();
    // The event can come without a real change. A second pass while enabled would overwrite the
    // backup with values already modulated.
    if (e == lastEnabled)
        return;
    // Recorded even when restoring is off, so that turning the option on later starts from the
    // right state.
    lastEnabled = e;
    if (!restoreWhenDisabled)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(partLock_);
    const int32_t rows = plugin_.GetParameterCount();
    for (auto& link : links_)
    {
        const int32_t row = link->targetIndex.load();
        const bool valid = row >= 0 && row < rows;
        // A link without a valid target gets a backup of 0. On disabling, links that are switched
        // off, have a negative backup or have lost their target are left alone.
        if (e)
            link->ValueBackup = valid && link->GetTarget() != nullptr ? link->GetTarget()->GetNormalized() : 0.0;
        else if (link->ParameterEnabled.load() && link->ValueBackup >= 0 && valid)
            link->SetTarget(link->ValueBackup);
    }
}
