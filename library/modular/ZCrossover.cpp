/*
 * Splits one input port into bands, one output port per band, by filters, level, stereo position
 * or spectrum. The parameters become a ZCrossoverRequest; UpdateProcessing compares it with the
 * last one asked for and has the engine adapt in place, builds it on the spot or leaves it to the
 * worker pool. TakeReadyBuild swaps a finished engine in at the start of a block or an update, and
 * Publish then sets the mode and latency that belong to it. A step of generation_ makes a build
 * started earlier worthless. ResetState fixes the band count and builds without the pool.
 */
#include "library/modular/ZCrossover.h"

#include "library/core/ZException.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/modular/ZAudioPluginModular.h"
#include "library/modular/ZBuiltinModules.h"
#include "library/params/parameters/ZRampHorizon.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace signal = platform::signal;

namespace
{
// The position in this list is the mode number that the rest of the code tests: 1 to 3 run the
// linear-phase stages, 4 is Level, 5 Panorama, 6 Mid/Side. Reordering the items would change what
// each number does. The reserved items, 9 to 12, are clamped to 8 by GetRequestedMode.
const char* const kCrossoverModeItems[ZCrossover::kModeItemCount] = {
    "Analog",   "Analog LP",       "Linear-phase", "Hybrid",     "Level",      "Panorama",  "Mid/Side",
    "Spectrum", "Tonal/Transient", "Reserved 1",   "Reserved 2", "Reserved 3", "Reserved 4"};
const char* const kCrossoverSlopeItems[ZCrossover::kSlopeItemCount] = {
    "6dB/oct A", "6dB/oct B", "12dB/oct", "24dB/oct", "48dB/oct", "72dB/oct", "96dB/oct", "120dB/oct"};

// In decibels: a band gain closer to 0 dB than this leaves the samples as they are.
constexpr double kCrossoverTiny = 1e-10;

template <class Bound>
std::unique_ptr<Bound> CrossoverUnit(double value, double minimum = 0.0, double maximum = 1.0)
{
    auto v = std::make_unique<Bound>(ZValueBinding<double>(value), minimum, maximum);
    v->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return v;
}

// Starts at 0 dB, with steps in the same proportion to the range as CrossoverUnit: -12 to 12 gives
// 0.006 and 0.06 dB.
std::unique_ptr<ZBoundDouble> CrossoverDecibel(double minimum, double maximum)
{
    auto v = ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), minimum, maximum);
    v->SetSteps((maximum - minimum) * 0.00025, (maximum - minimum) * 0.0025);
    return v;
}

// True when both requests lead to the same split. The reset and splitInvariant fields are left
// out, so the request kept by ResetState, made with reset on, still matches the one
// UpdateProcessing makes afterwards with reset off. A new field that influences the engine has to
// be compared here, or a change to it alone goes unnoticed.
bool SameRequest(const ZCrossoverRequest& a, const ZCrossoverRequest& b)
{
    if (a.type != b.type || a.slope != b.slope || a.bandCount != b.bandCount || a.sampleRate != b.sampleRate ||
        a.buses != b.buses || a.stride != b.stride || a.channels != b.channels || a.maxBlock != b.maxBlock ||
        a.levelSlope != b.levelSlope || a.tone != b.tone || a.smoothing != b.smoothing ||
        a.spectralResolution != b.spectralResolution || a.transientResolution != b.transientResolution ||
        a.transientRelease != b.transientRelease)
        return false;
    // Only the limits in use count: three bands have two, and what the array holds beyond them is
    // ignored.
    for (int32_t j = 0; j + 1 < a.bandCount; ++j)
        if (a.limits[j] != b.limits[j])
            return false;
    return true;
}

ZString NumberedKey(const char* prefix, int32_t n) { return ZString(prefix) + ZString::FromInteger(n); }

// A flag text is on when it is not empty and does not start with '0'.
bool FlagFromText(const ZString& text) { return text.Length() > 0 && text[0] != u'0'; }
}  // namespace

