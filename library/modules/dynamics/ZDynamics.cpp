/*
 * Turns the module's parameters into a settings record and a transfer curve, runs a
 * ZDynamicsProcessor with them, and stores what the parameters alone do not hold. UpdateSettings
 * is the hub: it compares three keys with those last applied and chooses between writing gains,
 * changing the detector, changing the curve and a full Prepare. On the audio thread a curve too
 * large for its reserved room goes to curveTask_, and TakeCompiledCurve swaps the result in at a
 * later block. graph_, shared under its lock, is the curve's source with a custom shape and its
 * picture otherwise. ResetState creates the channels and forces a full set-up.
 */
#include "library/modules/dynamics/ZDynamics.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZStableMergeSort.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/modules/reverb/panels/ZReverbParameterSetup.h"
#include "library/runtime/ZModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ZModuleValues;
using namespace ZReverbSetup;

// The index is used as the curve domain: UpdateSettings copies it into curveDomain, and
// ApplyCurveChange takes square roots of the points for 1 and logarithms for 2. The order is
// therefore part of the processing, not just of the display.
const char* const ZDynamics::kShapeModeNames[kShapeModeCount] = {"Linear", "Squared", "Logarithmic"};
const char* const ZDynamics::kReleaseModeNames[kReleaseModeCount] = {"Manual",   "Automatic", "Automatic fast",
                                                                     "Linear 1", "Linear 2",  "Opto"};
// Saved states hold these texts, and loading finds the index again by name, so renaming an entry
// makes older states miss it. The order matters as well: StoreSettings treats indices from 6 on as
// the custom shapes whose points are saved.
const char* const ZDynamics::kDetectorShapeNames[ZDetectorSettings::kCurveCount] = {
    "Slowest", "Slow", "Medium", "Fast", "Fastest", "Extreme", "Custom", "Custom (logarithmic)"};

namespace
{
constexpr double kInfiniteRatio = 1.7e308;

double DbToGain(double db) { return std::exp(db * 0.11512925464970228); }

std::unique_ptr<ZBoundDouble> Decibels(double minimum, double maximum)
{
    return ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), minimum, maximum);
}

template <class T>
std::unique_ptr<T> Ranged(double value, double minimum, double maximum)
{
    return std::make_unique<T>(ZValueBinding<double>(value), minimum, maximum);
}

// Case-insensitive lookup of a stored list entry; -1 when it is none.
int32_t FindName(const ZString& text, const char* const* names, int32_t count)
{
    // The first match wins. Callers must handle -1 before using the result as an index, as
    // StoreSettings does by falling back to 3.
    for (int32_t i = 0; i < count; ++i)
        if (text.EqualsNoCase(ZString(names[i])))
            return i;
    return -1;
}

double ReadDouble(const ZXMLNode& node, const char* key, double defaultValue)
{
    // The default stands for a missing attribute alone. A value that is present is returned as it
    // converts, infinities and NaN included, so callers check it with isfinite, here or in an
    // earlier pass.
    const ZVariant* attribute = node.FindAttribute(ZXMLKey(key));
    return attribute != nullptr ? attribute->ToDouble() : defaultValue;
}
}  // namespace

// Maps the ratio control, -1 to 20, to the ratio the curve builder gets. The top end, 20, means
// infinite. From 1 upwards the value is used as it is. Below 1 it becomes 1 / (2 - r), so 0 gives
// 0.5 and -1 gives 1/3. Both branches give 1 at r = 1, so the control has no jump there.
double ZDynamics::MapRatio(double r)
{
    if (std::fabs(r - 20.0) < 1e-10)
        return kInfiniteRatio;
    // The small margin keeps a value that rounding left just under 1 on the plain branch.
    if (r + 1e-10 >= 1.0)
        return r;
    return 1.0 / (2.0 - r);
}

// The initial values repeat those DefineParameters sets. The thresholds and the gate bottom are on
// a square-root scale: BuildStageCurve squares them, so a threshold of 0.5 means a level of 0.25,
// about -12 dB, and the lower end 0.01 means 0.0001, or -80 dB.
ZDynamics::ZDynamics(ZModule& module, ZAudioPluginBase* parent)
    : ZModulePlugin(module, ZString("ZDynamics"), ZString("Dynamics")), inputGain(Decibels(-24.0, 24.0)),
      outputGain(Decibels(-24.0, 24.0)), tempGain(Decibels(-24.0, 24.0)), dryWet(Ranged<ZBoundPercent>(1.0, 0.0, 1.0)),
      mode(kShapeModeNames, kShapeModeCount, 1), linkChannels(Ranged<ZBoundPercent>(1.0, 0.0, 1.0)),
      maximize(Ranged<ZBoundPercent>(0.0, 0.0, 1.0)), attack(Ranged<ZBoundTime>(0.01, 0.0, 1.0)),
      release(Ranged<ZBoundTime>(0.1, 0.001, 5.0)), releaseMode(kReleaseModeNames, kReleaseModeCount, 0),
      autoSpeed(Ranged<ZBoundTimeQuadratic>(1.0, 0.001, 10.0)), peakHold(Ranged<ZBoundTime>(0.0, 0.0, 1.0)),
      rmsLength(Ranged<ZBoundTimeOff>(0.001, 0.0, 0.1)), lookAhead(Ranged<ZBoundTimeOffQuartic>(0.0, 0.0, 1.0)),
      minimal(Ranged<ZBoundLogFrequencyOff>(20.0, 20.0, 20000.0)),
      maximal(Ranged<ZBoundLogFrequencyMaxText>(20000.0, 20.0, 20000.0)),
      resonance(Ranged<ZBoundPercent>(0.5, 0.0, 1.0)), sideChainGain(Decibels(-24.0, 24.0)),
      gateThreshold(Ranged<ZBoundGain>(0.2, 0.01, 1.0)), gateSize(Decibels(0.0, 24.0)),
      gateKnee(Ranged<ZBoundPercent>(0.25, 0.0, 1.0)), gateBottom(Ranged<ZBoundGain>(0.0, 0.0, 0.01)),
      threshold1(Ranged<ZBoundGain>(0.5, 0.01, 1.0)), ratio1(Ranged<ZBoundRatio>(1.0, -1.0, 20.0)),
      knee1(Ranged<ZBoundPercent>(0.25, 0.0, 1.0)), range1(Ranged<ZBoundMaxText>(96.0, 1.0, 96.0)),
      threshold2(Ranged<ZBoundGain>(0.25, 0.01, 1.0)), ratio2(Ranged<ZBoundRatio>(1.0, -1.0, 20.0)),
      knee2(Ranged<ZBoundPercent>(0.25, 0.0, 1.0)), range2(Ranged<ZBoundMaxText>(96.0, 1.0, 96.0)),
      members_{&general,       &inputGain,      &outputGain, &tempGain,      &dryWet,   &mode,        &invert,
               &linkChannels,  &maximize,       &detection,  &attack,        &release,  &releaseMode, &autoSpeed,
               &peakHold,      &rmsLength,      &lookAhead,  &sideChain,     &minimal,  &maximal,     &resonance,
               &sideChainGain, &secondaryInput, &gate,       &gateThreshold, &gateSize, &gateKnee,    &gateBottom,
               &processor1,    &threshold1,     &ratio1,     &knee1,         &range1,   &processor2,  &threshold2,
               &ratio2,        &knee2,          &range2}
{
    settings_.auditionStored = true;
    moduleSettings_.modulatorCount = 4;
    moduleSettings_.modulatorOffsetFrom = 0;
    moduleSettings_.secondMultiParameterCount = 64;
    moduleSettings_.partCount = 32;
    // Inside the multiband module an instance gets a single input port. UpdateSettings then sees
    // fewer than two ports, so the secondary side-chain input stays off and the side-chain gain is
    // held at 1.
    const bool band = parent != nullptr && parent->GetModuleName().EqualsNoCase(ZString("ZDynamicsMB"));
    SetPortLayout(GetChannelsPerPort(), band ? 1 : 2, 1);
    processor_.SetDefaults();
    // The band provider and the worker task both refer to this equaliser inside processor_, so
    // processor_ has to stay in place for as long as either can be used.
    ZEqualizer& sideChainEq = processor_.sideChain.equalizer;
    sideChainBands_.CreateForBands(sideChainEq, ZString());
    sideChainEq.SetupBands(false);
    sideChainEqTask_.equalizer = &sideChainEq;
    GetProviders(0).Add(&sideChainBands_);
    ResetGraph();
}

