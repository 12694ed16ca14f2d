/*
 * Implements a look-ahead limiter that can run alone or as a band of "ZLimiterMB". Its parameters
 * become a transfer curve and detector settings, prepared in one of two processors: in place at a
 * set-up, offline or without workers, otherwise by a worker in the idle processor, which the audio
 * thread swaps in at the start of a block. A generation counter discards results that were
 * overtaken. A block passes through the input gain, a delay ring with a hold window beside it for
 * the detector, the processor, the output gain, the saturation and, outside band mode, the
 * ceiling.
 */
#include "library/modules/limiter/ZDynamicsPlugin.h"

#include "library/core/ZException.h"
#include "library/core/containers/ZNamedRegistry.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/kernels/ZVectorKernels.h"
#include "library/params/parameters/ZRampHorizon.h"
#include "library/runtime/ZLibraryGlobals.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace ZModuleValues;

namespace
{
constexpr double kDbToNatural = 0.11512925464970228;  // ln 10 / 20

const char* const kShapeModeNames[] = {"Linear", "Squared", "Logarithmic"};
const char* const kCharacterNames[] = {"Crisp", "Clean"};
const char* const kSaturationModeNames[] = {"Soft 1", "Soft 2", "Soft 3",   "Soft 4",  "Clip 1",
                                            "Clip 2", "Clip 3", "Folder 1", "Folder 2"};

// The longest settings of the timing parameters: attack and peak hold at their maxima, look-ahead 400 %.
constexpr double kMaxAttack = 0.1;
constexpr double kMaxPeakHold = 0.05;
constexpr double kMaxLookAhead = 4.0;

ZString Resource(const char* name) { return ExpandTextResource(ZLibraryGlobals::Get().GetTextTable(), ZString(name)); }

// Replaces the range, default and value that the constructor's value object came with, and only
// then attaches the parameter to its owner. The range goes first so that the default and the value
// meet the new limits, not the old ones.
void Define(ZAudioPluginRoot* owner, ZValueParameter& p, double minimum, double maximum, double value, const char* name,
            const char* key, const ZString& help)
{
    ZBoundDouble& v = p.GetValue();
    v.SetRange(minimum, maximum);
    v.SetDefault(value);
    v.Set(value);
    p.InitReal(owner, ZString(name), ZString(key), help);
}

ZString Literal(const char* text) { return ZString(text); }

// A detector-shape name as the list index; empty or unknown texts give fallback.
int32_t CurveIndex(const ZString& text, int32_t fallback)
{
    if (text.IsEmpty())
        return fallback;
    const int32_t found = ZKeywords::DetectorSpeed().Find(text);
    // The table's index is used directly as the curve index, so the table and kCurveNames must
    // agree in order. An index past the curves known here counts as unknown.
    return found >= 0 && found < ZDynamicsPlugin::kCurveCount ? found : fallback;
}

// The custom detector shapes: one "Point" child per point (X, Y, SmoothX1, SmoothX2, Flags).
constexpr ZXMLKey kX("X");
constexpr ZXMLKey kY("Y");
constexpr ZXMLKey kSmooth1("SmoothX1");
constexpr ZXMLKey kSmooth2("SmoothX2");
constexpr ZXMLKey kFlags("Flags");
// The check runs before a point is added, so a shape of 4096 points still loads and the next point
// throws.
constexpr int32_t kMaxShapePoints = 4096;

void SaveShape(const ZCurveShape& shape, ZXMLNode& node)
{
    // Points left from an earlier save would otherwise stay in front of the new ones. The order of
    // the children is the order of the points; nothing else records it.
    node.ClearSubItems();
    for (int32_t i = 0; i < shape.GetPointCount(); ++i)
    {
        const ZCurveShapePoint& p = shape.GetPoint(i);
        ZXMLNode& e = node.AppendChild(ZString("Point"));
        e.SetAttribute(kX, ZVariant(p.x));
        e.SetAttribute(kY, ZVariant(p.y));
        e.SetAttribute(kSmooth1, ZVariant(p.smoothX1));
        e.SetAttribute(kSmooth2, ZVariant(p.smoothX2));
        e.SetAttribute(kFlags, ZVariant(int32_t(p.flags)));
    }
}

// Coordinates have no default: a missing attribute or a value that is not finite throws, which
// ends the load of the whole shape.
double ReadNumber(const ZXMLNode& e, const ZXMLKey& key, const char* what)
{
    const ZVariant* v = e.FindAttribute(key);
    if (v == nullptr)
        throw ZException(ZString("Invalid limiter shape: a point has no ") + ZString(what) + ZString("."));
    const double x = v->ToDouble();
    if (!std::isfinite(x))
        throw ZException(ZString("Invalid limiter shape: a point's ") + ZString(what) + ZString(" is not a number."));
    return x;
}

// Reads the points into a shape; throws before changing anything when a point is not valid.
void LoadShape(ZCurveShape& shape, ZXMLNode& node)
{
    struct Point
    {
        double x, y, s1, s2;
        int32_t flags;
    };
    ZArray<Point> points;
    for (ZXMLNode* e = node.GetFirstChild(); e != nullptr; e = e->GetNext())
    {
        if (points.GetCount() >= kMaxShapePoints)
            throw ZException(ZString("Invalid limiter shape: too many points."));
        // Only X and Y are required. Without their attributes both smoothings are 0 and the flags
        // are those of a newly added point.
        Point p{ReadNumber(*e, kX, "X"), ReadNumber(*e, kY, "Y"), 0.0, 0.0, ZCurveShapePoint::kNewPointFlags};
        if (const ZVariant* smooth1 = e->FindAttribute(kSmooth1))
            p.s1 = smooth1->ToDouble();
        if (const ZVariant* smooth2 = e->FindAttribute(kSmooth2))
            p.s2 = smooth2->ToDouble();
        if (const ZVariant* flags = e->FindAttribute(kFlags))
            p.flags = flags->ToInt32();
        // The flags are narrowed to eight bits below, where 256 would silently turn into 0, so the
        // range is checked here. The smoothing only has to be finite, because it is clamped later:
        // a stored 1.5 becomes 1.
        if (!std::isfinite(p.s1) || !std::isfinite(p.s2) || p.flags < 0 || p.flags > 255)
            throw ZException(ZString("Invalid limiter shape: a point's smoothing or flags are out of range."));
        points.Add(p);
    }
    shape.RemoveAllPoints();
    for (const Point& p : points)
    {
        ZCurveShapePoint& q = shape.AddPoint(p.x, p.y);
        q.smoothX1 = std::clamp(p.s1, 0.0, 1.0);
        q.smoothX2 = std::clamp(p.s2, 0.0, 1.0);
        q.flags = uint8_t(p.flags);
    }
    shape.Validate();
    shape.AdvanceChangeCounter();
}
}  // namespace

