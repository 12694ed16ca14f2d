/*
 * Turns the transient shaper's settings into the numbers its audio loops read, and keeps the
 * envelope detector state those loops advance. UpdateProcessing derives stage lengths, gain
 * coefficients and sensitivity, then hands the lengths to ZTransientDetector, which sets a
 * one-pole smoother or a moving window per channel and stage. ResetState must size the detector's
 * rings before lengths are applied, because a window without a ring ignores a new length.
 * ZTransientCurve turns an envelope into segments on the unit range and finds values with a moving
 * cursor. The remaining code defines the parameters, stores the curve and its switch, and builds
 * the single and six-band plug-ins.
 */
#include "library/modules/transient/ZTransient.h"

#include "library/dsp/common/ZStretch.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZVariant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

using namespace ZModuleValues;

namespace
{
// The order is a contract: UpdateProcessing tests the index directly and also uses it to pick the
// row of the base tables below.
const char* const TrkDetectorModes[] = {"Approximated", "Accurate", "Hybrid"};
// The order matches OutputKind in the header, which UpdateProcessing compares with the list index.
const char* const TrkOutputs[] = {"Normal", "Difference", "Transients"};

constexpr double TrkNepersPerDecibel = 0.11512925464970228;  // ln 10 / 20
constexpr double TrkDecibelsPerNeper = 8.685889638065037;  // 20 / ln 10
// A detector base this close to 1 has no finite logarithm worth dividing by: it is moved just below 1, where
// every rise counts in full (weight 1, the full attack gain), as on both sides of that point.
constexpr double TrkBaseGuard = 1e-9;

std::unique_ptr<ZBoundTime> TrResolutionValue()
{
    // The upper bound is the constant from which ResetState sizes the window rings, so the longest
    // setting fits in them.
    auto v = std::make_unique<ZBoundTime>(ZValueBinding<double>(0.02), 0.0, ZTransient::kMaxResolution);
    v->SetSteps(0.00025, 0.0025);
    return v;
}

// c0 + c1 R + ... + c6 R^6, even powers in q = R^2 and the odd ones as R times a polynomial in q.
double TrPolynomial(const double (&c)[7], double r)
{
    // At r = 0 only c[0] is left. With the "Accurate" attack row and r = 0.02, q is 0.0004, even
    // is about 1.01426 and r * odd about -0.00822, so the base is about 1.00603.
    const double q = r * r;
    const double even = c[0] + q * (c[2] + q * (c[4] + q * c[6]));
    const double odd = c[1] + q * (c[3] + q * c[5]);
    return even + r * odd;
}

// Detector bases of the ratio law per mode index (0 "Approximated", 1 "Accurate", 2 "Hybrid").
constexpr double TrkAttackBase[3][7] = {
    {1.01383853161, -0.550222025209, 9.37643475737, -79.8131046854, 331.173365235, -532.265251458, 0.0},
    {1.01040297688, -0.354776623542, 9.19609538838, -139.423931897, 1110.73858786, -4340.17949486, 6571.60321045},
    {1.01378988172, -0.517792563827, 10.8554312624, -134.714037359, 932.040928364, -3286.96379471, 4592.37656403},
};
constexpr double TrkSustainBase[3][7] = {
    {0.998810668773, 0.0607091718703, -1.50928714871, 19.7308468223, -138.577492714, 494.689760208, -703.826320648},
    {0.996798548839, 0.150869262463, -3.32735918462, 37.8014712334, -231.350283623, 725.929710388, -916.120204926},
    {0.998816677024, 0.0516155718942, -1.14724302292, 13.7801002264, -90.1898536682, 302.063596725, -404.95287323},
};

// UpdateProcessing divides by the logarithm of the result. A base of exactly 1 would give a
// divisor of 0; 1 - 1e-9 gives about -1e-9, so the quotient stays finite.
double TrGuardedBase(double base) { return std::fabs(base - 1.0) < TrkBaseGuard ? 1.0 - TrkBaseGuard : base; }
}  // namespace