// engine_ exists from here on and never becomes null, since TakeReadyBuild swaps in a result only
// after checking it; the other methods use it without a test.
ZCrossover::ZCrossover()
    : ZAudioPlugin(ZString("ZCrossover"), ZString("Filter")), mode(kCrossoverModeItems, kModeItemCount, 0),
      slope(kCrossoverSlopeItems, kSlopeItemCount, 3), levelValue(CrossoverUnit<ZBoundGain>(0.5), true),
      levelSlope(CrossoverUnit<ZBoundPercent>(0.5)), transientRelease(CrossoverUnit<ZBoundTimeQuadratic>(0.05)),
      transientResolution(CrossoverUnit<ZBoundTimeQuadratic>(0.05, 0.0, 0.2)),
      smoothing(CrossoverUnit<ZBoundPercent>(0.0)), spectralResolution(CrossoverUnit<ZBoundPercent>(0.5)),
      tone(CrossoverDecibel(-12.0, 12.0)), levelDisplay(CrossoverUnit<ZBoundGain>(1.0)),
      percentDisplay(CrossoverUnit<ZBoundPercent>(0.0)),
      panoramaDisplay(std::make_unique<ZBoundPanorama>(ZValueBinding<double>(0.0), -1.0, 1.0)),
      engine_(std::make_unique<ZCrossoverEngine>())
{
    SetNameAndCategory(ZString("ZCrossover"), ZString("Filter"));
    SetPortLayout(2, 1, 2);
    settings_.lean = true;
}

// The task is a member, so the pool must be done with it before the members are destroyed.
ZCrossover::~ZCrossover() { CancelBuild(); }

// The number of pins, taken from the modular host's bus count, decides how many parameters there
// are: pins_ band gains but only pins_ - 1 limits, because a limit lies between two bands. Without
// a modular host pins_ keeps the value it had.
void ZCrossover::DefineParameters()
{
    ZAudioPlugin::DefineParameters();
    if (const auto* host = dynamic_cast<const ZAudioPluginModular*>(GetHostPlugin()))
        pins_ = std::clamp(host->GetBusCount(), 1, kMaxCrossoverBands);
    mutes_.SetCount(pins_);
    std::fill(mutes_.begin(), mutes_.end(), uint8_t(0));
    mode.InitChoice(this, ZString("Crossover"), ZString("Crossover"),
                    ZString("<name>Crossover</name> chooses how the input is split into the bands."), 0);
    slope.InitChoice(this, ZString("Slope"), ZString("Slope"),
                     ZString("<name>Slope</name> sets the steepness of the analog crossover filters."), 3);
    levelValue.InitReal(this, ZString("Level value"), ZString("LevelValue"),
                        ZString("<name>Level value</name> chooses the band in the level mode."));
    // Its changes reach the level mode through the block alone, ramped; they never rebuild the split.
    levelValue.SetFlagBits(ZParameter::kFlagUpdatesProcessing, false);
    levelSlope.InitReal(this, ZString("Level slope"), ZString("LevelSlope"),
                        ZString("<name>Level slope</name> sets how sharply the level mode moves between bands."));
    transientRelease.InitReal(this, ZString("Transient release"), ZString("TransientRelease"),
                              ZString("<name>Transient release</name> sets how long a transient keeps its band."));
    transientResolution.InitReal(this, ZString("Transient resolution"), ZString("TransientResolution"),
                                 ZString("<name>Transient resolution</name> sets the time scale of transients."));
    smoothing.InitReal(this, ZString("Smoothing"), ZString("Smoothing"),
                       ZString("<name>Smoothing</name> smooths the spectral band assignment."));
    spectralResolution.InitReal(this, ZString("Spectral resolution"), ZString("SpectralResolution"),
                                ZString("<name>Spectral resolution</name> sets the frame size of the spectral modes."));
    tone.InitReal(this, ZString("Tone"), ZString("Tone"),
                  ZString("<name>Tone</name> tilts the spectral split towards the lower or the higher bands."));
    // A further call finds the array filled and adds no second set; the same holds for the gains
    // below.
    if (bandLimits.GetCount() == 0)
        for (int32_t n = 1; n < pins_; ++n)
        {
            auto* limit = new ZBandLimitParameter();
            bandLimits.Add(limit);
            // The defaults divide the three units above kLog10Min into equal parts: with four pins
            // the limits lie 0.75, 1.5 and 2.25 above it. The value is set as well as the default,
            // so that the parameter starts there.
            const double d = ZBandLimitParameter::kLog10Min + 3.0 * n / pins_;
            limit->GetValue().SetSteps(0.00075, 0.0075);
            limit->GetValue().SetDefault(d);
            limit->GetValue().Set(d);
            limit->InitReal(this, NumberedKey("Band limit ", n), NumberedKey("BandLimit", n), ZString());
        }
    if (bandGains.GetCount() == 0)
        for (int32_t n = 1; n <= pins_; ++n)
        {
            auto* gain = new ZDecibelParameter(CrossoverDecibel(-12.0, 12.0));
            bandGains.Add(gain);
            gain->InitReal(this, NumberedKey("Band gain ", n), NumberedKey("BandGain", n), ZString());
        }
}

