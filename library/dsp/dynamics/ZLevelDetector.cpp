#include "library/dsp/dynamics/ZLevelDetector.h"

#include "library/core/strings/ZKeywordTable.h"
#include "library/dsp/kernels/ZDetectorKernels.h"
#include "library/dsp/kernels/ZFilterKernels.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
// Work pieces of the follower: its log scratch lives on the stack.
constexpr int32_t kPiece = 1024;

constexpr const char* kReleaseTimeModeNames[ZDetectorSettings::kReleaseTimeModeCount] = {
    "Manual", "Automatic", "Automatic fast", "Linear 1", "Linear 2", "Opto"};

ZKeywordTable<ZDetectorSettings::kReleaseTimeModeCount>& ReleaseTimeModes()
{
    static ZKeywordTable<ZDetectorSettings::kReleaseTimeModeCount> table(kReleaseTimeModeNames);
    return table;
}

constexpr ZXMLKey kAttack("Attack");
constexpr ZXMLKey kRelease("Release");
constexpr ZXMLKey kReleaseMin("ReleaseMin");
constexpr ZXMLKey kAutoReleaseSpeed("AutoReleaseSpeed");
constexpr ZXMLKey kThreshold("Threshold");
constexpr ZXMLKey kRMSLength("RMSLength");
constexpr ZXMLKey kPeakHold("PeakHold");
constexpr ZXMLKey kTrueRMS("TrueRMS");
constexpr ZXMLKey kTrueHold("TrueHold");
constexpr ZXMLKey kLimitLevel("LimitLevel");
constexpr ZXMLKey kReleaseTimeMode("ReleaseTimeMode");
constexpr ZXMLKey kAttackMode("AttackMode");
constexpr ZXMLKey kReleaseMode("ReleaseMode");

// exp(-1 / t), 0 for t < 1e-10. Negative times (and NaN) respond at once rather than diverge.
double Coefficient(double t) { return t >= 1e-10 ? std::exp(-1.0 / t) : 0.0; }

template <int32_t N>
void StoreMode(const ZStoreContext& c, const ZXMLKey& key, int32_t& value, int32_t fallback, ZKeywordTable<N>& names)
{
    ZXMLNode& node = c.Node();
    if (c.IsSaving())
    {
        if (value != fallback && value >= 0 && value < N)
            node.SetAttribute(key, ZVariant(names.GetKeywordString(value)));
        return;
    }
    value = fallback;
    if (node.HasAttribute(key))
    {
        const int32_t index = names.Find(node.GetCachedAttribute().ToString());
        if (index >= 0)
            value = index;
    }
}

int32_t ClampMode(int32_t mode, int32_t count) { return std::min(std::max(mode, 0), count - 1); }
}

// The follower's curve steps and the release-time operations.
struct ZDetectorSteps
{
    static double LogOnePole(ZLevelDetector&, double, double, double c, double lx, double& l)
    {
        l = lx + c * (l - lx);
        return std::exp(l);
    }

    static double RootOnePole(ZLevelDetector&, double e, double x, double c, double, double&)
    {
        const double r = std::sqrt(x);
        const double y = r + c * (std::sqrt(e) - r);
        return y * y;
    }

    static double LinearOnePole(ZLevelDetector&, double e, double x, double c, double, double&)
    {
        return x + c * (e - x);
    }

    static double PowerOnePole(ZLevelDetector&, double e, double x, double c, double, double&)
    {
        return std::sqrt(x * x + c * (e * e - x * x));
    }

    static double LogGap(double k, double lx, double& l)
    {
        l = l + k * (lx - l);
        return std::exp(l);
    }

    static double MediumAttack(ZLevelDetector&, double e, double x, double c, double lx, double& l)
    {
        return LogGap(std::min((1.0 - c) * (0.9 + x - e), 1.0), lx, l);
    }

    static double FastestRelease(ZLevelDetector&, double e, double x, double c, double lx, double& l)
    {
        return LogGap(std::min((1.0 - c) * (e - x + 0.9), 1.0), lx, l);
    }