// ---- Window ----

void ZTransientWindow::Reset()
{
    position = 0;
    sum = 0.0;
    // Only the slots in use are cleared. Those past length may hold anything, and SetLengthKeep
    // writes them before they count.
    if (ring != nullptr)
        std::memset(ring, 0, sizeof(float) * size_t(length));
}

// Changes the length without losing the envelope: the ring is put in time order, resampled to the
// new length, and the sum and scale are rebuilt to match.
void ZTransientWindow::SetLengthKeep(double samples, int32_t capacity)
{
    // Zero, negative and NaN lengths all fail the test below and stay at 1. The capacity is
    // compared as a double before the cast, so a huge value cannot overflow the integer; 882.7
    // becomes 882.
    int32_t n = 1;
    if (samples >= 1.0)
        n = samples >= double(capacity) ? capacity : int32_t(samples);
    // An unchanged length leaves history, position and running sum alone, so repeated updates with
    // the same settings do not disturb the envelope.
    if (n == length || ring == nullptr)
        return;
    // Oldest first, in place, then the history stretched over the new length: the oldest sample still leaves
    // next, so the envelope's slope, which the gains follow, carries on instead of stepping where a filled
    // front or a cut end would pass the window's end.
    std::rotate(ring, ring + position, ring + length);
    // A single sample is the newest: the next one's ratio to it is the signal's own step (the oldest there would
    // read as a jump for a sample, and the gains answer it).
    if (n == 1)
        ring[0] = ring[length - 1];
    else
        StretchSamples(ring, length, n);
    for (int32_t i = 0; i < n; ++i)
        ring[i] = std::max(ring[i], 0.0f);
    // The oldest sample now sits in slot 0, so position must return to 0 for it to be the next one
    // replaced.
    length = n;
    position = 0;
    scale = 1.0 / double(n);
    // The old sum belongs to the old samples. If it were kept, each later subtraction of a leaving
    // sample would carry the difference along and Mean would stay offset.
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i)
        s += double(ring[i]);
    sum = s;
}

// ---- Detector ----

ZTransientDetector::ZTransientDetector()
{
    shaper.evenAmount = 0.0f;
    shaper.mix = 1.0f;
}

// Existing windows keep their length, limited to the new capacity, while their contents are
// cleared. New windows start at length 1 until UpdateCoefficients runs.
void ZTransientDetector::SetChannelCount(int32_t channels, int32_t windowCapacity)
{
    // A capacity of at least 1 also keeps the bounds of the length clamp below in order, which
    // std::clamp requires.
    channels = std::max(channels, 0);
    windowCapacity = std::max(windowCapacity, 1);
    firstPoles.SetCount(channels);
    secondPoles.SetCount(channels);
    firstWindows.SetCount(channels);
    secondWindows.SetCount(channels);
    shaperStates.SetCount(channels);
    if (channels != channels_ || windowCapacity != capacity_)
    {
        // Not cleared: a window zeroes its length and writes what it grows into before reading it, so that room
        // for the longest resolution takes memory only once a window reaches it.
        rings_.SetCount(0);
        rings_.SetCountForOverwrite(2 * channels * windowCapacity);
    }
    channels_ = channels;
    capacity_ = windowCapacity;
    for (int32_t c = 0; c < channels; ++c)
    {
        firstPoles[c].state = 0.0;
        secondPoles[c].state = 0.0;
        ZTransientWindow* windows[2] = {&firstWindows[c], &secondWindows[c]};
        for (int32_t s = 0; s < 2; ++s)
        {
            ZTransientWindow& w = *windows[s];
            const int32_t length = std::clamp(w.length, 1, windowCapacity);
            // Each channel owns two neighbouring stretches, first window then second. With a
            // capacity of 8821, channel 1's second window starts at 3 * 8821 = 26463. The pointer
            // is set on each call because rings_ may have been allocated anew.
            w.ring = rings_.Items() + size_t(2 * c + s) * size_t(windowCapacity);
            w.length = length;
            w.scale = 1.0 / double(length);
            // Must follow the ring and length assignments, since Reset clears exactly that many
            // slots of that ring.
            w.Reset();
        }
        shaperStates[c] = ZWaveshaperState();
    }
    shaper.evenAmount = 1.0f;
    shaper.Setup(5, 0.0, true, false);
    // Every pole, sum, position and used ring slot is now zero. Lengths can still differ after
    // channels were added, until UpdateCoefficients gives all channels the same ones.
    inStep_ = true;
}