int32_t ZCrossover::GetRequestedMode() const { return std::clamp(mode.GetIndex(), 0, 8); }

// Translates a mode number into the engine's kind. Modes 0 to 6 are their own kind, 7 and 8 are
// mapped by name, and a negative mode becomes 0.
int32_t ZCrossover::EngineKind(int32_t m, int32_t)
{
    if (m == 7)
        return int32_t(ZCrossoverKind::Spectrum);
    if (m >= 8)
        return int32_t(ZCrossoverKind::TonalTransient);
    return std::max(m, 0);
}

// Gathers everything an engine is built from. levelValue is missing on purpose: ProcessBasicPlugin
// reads it for each block. The clamps keep the request usable before the plug-in is fully set up,
// with at least one band, one channel and a block of one sample.
ZCrossoverRequest ZCrossover::MakeRequest(int32_t m, bool reset) const
{
    ZCrossoverRequest r;
    r.slope = std::clamp(slope.GetIndex(), 0, kCrossoverSlopeCount - 1);
    r.type = EngineKind(m, r.slope);
    r.bandCount = std::max(bandCount_, 1);
    // Bounded by the bands and by the parameters that exist; a limit without a parameter keeps the
    // request's initial value.
    for (int32_t j = 0; j + 1 < r.bandCount && j < bandLimits.GetCount(); ++j)
        r.limits[j] = bandLimits[j]->GetEffectiveValue();
    // A sample rate below 1 counts as not set yet, and 48000 stands in for it.
    r.sampleRate = GetSampleRate() >= 1.0 ? GetSampleRate() : 48000.0;
    r.buses = 1;
    r.stride = std::max(GetChannelsPerPort(), 1);
    r.channels = std::max(GetChannelCount(), 1);
    r.maxBlock = std::max(GetInternalMaxBlockSize(), 1);
    r.levelSlope = levelSlope.GetEffectiveValue();
    r.tone = tone.GetEffectiveValue();
    r.smoothing = smoothing.GetEffectiveValue();
    r.spectralResolution = spectralResolution.GetEffectiveValue();
    r.transientResolution = transientResolution.GetEffectiveValue();
    r.transientRelease = transientRelease.GetEffectiveValue();
    r.reset = reset;
    // A module of a graph renders the same whatever the host's block size.
    r.splitInvariant = true;
    return r;
}

// Makes the state that goes with engine_ visible to the other methods, so it must run after the
// engine was rebuilt or swapped, with the mode that engine was built for. The mode in use can
// differ from m, as the engine's own kind decides.
void ZCrossover::Publish(int32_t m)
{
    const int32_t kind = engine_->GetKind();
    int32_t inUse = m;
    if (kind == 0)
        inUse = 0;  // "Analog LP" with a first-order slope runs as "Analog"
    // A single band is merely copied through, so the requested mode is reported as it stands and
    // the latency is 0, whatever the engine would need.
    if (bandCount_ < 2)
        inUse = m;
    modeInUse_.store(inUse, std::memory_order_release);
    latency_.store(bandCount_ < 2 ? 0 : engine_->GetLatency(), std::memory_order_release);
    // The limits change their meaning with the mode, so each borrows the text form of a matching
    // display parameter: a gain for Level and Spectrum, a position for Panorama, a percentage for
    // Mid/Side and Tonal/Transient. Modes 0 to 3 pass null, which leaves no delegate.
    const ZParameter* form = nullptr;
    if (inUse == 4 || inUse == 7)
        form = &levelDisplay;
    else if (inUse == 5)
        form = &panoramaDisplay;
    else if (inUse == 6 || inUse == 8)
        form = &percentDisplay;
    for (int32_t j = 0; j < bandLimits.GetCount(); ++j)
        bandLimits[j]->SetDelegate(form);
}

// Afterwards no build is waiting, running or ready. The generation moves first, which outdates
// whatever is under way; ready is cleared only after the wait, so that a build ending in the
// meantime cannot leave its flag behind.
void ZCrossover::CancelBuild()
{
    generation_.fetch_add(1, std::memory_order_acq_rel);
    ZWorkerPool::GetDefault().CancelTask(&buildTask_, 0);
    buildTask_.WaitWhileState(false);
    buildTask_.ready.store(false, std::memory_order_relaxed);
    buildWaiting_ = false;
}