    static double ExtremeAttack(ZLevelDetector&, double e, double x, double c, double lx, double& l)
    {
        return LogGap(std::min((1.0 - c) * (4.0 * (x - e) + 0.9), 1.0), lx, l);
    }

    static double ExtremeRelease(ZLevelDetector&, double e, double x, double c, double lx, double& l)
    {
        const double m = std::max(2.1 * (e - x) + 0.7, 0.9);
        return LogGap(std::min((1.0 - c) * m * m, 1.0), lx, l);
    }

    static double CustomFactor(ZShapeCurve& curve, double d, double c)
    {
        const double y = curve.Evaluate(d);
        return std::min((1.0 - c) * (y * y + 1e-10), 1.0);
    }

    static double CustomAttack(ZLevelDetector& det, double e, double x, double c, double, double&)
    {
        const double d = x - e;
        return e + CustomFactor(det.attackCurve_, d, c) * d;
    }

    static double CustomRelease(ZLevelDetector& det, double e, double x, double c, double, double&)
    {
        const double d = e - x;
        return e - CustomFactor(det.releaseCurve_, d, c) * d;
    }

    static double CustomLogAttack(ZLevelDetector& det, double e, double x, double c, double lx, double& l)
    {
        return LogGap(CustomFactor(det.attackCurve_, x - e, c), lx, l);
    }

    static double CustomLogRelease(ZLevelDetector& det, double e, double x, double c, double lx, double& l)
    {
        return LogGap(CustomFactor(det.releaseCurve_, e - x, c), lx, l);
    }

    static double Keep(const double*, ZDetectorChannel&, double c, double) { return c; }

    // True every 16th call (the counter then restarts).
    static bool Due(ZDetectorChannel& ch)
    {
        if (++ch.autoReleaseCounter < 16)
            return false;
        ch.autoReleaseCounter = 0;
        return true;
    }

    static double Automatic(const double* p, ZDetectorChannel& ch, double c, double e)
    {
        if (!Due(ch))
            return c;
        double s = ch.autoReleaseSamples;
        s = e > p[4] ? std::min(s + p[1] * (e - p[4]), p[3]) : std::max(s - p[1] * (p[4] - e), p[2]);
        ch.autoReleaseSamples = s;
        return Coefficient(s);
    }

    static double AutomaticFast(const double* p, ZDetectorChannel& ch, double c, double e)
    {
        if (!Due(ch))
            return c;
        double s = ch.autoReleaseSamples;
        s = e > p[4] ? std::min(s + p[1], p[3]) : std::max(s + p[0], p[2]);
        ch.autoReleaseSamples = s;
        return Coefficient(s);
    }

    static double Linear1(const double* p, ZDetectorChannel& ch, double c, double e)
    {
        if (!Due(ch))
            return c;
        const double u = e > p[4] ? std::sqrt((e - p[4]) * p[0]) * p[1] : 0.0;
        return Coefficient((u + p[2]) * p[5]);
    }

    static double Linear2(const double* p, ZDetectorChannel& ch, double c, double e)
    {
        if (!Due(ch))
            return c;
        const double u = e > p[4] ? std::min(e - p[4], 1.0) * p[0] : 0.0;
        return Coefficient(std::max(u + p[2], 0.0001) * p[5]);
    }

    static double Linear2ZeroThreshold(const double* p, ZDetectorChannel& ch, double c, double e)
    {
        if (!Due(ch))
            return c;
        return Coefficient((std::min(e, 1.0) * p[0] + p[2]) * p[5]);
    }
};

namespace
{
struct CurveSteps
{
    ZLevelDetector::StepFn attack;
    ZLevelDetector::StepFn release;
    bool attackIsLog;
    bool releaseIsLog;
};

constexpr CurveSteps kCurveSteps[ZDetectorSettings::kCurveCount] = {
    {ZDetectorSteps::LogOnePole, ZDetectorSteps::PowerOnePole, true, false},  // Slowest
    {ZDetectorSteps::RootOnePole, ZDetectorSteps::LinearOnePole, false, false},  // Slow
    {ZDetectorSteps::MediumAttack, ZDetectorSteps::RootOnePole, true, false},  // Medium
    {ZDetectorSteps::LinearOnePole, ZDetectorSteps::LogOnePole, false, true},  // Fast
    {ZDetectorSteps::PowerOnePole, ZDetectorSteps::FastestRelease, false, true},  // Fastest
    {ZDetectorSteps::ExtremeAttack, ZDetectorSteps::ExtremeRelease, true, true},  // Extreme
    {ZDetectorSteps::CustomAttack, ZDetectorSteps::CustomRelease, false, false},  // Custom
    {ZDetectorSteps::CustomLogAttack, ZDetectorSteps::CustomLogRelease, true, true},  // Custom (logarithmic)
};
}