// The position in this list is the value of attackMode and releaseMode: 3 is "Fast", and from 6 on
// a custom shape is used, which the store code tests as >= 6. Documents hold the names, not the
// positions, so a renamed entry is no longer found in older documents.
const char* const ZDynamicsPlugin::kCurveNames[kCurveCount] = {"Slowest", "Slow",    "Medium", "Fast",
                                                               "Fastest", "Extreme", "Custom", "Custom (logarithmic)"};

// ---- Hold window ----

void ZLimiterHoldWindow::Reserve(int32_t capacity)
{
    // The allocation happens here, so that Process and SetLength can run on the audio thread. At
    // least one slot is kept, and a length beyond the new capacity is cut down to it.
    capacity_ = std::max(capacity, 1);
    values_.SetCount(capacity_);
    stamps_.SetCount(capacity_);
    length_ = std::min(length_, capacity_);
    Reset();
}

void ZLimiterHoldWindow::SetLength(int32_t n)
{
    n = std::clamp(n, 1, std::max(capacity_, 1));
    // Updates call this whether or not the hold has changed, so an equal length must keep the
    // running window. A changed length starts empty: Process removes at most one aged entry per
    // sample and could not catch up with a window that became much shorter.
    if (n == length_)
        return;
    length_ = n;
    Reset();
}

void ZLimiterHoldWindow::Reset()
{
    head_ = 0;
    size_ = 0;
    clock_ = 0;
}

// Writes the largest magnitude among the last length_ samples. With a length of 3 the input 3, 1,
// 2, 0, 0 gives 3, 3, 3, 2, 2. A sample enters and leaves the queue at most once, so the cost per
// sample stays constant on average whatever the length. Each input is read before its output is
// written, so in and out may be the same buffer.
void ZLimiterHoldWindow::Process(const float* in, float* out, int32_t count)
{
    // Candidates in falling order of value; each leaves at the front once it is older than the window.
    float* values = values_.Items();
    int64_t* stamps = stamps_.Items();
    const int32_t cap = capacity_;
    for (int32_t i = 0; i < count; ++i)
    {
        const float v = std::fabs(in[i]);
        while (size_ > 0)
        {
            int32_t back = head_ + size_ - 1;
            if (back >= cap)
                back -= cap;
            // Smaller and equal values leave, because the new sample is at least as large and
            // stays in the window longer, so they can no longer become the maximum.
            if (values[back] > v)
                break;
            --size_;
        }
        int32_t slot = head_ + size_;
        if (slot >= cap)
            slot -= cap;
        values[slot] = v;
        stamps[slot] = clock_;
        ++size_;
        // One test per sample is enough: stamps rise from front to back by at least one, so two
        // entries cannot age out together. The entry just added is younger than the window, which
        // keeps the queue from becoming empty before its front is read.
        if (stamps[head_] <= clock_ - length_)
        {
            if (++head_ >= cap)
                head_ = 0;
            --size_;
        }
        ++clock_;
        out[i] = values[head_];
    }
}

// ---- State ----

void ZLimiterState::SetChannelCount(ZDynamicsProcessor& processor, int32_t count, int32_t delay, int32_t hold)
{
    count = std::max(count, 0);
    // The pointers taken below refer to the array's elements, so the array gets its full size
    // before the first address is stored. Growing it later could move the elements and leave the
    // pointers behind.
    channels.SetCount(count, false);
    channels.SetCapacity(count);
    while (channels.GetCount() < count)
        channels.Append();
    pointers.SetCount(count);
    shaperStates.SetCount(count);
    for (int32_t c = 0; c < count; ++c)
    {
        pointers[c] = &channels[c];
        processor.ResetChannel(channels[c]);
        shaperStates[c] = ZWaveshaperState{};
    }
    maxDelay = std::max(delay, 0);
    // A chunk is written before the delayed chunk is read, so the ring needs room for both. With
    // the longest delay alone, the write would cover samples that are still to be read.
    ringLength = maxDelay + kChunk;
    ringPosition = 0;
    rings.SetCount(0);
    rings.SetCount(ringLength * std::max(count, 1));
    holds.Clear();
    for (int32_t c = 0; c < count; ++c)
    {
        auto* window = new ZLimiterHoldWindow;
        holds.Add(window);
        // The queue holds one entry more than the window for a moment, before the oldest leaves.
        // At 48000 Hz hold is 2401 and the capacity 2402, while the longest window is 2400 held
        // samples plus the current one, 2401.
        window->Reserve(hold + 1);
    }
    detector.SetCount(kChunk * std::max(count, 1));
}

// ---- Construction and parameters ----