ZDynamics::~ZDynamics()
{
    // The task works on the equaliser inside processor_, so it must be idle before the members are
    // destroyed.
    ZWorkerPool::GetDefault().CancelTask(&sideChainEqTask_, 10000);
    sideChainEqTask_.WaitWhileState(false);
    // The worker touches the task until it goes idle (after it stops being the worker's current task): waiting
    // only for the latter let it write into the freed module.
    ZWorkerPool::GetDefault().CancelTask(&curveTask_, 10000);
    curveTask_.WaitWhileState(false);
    channels_.SetCount(0, false);
}

void ZDynamics::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    // These fields are not parameters: StoreSettings reads and writes them itself, so their
    // starting values have to be set here.
    Expander1 = false;
    Expander2 = false;
    EnabledCustomShape = false;
    TrueHold = true;
    AttackMode = 3;
    // A fresh module starts at 3, while a state without the attribute loads as 1. The two agree
    // because StoreSettings leaves out 1 and writes 3 by name, so a fresh module comes back from
    // its own state unchanged.
    ReleaseMode = 3;
    processor_.SetDefaults();
    ResetGraph();

    // The names and keys the product's states and links use.
    general.InitPanel(this, ZString("General"), ZString("General"),
                      ZString("<name>General parameters panel</name> contains the parameters related to dynamic "
                              "processing."),
                      false);
    Real(this, inputGain, -24.0, 24.0, 0.0, ZString("Input gain"), ZString("InputGain"),
         ZString("<name>Input gain</name> defines gain applied to the incoming signal. If you set ratio to 1:1 and "
                 "custom shape is disabled, then the plugin works simply as a fast gain processor."),
         true);
    inputGain.SetShortName(ZString("Input"));
    Real(this, outputGain, -24.0, 24.0, 0.0, ZString("Output gain"), ZString("OutputGain"),
         ZString("<name>Output gain</name> defines the gain applied to the output signal. If you set ratio to 1:1 "
                 "and custom shape is disabled, then the plugin works simply as a fast gain processor."),
         true);
    outputGain.SetShortName(ZString("Output"));
    Real(this, tempGain, -24.0, 24.0, 0.0, ZString("Temp gain"), ZString("TempGain"), Help("D_TempGain"), true);
    Real(this, dryWet, 0.0, 1.0, 1.0, ZString("Dry/Wet"), ZString("DryWet"), Help("D_DryWet"), true);
    Choice(this, mode, 1, ZString("Mode"), ZString("Mode"), Help("D_ShapeMode"), true);
    Real(this, maximize, 0.0, 1.0, 0.0, ZString("Maximize"), ZString("Maximize"),
         ZString("<name>Maximize</name> controls the automatic output gain according to current processing shape. In "
                 "most cases it is better to use the AGC feature and let the processor set the output gain "
                 "automatically."),
         true);
    Switch(this, invert, false, ZString("Invert"), ZString("Invert"),
           ZString("<name>Invert</name> reverts the polarity of the compressed signal, so the <reference>Dry/Wet"
                   "</reference> can then be used to invert the transfer shape. It can be used to convert a gate into "
                   "a ducker for example, dry/wet can then serve as amount of ducking."),
           true);
    Real(this, linkChannels, 0.0, 1.0, 1.0, ZString("Link channels"), ZString("LinkChannels"), Help("D_LinkChannels"),
         true);
    detection.InitPanel(this, ZString("Dynamic detection"), ZString("Detection"),
                        ZString("<name>Dynamic detection panel</name> contains the parameters defining how the plugin "
                                "determines the level of the source signal."),
                        false);
    Real(this, attack, 0.0, 1.0, 0.01, ZString("Attack"), ZString("Attack"), Help("D_Attack"), true);
    Real(this, release, 0.001, 5.0, 0.1, ZString("Release"), ZString("Release"), Help("D_Release"), true);
    Choice(this, releaseMode, 0, ZString("Release mode"), ZString("ReleaseMode"), Help("D_ReleaseMode"), true);
    Real(this, autoSpeed, 0.001, 10.0, 1.0, ZString("Auto speed"), ZString("AutoSpeed"), Help("D_AutoReleaseSpeed"),
         true);
    Real(this, peakHold, 0.0, 1.0, 0.0, ZString("Peak hold"), ZString("PeakHold"), Help("D_PeakHold"), true);
    Real(this, rmsLength, 0.0, 0.1, 0.001, ZString("RMS length"), ZString("RMSLength"), Help("D_RMSLength"), true);
    Real(this, lookAhead, 0.0, 1.0, 0.0, ZString("Look-ahead"), ZString("LookAhead"), Help("D_LookAhead"), true);
    sideChain.InitPanelSwitch(this, ZString("Side-chain"), ZString("SideChain"), Help("D_SideChainPanel"), false,
                              false);
    // UpdateSettings takes the band-pass and the secondary input from this switch, so a click on
    // it has to reach the processing.
    sideChain.SetFlagBits(ZParameter::kFlagUpdatesProcessing, true);
    Real(this, minimal, 20.0, 20000.0, 20.0, ZString("Minimal"), ZString("SideChainHP"),
         ZString("<name>Minimal frequency</name> defines the side-chain cut-off frequency for the high pass filter - "
                 "minimal frequency."),
         true);
    minimal.SetShortName(ZString("Min freq"));
    Real(this, maximal, 20.0, 20000.0, 20000.0, ZString("Maximal"), ZString("SideChainLP"),
         ZString("<name>Maximal frequency</name> defines the side-chain cut-off frequency for the low pass filter - "
                 "maximal frequency."),
         true);
    maximal.SetShortName(ZString("Max freq"));
    Real(this, resonance, 0.0, 1.0, 0.5, ZString("Resonance"), ZString("SideChainResonance"),
         ZString("<name>Resonance</name> defines the resonance of side-chain lowpass filter. Higher resonance makes "
                 "the filter response steeper, therefore removes more of the frequency content outside of desired "
                 "range. The resonance of the high-pass (bottom of the frequency range) filter is kept to 0.5 for "
                 "convenience."),
         true);
    Real(this, sideChainGain, -24.0, 24.0, 0.0, ZString("Side-chain gain"), ZString("SideChainGain"),
         ZString("<name>Side-chain gain</name> defines gain applied to the metering signal, whether it is "
                 "prefiltered or not, and whichever input channel it comes from."),
         true);
    Switch(this, secondaryInput, false, ZString("Use secondary input channel"), ZString("SecondaryInput"),
           ZString("<name>Use side-chain input</name> enables the secondary input channel to be used for the level "
                   "detector. If you want to drive the processor with a signal other than the main input, you need "
                   "to route it to the plugin and enable this switch. If disabled the first channel is used as an "
                   "audio input and its filtered version as the side-chain."),
           true);
    secondaryInput.SetShortName(ZString("Use side-chain input"));
    PanelSwitch(this, gate, false, ZString("Gate"), ZString("Gate"),
                ZString("<name>Gate panel</name> contains parameters for the noise-gate."), true, 0);
    Real(this, gateThreshold, 0.01, 1.0, 0.2, ZString("Gate threshold"), ZString("GateThreshold"),
         Help("D_GateThreshold"), true);
    Real(this, gateSize, 0.0, 24.0, 6.0, ZString("Gate size"), ZString("GateSize"),
         ZString("<name>Size</name> defines size of the interval between the gate threshold and point when the "
                 "output signal level reaches zero."),
         true);
    Real(this, gateKnee, 0.0, 1.0, 0.25, ZString("Gate knee"), ZString("GateKnee"),
         ZString("<name>Knee</name> defines the size of the smoothing knee."), true);
    Real(this, gateBottom, 0.0, 0.01, 0.0, ZString("Gate bottom"), ZString("GateBottom"),
         ZString("<name>Bottom</name> defines the volume reached when the gate is fully closed, hence the Threshold "
                 "minus Size. In most cases you can leave this set to <value>silence</value>."),
         true);
    PanelSwitch(this, processor1, true, ZString("Processor 1"), ZString("Processor1"),
                ZString("<name>Processor 1 panel</name> contains parameters of the primary processor, which can "
                        "behave like a compressor or expander."),
                true, 0);
    const ZString kneeHelp("<name>Knee size</name> defines size of the knee.");
    const ZString rangeHelp("<name>Range</name> defines size of the interval above the threshold after which the "
                            "original signal ratio is restored.");
    Real(this, threshold1, 0.01, 1.0, 0.5, ZString("Threshold 1"), ZString("Threshold1"), Help("D_Threshold"), true);
    Real(this, ratio1, -1.0, 20.0, 1.0, ZString("Ratio 1"), ZString("Ratio1"), Help("D_Ratio"), true);
    Real(this, knee1, 0.0, 1.0, 0.25, ZString("Knee size 1"), ZString("Knee1"), kneeHelp, true);
    Real(this, range1, 1.0, 96.0, 96.0, ZString("Range 1"), ZString("Range1"), rangeHelp, true);
    PanelSwitch(this, processor2, false, ZString("Processor 2"), ZString("Processor2"),
                ZString("<name>Processor 2 panel</name> contains parameters of the secondary processor, which can "
                        "behave like a compressor or expander."),
                true, 0);
    Real(this, threshold2, 0.01, 1.0, 0.25, ZString("Threshold 2"), ZString("Threshold2"), Help("D_Threshold"), true);
    Real(this, ratio2, -1.0, 20.0, 1.0, ZString("Ratio 2"), ZString("Ratio2"), Help("D_Ratio"), true);
    Real(this, knee2, 0.0, 1.0, 0.25, ZString("Knee size 2"), ZString("Knee2"), kneeHelp, true);
    Real(this, range2, 1.0, 96.0, 96.0, ZString("Range 2"), ZString("Range2"), rangeHelp, true);
    DoNotLimitAbove0dB = false;
}