void ZDetectorSettings::SetDefaults()
{
    attack = 0.001;
    levelFloor = 0.0;
    release = 0.01;
    releaseMin = 0.0;
    autoReleaseSpeed = 0.1;
    threshold = 0.3;
    rmsLength = 0.0;
    peakHold = 0.0;
    trueRMS = true;
    trueHold = true;
    limitLevel = false;
    releaseTimeMode = 0;
    attackMode = 3;
    releaseMode = 3;
}

void ZDetectorSettings::Store(const ZStoreContext& c)
{
    zstore::Double(c, kAttack, attack, 0.001);
    zstore::Double(c, kRelease, release, 0.01);
    zstore::Double(c, kReleaseMin, releaseMin, 0.0);
    zstore::Double(c, kAutoReleaseSpeed, autoReleaseSpeed, 0.1);
    zstore::Double(c, kThreshold, threshold, 0.3);
    zstore::Double(c, kRMSLength, rmsLength, 0.0);
    zstore::Double(c, kPeakHold, peakHold, 0.0);
    zstore::Bool(c, kTrueRMS, trueRMS, true);
    // The stored default of the true hold is off, unlike SetDefaults.
    zstore::Bool(c, kTrueHold, trueHold, false);
    zstore::Bool(c, kLimitLevel, limitLevel, false);
    StoreMode(c, kReleaseTimeMode, releaseTimeMode, 0, ReleaseTimeModes());
    StoreMode(c, kAttackMode, attackMode, 3, ZKeywords::DetectorSpeed());
    StoreMode(c, kReleaseMode, releaseMode, 3, ZKeywords::DetectorSpeed());
}

const char* ZDetectorSettings::ReleaseTimeModeName(int32_t mode)
{
    return kReleaseTimeModeNames[ClampMode(mode, kReleaseTimeModeCount)];
}

const char* ZDetectorSettings::CurveName(int32_t mode)
{
    return ZKeywords::DetectorSpeed().GetKeyword(ClampMode(mode, kCurveCount));
}

ZPeakHoldWindow::ZPeakHoldWindow() { SetLength(1, true); }

void ZPeakHoldWindow::SetLength(int32_t n, bool force)
{
    const int32_t length = std::max(n, 1);
    if (length == length_ && values_.GetCount() == length + 1)
    {
        if (force)
            Reset();
        return;
    }
    // One slot past the window stays empty (the lowest value), so the last position needs no test. Growing
    // raises the capacity only when needed; shrinking sets it exactly.
    const int32_t slots = length + 1;
    const int32_t capacity = slots < 3 ? slots : zarray_detail::PowerOfTwoAtOrAbove(slots);
    const bool growing = length > length_;
    values_.RemoveAll();
    if (!growing || capacity > values_.GetCapacity())
        values_.SetCapacity(capacity);
    values_.SetCount(slots);
    length_ = length;
    Reset();
}

void ZPeakHoldWindow::Reset()
{
    writePos_ = 0;
    prefix_ = kEmpty;
    // Nothing has been pushed: the lowest value never wins a maximum, whatever the sign of what comes.
    platform::signal::Set(values_.Items(), values_.GetCount(), kEmpty);
}

void ZPeakHoldWindow::Free()
{
    values_.Free();
    writePos_ = 0;
    prefix_ = kEmpty;
}

void ZPeakHoldWindow::FreeValues() { values_.Free(); }

float ZPeakHoldWindow::Push(float t)
{
    Process(&t, 1);
    return t;
}