ZDynamicsPlugin::ZDynamicsPlugin(ZModule& module)
    : ZModulePlugin(module, ZString("ZLimiter"), ZString("Dynamics")), threshold(Decibel()), outputGain(Decibel()),
      inputGain(Decibel()), ceiling(Decibel()), absoluteThreshold(UnitGain(1.0)), kneeSize(UnitPercent(1.0)),
      mode(kShapeModeNames, 3, 1), attack(UnitTime()), release(UnitTime(0.001)), peakHold(UnitTime()),
      lookAhead(UnitPercent(1.0)), character(kCharacterNames, 2, 0), saturation(UnitPercent()),
      saturationThreshold(UnitGain(1.0)), saturationMode(kSaturationModeNames, 9, 0)
{
    SetNameText(1, ZString("ZLimiterX"));
    SetNameText(2, ZString("ZDynamicsLimiter"));
    SetNameText(3, ZString("ZDynamicsLimiter"));
    SetNameText(4, ZString("ZLimiterX"));
    ZAudioPlugin::settings_.limiterStored = false;
    ZAudioPlugin::settings_.auditionStored = true;
    ZAudioPlugin::settings_.outputCeiling = true;
    SetOutputCeiling(1.0);
    moduleSettings_.meterFeed = true;
    moduleSettings_.partCount = 8;
    moduleSettings_.secondMultiParameterCount = 64;
    state_.shaper.Setup(0, 0.0, true, false);
}

// A worker may still be preparing one of the processors through the task's pointer, so it has to
// finish before the members are destroyed.
ZDynamicsPlugin::~ZDynamicsPlugin() { CancelPreparation(); }

void ZDynamicsPlugin::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    // Decides which parameters exist, so it has to be known before the first Define. The threshold
    // calculation, the gains and the end of the signal path branch on the same flag.
    bandMode_ = IsHostedBy("ZLimiterMB");
    metersEnabled_ = moduleSettings_.meterFeed;
    trueHold = true;
    attackMode = 3;
    releaseMode = 3;
    for (ZDynamicsProcessor& p : processors_)
        p.SetDefaults();

    if (bandMode_)
    {
        Define(this, threshold, -12.0, 12.0, 0.0, "Threshold", "threshold",
               Literal("<name>Threshold</name> determines the relative threshold of the band. Increase the value to "
                       "limit the band less and vice versa. Please note that the processor performs additional "
                       "processing and the real threshold value may be different."));
        Define(this, outputGain, -24.0, 24.0, 0.0, "Output gain", "outputgain",
               Literal("<name>Output gain</name> defines the gain applied to the output signal. If you set the ratio "
                       "to 1:1 and custom shape is disabled, then the plugin works simply as a fast gain processor."));
    }
    else
    {
        Define(this, inputGain, -24.0, 24.0, 0.0, "Input gain", "gain",
               Literal("<name>Input gain</name> defines gain applied to the incoming signal. If you set the ratio to "
                       "1:1 and custom shape is disabled, then the plugin works simply as a fast gain processor."));
        // The product's "Out" control drives the output gain of its limiter, so the gain exists alone too.
        Define(this, outputGain, -24.0, 24.0, 0.0, "Output gain", "outputgain",
               Literal("<name>Output gain</name> defines the gain applied to the output signal. If you set the ratio "
                       "to 1:1 and custom shape is disabled, then the plugin works simply as a fast gain processor."));
        Define(this, ceiling, -24.0, 0.0, 0.0, "Ceiling", "ceiling",
               Literal("<name>Ceiling</name> defines gain applied to the output signal after the saturation. "
                       "Therefore this defines the maximum level that the output can reach."));
        // This value is on a square-root scale and is squared by CurrentThreshold: the minimum of
        // 0.01 stands for a level of 0.0001, or -80 dB. The threshold of a band is in decibels
        // instead and has a key of its own.
        Define(this, absoluteThreshold, 0.01, 1.0, 1.0, "Threshold", "threshold1", Resource("D_Threshold"));
    }
    Define(this, kneeSize, 0.0, 1.0, 1.0, "Knee size", "kneesize1",
           Literal("<name>Knee size</name> defines size of the knee."));
    advanced.InitPanel(this, ZString("Advanced"), ZString(),
                       Literal("<name>Advanced panel</name> contains more advanced parameters defining how the plugin "
                               "determines the level of the source signal, dynamic shape transformation etc."),
                       false);
    mode.InitChoice(this, ZString("Mode"), ZString("shapemode"), Resource("D_ShapeMode"), 1);
    Define(this, attack, 0.0, kMaxAttack, 0.0, "Attack", "attack", Resource("D_Attack"));
    Define(this, release, 0.001, 0.5, 0.001, "Release", "release", Resource("D_Release"));
    Define(this, peakHold, 0.0, kMaxPeakHold, 0.0, "Peak hold", "peakhold", Resource("D_PeakHold"));
    Define(this, lookAhead, 0.0, kMaxLookAhead, 1.0, "Look-ahead", "LookAheadRatio", Resource("D_LookAhead"));
    character.InitChoice(this, ZString("Character"), ZString("character"),
                         Literal("<name>Character</name> defines the sound character. <value>Crisp</value> provides "
                                 "sharper results with some amount of saturation. <value>Clean</value> usually "
                                 "provides more transparent results."),
                         0);
    if (bandMode_)
        Define(this, saturation, 0.0, 1.0, 0.0, "Saturation", "saturation",
               Literal("<name>Saturation</name> controls the amount of saturation performed after the "
                       "limiting.Saturation can smooth out the result adding some higher harmonics and can generally "
                       "increase the overall loudness even more, however it distorts the signal too."));
    else
    {
        saturationPanel.InitPanel(
            this, ZString("Saturation"), ZString(),
            Literal("<name>Saturation panel</name> contains parameters of the saturation processor performed after "
                    "the limiting.Saturation can smoothen the result adding some higher harmonics and generally "
                    "increase the overall loudness even more, however it distorts the signal too."),
            false);
        Define(this, saturation, 0.0, 1.0, 0.0, "Dry/Wet", "saturation",
               Literal("<name>Dry/Wet</name> defines the ratio between dry and saturated signal."));
        Define(this, saturationThreshold, 1e-40, 1.0, 1e-40, "Threshold", "saturationthreshold",
               Literal("<name>Threshold</name> determines the minimal signal level above which the saturation "
                       "starts to apply."));
        saturationMode.InitChoice(this, ZString("Mode"), ZString("saturationmode"),
                                  Literal("<name>Mode</name> defines the saturation shape. Generally the later modes "
                                          "are more \"crunchy\"."),
                                  0);
    }
    // The ramp starts from the current value, so the first block does not glide from a stale one.
    saturationUsed_ = saturation.GetEffectiveValue();
}