// Makes the graph a straight diagonal from corner to corner, which leaves levels unchanged. Both
// end points get the fixed-x flag. It waits for the graph lock and allocates points, so it belongs
// to set-up and loading, not to the audio thread.
void ZDynamics::ResetGraph()
{
    const ZLockGuard guard = ZLockGuard::Wait(graph_.GetLock());
    graph_.ClearPoints();
    graph_.AdvanceChangeCounter();
    graph_.AddPoint(new ZEnvelopePoint(graph_.MinX, graph_.MinY, 0.0)).FlagsB |= ZEnvelopePoint::kFixedX;
    graph_.AddPoint(new ZEnvelopePoint(graph_.MaxX, graph_.MaxY, 0.0)).FlagsB |= ZEnvelopePoint::kFixedX;
    graph_.TakeSnapshot();
}

// Draws the curve that WriteDisplayCurve left behind when the audio thread could not create new
// points. The flag is read with acquire, so the points written before its release store are
// visible. The graph lock covers pendingDisplay_ too, because the writer fills it while holding
// the same lock.
void ZDynamics::RefreshGraph()
{
    if (!displayPending_.load(std::memory_order_acquire))
        return;
    const ZLockGuard guard = ZLockGuard::Wait(graph_.GetLock());
    ZArray<ZEnvelopePoint> points;
    DisplayPoints(pendingDisplay_, pendingMaximize_, points);
    graph_.ClearPoints();
    for (const ZEnvelopePoint& p : points)
        graph_.AddPoint(new ZEnvelopePoint(p));
    graph_.AdvanceChangeCounter();
    graph_.TakeSnapshot();
    displayPending_.store(false, std::memory_order_release);
}

// An edit of the graph matters to the sound only with a custom shape, but the update is requested
// in either case; UpdateSettings then compares keys and does no more than the change needs.
void ZDynamics::OnGraphChanged()
{
    graph_.AdvanceChangeCounter();
    SetProcessingUpdatePending();
}

void ZSideChainEqTask::Execute(ZWorkerPool& /*pool*/, ZWorkerThread& /*worker*/)
{
    // The flag is cleared before the update, not after it: a band change arriving while Update
    // runs sets it again and gets its own pass. The exchange also lets just one caller take the
    // work when AfterChunk reaches the same flag.
    if (equalizer != nullptr && equalizer->bandsChanged.exchange(false, std::memory_order_acq_rel))
        equalizer->Update();
}

// Has changed side-chain bands redesigned after a chunk. Off the audio thread or offline the
// design runs here; otherwise it goes to a worker. The flag stays set until someone takes it, so
// if the pool is not running or the task is still busy, a later chunk tries again.
void ZDynamics::AfterChunk()
{
    ZSideChainFilter& f = processor_.sideChain;
    // With the equaliser off the flag waits: switching it on runs a full set-up, which designs it.
    if (!f.sideChainEqOn || !f.equalizer.bandsChanged.load(std::memory_order_acquire))
        return;
    if (IsOffline() || !IsAudioThread())
    {
        // The block's locks are left here; a render may take its time.
        if (f.equalizer.bandsChanged.exchange(false, std::memory_order_acq_rel))
            f.equalizer.Update();
        return;
    }
    ZWorkerPool& pool = ZWorkerPool::GetDefault();
    // A task that is not idle is still owned by the pool and must not be queued a second time.
    if (pool.IsRunning() && sideChainEqTask_.GetState() == ZTask::kStateIdle)
        pool.AddTask(&sideChainEqTask_, 2, false);
}

void ZDynamics::Setup_Locked()
{
    ZModulePlugin::Setup_Locked();
    // A failure to start threads is contained here, because the module works without them:
    // CompilesInPlace reports true when the pool is not running, and curves are then compiled on
    // the calling thread.
    if (!IsOffline())
        ZContainExceptions("ZDynamics::Setup_Locked", [] { ZWorkerPool::GetDefault().EnsureThreads(); });
}

// Rebuilds the channels for the current rate and block size and discards what was applied before.
// Here storage is sized for the largest parameter values, so that later changes on the audio
// thread can be applied in place. The next UpdateSettings takes the full set-up path because
// prepared_ is false.
void ZDynamics::ResetState()
{
    prepared_ = false;
    // CurveKey yields at least four values, so a stored count of 0 cannot match and the curve
    // counts as changed.
    curveKeyCount_ = 0;
    const int32_t n = std::max(GetChannelCount(), 0);
    processor_.ownerLock = &GetProcessingLock();
    processor_.keepLevels = true;
    processor_.keepGains = true;
    processor_.maxBlockSize = std::max(GetInternalMaxBlockSize(), 1024);
    processor_.UpdateSideChainFilters(GetSampleRate());
    // Emptying the list first means the channels start as new ones instead of keeping old state.
    // The capacity is set before the appends, so adding a channel does not move those already
    // there.
    channels_.SetCount(n, false);
    channels_.SetCapacity(n);
    while (channels_.GetCount() < n)
        channels_.Append();
    for (int32_t c = 0; c < n; ++c)
        processor_.ResetChannel(channels_[c]);
    // Needs the channels to exist, since it reserves storage in them one by one.
    ReserveChannels();
    // Curves of up to this many points compile in the block without allocating; longer ones on the workers.
    processor_.ReserveCurves(ZShapeCurve::kMostPointsInPlace);
    makeupCurve_.Reserve(ZShapeCurve::kMostPointsInPlace);
    for (ZCurveShape* shape : {&transferCurve_, &dynamicsSettings_.transferCurve})
        shape->Reserve(ZShapeCurve::kMostPointsInPlace);
    detectorKeyCount_ = 0;
    makeupFresh_ = false;
}

// The first rate drives the detector and filters, the second converts the look-ahead time into
// samples. Here they are the same.
void ZDynamics::UpdateProcessing() { UpdateSettings(GetSampleRate(), GetSampleRate()); }

// Copies the graph's points as they are, still on the square-root scale; the caller squares them.
// The caller must also hold the graph lock, since the points are read directly.
void ZDynamics::GraphToShape(ZCurveShape& shape)
{
    shape.RemoveAllPoints();
    for (int32_t i = 0; i < graph_.GetPointCount(); ++i)
    {
        const ZEnvelopePoint& p = graph_.GetPoint(i);
        ZCurveShapePoint& q = shape.AddPoint(p.x, p.y);
        q.smoothX1 = p.SmoothX1;
        // With the lock-sides flag one smoothness serves both sides of the point, so the second
        // value of the graph point is ignored.
        q.smoothX2 = (p.FlagsB & ZEnvelopePoint::kLockSides) != 0 ? p.SmoothX1 : p.SmoothX2;
        q.flags = uint8_t(p.FlagsB & 0xFF);
    }
    shape.AdvanceChangeCounter();
}