void ZPeakHoldWindow::Process(float* v, int32_t count)
{
    // The window of N is cut into segments of N pushes. Slots above the position hold the running maxima of the
    // previous segment from that slot to its end; slots up to it the current segment's values, whose running
    // maximum is prefix. The window's maximum is the larger of the two, with no branch per sample.
    const int32_t n = length_;
    if (values_.GetCount() != n + 1)
        return;  // released: nothing to hold
    float* values = values_.Items();
    int32_t pos = writePos_;
    float prefix = prefix_;
    for (int32_t i = 0; i < count;)
    {
        const int32_t run = std::min(count - i, n - pos);
        float* out = v + i;
        for (int32_t k = 0; k < run; ++k)
        {
            const float t = out[k];
            values[pos + k] = t;
            prefix = std::max(prefix, t);
            out[k] = std::max(values[pos + k + 1], prefix);
        }
        pos += run;
        i += run;
        if (pos == n)
        {
            // The segment is complete: its running maxima from each slot to its end serve the next one.
            for (int32_t k = n - 2; k >= 0; --k)
                values[k] = std::max(values[k], values[k + 1]);
            pos = 0;
            prefix = kEmpty;
        }
    }
    writePos_ = pos;
    prefix_ = prefix;
}

ZDetectorChannel::ZDetectorChannel()
{
    rms.SetLength(1.0);
    hold.SetLength(1, true);
}

void ZDetectorChannel::Free()
{
    level = 0.0;
    envelope = 0.0;
    displayLevel = -1.0;
    blockPeak = 0.0;
    attackCoefficient = 0.0;
    releaseCoefficient = 0.0;
    autoReleaseSamples = 0.0;
    autoReleaseCounter = 0;
    logEnvelopeValid = false;
    rms.Free();
    hold.Free();
}

ZLevelDetector::ZLevelDetector()
{
    ResetShapes();
    releaseTimeOperation_ = ZDetectorSteps::Keep;
    attackStep_ = kCurveSteps[3].attack;
    releaseStep_ = kCurveSteps[3].release;
    attackStepIsLog_ = kCurveSteps[3].attackIsLog;
    releaseStepIsLog_ = kCurveSteps[3].releaseIsLog;
}

void ZLevelDetector::ResetShapes()
{
    for (ZCurveShape* shape : {&attackShape, &releaseShape})
    {
        shape->RemoveAllPoints();
        shape->AdvanceChangeCounter();
        shape->minY = 0.0;
        shape->maxY = 4.0;
        shape->SetLine(1.0, 1.0);
    }
}