int32_t ZDynamicsPlugin::MaxDelay() const
{
    // The ring is sized with this. At 48000 Hz it is 0.1 s times 4, or 19200 samples, plus one, so
    // that turning a knob during playback never asks for a longer ring.
    return int32_t(std::ceil(std::max(kMaxAttack, kMaxPeakHold) * kMaxLookAhead * GetSampleRate())) + 1;
}

int32_t ZDynamicsPlugin::DelayFor(double attackTime, double holdTime, double ratio, double fs)
{
    // One delay has to cover both the attack and the hold, so the longer of the two counts: 0.005
    // s and 0.01 s at a ratio of 1 and 48000 Hz give 480 samples. The rate is an argument because
    // saving asks for the delay at the chosen rate, not the running one.
    const double delay = std::nearbyint(std::max(attackTime, holdTime) * ratio * fs);
    const int32_t most = int32_t(std::ceil(std::max(kMaxAttack, kMaxPeakHold) * kMaxLookAhead * fs)) + 1;
    // The value is limited as a double first, because converting one that does not fit into
    // int32_t is undefined.
    return std::clamp(int32_t(std::min(std::max(delay, 0.0), 1.0e9)), 0, most);
}

int32_t ZDynamicsPlugin::MaxHold() const { return int32_t(std::ceil(kMaxPeakHold * GetSampleRate())) + 1; }

void ZDynamicsPlugin::Setup_Locked()
{
    ZModulePlugin::Setup_Locked();
    // Offline the settings are prepared in place and need no workers. If the threads cannot be
    // started, the set-up goes on, and UpdateProcessing falls back to preparing in place when it
    // finds the pool not running.
    if (!IsOffline())
        ZContainExceptions("ZDynamicsPlugin::Setup_Locked", [] { ZWorkerPool::GetDefault().EnsureThreads(); });
}

void ZDynamicsPlugin::ResetState()
{
    ZModulePlugin::ResetState();
    // The worker has to be out of the processors before their filters and the channel states are
    // rebuilt below.
    CancelPreparation();
    for (ZDynamicsProcessor& p : processors_)
    {
        p.UpdateSideChainFilters(GetSampleRate());
        p.ownerLock = &GetProcessingLock();
        // ProcessChunk hands over at most this many samples at once, however long the host's block
        // is.
        p.maxBlockSize = ZLimiterState::kChunk;
    }
    state_.SetChannelCount(GetProcessor(), GetChannelCount(), MaxDelay(), MaxHold());
    saturationUsed_ = saturation.GetEffectiveValue();
    inputGainUsed_ = inputGain.GetEffectiveValue();
    outputGainUsed_ = outputGain.GetEffectiveValue();
    // The set-up's own update applies the settings at once.
    applyAtOnce_ = true;
}

void ZDynamicsPlugin::TakeRampOrigins()
{
    ZModulePlugin::TakeRampOrigins();
    // Called for its effect on the ramp origins; the sample count is not used.
    ProcessAsleep(0);
}

// No audio runs while the module sleeps, so the ramp origins simply follow the parameters.
// Otherwise the first block after waking would glide from the values used before the sleep.
void ZDynamicsPlugin::ProcessAsleep(int32_t)
{
    saturationUsed_ = saturation.GetEffectiveValue();
    inputGainUsed_ = inputGain.GetEffectiveValue();
    outputGainUsed_ = outputGain.GetEffectiveValue();
}

// ---- Settings ----

void ZLimiterSetupTask::Execute(ZWorkerPool&, ZWorkerThread&)
{
    // Runs on a worker and touches the staged processor and the task's own settings, not the
    // processor in use.
    processor->Prepare(settings);
    processor->secondaryActive = true;
    processor->lookAheadActive = false;
    // The release store pairs with the acquire load in TakePrepared, so a thread that sees the
    // flag also sees the finished processor. A cancelled task leaves the flag down and its result
    // is not swapped in.
    if (!IsCancelled())
        ready.store(true, std::memory_order_release);
}

double ZDynamicsPlugin::CurrentThreshold() const
{
    if (bandMode_)
    {
        // In band mode the decibels are added and then turned into a factor: -6 dB with no offset
        // gives about 0.501. The optional external factor multiplies the linear result.
        double t = std::exp((threshold.GetEffectiveValue() + thresholdOffset) * kDbToNatural);
        if (thresholdFactor_ != nullptr)
            t *= *thresholdFactor_;
        return t;
    }
    const double v = absoluteThreshold.GetEffectiveValue();
    // Undoes the square-root scale of the parameter: 0.5 stands for 0.25, about -12 dB.
    return v * v;
}

bool ZDynamicsPlugin::PreparedKey::SameAs(const PreparedKey& o) const
{
    // Values that differ by less than this count as unchanged, so rounding alone does not start a
    // new preparation.
    const auto near = [](double a, double b) { return std::fabs(a - b) < 1e-10; };
    return near(threshold, o.threshold) && near(knee, o.knee) && near(attack, o.attack) && near(release, o.release) &&
           near(hold, o.hold) && near(rate, o.rate) && character == o.character && mode == o.mode &&
           attackMode == o.attackMode && releaseMode == o.releaseMode && trueHold == o.trueHold;
}

ZDynamicsPlugin::PreparedKey ZDynamicsPlugin::CurrentKey() const
{
    PreparedKey k;
    k.threshold = CurrentThreshold();
    k.knee = kneeSize.GetEffectiveValue();
    k.attack = attack.GetEffectiveValue();
    k.release = release.GetEffectiveValue();
    // With the true hold the module's own window does the holding, so a change of the peak hold
    // must not make the key differ and start a preparation.
    k.hold = trueHold ? 0.0 : peakHold.GetEffectiveValue();
    k.rate = GetSampleRate();
    k.character = character.GetIndex();
    k.mode = mode.GetIndex();
    k.attackMode = attackMode;
    k.releaseMode = releaseMode;
    k.trueHold = trueHold;
    return k;
}