// Ring contents are not compared; their equality rests on inStep_, so a pass that feeds channels
// differently has to call MarkChannelsApart. With no channel or one, the loop is skipped and the
// flag alone decides.
bool ZTransientDetector::ChannelsInStep()
{
    if (!inStep_)
        return false;
    for (int32_t c = 1; c < channels_; ++c)
    {
        const ZTransientWindow* a[2] = {&firstWindows[0], &secondWindows[0]};
        const ZTransientWindow* b[2] = {&firstWindows[c], &secondWindows[c]};
        // Exact comparison is intended: equal input through equal arithmetic gives equal bits. A
        // NaN state compares unequal even to itself and so counts as apart.
        bool same = firstPoles[c].state == firstPoles[0].state && secondPoles[c].state == secondPoles[0].state;
        for (int32_t s = 0; s < 2; ++s)
            same = same && a[s]->position == b[s]->position && a[s]->length == b[s]->length && a[s]->sum == b[s]->sum;
        if (!same)
        {
            // The mismatch is remembered, because scalars that happen to agree again later would
            // say nothing about the rings.
            inStep_ = false;
            return false;
        }
    }
    return true;
}

void ZTransientDetector::CopyStagesFromFirst(int32_t c, int32_t firstPosition, int32_t secondPosition, int32_t n,
                                             bool firstWindowed, bool secondWindowed)
{
    // Only the state is copied. The coefficients a and b already agree, since UpdateCoefficients
    // gives every channel the same lengths.
    firstPoles[c].state = firstPoles[0].state;
    secondPoles[c].state = secondPoles[0].state;
    const ZTransientWindow* from[2] = {&firstWindows[0], &secondWindows[0]};
    ZTransientWindow* to[2] = {&firstWindows[c], &secondWindows[c]};
    const int32_t starts[2] = {firstPosition, secondPosition};
    const bool windowed[2] = {firstWindowed, secondWindowed};
    for (int32_t s = 0; s < 2; ++s)
    {
        const ZTransientWindow& a = *from[s];
        ZTransientWindow& b = *to[s];
        b.position = a.position;
        b.sum = a.sum;
        // A stage running on its pole writes no ring slots, so position and sum are enough for it.
        if (!windowed[s] || a.ring == nullptr || b.ring == nullptr)
            continue;
        // The slots written: n from the old position on, wrapping, at most the whole ring.
        const int32_t length = a.length;
        // Once n reaches the length, every slot has been overwritten and one full turn of the ring
        // covers them all.
        int32_t left = std::min(n, length);
        int32_t at = starts[s];
        while (left > 0)
        {
            // Each run stops at the ring's end. With length 100, start 90 and n = 30, the first
            // run copies 10 slots from 90 and the second copies 20 from 0.
            const int32_t run = std::min(left, length - at);
            // A start at or past the length leaves nothing to copy; without this exit, memcpy
            // would be given a size converted from a negative number, or the loop would not end.
            if (run <= 0)
                break;
            std::memcpy(b.ring + at, a.ring + at, sizeof(float) * size_t(run));
            left -= run;
            at = at + run >= length ? 0 : at + run;
        }
    }
}