void ZLevelDetector::Setup(const ZDetectorSettings& s)
{
    const double fs = s.sampleRate;
    sampleRate_ = fs;
    attackCoefficient_ = Coefficient(s.attack * fs);
    levelFloor_ = s.levelFloor;

    double* p = params_;
    p[2] = std::max(std::max(s.attack, 0.001), s.releaseMin);
    p[3] = s.release;
    p[4] = s.threshold;
    p[5] = fs;

    rmsSamples_ = s.rmsLength * fs;
    trueRMS_ = s.trueRMS;
    // Negative lengths (and NaN) measure peaks, like a length of 0.
    rmsOff_ = !(rmsSamples_ >= 1e-10);
    if (!rmsOff_ && !trueRMS_)
    {
        const double g = std::exp(-1.0 / rmsSamples_);
        rmsFeedback_ = g;
        rmsInputWeight_ = 1.0 - g;
    }

    const double h = s.peakHold * fs;
    holdCoefficient_ = Coefficient(h);
    holdSamples_ = h >= 0.0 ? int32_t(std::lround(std::min(h, 1.0e9))) : 0;
    trueHoldActive_ = s.trueHold && holdSamples_ >= 2;
    limitLevel_ = s.limitLevel;

    attackMode_ = ClampMode(s.attackMode, ZDetectorSettings::kCurveCount);
    releaseMode_ = ClampMode(s.releaseMode, ZDetectorSettings::kCurveCount);
    if (attackMode_ >= 6)
        attackCurve_.Build(attackShape, true);
    if (releaseMode_ >= 6)
        releaseCurve_.Build(releaseShape, true);
    attackStep_ = kCurveSteps[attackMode_].attack;
    attackStepIsLog_ = kCurveSteps[attackMode_].attackIsLog;
    releaseStep_ = kCurveSteps[releaseMode_].release;
    releaseStepIsLog_ = kCurveSteps[releaseMode_].releaseIsLog;

    releaseTimeMode_ = ClampMode(s.releaseTimeMode, ZDetectorSettings::kReleaseTimeModeCount);
    const double span = std::max(1.0 - s.threshold, 1e-10);
    switch (ZReleaseTimeMode(releaseTimeMode_))
    {
    case ZReleaseTimeMode::Manual:
        releaseTimeOperation_ = ZDetectorSteps::Keep;
        manualReleaseCoefficient_ = Coefficient(s.release * fs);
        break;
    case ZReleaseTimeMode::Automatic:
    case ZReleaseTimeMode::AutomaticFast:
        releaseTimeOperation_ = releaseTimeMode_ == 1 ? ZDetectorSteps::Automatic : ZDetectorSteps::AutomaticFast;
        p[3] = s.release * fs;
        p[1] = 16.0 * s.autoReleaseSpeed;
        p[2] = p[2] * fs;
        p[0] = -p[1];
        break;
    case ZReleaseTimeMode::Linear1:
        releaseTimeOperation_ = ZDetectorSteps::Linear1;
        p[0] = 1.0 / span;
        p[1] = std::max(0.0, p[3] - p[2]);
        break;
    case ZReleaseTimeMode::Linear2:
    case ZReleaseTimeMode::Opto:
        linearZeroThreshold_ = std::fabs(s.threshold) < 1e-10;
        releaseTimeOperation_ = linearZeroThreshold_ ? ZDetectorSteps::Linear2ZeroThreshold : ZDetectorSteps::Linear2;
        if (releaseTimeMode_ == 4)
            p[0] = (p[3] - p[2]) / span;
        else
        {
            p[0] = (p[2] - p[3]) / span;
            p[2] = p[3];
        }
        break;
    }
}

void ZLevelDetector::ResetChannel(ZDetectorChannel& ch) const
{
    ch.displayLevel = -1.0;
    ch.level = 0.0;
    ch.envelope = 0.0;
    ch.blockPeak = 0.0;
    ch.attackCoefficient = 0.0;
    ch.releaseCoefficient = 0.0;
    ch.autoReleaseSamples = 0.0;
    ch.autoReleaseCounter = 0;
    ch.logEnvelopeValid = false;
    ch.rms.Reset();
    ch.hold.Reset();
}

int32_t ZLevelDetector::BindChannel(ZDetectorChannel& ch) const
{
    ch.autoReleaseCounter = 0;
    ch.logEnvelopeValid = false;
    ch.detector = this;
    ch.attackCoefficient = attackCoefficient_;
    if (!rmsOff_ && trueRMS_)
        ch.rms.SetLength(rmsSamples_);
    if (trueHoldActive_)
        ch.hold.SetLength(holdSamples_ + 1, false);
    if (releaseTimeMode_ == 1 || releaseTimeMode_ == 2)
        ch.autoReleaseSamples = 0.0;
    if (releaseTimeMode_ == 0)
        ch.releaseCoefficient = manualReleaseCoefficient_;
    return releaseTimeMode_;
}

void ZLevelDetector::Process(ZDetectorChannel& ch, float* samples, int32_t count)
{
    if (count <= 0)
        return;
    float peak = 0.0f;
    for (int32_t done = 0; done < count;)
    {
        const int32_t n = std::min(count - done, kPiece);
        float* v = samples + done;
        Measure(ch, v, n);
        const ZFollowerLane lane{this, &ch, v};
        Follow(&lane, 1, n);
        const float pieceMax = platform::signal::Max(v, n);
        peak = done == 0 ? pieceMax : std::max(peak, pieceMax);
        done += n;
    }
    ch.blockPeak = double(peak);
}