void ZDynamicsPlugin::ApplyGains(ZDynamicsProcessor& p) const
{
    // Limiting at T leaves peaks near T, and 1 / T brings them back to full scale: a threshold of
    // 0.25 gives a gain of 4. The floor keeps the gain at or below 100000. A band stays at its own
    // level, so its make-up is 1.
    const double makeup = bandMode_ ? 1.0 : 1.0 / std::max(linearThreshold_, 1e-5);
    p.inputGain = 1.0;
    p.outputGain = makeup;
    // Derived from the output gain, so it has to be renewed whenever that changes.
    p.wetGain = p.wet * p.outputGain;
}

void ZDynamicsPlugin::BuildSettings(ZDynamicsSettings& s)
{
    s.SetDefaults();
    s.mix = 1.0;
    s.outputScale = 1.0;
    s.invert = false;
    const double fs = GetSampleRate();
    s.inputGain = 1.0;
    s.outputGain = 1.0;
    s.sampleRate = fs;
    s.attack = attack.GetEffectiveValue();
    s.release = release.GetEffectiveValue();
    s.threshold = 0.3;
    s.rmsLength = 0.0;
    s.releaseTimeMode = 0;
    s.trueHold = trueHold;
    s.fastTurns = fastTurns;
    s.attackMode = attackMode;
    s.releaseMode = releaseMode;
    s.useSecondCurve = true;
    // The true hold runs in the module (its window changes length without allocating); the exponential hold
    // stays with the detector.
    s.peakHold = trueHold ? 0.0 : peakHold.GetEffectiveValue();
    s.autoMakeup = bandMode_ ? 0.0 : 1.0;
    s.curveDomain = mode.GetIndex();

    const double t = CurrentThreshold();
    // Kept for ApplyGains and for the saturation of a band, which both need the threshold that the
    // curve was built with.
    linearThreshold_ = t;

    // (0, 0); the knee point (T, T), rounded by the knee size, symmetric ("Crisp") or reaching T / 2 below and
    // (1 - T) / 2 above ("Clean"); (1, T), fixed in x.
    const double knee = kneeSize.GetEffectiveValue();
    // For T = 0.25 the points are (0, 0), (0.25, 0.25) and (1, 0.25): levels up to T pass
    // unchanged, and higher ones are held at T. With "Clean" the full knee spans 0.125 to 0.625.
    ZCurveShape& curve = s.transferCurve;
    curve.RemoveAllPoints();
    curve.AddPoint(0.0, 0.0).flags &= uint8_t(~(ZCurveShapePoint::kFixedX | ZCurveShapePoint::kFixedY));
    ZCurveShapePoint& k = curve.AddPoint(t, t);
    k.smoothX1 = knee;
    k.smoothX2 = knee;
    if (character.GetIndex() == 1)
        k.flags &= uint8_t(~ZCurveShapePoint::kProportional);
    curve.AddPoint(1.0, t).flags |= ZCurveShapePoint::kFixedX;
    curve.AdvanceChangeCounter();
    s.secondCurve.RemoveAllPoints();
}

void ZDynamicsPlugin::UpdateProcessing()
{
    // The delay and the hold follow at once: they need no compilation.
    const double fs = GetSampleRate();
    // The ring was sized at the last set-up, and a delay longer than that would read outside the
    // stored samples, so the reserved length is the final limit.
    latency_ =
        std::min(DelayFor(attack.GetEffectiveValue(), peakHold.GetEffectiveValue(), lookAhead.GetEffectiveValue(), fs),
                 state_.maxDelay);
    const double h = peakHold.GetEffectiveValue() * fs;
    // The comparison also turns a NaN into 0, and the cap keeps the rounded value within int32_t.
    const int32_t hold = h >= 0.0 ? int32_t(std::lround(std::min(h, 1.0e9))) : 0;
    // A hold that rounds to fewer than two samples is switched off, and ProcessChunk then skips
    // the window.
    holdSamples_ = trueHold && hold >= 2 ? std::min(hold, MaxHold()) : 0;
    // The window counts the current sample as well: a hold of 48 samples needs a length of 49 for
    // a peak to last 48 samples beyond its own.
    for (ZLimiterHoldWindow* w : state_.holds)
        w->SetLength(holdSamples_ + 1);

    // Only the gains moved: they apply at once, on the same sample whatever the thread timing.
    if (!applyAtOnce_ && !preparePending_ && CurrentKey().SameAs(preparedKey_))
    {
        ApplyGains(GetProcessor());
        return;
    }
    ZWorkerPool& pool = ZWorkerPool::GetDefault();
    if (applyAtOnce_ || IsOffline() || !pool.IsRunning())
    {
        // A preparation under way is dropped (its generation is old).
        generation_.fetch_add(1, std::memory_order_acq_rel);
        preparePending_ = false;
        PrepareNow();
        // Once per set-up: a module that sleeps from its start updates on the audio thread without a block.
        applyAtOnce_ = false;
        return;
    }
    // Here just a flag is set. TakePrepared builds the settings at the start of the next block, so
    // several changes before that block become one preparation, and the present curve stays in use
    // until the new one is ready.
    preparePending_ = true;
    ApplyGains(GetProcessor());
}

void ZDynamicsPlugin::ApplySettingsNow()
{
    // The cancellation can wait for a worker, so this is not for the audio thread. The flag set
    // next forces UpdateProcessing into its in-place branch, whatever the state of the pool.
    CancelPreparation();
    applyAtOnce_ = true;
    // Everything pending is applied here.
    TakeProcessingUpdatePending();
    UpdateProcessing();
}