// Each stage updates only the form in use. The other form keeps its coefficients and history
// untouched until a mode change selects it. All channels receive the same lengths, which
// ChannelsInStep depends on.
void ZTransientDetector::UpdateCoefficients(bool windowedPower, double fastLength, bool windowedEnvelope,
                                            double slowLength)
{
    auto pole = [](ZTransientOnePole& p, double length)
    {
        // A length of about 0 means no smoothing: the state equals the input, and the division
        // below is avoided.
        if (std::fabs(length) < 1e-10)
        {
            p.a = 1.0;
            p.b = 0.0;
            return;
        }
        // After length samples a step has covered 1 - 1/e, about 63 percent, of its way. A length
        // of 441 gives b of about 0.99774 and a of about 0.00226; a + b = 1 keeps a constant level
        // unchanged.
        p.b = std::exp(-1.0 / length);
        p.a = 1.0 - p.b;
    };
    for (int32_t c = 0; c < channels_; ++c)
    {
        if (windowedPower)
            firstWindows[c].SetLengthKeep(fastLength, capacity_);
        else
            pole(firstPoles[c], fastLength);
        if (windowedEnvelope)
            secondWindows[c].SetLengthKeep(slowLength, capacity_);
        else
            pole(secondPoles[c], slowLength);
    }
}

// ---- Transformation curve ----

void ZTransientCurve::Build(const ZEnvelope& envelope)
{
    // Points past kMaxPoints are left out, so the fixed arrays cannot overrun.
    const int32_t points = std::min(envelope.GetPointCount(), kMaxPoints);
    int32_t count = 0;
    for (int32_t i = 0; i < points; ++i)
    {
        const ZEnvelopePoint& p = envelope.GetPoint(i);
        const double spanX = envelope.MaxX - envelope.MinX;
        const double spanY = envelope.MaxY - envelope.MinY;
        // Positions and values on the unit range the loops look up.
        const double x = std::fabs(spanX) < 1e-12 ? 0.0 : (p.x - envelope.MinX) / spanX;
        // A range from 0 to 4 maps a value of 1 to 0.25. A range of almost no width gives 0
        // instead of a division by about zero.
        const double y = std::fabs(spanY) < 1e-12 ? 0.0 : (p.y - envelope.MinY) / spanY;
        // Lookup needs positions that never descend, so a point left of the last kept one is
        // dropped. An equal position is kept and forms a vertical step.
        if (!std::isfinite(x) || !std::isfinite(y) || (count > 0 && x < x_[count - 1]))
            continue;
        x_[count] = x;
        y_[count] = y;
        ++count;
    }
    if (count == 0)
    {
        x_[0] = 0.0;
        y_[0] = 0.0;
        x_[1] = 1.0;
        y_[1] = 1.0;
        count = 2;
    }
    else if (count == 1)
    {
        // Lookup needs at least one segment. Doubling the lone point makes one of zero width, with
        // the same value on both sides, so the curve is constant.
        x_[1] = x_[0];
        y_[1] = y_[0];
        count = 2;
    }
    count_ = count;
    // The old cursor could lie beyond the last segment of a shorter new curve.
    cursor_ = 0;
    last_ = 0.0;
}

double ZTransientCurve::Lookup(double u)
{
    // Segment k runs from point k to point k + 1 and ends at x_[k + 1].
    const int32_t last = count_ - 2;
    // Starting at the previous segment makes slowly moving positions cheap; a jump costs only the
    // segments it crosses.
    int32_t k = cursor_;
    if (u < last_)
        while (k > 0 && x_[k] > u)
            --k;
    // The test includes equality, so at a vertical step the later value wins. For points (0, 0),
    // (0.5, 0), (0.5, 1), (1, 1), looking up 0.5 walks on to segment 2 and returns 1.
    while (k < last && u >= x_[k + 1])
        ++k;
    cursor_ = k;
    last_ = u;
    const double x0 = x_[k];
    const double x1 = x_[k + 1];
    const double y0 = y_[k];
    const double y1 = y_[k + 1];
    // A segment with practically no width cannot be divided by; the side on which u lies picks the
    // value.
    if (!(x1 - x0 > 1e-12))
        return u < x1 ? y0 : y1;
    // Positions before the first point or after the last take that end point's value, with no
    // extrapolation.
    const double t = std::clamp((u - x0) / (x1 - x0), 0.0, 1.0);
    return y0 + (y1 - y0) * t;
}