void ZLevelDetector::Measure(ZDetectorChannel& ch, float* v, int32_t n)
{
    const bool expHold = holdSamples_ >= 1 && !trueHoldActive_;
    const double hc = holdCoefficient_;

    // Stage 1: the level measure.
    if (rmsOff_)
    {
        if (expHold)
        {
            double l = ch.level;
            for (int32_t i = 0; i < n; ++i)
            {
                l = std::max(double(v[i]), l * hc);
                v[i] = float(l);
            }
            ch.level = l;
        }
    }
    else if (trueRMS_)
    {
        if (!expHold)
            ch.rms.Process(v, v, n);
        else
        {
            const double scale = ch.rms.GetScale();
            double l = ch.level;
            for (int32_t i = 0; i < n; ++i)
            {
                const double sum = ch.rms.Push(v[i]);
                l = std::max(std::max(l * hc, 0.0), sum * scale);
                v[i] = float(l);
            }
            ch.level = l;
        }
    }
    else if (!expHold)
        ch.level = ZVectorKernels::OnePole(v, v, n, rmsInputWeight_, rmsFeedback_, ch.level);
    else
    {
        platform::signal::MulC(v, v, n, float(rmsInputWeight_));
        double l = ch.level;
        for (int32_t i = 0; i < n; ++i)
        {
            l = std::max(rmsFeedback_ * l + double(v[i]), hc * l);
            v[i] = float(l);
        }
        ch.level = l;
    }

    // Stage 2: back to amplitude.
    ZDetectorKernels::Sqrt(v, n);

    // Stage 3: the true hold.
    if (trueHoldActive_)
        ch.hold.Process(v, n);
}

namespace
{
// One lane's follower state while a bank runs.
struct LaneRun
{
    ZLevelDetector* detector;
    ZDetectorChannel* channel;
    float* v;
    const float* lx;
    double e;
    double l;
    double ca;
    double cr;
    bool anyLog;
};
}

// The attack or release step of a curve mode, chosen by a switch that inlines every step (no indirect call).
struct ZDetectorFollow
{
    static double Attack(ZLevelDetector& d, int32_t mode, double e, double x, double c, double lx, double& l)
    {
        switch (mode)
        {
        case 0:
            return ZDetectorSteps::LogOnePole(d, e, x, c, lx, l);
        case 1:
            return ZDetectorSteps::RootOnePole(d, e, x, c, lx, l);
        case 2:
            return ZDetectorSteps::MediumAttack(d, e, x, c, lx, l);
        case 3:
            return ZDetectorSteps::LinearOnePole(d, e, x, c, lx, l);
        case 4:
            return ZDetectorSteps::PowerOnePole(d, e, x, c, lx, l);
        case 5:
            return ZDetectorSteps::ExtremeAttack(d, e, x, c, lx, l);
        case 6:
            return ZDetectorSteps::CustomAttack(d, e, x, c, lx, l);
        default:
            return ZDetectorSteps::CustomLogAttack(d, e, x, c, lx, l);
        }
    }

    static double Release(ZLevelDetector& d, int32_t mode, double e, double x, double c, double lx, double& l)
    {
        switch (mode)
        {
        case 0:
            return ZDetectorSteps::PowerOnePole(d, e, x, c, lx, l);
        case 1:
            return ZDetectorSteps::LinearOnePole(d, e, x, c, lx, l);
        case 2:
            return ZDetectorSteps::RootOnePole(d, e, x, c, lx, l);
        case 3:
            return ZDetectorSteps::LogOnePole(d, e, x, c, lx, l);
        case 4:
            return ZDetectorSteps::FastestRelease(d, e, x, c, lx, l);
        case 5:
            return ZDetectorSteps::ExtremeRelease(d, e, x, c, lx, l);
        case 6:
            return ZDetectorSteps::CustomRelease(d, e, x, c, lx, l);
        default:
            return ZDetectorSteps::CustomLogRelease(d, e, x, c, lx, l);
        }
    }