// Redraws graph_ from transferCurve_ when the stages or the bypass define the curve. Existing
// point objects are overwritten when the count is unchanged, which allocates no points and so
// suits the audio thread; a changed count is handled here or left to RefreshGraph, depending on
// the thread.
void ZDynamics::WriteDisplayCurve(double maximizeAmount)
{
    // The graph is the processor's curve on the square-root scale. Audio thread: a held graph lock (an editor
    // reading it) leaves the old display; the next update redraws it.
    const ZLockGuard graphLock = ZLockGuard::Try(graph_.GetLock());
    if (!graphLock.IsHeld())
    {
        SetProcessingUpdatePending();
        return;
    }
    const int32_t n = transferCurve_.GetPointCount();
    if (graph_.GetPointCount() != n)
    {
        // A graph of another point count needs new point objects: on the audio thread the curve waits for
        // RefreshGraph (the editor's, or the next update off the audio thread).
        if (IsAudioThread())
        {
            pendingDisplay_.RemoveAllPoints();
            for (int32_t i = 0; i < n; ++i)
                pendingDisplay_.AddPoint(0.0, 0.0) = transferCurve_.GetPoint(i);
            pendingMaximize_ = maximizeAmount;
            displayPending_.store(true, std::memory_order_release);
            return;
        }
        graph_.ClearPoints();
        for (int32_t i = 0; i < n; ++i)
            graph_.AddPoint(new ZEnvelopePoint());
    }
    // The graph is drawn directly from here on, so an older curve still waiting for RefreshGraph
    // must not be drawn over it.
    displayPending_.store(false, std::memory_order_release);
    double y1 = 0.0;
    for (int32_t i = 0; i < n; ++i)
    {
        const ZCurveShapePoint& p = transferCurve_.GetPoint(i);
        ZEnvelopePoint& q = graph_.GetPoint(i);
        q.x = std::sqrt(std::max(p.x, 0.0));
        q.y = std::sqrt(std::max(p.y, 0.0));
        q.SmoothX1 = p.smoothX1;
        q.SmoothX2 = p.smoothX2;
        q.FlagsB = p.flags;
        // After the loop y1 is the height of the last point at or below full scale, which the
        // Maximize scaling refers to.
        if (q.x <= 1.0)
            y1 = q.y;
    }
    if (maximizeAmount > 1e-8)
    {
        // Blends between no change and lifting y1 to 1. With y1 = 0.5, full Maximize gives a
        // factor of 2 and half gives 0.5 / 0.5 + 0.5 = 1.5. The floor of 1e-5 avoids a division by
        // zero for a curve that is silent at full scale.
        const double k = maximizeAmount / std::max(y1, 1e-5) + (1.0 - maximizeAmount);
        for (int32_t i = 0; i < n; ++i)
            graph_.GetPoint(i).y *= k;
    }
    graph_.AdvanceChangeCounter();
    graph_.TakeSnapshot();
}

// Rebuilds the whole settings record from the parameters, then applies the smallest change that
// covers the difference. The record starts from defaults on each call, because some branches below
// leave fields alone and an old value would otherwise remain. The keys are taken after the record
// is complete and before ApplyCurveChange converts its curve.
void ZDynamics::UpdateSettings(double sampleRate, double latencyRate)
{
    ZDynamicsSettings& s = dynamicsSettings_;
    static_cast<ZDetectorSettings&>(s).SetDefaults();
    s.mix = 1.0;
    s.inputGain = 1.0;
    s.outputGain = 1.0;
    s.outputScale = 1.0;
    s.autoMakeup = 0.0;
    s.invert = false;
    s.curveDomain = 1;
    s.transferCurve.RemoveAllPoints();
    s.secondCurve.RemoveAllPoints();

    // Gains; a positive temporary gain is given back in proportion to the first processor's ratio.
    double t = tempGain.GetEffectiveValue();
    const double inDb = inputGain.GetEffectiveValue() + t;
    // A temporary gain of 6 dB with ratio 3 raises the input by 6 dB and lowers the output by 2
    // dB. Ratios below 1 count as 1, so the output then gives back the full 6 dB. A negative
    // temporary gain, or one with the first processor off, is also returned in full: -6 dB in, +6
    // dB out.
    if (processor1.GetState() && t > 0.0)
        t /= std::max(ratio1.GetEffectiveValue(), 1.0);
    s.inputGain = DbToGain(inDb);
    s.outputGain = DbToGain(outputGain.GetEffectiveValue() - t);

    s.sampleRate = sampleRate;
    s.attack = attack.GetEffectiveValue();
    s.release = release.GetEffectiveValue();
    // Stays in force when nothing below finds a threshold: in bypass, with a custom curve that has
    // no output above 1e-10, or when the lowest stage lies above 1.
    s.threshold = 0.3;
    s.rmsLength = rmsLength.GetEffectiveValue();
    s.attackMode = AttackMode;
    s.releaseMode = ReleaseMode;
    s.peakHold = peakHold.GetEffectiveValue();
    s.trueHold = TrueHold;
    s.mix = dryWet.GetEffectiveValue();
    s.useSecondCurve = true;

    double maximizeAmount = 0.0;
    // With no gate, no stage and no custom shape there is nothing to shape, so the processor is
    // bypassed and the graph shows a 1:1 line. GetLatency reports 0 in this state.
    if (!gate.GetState() && !processor1.GetState() && !processor2.GetState() && !EnabledCustomShape)
    {
        // The channels are reset on the way into bypass; while bypassed nothing runs them.
        if (!processor_.bypass)
            for (int32_t c = 0; c < channels_.GetCount(); ++c)
                processor_.ResetChannel(channels_[c]);
        processor_.bypass = true;
        transferCurve_.RemoveAllPoints();
        transferCurve_.AddPoint(0.0, 0.0);
        transferCurve_.AddPoint(1.0, 1.0);
        WriteDisplayCurve(0.0);
    }
    else
    {
        processor_.bypass = false;
        if (EnabledCustomShape)
        {
            // The graph is the curve; a held graph lock keeps the curve in use and retries next block.
            bool taken = false;
            {
                const ZLockGuard graphLock = ZLockGuard::Try(graph_.GetLock());
                taken = graphLock.IsHeld();
                if (taken)
                    GraphToShape(transferCurve_);
            }
            if (taken)
            {
                // The graph is drawn on the square-root scale and the working curve is linear: a
                // point at 0.5 becomes a level of 0.25. This runs only after fresh points were
                // copied; squaring the kept curve again would change it.
                for (int32_t i = 0; i < transferCurve_.GetPointCount(); ++i)
                {
                    ZCurveShapePoint& p = transferCurve_.GetPoint(i);
                    p.x *= p.x;
                    p.y *= p.y;
                }
            }
            else
                SetProcessingUpdatePending();
            // The threshold is the input level of the first point that lets something through.
            // Maximize and Invert keep their neutral values with a custom shape.
            for (int32_t i = 0; i < transferCurve_.GetPointCount(); ++i)
                if (transferCurve_.GetPoint(i).y > 1e-10)
                {
                    s.threshold = transferCurve_.GetPoint(i).x;
                    break;
                }
        }
        else
        {
            // The return value serves as the detector's threshold, provided it is not above full
            // scale.
            const double lowest = BuildStageCurve(transferCurve_, false);
            if (lowest <= 1.0)
                s.threshold = lowest;
            maximizeAmount = maximize.GetEffectiveValue();
            s.invert = invert.GetState();
            WriteDisplayCurve(maximizeAmount);
        }
        // The record gets its own copy because ApplyCurveChange converts that copy to the
        // evaluation domain in place. transferCurve_ has to stay linear for the display and the
        // Maximize value.
        s.transferCurve.RemoveAllPoints();
        for (int32_t i = 0; i < transferCurve_.GetPointCount(); ++i)
            s.transferCurve.AddPoint(0.0, 0.0) = transferCurve_.GetPoint(i);
        s.transferCurve.AdvanceChangeCounter();
        s.curveDomain = mode.GetIndex();
        ZSideChainFilter& f = processor_.sideChain;
        f.bandPassOn = sideChain.GetState();
        if (f.bandPassOn)
        {
            const double r = resonance.GetEffectiveValue();
            f.lowEdge = minimal.GetEffectiveValue();
            f.highEdge = maximal.GetEffectiveValue();
            // The cube gives fine control at the low end and the offset keeps the result above
            // zero: 0 gives 0.1, the default 0.5 gives 1.35 and 1 gives 10.1.
            f.resonance = r * r * r * 10.0 + 0.1;
        }
        const bool twoPorts = GetInputPortCount() >= 2;
        // The secondary input needs both a second port and the side-chain panel on. In other cases
        // its switch and the side-chain gain are ignored, whatever their parameters say.
        if (f.bandPassOn && twoPorts)
        {
            processor_.sideChainSecondaryChannel = secondaryInput.GetState();
            f.gain = DbToGain(sideChainGain.GetEffectiveValue());
        }
        else
        {
            processor_.sideChainSecondaryChannel = false;
            f.gain = 1.0;
        }
    }

    // Link: crossing full link re-binds the channels.
    const double link = linkChannels.GetEffectiveValue();
    processor_.linkChannels = link;
    const bool full = std::fabs(link - 1.0) < 1e-10;
    // The processor is told only when the state crosses between full and partial link. Moving
    // between 0.3 and 0.6 just changes the amount written above.
    if (full != fullyLinked_)
    {
        fullyLinked_ = full;
        processor_.OnLinkChanged(channels_.GetCount(), channels_.Items());
    }

    s.releaseTimeMode = releaseMode.GetIndex();
    s.autoReleaseSpeed = autoSpeed.GetEffectiveValue();
    // Seconds become whole samples: 0.005 s at 48000 Hz is 240. The result is part of the detector
    // key, so a change too small to move it by a sample leads to no detector change.
    processor_.lookAheadDelay = int32_t(std::nearbyint(lookAhead.GetEffectiveValue() * latencyRate));

    // Only the gains and the mix moved: they go straight into the processor. A full set-up recompiles curves and
    // detector shapes, which allocates: a change of the detector's times, windows, side chain or look-ahead is
    // applied in place (the windows were sized for their largest values), and a change of the curve compiles it
    // apart (ApplyCurveChange).
    double key[kPreparedKeySize];
    double detector[kPreparedKeySize];
    double curve[kPreparedKeySize];
    const int32_t keyCount = StructureKey(key);
    const int32_t detectorCount = DetectorKey(detector);
    const int32_t curveCount = CurveKey(curve);
    const bool sameStructure =
        prepared_ && keyCount == preparedKeyCount_ && std::equal(key, key + keyCount, preparedKey_);
    const bool sameDetector =
        detectorCount == detectorKeyCount_ && std::equal(detector, detector + detectorCount, detectorKey_);
    const bool sameCurve = curveCount == curveKeyCount_ && std::equal(curve, curve + curveCount, curveKey_);
    // A new curve or a full set-up makes the remembered full-scale value outdated.
    if (!sameStructure || !sameCurve)
        makeupFresh_ = false;

    // The Maximize rule on the curve's value at full scale, compiled once per curve: here when compiling may
    // allocate, otherwise by the worker with the curve (the value last used holds until it lands).
    if (maximizeAmount > 1e-8 && transferCurve_.GetPointCount() > 0)
    {
        if (!makeupFresh_ && (!sameStructure || CompilesInPlace() || makeupCurve_.BuildsInPlace(transferCurve_)))
        {
            makeupCurve_.Build(transferCurve_, true);
            makeupValue_ = makeupCurve_.GetSegmentCount() > 0 ? makeupCurve_.Evaluate(1.0) : 1.0;
            makeupFresh_ = true;
        }
        // The gain that moves the curve's output at full scale towards 1. If the curve ends at
        // 0.25, full Maximize multiplies the output gain by 4 and half Maximize by 0.5 / 0.25 +
        // 0.5 = 2.5.
        s.outputGain *= maximizeAmount / std::max(makeupValue_, 1e-5) + (1.0 - maximizeAmount);
    }

    // Recorded before the paths divide, because each of them applies the detector settings:
    // ApplyCurveChange does so as its first step and the full set-up through Prepare.
    std::copy(detector, detector + detectorCount, detectorKey_);
    detectorKeyCount_ = detectorCount;
    if (sameStructure)
    {
        // The gains and the mix are in none of the keys, so they are written on each update of
        // this path, even when nothing else moved.
        processor_.wet = s.mix;
        processor_.dry = 1.0 - s.mix;
        processor_.inputGain = s.inputGain;
        processor_.outputGain = s.outputGain;
        const double e = s.inputGain * s.outputScale * s.outputGain;
        // Inversion negates the wet part alone. With a mix of 0.5 and a total gain of 2 the wet
        // gain is -1, while the dry share remains +0.5.
        processor_.wetGain = s.invert ? -(s.mix * e) : s.mix * e;
        // The curve is tested first because its change includes the detector's; doing both would
        // prepare the detector twice.
        if (!sameCurve)
        {
            std::copy(curve, curve + curveCount, curveKey_);
            curveKeyCount_ = curveCount;
            ApplyCurveChange();
        }
        else if (!sameDetector)
            ApplyDetectorChange();
        return;
    }
    // A full set-up makes any compiled curve still on its way stale.
    ++curveGeneration_;
    curveWaiting_ = false;
    if (!processor_.bypass)
        processor_.UpdateSideChainFilters(sampleRate);
    processor_.Prepare(s);
    BindChannels();
    // The keys are stored after Prepare and BindChannels have finished. If one of them throws, the
    // old keys remain and the next update attempts the full set-up again.
    std::copy(key, key + keyCount, preparedKey_);
    preparedKeyCount_ = keyCount;
    std::copy(curve, curve + curveCount, curveKey_);
    curveKeyCount_ = curveCount;
    prepared_ = true;
}