// ---- Module ----

ZTransient::ZTransient(ZModule& module)
    : ZModulePlugin(module, ZString("ZTransient"), ZString("Dynamics")), outputGain(Decibel()), attack(Decibel()),
      sustain(Decibel()), saturation(UnitPercent(0.0)), resolution(TrResolutionValue()), linkChannels(UnitPercent(1.0)),
      detectorMode(TrkDetectorModes, 3, 1), levelIndependent(true), output(TrkOutputs, 3, 0)
{
    moduleSettings_.multiParameterCount = 64;
    SetPortLayout(GetChannelsPerPort(), 2, 1);
}

ZTransient::~ZTransient() = default;

void ZTransient::DefineParameters()
{
    ZModulePlugin::DefineParameters();
    // The host must be set before this runs, as ZTransientMB's constructor does for its bands. The
    // answer selects the defaults below and is read again by UpdateProcessing.
    hostedByMultiband_ = IsHostedBy("ZTransientMB");
    const bool band = hostedByMultiband_;
    basic.InitPanel(this, ZString("Basic"), ZString("Basic"),
                    ZString("<name>Basic panel</name> contains the most important transient processor parameters."),
                    false);
    outputGain.InitReal(this, ZString("Output gain"), ZString("OutputGain"),
                        ZString("<name>Output gain</name> defines the gain applied to the output. The plugin also "
                                "applies some compensation for any gain added by processing."));
    attack.InitReal(this, ZString("Attack"), ZString("Attack"),
                    ZString("<name>Attack</name> defines the gain applied to the attack stage."));
    sustain.InitReal(
        this, ZString("Sustain"), ZString("Sustain"),
        ZString("<name>Sustain</name> defines the gain applied to the sustain stage. please note that this acts only "
                "on the short part of signal following the attack part. For small <reference>Resolution</reference> "
                "values this may produce results that are too fluctuating or even distorting."));
    saturation.InitReal(
        this, ZString("Saturation"), ZString("Saturation"),
        ZString("<name>Saturation</name> defines the amount of saturation applied to the added attack signal. You can "
                "use it to highlight the attacks even more by adding harmonics instead of increasing the gain more "
                "than necessary."));
    advanced.InitPanel(this, ZString("Advanced"), ZString("Advanced"),
                       ZString("<name>Advanced panel</name> contains more advanced transient processor parameters."),
                       false);
    sideChain.InitSwitch(
        this, ZString("Side-chain"), ZString("SideChain"),
        ZString("<name>Sidechain</name> switch makes the plugin follow the side-chain input instead of the main "
                "input. This can be handy if you want to emphasise attacks from one instrument in another one - "
                "typically follow the drums and apply the transient processing to a pad for example."),
        false, 1, false);
    resolution.InitTime(this, ZString("Resolution"), ZString("Resolution"),
                        ZString("<name>Resolution</name> determines the transient detector resolution. As a result "
                                "this affects the length of the attack and sustain stages."));
    linkChannels.InitReal(this, ZString("Link channels"), ZString("linkchannels"),
                          ZString("<name>Link channels</name> defines how much the channels share one detector."));
    if (band)
    {
        // A band follows its own channels by default.
        linkChannels.GetValue().SetDefault(0.0);
        linkChannels.GetValue().Set(0.0);
        linkChannels.CommitEffective();
    }
    detectorMode.InitChoice(
        this, ZString("Detector mode"), ZString("DetectorMode"),
        ZString("<name>Detector mode</name> selects the algorithm that the plugin uses to detect transients. None of "
                "the modes are better or worse, so you can choose subjectively. Approximated mode takes the least "
                "amount of CPU, but its response especially in sustain stages may be not accurate, which can however "
                "be advantageous in some cases. Accurate is the default, it takes the most CPU, but its response is "
                "as accurate as possible in both the attack and release stages. Hybrid falls in between the 2 "
                "modes."),
        band ? 0 : 1);
    gainCompensation.InitSwitch(
        this, ZString("Automatic gain compensation"), ZString("GainCompenasation"),
        ZString("<name>Automatic gain compensation</name> provides automatic gain management to ensure a somewhat "
                "stable output level. Normally when you increase attack the output level raises on each attack. With "
                "compensation the output gain would be decreased to avoid exceeding the original level."),
        false, 0, false);
    levelIndependent.InitSwitch(
        this, ZString("Level independent"), ZString("LevelIndependent"),
        ZString("<name>Level independent</name> activates the advanced algorithm, which makes the plugin react in the "
                "same way to loud and silent signals. When this is disabled the higher the input level, the more "
                "prominent the effect. When enabled however, changing the input level has only a minimum effect, "
                "mostly on the saturation."),
        !band, 0, false);
    // Defined for bands alone; elsewhere UpdateProcessing does not read the switch and compensates
    // for the rate in any case.
    if (band)
        sampleRateIndependent.InitSwitch(
            this, ZString("Samplerate independent"), ZString("SampleRateIndependent"),
            ZString("<name>Samplerate independent</name> makes the plugin compensate for the sampling rate change to "
                    "ensure approximately the same response. This is available only for the sake of backward "
                    "compatibility and should be enabled."),
            false, 0, false);
    output.InitChoice(this, ZString("Output"), ZString("Output"),
                      ZString("<name>Output</name> defines the type of the output signal. You can listen either to the "
                              "output signal, or to the added (or subtracted) signal, or to the transients "
                              "themselves."),
                      0);
    // A change of any setting the loops read brings UpdateProcessing before the next block; the output gain is
    // ramped by the block itself.
    for (ZParameter* p : std::initializer_list<ZParameter*>{&attack, &sustain, &saturation, &sideChain, &resolution,
                                                            &linkChannels, &detectorMode, &gainCompensation,
                                                            &levelIndependent, &sampleRateIndependent, &output})
        p->SetFlagBits(ZParameter::kFlagUpdatesProcessing, true);
    // Both panels keep their parameters' plain names ("Transient 1 - Attack"), the names a host's links use.
    for (ZPanelParameter* panel : {&basic, &advanced})
        panel->SetPanelFlags(
            uint8_t(panel->GetPanelFlags() | ZPanelParameter::kPanelTopLevel | ZPanelParameter::kPanelEndOfGroup));
    transformationEnabled_ = false;
    // Clearing first keeps a repeated definition from piling up points; the two added ones form a
    // straight rise from 0 to 1 across the envelope's range.
    transformation_.ClearPoints();
    transformation_.AddPoint(new ZEnvelopePoint(transformation_.MinX, 0.0, 0.0));
    transformation_.AddPoint(new ZEnvelopePoint(transformation_.MaxX, 1.0, 0.0));
    transformation_.AdvanceChangeCounter();
}