// A build passes through three stages, each with its own sign: waiting for the task to become
// free, in the pool, and finished but not yet taken. Testing fewer would report an end too early
// between two stages.
bool ZCrossover::IsBuildPending() const
{
    return buildWaiting_ || buildTask_.GetState() != ZTask::kStateIdle ||
           buildTask_.ready.load(std::memory_order_acquire);
}

// One round may not be enough: taking a result can start the request that waited behind it.
// UpdateProcessing does the taking, so the latency is brought up to date too.
void ZCrossover::FinishPendingBuild()
{
    while (IsBuildPending())
    {
        buildTask_.WaitWhileState(false);
        UpdateProcessing();
    }
}

// First takes a finished engine, then starts the waiting request if the task is free. Both happen
// in one call, so a request that queued behind a build can start as soon as that build is
// collected.
void ZCrossover::TakeReadyBuild()
{
    if (buildTask_.ready.load(std::memory_order_acquire))
    {
        // Cleared even if the result is then rejected; otherwise the test below would never let
        // the next build start.
        buildTask_.ready.store(false, std::memory_order_relaxed);
        // A result is used only if nothing newer was asked for since it started. A build tagged 7
        // is dropped once generation_ stands at 8. The band count must also still match, because
        // ResetState may have changed it.
        if (buildTask_.generation == generation_.load(std::memory_order_acquire) && buildTask_.result != nullptr &&
            buildTask_.result->GetBandCount() == std::max(bandCount_, 1))
        {
            // The new engine takes over the old one's history before the swap, while engine_ still
            // refers to the old one.
            buildTask_.result->TakeHistory(*engine_);
            // The replaced engine stays in the task; its next build frees it off this thread.
            std::swap(engine_, buildTask_.result);
            Publish(buildMode_);
        }
    }
    // request, generation and buildMode_ are written only while the task is idle and its result
    // collected, as a running build reads the request. Several changes during one build leave a
    // single waiting request, the latest.
    if (buildWaiting_ && buildTask_.GetState() == ZTask::kStateIdle &&
        !buildTask_.ready.load(std::memory_order_acquire))
    {
        buildWaiting_ = false;
        buildTask_.request = waitingRequest_;
        buildTask_.generation = generation_.load(std::memory_order_acquire);
        buildMode_ = waitingMode_;
        ZWorkerPool::GetDefault().AddTask(&buildTask_, 2, false);
    }
}

// Brings the split in line with the parameters. Until a pool build is taken, the present engine
// goes on rendering with the mode and latency published for it.
void ZCrossover::UpdateProcessing()
{
    TakeReadyBuild();
    const int32_t m = GetRequestedMode();
    const ZCrossoverRequest request = MakeRequest(m, false);
    // The request is compared with the last one asked for, which may still be building, not with
    // what the engine runs now.
    const bool changed = !SameRequest(request, waitingRequest_) || modeInUse_.load() != m;
    if (changed)
    {
        waitingRequest_ = request;
        waitingMode_ = m;
        // With true the engine may decline and return false; the build then happens here or in the
        // pool.
        if (engine_->Rebuild(request, true))
        {
            // A newer state than any build under way.
            generation_.fetch_add(1, std::memory_order_acq_rel);
            buildWaiting_ = false;
            Publish(m);
        }
        else
        {
            ZWorkerPool& pool = ZWorkerPool::GetDefault();
            if (IsOffline() || !pool.IsRunning())
            {
                // Rendering offline may take its time: the build happens here.
                generation_.fetch_add(1, std::memory_order_acq_rel);
                buildWaiting_ = false;
                engine_->Rebuild(request, false);
                Publish(m);
            }
            else
            {
                // Outdates the build under way, if there is one; its result will be collected and
                // dropped, which frees the task for this request. With an idle task the call below
                // starts the build at once.
                generation_.fetch_add(1, std::memory_order_acq_rel);
                buildWaiting_ = true;
                TakeReadyBuild();
            }
        }
    }
    // Compared on every call, not just after a change, because a block may have taken a new engine
    // and published its latency since the last update.
    const int32_t latency = GetLatency();
    if (latency != reportedLatency_)
    {
        reportedLatency_ = latency;
        // The finite impulse response stages restart with the new latency.
        if (engine_->GetKind() >= 1 && engine_->GetKind() <= 3)
            engine_->ClearHistory();
        GetLatencyCountdown().store(0, std::memory_order_relaxed);
    }
}