// True where compiling may take time and allocate: offline, off the audio thread, or with no
// worker running that could do it instead.
bool ZDynamics::CompilesInPlace() const
{
    return IsOffline() || !IsAudioThread() || !ZWorkerPool::GetDefault().IsRunning();
}

// Gives each channel room for the longest RMS window, peak hold and look-ahead the parameters
// allow, not for the current settings. At 48000 Hz that is 4800 samples of RMS window and 48000 of
// hold. ApplyDetectorChange relies on this room when times change during playback.
void ZDynamics::ReserveChannels()
{
    const double fs = GetSampleRate();
    // Written as a negated comparison so that a NaN rate is turned away too, along with zero and
    // negative rates.
    if (!(fs >= 1.0))
        return;
    const double rms = rmsLength.GetValue().GetMaximum() * fs;
    const double hold = peakHold.GetValue().GetMaximum() * fs;
    const double ahead =
        std::min(lookAhead.GetValue().GetMaximum() * fs, double(ZDynamicsProcessor::kMaxLookAheadDelay));
    for (int32_t c = 0; c < channels_.GetCount(); ++c)
        ZDynamicsProcessor::ReserveChannel(channels_[c], rms, hold, int32_t(std::nearbyint(ahead)));
}

// Binding comes after the preparation, in the same order as in the full set-up, so the channels
// follow the new detector settings.
void ZDynamics::ApplyDetectorChange()
{
    processor_.PrepareDetector(dynamicsSettings_);
    BindChannels();
}

// Compiles on a worker into the task's own curves, so the processor can go on using its current
// ones. The release store on ready publishes the finished curves and the other results;
// TakeCompiledCurve reads the flag with acquire. A cancelled run leaves it unset.
void ZDynamicsCurveTask::Execute(ZWorkerPool&, ZWorkerThread&)
{
    transfer.Build(shape, true);
    second.Build(shape, true);
    // The full-scale value comes from the linear curve, not from the converted shape, because
    // UpdateSettings applies it as a linear gain.
    makeup.Build(linear, true);
    makeupValue = makeup.GetSegmentCount() > 0 ? makeup.Evaluate(1.0) : 1.0;
    if (!IsCancelled())
        ready.store(true, std::memory_order_release);
}