void ZTransient::UpdateProcessing()
{
    Derived& d = derived_;
    const int32_t mode = detectorMode.GetIndex();
    const double r = resolution.GetEffectiveValue();
    const double fs = GetSampleRate();
    // Mode 0 smooths both stages with poles, mode 1 uses windows for both, and mode 2 pairs a pole
    // in the first stage with a window in the second.
    d.windowedPowerStage = mode == 1;
    d.windowedEnvelopeStage = mode != 0;
    // The first stage never gets shorter than 10 ms. At 48000 Hz a resolution of 0.005 gives 480
    // samples here and 240 for the second stage; from 0.01 upwards the two are equal.
    d.fastLength = std::max(0.01, r) * fs;
    d.slowLength = r * fs;
    detector_.UpdateCoefficients(d.windowedPowerStage, d.fastLength, d.windowedEnvelopeStage, d.slowLength);
    // Only the bands of a multiband parent may switch the rate compensation off.
    const bool rateCompensation = hostedByMultiband_ ? sampleRateIndependent.GetState() : true;
    d.levelIndependentMode = levelIndependent.GetState();
    const double a = attack.GetEffectiveValue();
    const double s = sustain.GetEffectiveValue();
    // Gains are carried as natural logarithms: 6 dB is about 0.6908, and its exponential about
    // 1.995.
    const double aN = a * TrkNepersPerDecibel;
    const double sN = s * TrkNepersPerDecibel;
    const double gA = std::exp(aN);
    const double gS = std::exp(sN);
    // Differences from unity up to 1e-5, roughly 0.0001 dB, count as no change for that stage.
    d.sustainActive = std::fabs(gS - 1.0) > 1e-5;
    d.attackActive = std::fabs(gA - 1.0) > 1e-5;
    // An active attack implies a nonzero a, which the division needs. When inactive, both fields
    // keep their earlier values, so they mean something only while attackActive is set.
    if (d.attackActive)
    {
        // This is the reciprocal of attackNepers: at 6 dB it is about 1.448, and their product is
        // 1.
        d.attackCurveScale = TrkDecibelsPerNeper / a;
        d.attackNepers = aN;
    }
    if (d.levelIndependentMode)
    {
        // Any index other than 0 or 1 falls to row 2, so the table is never read outside its three
        // rows.
        const int32_t row = mode >= 0 && mode <= 1 ? mode : 2;
        d.attackBase = TrGuardedBase(TrPolynomial(TrkAttackBase[row], r));
        // The coefficient is chosen so that attackBase raised to it equals gA. With "Accurate",
        // 0.02 s and 6 dB, the base of about 1.00603 needs an exponent of about 115.
        d.attackCoef = aN / std::log(d.attackBase);
        d.sustainBase = TrGuardedBase(TrPolynomial(TrkSustainBase[row], r));
        // A base below 1 has a negative logarithm, which turns the coefficient's sign: with the
        // same settings the base is about 0.99875, and 6 dB of sustain gives about -553.
        d.sustainCoef = sN / std::log(d.sustainBase);
        d.sensitivity = rateCompensation ? fs / 44100.0 : 1.0;
    }
    else
    {
        // Here the coefficients are plain gain differences: 6 dB gives about 0.995 and -6 dB about
        // -0.499. sustainBase is not set on this path and keeps its earlier value.
        d.attackBase = 2.0;
        d.attackCoef = gA - 1.0;
        d.sustainCoef = gS - 1.0;
        // Grows linearly with the resolution: 0.02 gives 4800, which compensation doubles to 9600
        // at 88200 Hz.
        d.sensitivity = 1000.0 + 190000.0 * r;
        if (rateCompensation)
            d.sensitivity *= fs / 44100.0;
    }
    const int32_t out = output.GetIndex();
    // Only an attack boost is compensated: 6 dB gives about 0.501, while a negative attack is
    // raised to 0 and gives 1. The level independent mode and the "Transients" output also use 1.
    d.gainCompensationFactor =
        gainCompensation.GetState() && out != int32_t(OutputKind::Transients) && !d.levelIndependentMode
            ? std::pow(10.0, -std::max(0.0, a) / 20.0)
            : 1.0;
}