// Builds from scratch on the calling thread, so the engine matches the parameters when this
// returns. CancelBuild comes first: a pool result taken later would replace the fresh engine.
void ZCrossover::ResetState()
{
    ZAudioPlugin::ResetState();
    CancelBuild();
    // The host never gives more outputs than pins; a larger count is clamped all the same.
    bandCount_ = std::clamp(GetOutputPortCount(), 1, pins_);
    const int32_t m = GetRequestedMode();
    // Kept as the last request, so that the next UpdateProcessing finds nothing changed and does
    // not build again.
    waitingRequest_ = MakeRequest(m, true);
    waitingMode_ = m;
    engine_->Reserve(pins_);
    engine_->Rebuild(waitingRequest_, false);
    Publish(m);
    // The previous value is made equal to the present one, so the first block does not ramp from a
    // value of before the reset.
    levelValue.SetPreviousEffective(levelValue.GetEffectiveValue());
}

void ZCrossover::TakeRampOrigins()
{
    ZAudioPlugin::TakeRampOrigins();
    levelValue.SetPreviousEffective(levelValue.GetEffectiveValue());
}

// Mode 0 reports a fixed length, as its filters have no latency to derive one from; modes 4 to 6
// report none. The rest report twice the latency: 1024 gives 2048, and a single band, published
// with latency 0, gives 0.
int32_t ZCrossover::GetTailLength() const
{
    switch (GetModeInUse())
    {
    case 0:
        return 4096;
    case 4:
    case 5:
    case 6:
        return 0;
    default:
        return 2 * GetLatency();
    }
}

// Needs no rebuild, since the flag is looked at while a block is processed. A band outside the
// pins is ignored.
void ZCrossover::SetMuted(int32_t band, bool on)
{
    if (band >= 0 && band < mutes_.GetCount())
        mutes_[band] = on ? 1 : 0;
}

// The last step for each band in every split mode. It must also run for muted bands: the level and
// stereo branches skip those and leave their outputs unwritten, and the zeroing here is what fills
// them.
void ZCrossover::ApplyBandGain(int32_t band, float* const* outputs, int32_t stride, int32_t n)
{
    const int32_t k = GetChannelCount();
    if (IsMuted(band))
    {
        for (int32_t c = 0; c < k; ++c)
            if (float* y = outputs[band * stride + c])
                signal::Zero(y, n);
        return;
    }
    const double g = band < bandGains.GetCount() ? bandGains[band]->GetEffectiveValue() : 0.0;
    if (std::fabs(g) < kCrossoverTiny)
        return;
    // Decibels to a linear factor: 6 dB gives exp(0.6908), about 1.995, and -12 dB about 0.251.
    const float linear = float(std::exp(g * 0.11512925464970228));
    for (int32_t c = 0; c < k; ++c)
        if (float* y = outputs[band * stride + c])
            signal::MulC(y, y, n, linear);
}

namespace
{
// Whether the first two channels' band outputs leave both inputs alone until their last band, which may write its
// own channel's input.
bool PairSeparate(float* const* inputs, float* const* outputs, int32_t w, int32_t bands)
{
    for (int32_t b = 0; b < bands; ++b)
        for (int32_t c = 0; c < 2; ++c)
        {
            const float* y = outputs[b * w + c];
            // Both inputs are read again for every band, so an early write into one would spoil
            // the later bands. With two bands and a stride of 2, outputs[0] equal to inputs[0] is
            // refused, while outputs[2] equal to inputs[0] passes. A null output is refused too.
            if (y == nullptr || y == inputs[1 - c] || (y == inputs[c] && b + 1 < bands))
                return false;
        }
    return true;
}
}  // namespace