// Brings a changed curve into a processor whose structure stays the same. The shape in the
// settings record is converted to the chosen domain, then compiled here if that is allowed or fits
// the reserved room, and otherwise handed to the worker. Until the worker's result is taken, the
// old curves run on in their old domain. The record's shape must be linear on entry;
// UpdateSettings refills it before this call.
void ZDynamics::ApplyCurveChange()
{
    ZDynamicsSettings& s = dynamicsSettings_;
    // The detector part of the set-up (the threshold moves with the lowest stage).
    ApplyDetectorChange();

    // The curve in the domain the processor will evaluate it in, as its set-up converts it.
    ZCurveShape& shape = s.transferCurve;
    const int32_t domain = std::clamp(s.curveDomain, 0, 2);
    for (int32_t i = 0; i < shape.GetPointCount(); ++i)
    {
        ZCurveShapePoint& p = shape.GetPoint(i);
        // Domain 0 leaves the points linear. A level of 0.25 becomes 0.5 in domain 1 and about
        // -1.386 in domain 2. The floor of 1e-30 keeps the logarithm of zero finite, at about
        // -69.1, which lies inside the bounds set below.
        if (domain == 1)
        {
            p.x = std::sqrt(p.x);
            p.y = std::sqrt(p.y);
        }
        else if (domain == 2)
        {
            p.x = std::log(std::max(p.x, 1e-30));
            p.y = std::log(std::max(p.y, 1e-30));
        }
    }
    if (domain == 2)
    {
        shape.minX = shape.minY = -690.0;
        shape.maxX = shape.maxY = 690.0;
        shape.Validate();
    }
    shape.AdvanceChangeCounter();

    if (CompilesInPlace() ||
        (processor_.transferCurve.BuildsInPlace(shape) && processor_.secondCurve.BuildsInPlace(shape)))
    {
        // Rendering offline, or a set-up off the audio thread, may take its time; a curve that fits the room
        // reserved at the set-up compiles without allocating: the curve is compiled here.
        ++curveGeneration_;
        curveWaiting_ = false;
        processor_.transferCurve.Build(shape, true);
        processor_.secondCurve.Build(shape, true);
        processor_.SetCurveDomain(domain);
        return;
    }
    ZWorkerPool& pool = ZWorkerPool::GetDefault();
    // The task is free when it is idle and its last result has been taken. Before that the worker
    // may be reading the input shapes or the compiled curves may be waiting for their swap, so
    // they must not be touched. The waiting flag makes TakeCompiledCurve ask again.
    if (curveTask_.GetState() != ZTask::kStateIdle || curveTask_.ready.load(std::memory_order_acquire))
    {
        curveWaiting_ = true;
        return;
    }
    curveTask_.shape.RemoveAllPoints();
    for (int32_t i = 0; i < shape.GetPointCount(); ++i)
        curveTask_.shape.AddPoint(0.0, 0.0) = shape.GetPoint(i);
    // The point assignments do not carry the bounds, and in the logarithmic domain these are wider
    // than the coordinates of a linear curve.
    curveTask_.shape.minX = shape.minX;
    curveTask_.shape.maxX = shape.maxX;
    curveTask_.shape.minY = shape.minY;
    curveTask_.shape.maxY = shape.maxY;
    curveTask_.shape.AdvanceChangeCounter();
    curveTask_.linear.RemoveAllPoints();
    for (int32_t i = 0; i < transferCurve_.GetPointCount(); ++i)
        curveTask_.linear.AddPoint(0.0, 0.0) = transferCurve_.GetPoint(i);
    curveTask_.linear.minX = transferCurve_.minX;
    curveTask_.linear.maxX = transferCurve_.maxX;
    curveTask_.linear.minY = transferCurve_.minY;
    curveTask_.linear.maxY = transferCurve_.maxY;
    curveTask_.linear.AdvanceChangeCounter();
    curveTask_.domain = domain;
    curveTask_.generation = curveGeneration_;
    // If the pool refuses the task, the change stays marked as waiting and is tried again from a
    // later block.
    curveWaiting_ = !pool.AddTask(&curveTask_, 2, false);
}

// Runs at the start of a block, before the processor, so one block is processed with one curve. A
// result queued before a newer change still lands if no full or in-place set-up came between; the
// newer curve then follows through the waiting branch.
void ZDynamics::TakeCompiledCurve()
{
    if (curveTask_.ready.load(std::memory_order_acquire))
    {
        // Swapped, not assigned: the curves replaced go back with the task and are freed by its next build.
        if (curveTask_.generation == curveGeneration_)
        {
            std::swap(processor_.transferCurve, curveTask_.transfer);
            std::swap(processor_.secondCurve, curveTask_.second);
            // The domain changes together with the curves, since a curve compiled for one domain
            // gives wrong values in another.
            processor_.SetCurveDomain(curveTask_.domain);
            makeupValue_ = curveTask_.makeupValue;
            makeupFresh_ = true;
            // The Maximize gain follows the curve that came in.
            if (maximize.GetEffectiveValue() > 1e-8)
                SetProcessingUpdatePending();
        }
        // Cleared last, because this hands the task back: from here on ApplyCurveChange may refill
        // its shapes.
        curveTask_.ready.store(false, std::memory_order_release);
    }
    if (curveWaiting_ && curveTask_.GetState() == ZTask::kStateIdle)
    {
        // A change that came while the task was busy: the settings record still holds its curve.
        curveWaiting_ = false;
        // With the count at 0 the next update sees the curve as changed, even though the
        // parameters have not moved, and calls ApplyCurveChange again.
        curveKeyCount_ = 0;
        SetProcessingUpdatePending();
    }
}

// The values whose change calls for a full Prepare. The custom detector shapes take part through
// their change counters, so editing their points counts as well. The loop has no bound check, so a
// value added here must still fit in kPreparedKeySize.
int32_t ZDynamics::StructureKey(double* key) const
{
    const ZDynamicsSettings& s = dynamicsSettings_;
    const ZSideChainFilter& f = processor_.sideChain;
    int32_t n = 0;
    for (double v :
         {s.sampleRate, double(s.trueHold), double(s.attackMode), double(s.releaseMode), double(processor_.trueRMS),
          double(processor_.superFastAttack), double(f.sideChainEqOn),
          double(processor_.attackShape.GetChangeCounter()), double(processor_.releaseShape.GetChangeCounter())})
        key[n++] = v;
    return n;
}

// The values that PrepareDetector and BindChannels can apply in place. Bypass is among them, so
// switching it does not force a full set-up. As in StructureKey, kPreparedKeySize must cover the
// whole list.
int32_t ZDynamics::DetectorKey(double* key) const
{
    const ZDynamicsSettings& s = dynamicsSettings_;
    const ZSideChainFilter& f = processor_.sideChain;
    int32_t n = 0;
    for (double v :
         {s.attack, s.release, s.autoReleaseSpeed, s.rmsLength, s.peakHold, double(s.releaseTimeMode),
          double(processor_.bypass), double(processor_.lookAheadDelay), double(processor_.sideChainSecondaryChannel),
          double(f.bandPassOn), f.lowEdge, f.highEdge, f.resonance, f.gain})
        key[n++] = v;
    return n;
}

// Describes the curve in a fixed number of doubles, whatever its point count: the threshold,
// domain, count and a digest first, then as many points as fit. A change in a late point of a long
// curve, or in a point's flags, shows in the digest alone.
int32_t ZDynamics::CurveKey(double* key) const
{
    const ZDynamicsSettings& s = dynamicsSettings_;
    int32_t n = 0;
    key[n++] = s.threshold;
    key[n++] = double(s.curveDomain);
    key[n++] = double(s.transferCurve.GetPointCount());
    // Every point counts through a digest; the first ones also stand in the key themselves.
    uint64_t digest = 14695981039346656037ull;
    const auto mix = [&digest](double v)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int32_t b = 0; b < 8; ++b)
            digest = (digest ^ ((bits >> (8 * b)) & 0xFF)) * 1099511628211ull;
    };
    for (int32_t i = 0; i < s.transferCurve.GetPointCount(); ++i)
    {
        const ZCurveShapePoint& p = s.transferCurve.GetPoint(i);
        mix(p.x);
        mix(p.y);
        mix(p.smoothX1);
        mix(p.smoothX2);
        mix(double(p.flags));
    }
    // The shift leaves 53 bits, which a double holds exactly. The full 64 bits would be rounded,
    // and different digests could become equal.
    key[n++] = double(digest >> 11);
    for (int32_t i = 0; i < s.transferCurve.GetPointCount() && n + 4 <= kPreparedKeySize; ++i)
    {
        const ZCurveShapePoint& p = s.transferCurve.GetPoint(i);
        key[n++] = p.x;
        key[n++] = p.y;
        key[n++] = p.smoothX1;
        key[n++] = p.smoothX2;
    }
    return n;
}

// Collects the active stages and the gate into records, replaces the contents of curve with the
// linear curve built from them, and returns the level used as the detector threshold.
// UpdateSettings calls it for processing and StoreGraph for saving, so both draw the same shape.
double ZDynamics::BuildStageCurve(ZCurveShape& curve, bool stored) const
{
    // stored: the values as the parameters store them (a save), else as the processing uses them.
    const auto value = [stored](const ZValueParameter& p)
    { return stored ? p.GetCurrentValue() : p.GetEffectiveValue(); };
    ZDynamicsStage stages[2];
    int32_t count = 0;
    const auto stageOf = [&](const ZGainParameter& threshold, const ZRatioParameter& ratio,
                             const ZPercentParameter& knee, const ZValueParameterB& range, bool expander)
    {
        const double v = value(threshold);
        const double th = v * v;
        // The threshold is squared to a linear level, so 0.5 becomes 0.25. A threshold at full
        // scale gets no knee, whatever the knee parameter holds.
        return ZDynamicsStage{th, MapRatio(value(ratio)), std::fabs(th - 1.0) < 1e-10 ? 0.0 : value(knee), value(range),
                              !expander};
    };
    if (processor1.GetState())
        stages[count++] = stageOf(threshold1, ratio1, knee1, range1, Expander1);
    if (processor2.GetState())
        stages[count++] = stageOf(threshold2, ratio2, knee2, range2, Expander2);
    ZDynamicsGate gateRecord;
    if (gate.GetState())
    {
        const double g = value(gateThreshold);
        const double b = value(gateBottom);
        // Threshold and bottom are squared like the stage thresholds, so the default threshold 0.2
        // becomes 0.04, about -28 dB. The knee and the size are passed on unchanged.
        gateRecord = ZDynamicsGate{g * g, value(gateKnee), value(gateSize), b * b};
    }
    curve.RemoveAllPoints();
    return ZDynamicsProcessor::BuildTransferCurve(stages, count, gate.GetState() ? &gateRecord : nullptr, curve, 0.0,
                                                  DoNotLimitAbove0dB);
}