bool ZDynamicsPlugin::IsPreparing() const
{
    // A change passes through three stages: noted but not handed over, queued or running in the
    // task, and finished but not yet swapped in. It counts as applied once none of them holds.
    return preparePending_ || task_.GetState() != ZTask::kStateIdle || task_.ready.load(std::memory_order_acquire);
}

void ZDynamicsPlugin::CancelPreparation()
{
    // The order matters. Raising the generation first makes a result that finishes meanwhile
    // stale, and the ready flag is cleared after the wait, because a worker still running could
    // set it again.
    generation_.fetch_add(1, std::memory_order_acq_rel);
    ZWorkerPool::GetDefault().CancelTask(&task_, 1000);
    task_.WaitWhileState(false);
    task_.ready.store(false, std::memory_order_relaxed);
    preparePending_ = false;
}

namespace
{
void Configure(ZDynamicsProcessor& p)
{
    // Every channel its own detector; the module delays the audio itself.
    p.linkChannels = 0.0;
    p.bypass = false;
    p.lookAheadDelay = 0;
}
}  // namespace

void ZDynamicsPlugin::PrepareNow()
{
    ZDynamicsProcessor& p = GetProcessor();
    Configure(p);
    // These settings are separate from the task's, which a worker may still be reading when an
    // overtaken preparation is running. The processor prepared here is the active one; the worker
    // has the other.
    BuildSettings(nowSettings_);
    p.Prepare(nowSettings_);
    p.secondaryActive = true;
    p.lookAheadActive = false;
    preparedKey_ = CurrentKey();
    // Comes after BuildSettings, which sets the threshold that the make-up gain is computed from.
    ApplyGains(p);
    BindChannels(p);
}

void ZDynamicsPlugin::BindChannels(ZDynamicsProcessor& p)
{
    // Both processors work on the same channel states, so after each preparation in place and
    // after each swap the states are bound to the processor that runs next.
    for (int32_t c = 0; c < state_.channels.GetCount(); ++c)
        p.BindChannel(state_.channels[c]);
}

void ZDynamicsPlugin::TakePrepared()
{
    if (task_.ready.load(std::memory_order_acquire))
    {
        // The flag is lowered even when the result is stale, because the task cannot be used again
        // while it is up.
        task_.ready.store(false, std::memory_order_relaxed);
        // An update applied at once, or a cancellation, has raised the generation since the task
        // was queued. Swapping then would bring back older settings.
        if (task_.generation == generation_.load(std::memory_order_acquire))
        {
            active_ = 1 - active_;
            // Gains moved since the preparation was queued apply to the new curve too.
            ApplyGains(GetProcessor());
            BindChannels(GetProcessor());
        }
    }
    // The task's settings and the staged processor belong to the worker until the task is idle and
    // its result has been taken. A change that arrives earlier keeps its flag and waits for a
    // later block.
    if (!preparePending_ || task_.GetState() != ZTask::kStateIdle || task_.ready.load(std::memory_order_acquire))
        return;
    ZDynamicsProcessor& staged = processors_[1 - active_];
    Configure(staged);
    BuildSettings(task_.settings);
    // Recorded at the hand-over, not at the swap, so UpdateProcessing compares with what is
    // already under way and does not queue the same settings twice.
    preparedKey_ = CurrentKey();
    task_.processor = &staged;
    task_.generation = generation_.load(std::memory_order_acquire);
    // If the pool does not accept the task, the flag stays up and the next block tries again.
    // Nothing waits here.
    preparePending_ = !ZWorkerPool::GetDefault().AddTask(&task_, 2, false);
}

// ---- Processing (audio thread) ----

namespace
{
// The ramp of a decibel value over n samples from the value used last, toward the target (reached within the
// piece unless a glide's step reaches further, ZRampHorizon); the used value becomes where it stands.
void DecibelRamp(double target, double& used, int32_t n, double& start, double& step)
{
    start = target;
    step = 0.0;
    if (std::fabs(target - used) >= 1e-10 && n > 0)
    {
        const double reached = ZRampHorizon::Reach(used, target, n);
        start = used;
        // Going from 0 to -6 dB over 100 samples gives a step of -0.06. The last sample stands at
        // -5.94 and the next block begins at -6, so the target is not applied twice at the seam.
        step = (reached - used) / double(n);
        used = reached;
        return;
    }
    used = target;
}

// y = x 10^(dB / 20), the decibels starting at start and moving by step per sample; a copy at 0 dB.
void ApplyDecibels(const float* x, float* y, int32_t n, double start, double step)
{
    // A moving gain needs an exponential per sample, while a steady one needs a single factor. At
    // 0 dB in place there is nothing to do at all.
    if (std::fabs(step) >= 1e-10)
    {
        for (int32_t i = 0; i < n; ++i)
            y[i] = float(double(x[i]) * std::exp((start + double(i) * step) * kDbToNatural));
        return;
    }
    if (std::fabs(start) >= 1e-10)
        platform::signal::MulC(y, x, n, float(std::exp(start * kDbToNatural)));
    else if (x != y)
        platform::signal::Copy(y, x, n);
}
}  // namespace