void ZTransient::ResetState()
{
    ZModulePlugin::ResetState();
    const double fs = GetSampleRate();
    // The 0.01 floor mirrors the one on fastLength, so the rings would hold the first stage even
    // if kMaxResolution were made smaller.
    const double longest = std::max(kMaxResolution, 0.01) * (fs > 0.0 ? fs : 0.0);
    // One spare sample is added and the limit applied before the cast to an integer. At 44100 Hz
    // this gives 8821 slots per window.
    const int32_t capacity = int32_t(std::min(std::max(longest + 1.0, 1.0), double(1 << 26)));
    detector_.SetChannelCount(GetChannelCount(), capacity);
    // The windows were sized afresh: give them their lengths again.
    detector_.UpdateCoefficients(derived_.windowedPowerStage, derived_.fastLength, derived_.windowedEnvelopeStage,
                                 derived_.slowLength);
    compiledCounter_ = -2;
}

// Serves both saving and loading; context.IsSaving() separates the two where they differ.
void ZTransient::Store(ZStoreContext& context)
{
    ZModulePlugin::Store(context);
    ZXMLNode& node = context.Node();
    // The Transformation element holds the curve's points through the graph editors' envelope store; until that
    // is installed the element is written empty and a loaded one leaves the curve as it is.
    ZXMLNode missing;
    ZXMLNode& element = StoreChildOf(context, node, ZString("Transformation"), missing);
    if (transformationStore != nullptr)
        transformationStore(transformation_, context.For(element));
    // A curve left without points after the store call gets the straight rise from
    // DefineParameters back, so it does not stay empty.
    if (transformation_.GetPointCount() == 0)
    {
        transformation_.AddPoint(new ZEnvelopePoint(transformation_.MinX, 0.0, 0.0));
        transformation_.AddPoint(new ZEnvelopePoint(transformation_.MaxX, 1.0, 0.0));
        transformation_.AdvanceChangeCounter();
    }
    const ZXMLKey key("TransformationEnabled");
    if (context.IsSaving())
    {
        // The attribute is written only when the curve is on; loading reads its absence as off, so
        // the two branches have to change together.
        if (transformationEnabled_)
            node.SetAttribute(key, ZVariant(true));
    }
    else
    {
        const ZVariant* enabled = node.FindAttribute(key);
        transformationEnabled_ = enabled != nullptr && enabled->ToBool();
    }
}