// Converts a linear curve to graph points in a plain array, with the same square root and Maximize
// scaling as WriteDisplayCurve. The two must stay in step, or a saved graph would differ from the
// one on screen. A curve ending at (1, 0.25) ends at height 0.5, and full Maximize lifts that to
// 1.
void ZDynamics::DisplayPoints(const ZCurveShape& curve, double maximizeAmount, ZArray<ZEnvelopePoint>& points)
{
    points.SetCount(0);
    double y1 = 0.0;
    for (int32_t i = 0; i < curve.GetPointCount(); ++i)
    {
        const ZCurveShapePoint& p = curve.GetPoint(i);
        ZEnvelopePoint q;
        q.x = std::sqrt(std::max(p.x, 0.0));
        q.y = std::sqrt(std::max(p.y, 0.0));
        q.SmoothX1 = p.smoothX1;
        q.SmoothX2 = p.smoothX2;
        q.FlagsB = p.flags;
        if (q.x <= 1.0)
            y1 = q.y;
        points.Add(q);
    }
    if (maximizeAmount > 1e-8)
    {
        const double k = maximizeAmount / std::max(y1, 1e-5) + (1.0 - maximizeAmount);
        for (ZEnvelopePoint& q : points)
            q.y *= k;
    }
}

void ZDynamics::BindChannels()
{
    for (int32_t c = 0; c < channels_.GetCount(); ++c)
        processor_.BindChannel(channels_[c]);
}

void ZDynamics::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    // The two counts can differ until ResetState has run for a new layout; the smaller one keeps
    // the processor within both the buffers and the channel list.
    const int32_t k = std::min(GetChannelCount(), channels_.GetCount());
    if (inputs == nullptr || k <= 0)
    {
        ZModulePlugin::ProcessBasicPlugin(inputs, outputs, n);
        return;
    }
    TakeCompiledCurve();
    // The side-chain buffers follow those of the main port in the same array, so the second port
    // starts after one port's worth of channels.
    const float* const* sc = GetInputPortCount() >= 2 ? inputs + GetChannelsPerPort() : nullptr;
    processor_.Process(inputs, outputs, sc, n, k, channels_.Items());
}

int32_t ZDynamics::GetLatency() const { return processor_.bypass ? 0 : processor_.lookAheadDelay; }

// The latency with the look-ahead at its maximum, limited to what the processor's delay can hold.
// It is at least the current latency, so the result is an upper bound on what GetLatency returns
// now.
int32_t ZDynamics::GetLargestLatency() const
{
    const double most = std::nearbyint(lookAhead.GetValue().GetMaximum() * GetSampleRate());
    return std::max(GetLatency(), int32_t(std::clamp(most, 0.0, double(ZDynamicsProcessor::kMaxLookAheadDelay))));
}

bool ZDynamics::IsTailFinished()
{
    return processor_.HasDecayed(std::min(GetChannelCount(), channels_.GetCount()), channels_.Items());
}

bool ZDynamics::CanSleep() const { return const_cast<ZDynamics*>(this)->IsTailFinished(); }

// The base class goes first so that the parameters are in place before the settings that depend on
// them. Loading ends with an update request, because the fields read in StoreSettings bypass the
// parameters.
void ZDynamics::Store(ZStoreContext& context)
{
    ZModulePlugin::Store(context);
    StoreSettings(context);
    if (context.IsLoading())
        SetProcessingUpdatePending();
}

// Saves or loads the graph points while holding the graph lock, so an editor cannot change them
// midway. It waits for that lock and allocates, so it is not for the audio thread.
void ZDynamics::StoreGraph(ZStoreContext& context)
{
    ZXMLNode missing;
    ZXMLNode& node = StoreChildOf(context, context.Node(), ZString("graph"), missing);
    const ZLockGuard guard = ZLockGuard::Wait(graph_.GetLock());
    if (context.IsSaving())
    {
        // Without the custom shape the graph shows the stages: saved as the parameters draw it, so a state
        // saved before the next block's update is the same as one saved after it.
        ZArray<ZEnvelopePoint> points;
        if (EnabledCustomShape)
            for (int32_t i = 0; i < graph_.GetPointCount(); ++i)
                points.Add(graph_.GetPoint(i));
        else
        {
            ZCurveShape curve;
            if (!gate.GetState() && !processor1.GetState() && !processor2.GetState())
            {
                curve.AddPoint(0.0, 0.0);
                curve.AddPoint(1.0, 1.0);
                DisplayPoints(curve, 0.0, points);
            }
            else
            {
                BuildStageCurve(curve, true);
                DisplayPoints(curve, maximize.GetCurrentValue(), points);
            }
        }
        node.ClearSubItems();
        for (const ZEnvelopePoint& p : points)
        {
            ZXMLNode& e = node.AppendChild(ZString("Point"));
            // Values near zero are left out, and loading reads a missing one as 0, so the round
            // trip gives the same point.
            if (std::fabs(p.x) >= 1e-10)
                e.SetAttribute("x", ZVariant(p.x));
            if (std::fabs(p.y) >= 1e-10)
                e.SetAttribute("y", ZVariant(p.y));
            if (std::fabs(p.c) >= 1e-10)
                e.SetAttribute("c", ZVariant(p.c));
            if (std::fabs(p.cx) >= 1e-10)
                e.SetAttribute("cx", ZVariant(p.cx));
            e.SetAttribute("FlagsB", ZVariant(int32_t(p.FlagsB & 0xFF)));
            if (std::fabs(p.SmoothX1) >= 1e-10)
                e.SetAttribute("SmoothX1", ZVariant(p.SmoothX1));
            // With locked sides the second smoothness is not written, because loading copies the
            // first one.
            if ((p.FlagsB & ZEnvelopePoint::kLockSides) == 0 && std::fabs(p.SmoothX2) >= 1e-10)
                e.SetAttribute("SmoothX2", ZVariant(p.SmoothX2));
        }
        return;
    }
    // Read whole before anything changes: a bad point leaves the graph as it was.
    ZArray<ZEnvelopePoint> loaded;
    for (ZXMLNode* e = node.GetFirstChild(); e != nullptr; e = e->GetNext())
    {
        if (!e->GetName().EqualsNoCase(ZString("Point")))
            continue;
        ZEnvelopePoint p;
        p.x = ReadDouble(*e, "x", 0.0);
        p.y = ReadDouble(*e, "y", 0.0);
        p.c = std::clamp(ReadDouble(*e, "c", 0.0), -1.0, 1.0);
        p.cx = std::clamp(ReadDouble(*e, "cx", 0.0), -1.0, 1.0);
        // The low byte is what saving writes and what the processing curve takes over, so higher
        // bits in a state are dropped.
        if (const ZVariant* flags = e->FindAttribute("FlagsB"))
            p.FlagsB = uint32_t(flags->ToInt32()) & 0xFF;
        p.SmoothX1 = ReadDouble(*e, "SmoothX1", 0.0);
        p.SmoothX2 = (p.FlagsB & ZEnvelopePoint::kLockSides) != 0 ? p.SmoothX1 : ReadDouble(*e, "SmoothX2", 0.0);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.c) || !std::isfinite(p.cx) ||
            !std::isfinite(p.SmoothX1) || !std::isfinite(p.SmoothX2))
            throw ZException(ZString("The dynamics shape graph holds a point that is not a number."));
        // Clamping comes after the finite check because clamp would let a NaN through unchanged.
        p.x = std::clamp(p.x, graph_.MinX, graph_.MaxX);
        p.y = std::clamp(p.y, graph_.MinY, graph_.MaxY);
        p.SmoothX1 = std::clamp(p.SmoothX1, 0.0, 1.0);
        p.SmoothX2 = std::clamp(p.SmoothX2, 0.0, 1.0);
        loaded.Add(p);
    }
    // Points whose x differs by no more than 1e-10 keep their stored order. A vertical step saved
    // as (0.5, 0) then (0.5, 1) must not come back reversed, as that would change the curve.
    StableMergeSort(loaded, [](const ZEnvelopePoint& a, const ZEnvelopePoint& b) { return b.x < a.x - 1e-10; });
    graph_.ClearPoints();
    for (const ZEnvelopePoint& p : loaded)
        graph_.AddPoint(new ZEnvelopePoint(p));
    graph_.AdvanceChangeCounter();
    graph_.TakeSnapshot();
}