void ZDynamicsPlugin::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    // The first block ends the set-up phase: later updates go through the workers, unless the
    // module is offline or the pool is not running.
    applyAtOnce_ = false;
    // Stands before the early returns, so a finished curve is taken and the next preparation
    // started even when the block has no samples or no channels.
    TakePrepared();
    const int32_t k = std::min({GetChannelCount(), state_.GetChannelCount(), int32_t(kMaxChannels)});
    if (n <= 0)
        return;
    if (k <= 0 || inputs == nullptr)
    {
        for (int32_t c = 0; c < GetChannelCount(); ++c)
            if (outputs[c] != nullptr)
                platform::signal::Zero(outputs[c], n);
        return;
    }
    double inStart = 0.0, inStep = 0.0;
    // The ramp covers the whole block, and each chunk gets its value at the chunk's offset, so
    // dividing the block does not bend the ramp. A band has no input gain and passes with 0 dB.
    if (!bandMode_)
        DecibelRamp(inputGain.GetEffectiveValue(), inputGainUsed_, n, inStart, inStep);
    for (int32_t done = 0; done < n;)
    {
        const int32_t m = std::min(n - done, ZLimiterState::kChunk);
        ProcessChunk(inputs, outputs, m, done, inStart + double(done) * inStep, inStep);
        done += m;
    }
    double outStart = 0.0, outStep = 0.0;
    // Applied after the limiting, so a positive output gain can lift the signal above the
    // threshold again. The saturation and the ceiling come after it.
    DecibelRamp(outputGain.GetEffectiveValue(), outputGainUsed_, n, outStart, outStep);
    for (int32_t c = 0; c < k; ++c)
        ApplyDecibels(outputs[c], outputs[c], n, outStart, outStep);
    SaturateAndCeil(outputs, n);
}

void ZDynamicsPlugin::ProcessChunk(float* const* inputs, float* const* outputs, int32_t m, int32_t o, double gainStart,
                                   double gainStep)
{
    const int32_t k = std::min({GetChannelCount(), state_.GetChannelCount(), int32_t(kMaxChannels)});
    const int32_t r = state_.ringLength;
    const int32_t d = latency_;
    const int32_t w = state_.ringPosition;
    // Reads d samples behind the write position, wrapped into the ring: position 10 with a delay
    // of 64 in a ring of 1000 starts at 946. With no delay it equals the write position, and the
    // chunk comes straight back.
    const int32_t from = w - d < 0 ? w - d + r : w - d;
    const float* detector[kMaxChannels];
    float* out[kMaxChannels];
    for (int32_t c = 0; c < k; ++c)
    {
        // The detector gets the signal before the delay while the output gets it after, which lets
        // the gain start to fall before the peak arrives. The input is copied here before the
        // channel's output is written, so both may share a buffer.
        float* det = state_.detector.Items() + size_t(c) * ZLimiterState::kChunk;
        float* ring = state_.rings.Items() + size_t(c) * size_t(r);
        const float* x = inputs[c] != nullptr ? inputs[c] + o : nullptr;
        float* y = outputs[c] + o;
        if (x == nullptr)
            platform::signal::Zero(det, m);
        else
            ApplyDecibels(x, det, m, gainStart, gainStep);
        // The ring holds the longest delay and one chunk: the chunk goes in, then the delayed chunk comes out (the
        // parts past the ring's end only in the chunks that wrap).
        const int32_t first = std::min(m, r - w);
        std::memcpy(ring + w, det, sizeof(float) * size_t(first));
        if (m > first)
            std::memcpy(ring, det + first, sizeof(float) * size_t(m - first));
        const int32_t readFirst = std::min(m, r - from);
        std::memcpy(y, ring + from, sizeof(float) * size_t(readFirst));
        if (m > readFirst)
            std::memcpy(y + readFirst, ring, sizeof(float) * size_t(m - readFirst));
        // Runs in place on the detector's copy alone. The audio is already in the ring by now and
        // is not changed by the hold.
        if (holdSamples_ >= 2)
            state_.holds[c]->Process(det, det, m);
        detector[c] = det;
        out[c] = y;
    }
    // One subtraction is enough, because a chunk is never longer than the ring.
    state_.ringPosition = w + m >= r ? w + m - r : w + m;
    GetProcessor().Process(out, out, detector, m, k, state_.pointers.Items());
}

namespace
{
// The shaper sample by sample: its block kernels round differently in their vector body and their tail, which
// would make the output depend on the host's block size.
void Shape(ZWaveshaperStage& shaper, ZWaveshaperState& state, float* y, int32_t n, double start, double step)
{
    double m = start;
    const ZWaveshaperSampleFunction f = shaper.mixedSampleFunction;
    // Without a sample function the audio is left as it is.
    if (f == nullptr)
        return;
    for (int32_t i = 0; i < n; ++i)
    {
        shaper.mix = float(m);
        m += step;
        // A value that is not finite is replaced by silence before it can reach the shaper and the
        // state that the shaper carries from sample to sample.
        const float x = std::isfinite(y[i]) ? y[i] : 0.0f;
        y[i] = f(&shaper, &state, x);
    }
}
}  // namespace

void ZDynamicsPlugin::SaturateAndCeil(float* const* outputs, int32_t n)
{
    const int32_t k = std::min({GetChannelCount(), state_.GetChannelCount(), int32_t(kMaxChannels)});
    const double v = saturation.GetEffectiveValue();
    double start = v;
    double step = 0.0;
    // The stage also runs while the amount is still moving toward 0, so switching the saturation
    // off fades out over the ramp instead of stopping at once.
    bool run = std::fabs(v) >= 1e-10;
    if (std::fabs(v - saturationUsed_) >= 1e-10)
    {
        const double reached = ZRampHorizon::Reach(saturationUsed_, v, n);
        start = saturationUsed_;
        // The caller has already returned for an empty block, so the division has at least one
        // sample.
        step = (reached - saturationUsed_) / double(n);
        saturationUsed_ = reached;
        run = true;
    }
    ZWaveshaperStage& shaper = state_.shaper;
    if (bandMode_)
    {
        if (!run)
            return;
        // y = D T s(x / T) + (1 - D) x: the shaper's mix of x / T, scaled back by T.
        shaper.Setup(0, 0.0, true, true);
        // The signal is scaled so that the band's threshold sits at 1, where the shaper works, and
        // is scaled back afterwards. The lower bound avoids a division by zero.
        const double t = std::max(linearThreshold_, 1e-30);
        const float down = float(1.0 / t);
        const float up = float(t);
        for (int32_t c = 0; c < k; ++c)
        {
            float* y = outputs[c];
            platform::signal::MulC(y, y, n, down);
            Shape(shaper, state_.shaperStates[c], y, n, start, step);
            platform::signal::MulC(y, y, n, up);
        }
        return;
    }
    if (run)
    {
        const double x = saturationThreshold.GetEffectiveValue();
        // The parameter is on a square-root scale like the limiter's threshold, so it is squared
        // into a level: 0.5 becomes 0.25.
        shaper.Setup(saturationMode.GetIndex(), x * x, true, true);
        for (int32_t c = 0; c < k; ++c)
            Shape(shaper, state_.shaperStates[c], outputs[c], n, start, step);
    }
    const float g = float(std::min(std::exp(ceiling.GetEffectiveValue() * kDbToNatural), 1.0));
    // The base is told the level that the block really ends at, so this follows the parameter
    // block by block.
    SetOutputCeiling(double(g));
    for (int32_t c = 0; c < k; ++c)
    {
        // The clamp comes before the ceiling gain, which makes the ceiling the true maximum. With
        // a gain of 0.5 a sample of 1.4 becomes 1 and then 0.5; in the other order it would leave
        // at 0.7.
        ZVectorKernels::Clamp(outputs[c], outputs[c], n, -1.0f, 1.0f);
        if (std::fabs(double(g) - 1.0) >= 1e-10)
            platform::signal::MulC(outputs[c], outputs[c], n, g);
    }
}