// Renders one block: ports without a band are silenced, then one branch, chosen by the engine's
// kind, fills the bands, and ApplyBandGain finishes them. The stride w separates ports and k
// counts the channels handled, so band b, channel c is outputs[b * w + c].
void ZCrossover::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    // Comes before the band count, mode and kind are read, so that the whole block runs on one
    // engine.
    TakeReadyBuild();
    const int32_t k = std::min(GetChannelCount(), GetChannelsPerPort());
    const int32_t w = std::max(GetChannelsPerPort(), 1);
    const int32_t outPorts = GetOutputPortCount();
    // The smallest of three counts, so that neither a bank of the engine nor an output port is
    // addressed beyond its end.
    const int32_t bands = std::min(std::max(bandCount_, 1), std::min(engine_->GetBandCount(), outPorts));
    const int32_t m = GetModeInUse();
    auto zeroBand = [&](int32_t b)
    {
        for (int32_t c = 0; c < k; ++c)
            if (float* y = outputs[b * w + c])
                signal::Zero(y, n);
    };
    if (inputs == nullptr)
    {
        for (int32_t b = 0; b < outPorts; ++b)
            zeroBand(b);
        return;
    }
    for (int32_t b = bands; b < outPorts; ++b)
        zeroBand(b);
    // Nothing to split, or a stereo mode without a second channel: the input passes whole to the
    // first band and the others are silent. Mutes and band gains have no effect on this path.
    if (bands < 2 || ((m == 5 || m == 6) && k < 2))
    {
        for (int32_t c = 0; c < k; ++c)
            if (outputs[c] != nullptr && inputs[c] != outputs[c])
                signal::Copy(outputs[c], inputs[c], n);
        for (int32_t b = 1; b < bands; ++b)
            zeroBand(b);
        return;
    }
    const int32_t kind = engine_->GetKind();
    if (kind == int32_t(ZCrossoverKind::Analog))
    {
        ZAnalogCrossover& analog = engine_->GetAnalog();
        int32_t c = 0;
        if (k >= 2 && engine_->GetSlotCount() >= 2 && PairSeparate(inputs, outputs, w, bands))
        {
            // The first two channels band by band, side by side (the same samples as one channel after the other:
            // no band output is an input the other channel still reads).
            for (int32_t b = 0; b < bands; ++b)
                analog.ProcessBandPair(engine_->GetBank(0), engine_->GetBank(1), b, inputs[0], inputs[1],
                                       outputs[b * w], outputs[b * w + 1], n);
            // The loop below goes on with the third channel; without the pair it starts at the
            // first.
            c = 2;
        }
        for (; c < k; ++c)
            for (int32_t b = 0; b < bands; ++b)
                if (c < engine_->GetSlotCount())
                    analog.ProcessBand(engine_->GetBank(c), b, inputs[c], outputs[b * w + c], n);
        for (int32_t b = 0; b < bands; ++b)
            ApplyBandGain(b, outputs, w, n);
    }
    else if (kind >= 1 && kind <= 3)
    {
        ZLinearPhaseCrossover* fir = engine_->GetLinearPhase();
        for (int32_t c = 0; c < k; ++c)
            for (int32_t b = 0; b < bands; ++b)
            {
                float* y = outputs[b * w + c];
                // The filter works in place on the copy. A band or channel for which the engine
                // has no filter keeps the plain input.
                signal::Copy(y, inputs[c], n);
                if (fir != nullptr && c < engine_->GetSlotCount() && b < fir->GetBandCount())
                    fir->GetFilter(b).Process(engine_->GetFIRState(c, b), y, y, n);
            }
        for (int32_t b = 0; b < bands; ++b)
            ApplyBandGain(b, outputs, w, n);
    }
    else if (kind == int32_t(ZCrossoverKind::Level))
    {
        const ZLevelSplitCurve& curve = engine_->GetLevelCurve();
        double v0 = 0.0;
        double step = 0.0;
        // True while the level value is moving: v0 is then the value at the block's start and step
        // the change per sample. When false, v0 alone holds for the whole block and one gain per
        // band is enough.
        if (ZRampHorizon::Take(levelValue, n, v0, step))
        {
            alignas(32) float levels[kChunk];
            // Worked in pieces because the levels lie in a fixed array on the stack.
            for (int32_t start = 0; start < n; start += kChunk)
            {
                const int32_t count = std::min(kChunk, n - start);
                for (int32_t i = 0; i < count; ++i)
                {
                    // Counted from the start of the block, not of the piece, so the ramp runs on
                    // smoothly across pieces: from 0.2 with a step of 0.001, sample 100 gets 0.3.
                    const float l = float(v0 + step * double(start + i));
                    // The level value on a logarithmic scale: 1 gives 0, 0.5 about -12.04, and
                    // anything up to 0.01 the floor of -80, which also keeps the logarithm away
                    // from zero.
                    levels[i] = 8.68588924407959f * std::log(std::max(std::max(l * l, 0.0001f), 1e-15f));
                }
                for (int32_t b = 0; b < bands; ++b)
                    if (!IsMuted(b))
                        for (int32_t c = 0; c < k; ++c)
                            curve.ApplyBand(b, inputs[c] + start, outputs[b * w + c] + start, count, levels);
            }
        }
        else
        {
            const float vf = float(v0);
            // The same scale and floor as in the ramped branch, so that a value at rest and a
            // moving one select the same gains.
            const double lambda = 8.685889638065037 * std::log(std::max(double(vf) * double(vf), 0.0001));
            for (int32_t b = 0; b < bands; ++b)
                if (!IsMuted(b))
                {
                    const float g = float(std::pow(10.0, double(float(curve.BandGainDb(b, lambda))) / 20.0));
                    for (int32_t c = 0; c < k; ++c)
                        signal::MulC(outputs[b * w + c], inputs[c], n, g);
                }
        }
        for (int32_t b = 0; b < bands; ++b)
            ApplyBandGain(b, outputs, w, n);
    }
    else if (kind == int32_t(ZCrossoverKind::Panorama) || kind == int32_t(ZCrossoverKind::MidSide))
    {
        ZStereoBandWeights& weights = engine_->GetStereoWeights();
        for (int32_t b = 0; b < bands; ++b)
        {
            if (IsMuted(b))
                continue;
            weights.ApplyBand(b, inputs[0], inputs[1], outputs[b * w], outputs[b * w + 1], n);
            // Channels beyond the first two have no stereo position, so each band gets an equal
            // share: with four bands a quarter each, which adds up to the input again before mutes
            // and gains.
            for (int32_t c = 2; c < k; ++c)
                signal::MulC(outputs[b * w + c], inputs[c], n, 1.0f / float(bands));
        }
        for (int32_t b = 0; b < bands; ++b)
            ApplyBandGain(b, outputs, w, n);
    }
    else if (engine_->GetSplitEngineCount() > 0)
    {
        ZSplitEngine& split = engine_->GetSplitEngine(0);
        // Band 0 is processed even when muted, so the split engine is fed in every block;
        // ApplyBandGain silences it afterwards. The other bands are skipped when muted.
        for (int32_t b = 0; b < bands; ++b)
            if (b == 0 || !IsMuted(b))
                split.Process(b, inputs, outputs + b * w, n);
        for (int32_t b = 0; b < bands; ++b)
            ApplyBandGain(b, outputs, w, n);
    }
    else
        for (int32_t b = 0; b < bands; ++b)
            zeroBand(b);
}