// Saves or loads what the parameters do not cover: graph, zoom, flags, detector modes and custom
// detector shapes. The order matters in two places: the values below the processor's own Store
// must come after it, and the detector modes must be known before the custom shapes are handled.
void ZDynamics::StoreSettings(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const bool saving = context.IsSaving();

    // Everything is read and checked first; a bad state throws before the module changes.
    if (!saving)
    {
        const char* const doubles[] = {"LinkChannels"};
        for (const char* key : doubles)
            if (const ZVariant* value = node.FindAttribute(ZXMLKey(key));
                value != nullptr && !std::isfinite(value->ToDouble()))
                throw ZException(ZString("The dynamics setting \"") + ZString(key) + ZString("\" is not a number."));
        if (ZXMLNode* zoom = node.FindSubItem(ZString("Zoom")))
            for (const char* key : {"X0", "Y0", "X1", "Y1"})
                if (const ZVariant* value = zoom->FindAttribute(ZXMLKey(key));
                    value != nullptr && !std::isfinite(value->ToDouble()))
                    throw ZException(ZString("The dynamics graph range is not a number."));
    }

    StoreGraph(context);
    // One point or none does not make a curve, so the diagonal takes its place. ResetGraph takes
    // the graph lock itself; StoreGraph has released it by now.
    if (!saving && graph_.GetPointCount() <= 1)
        ResetGraph();

    // Only true is written, and a missing attribute loads as false. TrueHold, which starts as true
    // in a fresh module, therefore appears in its state and is switched off by a state without it.
    const auto flag = [&](const char* key, bool& field)
    {
        if (saving)
        {
            if (field)
                node.SetAttribute(ZXMLKey(key), ZVariant(true));
        }
        else
        {
            const ZVariant* attribute = node.FindAttribute(ZXMLKey(key));
            field = attribute != nullptr && attribute->ToBool();
        }
    };
    flag("DoNotLimitAbove0dB", DoNotLimitAbove0dB);
    flag("TrueHold", TrueHold);

    ZXMLNode missingZoom;
    ZXMLNode& zoom = StoreChildOf(context, node, ZString("Zoom"), missingZoom);
    const char* const zoomKeys[4] = {"X0", "Y0", "X1", "Y1"};
    const double zoomDefaults[4] = {0.0, 0.0, 1.0, 1.0};
    for (int32_t i = 0; i < 4; ++i)
    {
        if (saving)
        {
            if (std::fabs(GraphZoom[i] - zoomDefaults[i]) >= 1e-10)
                zoom.SetAttribute(ZXMLKey(zoomKeys[i]), ZVariant(GraphZoom[i]));
        }
        else
            GraphZoom[i] = ReadDouble(zoom, zoomKeys[i], zoomDefaults[i]);
    }

    processor_.Store(context, false);
    // Placed after the processor's own Store so that these values win where both use the same key.
    if (saving)
    {
        // The processor's copies of parameters as the parameters store them (an update may not have run yet).
        node.SetAttribute("LinkChannels", ZVariant(linkChannels.GetCurrentValue()));
        // The look-ahead at the rate the settings choose (a set-up may not have applied an oversampling change).
        const double delay = std::nearbyint(lookAhead.GetCurrentValue() * GetChosenSampleRate());
        node.SetAttribute("LookAheadDelay",
                          ZVariant(int32_t(std::clamp(delay, 0.0, double(ZDynamicsProcessor::kMaxLookAheadDelay)))));
        node.SetAttribute("SideChainSecondaryChannel",
                          ZVariant(sideChain.GetState() && GetInputPortCount() >= 2 && secondaryInput.GetState()));
        // The filter's switch is the Side-chain panel's (written only when on).
        if (sideChain.GetState())
            node.SetAttribute("EnabledSideChain", ZVariant(true));
        else
            node.RemoveAttribute("EnabledSideChain");
    }

    flag("EnabledCustomShape", EnabledCustomShape);
    flag("Expander1", Expander1);
    flag("Expander2", Expander2);

    if (saving)
    {
        // The mode indexes the name table directly, so it must lie within it. Loading ensures that
        // by taking the index from FindName or a fixed fallback.
        if (AttackMode != 3)
            node.SetAttribute("AttackMode", ZVariant(ZString(kDetectorShapeNames[AttackMode])));
        if (ReleaseMode != 1)
            node.SetAttribute("ReleaseMode", ZVariant(ZString(kDetectorShapeNames[ReleaseMode])));
    }
    else
    {
        int32_t a = 3;
        if (const ZVariant* attack = node.FindAttribute("AttackMode"))
            a = FindName(attack->ToString(), kDetectorShapeNames, ZDetectorSettings::kCurveCount);
        AttackMode = a >= 0 ? a : 3;
        // A missing release attribute means 1, the value saving leaves out, while a name that is
        // not in the table gives 3. Attack uses 3 in both cases, since 3 is the value it leaves
        // out.
        int32_t r = 1;
        if (const ZVariant* release = node.FindAttribute("ReleaseMode"))
        {
            r = FindName(release->ToString(), kDetectorShapeNames, ZDetectorSettings::kCurveCount);
            if (r < 0)
                r = 3;
        }
        ReleaseMode = r;
    }

    ZXMLNode missingShapes;
    ZXMLNode& shapes = StoreChildOf(context, node, ZString("CustomShapes"), missingShapes);
    // Saves or loads the points of one custom detector shape. Loading reads the whole list before
    // touching the curve, so a point that is not finite throws with that curve still intact.
    const auto shape = [&](const char* name, ZCurveShape& curve)
    {
        ZXMLNode missingShape;
        ZXMLNode& e = StoreChildOf(context, shapes, ZString(name), missingShape);
        if (saving)
        {
            e.ClearSubItems();
            for (int32_t i = 0; i < curve.GetPointCount(); ++i)
            {
                ZXMLNode& p = e.AppendChild(ZString("Point"));
                p.SetAttribute("x", ZVariant(curve.GetPoint(i).x));
                p.SetAttribute("y", ZVariant(curve.GetPoint(i).y));
            }
            return;
        }
        ZArray<double> values;
        for (ZXMLNode* p = e.GetFirstChild(); p != nullptr; p = p->GetNext())
        {
            const double x = ReadDouble(*p, "x", 0.0);
            const double y = ReadDouble(*p, "y", 0.0);
            if (!std::isfinite(x) || !std::isfinite(y))
                throw ZException(ZString("The dynamics custom detector shape holds a point that is not a number."));
            values.Add(x);
            values.Add(y);
        }
        // Four values are two points. A list with fewer cannot form a curve, and the shape already
        // in the processor stays.
        if (values.GetCount() < 4)
            return;
        curve.RemoveAllPoints();
        for (int32_t i = 0; i + 1 < values.GetCount(); i += 2)
            curve.AddPoint(std::clamp(values[i], curve.minX, curve.maxX),
                           std::clamp(values[i + 1], curve.minY, curve.maxY));
        curve.SortPoints();
        // The counter is part of StructureKey, so the next update sees the loaded shape as a
        // change and runs the full set-up.
        curve.AdvanceChangeCounter();
    };
    // Modes 6 and 7 are the custom entries of kDetectorShapeNames. For the other modes the points
    // are neither written nor read, so a custom shape that is not selected is not kept in the
    // state.
    if (AttackMode >= 6)
        shape("CustomAttackShape", processor_.attackShape);
    if (ReleaseMode >= 6)
        shape("CustomReleaseShape", processor_.releaseShape);
}

ZAudioPlugin* CreateDynamicsModule(ZModule& module) { return CreateModuleOf<ZDynamics>(module, true); }
ZAudioPlugin* CreateDynamicsExModule(ZModule& module) { return CreateModuleOf<ZDynamics>(module, false); }