// ---- Store ----

namespace
{
constexpr ZXMLKey kTrueHold("TrueHold");
constexpr ZXMLKey kAttackMode("AttackMode");
constexpr ZXMLKey kReleaseMode("ReleaseMode");
}  // namespace

void ZDynamicsPlugin::Store(ZStoreContext& context)
{
    if (context.IsSaving())
    {
        ZModulePlugin::Store(context);
        StoreOwn(context);
        return;
    }
    // Loading: the limiter's own keys first (they throw before changing anything when they are not valid), so
    // that the set-up at the end of the base's load sees them.
    StoreOwn(context);
    ZModulePlugin::Store(context);
}

void ZDynamicsPlugin::StoreOwn(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        ZDynamicsProcessor& p = GetProcessor();
        // The delay of the stored times at the chosen rate, as the parameters store them: a change that the
        // processing or a set-up has not taken yet is saved as set.
        p.lookAheadDelay = DelayFor(attack.GetCurrentValue(), peakHold.GetCurrentValue(), lookAhead.GetCurrentValue(),
                                    GetChosenSampleRate());
        p.Store(context, false);
        // The delay was set for writing only. During processing it has to be 0, because the ring
        // of this module delays the audio.
        p.lookAheadDelay = 0;
        // Written only when it differs from the default: loading takes a missing key as true.
        if (!trueHold)
            node.SetAttribute(kTrueHold, ZVariant(false));
        // The mode is a plain integer that other code can set, so it is clamped before it indexes
        // the names.
        node.SetAttribute(kAttackMode, ZVariant(ZString(kCurveNames[std::clamp(attackMode, 0, kCurveCount - 1)])));
        node.SetAttribute(kReleaseMode, ZVariant(ZString(kCurveNames[std::clamp(releaseMode, 0, kCurveCount - 1)])));
        ZXMLNode& shapes = node.SubItem(ZString("CustomShapes"));
        if (attackMode >= 6)
            SaveShape(p.attackShape, shapes.SubItem(ZString("CustomAttackShape")));
        if (releaseMode >= 6)
            SaveShape(p.releaseShape, shapes.SubItem(ZString("CustomReleaseShape")));
        // Asking for the node above creates it, so it is removed again when neither mode is custom
        // and nothing was written into it.
        if (shapes.GetAttributeCount() == 0 && shapes.GetChildCount() == 0)
            shapes.Delete();
        return;
    }
    const ZVariant* storedAttack = node.FindAttribute(kAttackMode);
    const int32_t attackLoaded = storedAttack != nullptr ? CurveIndex(storedAttack->ToString(), 3) : 3;
    const ZVariant* storedRelease = node.FindAttribute(kReleaseMode);
    // A missing release attribute gives 1, "Slow", while a name that is not recognised gives 3,
    // "Fast". For the attack both cases give 3.
    const int32_t releaseLoaded = storedRelease != nullptr ? CurveIndex(storedRelease->ToString(), 3) : 1;
    // The shapes are read (and checked) before anything changes.
    ZCurveShape attackShape;
    ZCurveShape releaseShape;
    ZXMLNode* shapes = node.FindSubItem(ZString("CustomShapes"));
    // A shape is looked for only when its mode is custom. Without a node the processors keep the
    // shape they already have.
    ZXMLNode* attackNode =
        shapes != nullptr && attackLoaded >= 6 ? shapes->FindSubItem(ZString("CustomAttackShape")) : nullptr;
    ZXMLNode* releaseNode =
        shapes != nullptr && releaseLoaded >= 6 ? shapes->FindSubItem(ZString("CustomReleaseShape")) : nullptr;
    if (attackNode != nullptr)
        LoadShape(attackShape, *attackNode);
    if (releaseNode != nullptr)
        LoadShape(releaseShape, *releaseNode);

    // Both processors take the stored values, since either one can be the active one after the
    // next swap.
    for (ZDynamicsProcessor& p : processors_)
    {
        p.Store(context, false);
        if (attackNode != nullptr)
            p.attackShape.Assign(attackShape);
        if (releaseNode != nullptr)
            p.releaseShape.Assign(releaseShape);
    }
    zstore::Bool(context, kTrueHold, trueHold, true);
    attackMode = attackLoaded;
    releaseMode = releaseLoaded;
    // The loaded modes and shapes reach the curve and the detector with the next update, not here.
    SetProcessingUpdatePending();
}

// Both types share one class; the second argument makes the first lean and the second not.
ZAudioPlugin* CreateLimiterModule(ZModule& module) { return CreateModuleOf<ZDynamicsPlugin>(module, true); }
ZAudioPlugin* CreateLimiterExModule(ZModule& module) { return CreateModuleOf<ZDynamicsPlugin>(module, false); }