    static double ReleaseTime(const ZLevelDetector& d, ZDetectorChannel& ch, double c, double e)
    {
        const double* p = d.params_;
        switch (ZReleaseTimeMode(d.releaseTimeMode_))
        {
        case ZReleaseTimeMode::Manual:
            return c;
        case ZReleaseTimeMode::Automatic:
            return ZDetectorSteps::Automatic(p, ch, c, e);
        case ZReleaseTimeMode::AutomaticFast:
            return ZDetectorSteps::AutomaticFast(p, ch, c, e);
        case ZReleaseTimeMode::Linear1:
            return ZDetectorSteps::Linear1(p, ch, c, e);
        default:
            return d.linearZeroThreshold_ ? ZDetectorSteps::Linear2ZeroThreshold(p, ch, c, e)
                                          : ZDetectorSteps::Linear2(p, ch, c, e);
        }
    }

    static void Step(LaneRun& r, int32_t i)
    {
        ZLevelDetector& d = *r.detector;
        const double x = double(r.v[i]);
        const double lxi = r.anyLog ? double(r.lx[i]) : 0.0;
        double e = r.e;
        double y;
        bool usedLog;
        if (e < x)
        {
            y = Attack(d, d.attackMode_, e, x, r.ca, lxi, r.l);
            usedLog = d.attackStepIsLog_;
        }
        else
        {
            y = Release(d, d.releaseMode_, e, x, r.cr, lxi, r.l);
            usedLog = d.releaseStepIsLog_;
        }
        if (d.levelFloor_ > 1e-5)
            e = std::max(y, d.levelFloor_);
        else
            e = d.limitLevel_ ? std::min(y, 1.0) : y;
        if (!usedLog && r.anyLog)
            r.l = std::log(e + 1e-15);
        r.cr = ReleaseTime(d, *r.channel, r.cr, e);
        r.e = e;
        r.v[i] = float(e);
    }
};

void ZLevelDetector::Follow(const ZFollowerLane* lanes, int32_t laneCount, int32_t n)
{
    if (n <= 0)
        return;
    for (int32_t first = 0; first < laneCount; first += kFollowLanes)
    {
        const int32_t count = std::min(laneCount - first, kFollowLanes);
        const int32_t piece = kFollowScratch / count;
        for (int32_t done = 0; done < n; done += piece)
        {
            const int32_t m = std::min(n - done, piece);
            float lx[kFollowScratch];
            LaneRun runs[kFollowLanes];
            for (int32_t k = 0; k < count; ++k)
            {
                const ZFollowerLane& lane = lanes[first + k];
                ZLevelDetector& d = *lane.detector;
                ZDetectorChannel& ch = *lane.channel;
                LaneRun& r = runs[k];
                r.detector = &d;
                r.channel = &ch;
                r.v = lane.samples + done;
                r.e = ch.envelope;
                r.ca = ch.attackCoefficient;
                r.cr = ch.releaseCoefficient;
                r.anyLog = d.attackStepIsLog_ || d.releaseStepIsLog_;
                r.l = 0.0;
                r.lx = lx + k * piece;
                if (r.anyLog)
                {
                    float* block = lx + k * piece;
                    for (int32_t i = 0; i < m; ++i)
                        block[i] = r.v[i] + 1e-15f;
                    platform::signal::Ln(block, block, m);
                    r.l = ch.logEnvelopeValid ? ch.logEnvelope : std::log(r.e + 1e-15);
                }
            }
            // Sample by sample across the lanes: their chains are independent, so they overlap.
            if (count == 1)
            {
                // A lone lane in a local, so that its state stays in registers.
                LaneRun one = runs[0];
                for (int32_t i = 0; i < m; ++i)
                    ZDetectorFollow::Step(one, i);
                runs[0] = one;
            }
            else
                for (int32_t i = 0; i < m; ++i)
                    for (int32_t k = 0; k < count; ++k)
                        ZDetectorFollow::Step(runs[k], i);
            for (int32_t k = 0; k < count; ++k)
            {
                const LaneRun& r = runs[k];
                ZDetectorChannel& ch = *r.channel;
                ch.envelope = r.e;
                ch.releaseCoefficient = r.cr;
                ch.logEnvelope = r.l;
                ch.logEnvelopeValid = r.anyLog;
            }
        }
    }
}