// One pointer serves all instances. Store tests it before each call, since it starts out null.
ZTransient::TransformationStore ZTransient::transformationStore = nullptr;

// Both factories build the same class; only the flag passed to CreateModuleOf differs.
ZAudioPlugin* CreateTransientModule(ZModule& module) { return CreateModuleOf<ZTransient>(module, true); }
ZAudioPlugin* CreateTransientExModule(ZModule& module) { return CreateModuleOf<ZTransient>(module, false); }

// ---- Multiband form ----

ZTransientMB::ZTransientMB(ZModule& module) : ZAudioPluginMB(ZString("ZTransientMB"), ZString("Dynamics"))
{
    // All six bands exist from construction, although DefaultBandCount is 1.
    for (int32_t i = 0; i < kBands; ++i)
    {
        auto band = std::make_unique<ZTransient>(module);
        band->GetClassSettings().lean = true;
        // Each band receives this object's address, and DefineParameters later recognises the
        // multiband parent through it, so this must happen before the band's parameters are
        // defined.
        band->SetHostPlugin(this);
        AddBandPlugin(std::move(band));
    }
    DefaultBandCount = 1;
    // The new flags are added to those the base class has set. The cast is needed because the OR
    // is computed as an int.
    Features = uint8_t(Features | kFeatureDryWet | kFeatureDry);
}

ZTransientMB::~ZTransientMB() = default;

ZAudioPlugin* CreateTransientMBModule(ZModule& module)
{
    auto plugin = std::make_unique<ZTransientMB>(module);
    // Ownership passes to the caller as a raw pointer; until here the unique_ptr would free the
    // object.
    return plugin.release();
}