// Saves and loads the mutes beside the base state. Their keys count from 0 (Mute0 is the first
// band), unlike the limit and gain parameters, which count from 1. Only mutes that are on are
// written, so a missing key means off.
void ZCrossover::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        ZAudioPlugin::Store(context);
        for (int32_t i = 0; i < mutes_.GetCount(); ++i)
            if (mutes_[i] != 0)
                node.SetAttribute(ZXMLKey(NumberedKey("Mute", i)), ZVariant(int8_t(1)));
        return;
    }
    // The flags are read first: a malformed one throws before anything is loaded.
    ZArray<uint8_t, 8> flags;
    flags.SetCount(mutes_.GetCount());
    for (int32_t i = 0; i < flags.GetCount(); ++i)
    {
        const ZString key = NumberedKey("Mute", i);
        bool on = false;
        // Two forms are accepted: a child item with a value attribute, which wins if present, and
        // a plain attribute as written when saving.
        if (ZXMLNode* child = node.FindSubItem(key))
            on = FlagFromText(child->GetRequiredAttribute(ZXMLKey(ZString("value"))).ToString());
        else if (const ZVariant* attribute = node.FindAttribute(ZXMLKey(key)))
            on = FlagFromText(attribute->ToString());
        flags[i] = on ? 1 : 0;
    }
    // The mutes are replaced only after the base has loaded; if it throws, they stay as they were.
    ZAudioPlugin::Store(context);
    for (int32_t i = 0; i < flags.GetCount(); ++i)
        mutes_[i] = flags[i];
}

// Ownership passes to the caller, who has to delete the plug-in.
ZAudioPlugin* CreateCrossoverModule(ZModule*)
{
    std::unique_ptr<ZAudioPlugin> plugin(new ZCrossover());
    return plugin.release();
}
