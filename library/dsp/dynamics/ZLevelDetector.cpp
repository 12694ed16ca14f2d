#include "library/dsp/dynamics/ZLevelDetector.h"

#include "library/core/strings/ZKeywordTable.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/kernels/ZDetectorKernels.h"
#include "library/kernels/ZFilterKernels.h"
#include "library/kernels/ZKernelDispatch.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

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
    if (const ZVariant* attribute = node.FindAttribute(key))
    {
        const int32_t index = names.Find(attribute->ToString());
        if (index >= 0)
            value = index;
    }
}

int32_t ClampMode(int32_t mode, int32_t count) { return std::min(std::max(mode, 0), count - 1); }

#if defined(__GNUC__)
// Four floats of the hold window in the compiler's vector extensions, and their lane masks.
using HoldF4 = float __attribute__((vector_size(16)));
using HoldI4 = int32_t __attribute__((vector_size(16)));

// std::max(a, b) lane by lane: b where a < b, otherwise a. Without NaN this keeps the earlier of equal values
// whatever the grouping, so a maximum over many values may be taken in any tree of pairs (earlier always on the
// left) and equal, bit for bit, the one taken value by value.
[[gnu::always_inline]] inline HoldF4 HoldMax(HoldF4 a, HoldF4 b) { return a < b ? b : a; }

// Whether any of four values is NaN.
[[gnu::always_inline]] inline bool HoldHasNaN(HoldF4 x)
{
#if defined(__x86_64__)
    return _mm_movemask_ps(_mm_cmpunord_ps(x, x)) != 0;
#else
    const HoldI4 nan = x != x;
    return (nan[0] | nan[1] | nan[2] | nan[3]) != 0;
#endif
}

// Every lane x, as it is (adding to a vector of zeros would turn -0 into +0).
[[gnu::always_inline]] inline HoldF4 HoldBroadcast(float x) { return HoldF4{x, x, x, x}; }
#endif

#if defined(__GNUC__) && defined(__x86_64__)
// HoldMax for eight floats: the vector unit's maximum of (b, a) is b where b > a, otherwise a (NaN alike).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 HoldMax8(__m256 a, __m256 b) { return _mm256_max_ps(b, a); }

// The hold window's steps eight values at a time, in a run that stays in one segment, while none is NaN: their
// running maximum as a scan of pairs (earlier on the left), then against the prefix and the previous segment's
// maxima. Returns the count done (a multiple of eight); prefix is updated.
[[gnu::target("avx2")]] int32_t HoldRunAvx2(float* out, float* values, int32_t run, float& prefix)
{
    const __m256i back1 = _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6);
    const __m256i back2 = _mm256_setr_epi32(0, 1, 0, 1, 2, 3, 4, 5);
    const __m256i back4 = _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3);
    const __m256i last = _mm256_set1_epi32(7);
    // The prefix in every lane: the step from one eight to the next is a single maximum.
    __m256 prefixes = _mm256_set1_ps(prefix);
    int32_t k = 0;
    for (; k + 8 <= run; k += 8)
    {
        __m256 t = _mm256_loadu_ps(out + k);
        if (_mm256_movemask_ps(_mm256_cmp_ps(t, t, _CMP_UNORD_Q)) != 0) [[unlikely]]
            break;
        const __m256 next = _mm256_loadu_ps(values + k + 1);  // before the slots are overwritten
        _mm256_storeu_ps(values + k, t);
        t = HoldMax8(_mm256_permutevar8x32_ps(t, back1), t);
        t = HoldMax8(_mm256_permutevar8x32_ps(t, back2), t);
        t = HoldMax8(_mm256_permutevar8x32_ps(t, back4), t);
        const __m256 tail = _mm256_permutevar8x32_ps(t, last);
        t = HoldMax8(prefixes, t);
        prefixes = HoldMax8(prefixes, tail);
        _mm256_storeu_ps(out + k, HoldMax8(next, t));
    }
    prefix = _mm256_cvtss_f32(prefixes);
    return k;
}

// A segment's completion eight slots at a time from values[0 .. k) down, while none is NaN: their running maxima
// towards the end as a scan of pairs (earlier on the left), then against after, the maximum of everything after
// them (not NaN). Returns the count still to take; after is updated.
[[gnu::target("avx2")]] int32_t HoldCompleteAvx2(float* values, int32_t k, float& after)
{
    const __m256i ahead1 = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 7);
    const __m256i ahead2 = _mm256_setr_epi32(2, 3, 4, 5, 6, 7, 6, 7);
    const __m256i ahead4 = _mm256_setr_epi32(4, 5, 6, 7, 4, 5, 6, 7);
    const __m256i first = _mm256_setzero_si256();
    // The maximum after them in every lane: one maximum from eight to the next.
    __m256 afters = _mm256_set1_ps(after);
    for (; k >= 8; k -= 8)
    {
        __m256 x = _mm256_loadu_ps(values + k - 8);
        if (_mm256_movemask_ps(_mm256_cmp_ps(x, x, _CMP_UNORD_Q)) != 0) [[unlikely]]
            break;
        x = HoldMax8(x, _mm256_permutevar8x32_ps(x, ahead1));
        x = HoldMax8(x, _mm256_permutevar8x32_ps(x, ahead2));
        x = HoldMax8(x, _mm256_permutevar8x32_ps(x, ahead4));
        const __m256 head = _mm256_permutevar8x32_ps(x, first);
        x = HoldMax8(x, afters);
        afters = HoldMax8(head, afters);
        _mm256_storeu_ps(values + k - 8, x);
    }
    after = _mm256_cvtss_f32(afters);
    return k;
}
#endif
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
    fastTurns = false;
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
    if (slots > reservedSlots_)
    {
        reservedSlots_ = 0;
        if (!growing || capacity > values_.GetCapacity())
            values_.SetCapacity(capacity);
    }
    values_.SetCount(slots);
    length_ = length;
    Reset();
}

void ZPeakHoldWindow::Reserve(int32_t n)
{
    const int32_t slots = std::max(n, 1) + 1;
    if (slots <= reservedSlots_)
        return;
    values_.Reserve(slots);
    reservedSlots_ = slots;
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
    reservedSlots_ = 0;
    values_.Free();
    writePos_ = 0;
    prefix_ = kEmpty;
}

void ZPeakHoldWindow::FreeValues()
{
    reservedSlots_ = 0;
    values_.Free();
}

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
#if defined(__GNUC__) && defined(__x86_64__)
    const bool wide = GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2;
#endif
    for (int32_t i = 0; i < count;)
    {
        const int32_t run = std::min(count - i, n - pos);
        float* out = v + i;
        int32_t k = 0;
#if defined(__GNUC__) && defined(__x86_64__)
        if (wide)
            k = HoldRunAvx2(out, values + pos, run, prefix);
#endif
#if defined(__GNUC__)
        // Four values at a time while none is NaN (after eight at a time in the AVX2 build): their running maximum
        // as a scan of pairs. The prefix never holds NaN (a NaN value never wins std::max against it). From four that
        // hold NaN on, value by value.
        for (; k + 4 <= run; k += 4)
        {
            HoldF4 t;
            __builtin_memcpy(&t, out + k, sizeof t);
            if (HoldHasNaN(t)) [[unlikely]]
                break;
            HoldF4 next;
            __builtin_memcpy(&next, values + pos + k + 1, sizeof next);  // before the slots are overwritten
            __builtin_memcpy(values + pos + k, &t, sizeof t);
            t = HoldMax(__builtin_shuffle(t, HoldI4{0, 0, 1, 2}), t);
            t = HoldMax(__builtin_shuffle(t, HoldI4{0, 1, 0, 1}), t);
            t = HoldMax(HoldBroadcast(prefix), t);
            prefix = t[3];
            const HoldF4 held = HoldMax(next, t);
            __builtin_memcpy(out + k, &held, sizeof held);
        }
#endif
        for (; k < run; ++k)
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
            CompleteSegment(values, n);
            pos = 0;
            prefix = kEmpty;
        }
    }
    writePos_ = pos;
    prefix_ = prefix;
}

void ZPeakHoldWindow::CompleteSegment(float* values, int32_t n)
{
    int32_t k = n - 1;  // values[0 .. k) still to take
#if defined(__GNUC__)
    float after = values[n - 1];
    if (after == after)
    {
        // Four slots at a time from the end while none is NaN: their running maxima towards the end as a scan of
        // pairs, then against the maximum of everything after them. From four that hold NaN on, slot by slot.
        // Eight at a time first in the AVX2 build.
#if defined(__x86_64__)
        if (GetCPUFeatureLevel() >= ZVectorKernels::kLevelAvx2)
            k = HoldCompleteAvx2(values, k, after);
#endif
        for (; k >= 4; k -= 4)
        {
            HoldF4 x;
            __builtin_memcpy(&x, values + k - 4, sizeof x);
            if (HoldHasNaN(x)) [[unlikely]]
                break;
            x = HoldMax(x, __builtin_shuffle(x, HoldI4{1, 2, 3, 3}));
            x = HoldMax(x, __builtin_shuffle(x, HoldI4{2, 3, 2, 3}));
            x = HoldMax(x, HoldBroadcast(after));
            __builtin_memcpy(values + k - 4, &x, sizeof x);
            after = x[0];
        }
    }
#endif
    for (--k; k >= 0; --k)
        values[k] = std::max(values[k], values[k + 1]);
}

ZDetectorChannel::ZDetectorChannel()
{
    rms.SetLength(1.0);
    hold.SetLength(1, true);
}

void ZDetectorChannel::Reserve(double rmsSamples, double holdSamples)
{
    rms.Reserve(rmsSamples);
    // A bind sizes the hold for the hold time in samples, rounded, and one more.
    const double h = std::clamp(holdSamples, 0.0, 1.0e9);
    hold.Reserve(int32_t(std::lround(h)) + 1);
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

void ZLevelDetector::Setup(const ZDetectorSettings& s, bool compileCurves)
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
    fastTurns_ = s.fastTurns;

    attackMode_ = ClampMode(s.attackMode, ZDetectorSettings::kCurveCount);
    releaseMode_ = ClampMode(s.releaseMode, ZDetectorSettings::kCurveCount);
    if (attackMode_ >= 6 && compileCurves)
        attackCurve_.Build(attackShape, true);
    if (releaseMode_ >= 6 && compileCurves)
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
        const float pieceMax = Peak(v, n);
        peak = done == 0 ? pieceMax : std::max(peak, pieceMax);
        done += n;
    }
    ch.blockPeak = double(peak);
}

float ZLevelDetector::Peak(const float* v, int32_t n)
{
#if defined(__GNUC__)
    using F4 = float __attribute__((vector_size(16)));
    using I4 = int32_t __attribute__((vector_size(16)));
    if (n >= 16)
    {
        F4 m;
        std::memcpy(&m, v, sizeof m);
        I4 nan = m != m;
        int32_t i = 4;
        for (; i + 4 <= n; i += 4)
        {
            F4 x;
            std::memcpy(&x, v + i, sizeof x);
            nan |= x != x;
            m = x > m ? x : m;
        }
        float peak = m[0];
        for (int32_t k = 1; k < 4; ++k)
            peak = m[k] > peak ? m[k] : peak;
        bool tailNaN = false;
        for (; i < n; ++i)
        {
            tailNaN |= v[i] != v[i];
            peak = v[i] > peak ? v[i] : peak;
        }
        // Without NaN a largest value other than zero has one bit pattern wherever it stands; zeros of both signs
        // and NaN keep the order of the values: taken one by one.
        if ((nan[0] | nan[1] | nan[2] | nan[3]) == 0 && !tailNaN && peak != 0.0f)
            return peak;
    }
#endif
    return platform::signal::Max(v, n);
}

void ZLevelDetector::Measure(ZDetectorChannel& ch, float* v, int32_t n)
{
    MeasureLevel(ch, v, n);
    MeasureAmplitude(ch, v, n);
}

void ZLevelDetector::MeasureLanes(const ZFollowerLane* lanes, int32_t laneCount, int32_t n)
{
    // The level measures of all lanes back to back, then the rest. Each running sum is one long chain of
    // dependent additions: sums of one length step side by side, so that their chains overlap.
    ZMovingSumLane sums[kMeasureGroup];
    int32_t sumCount = 0;
    const auto flush = [&]
    {
        if (sumCount == 0)
            return;
        // Equal lengths next to each other, otherwise in lane order.
        for (int32_t i = 1; i < sumCount; ++i)
        {
            const ZMovingSumLane lane = sums[i];
            int32_t j = i;
            for (; j > 0 && sums[j - 1].sum->GetLength() > lane.sum->GetLength(); --j)
                sums[j] = sums[j - 1];
            sums[j] = lane;
        }
        // The amplitude's roots on the way out of the sums.
        ZMovingSum::ProcessLanes(sums, sumCount, n, true);
        sumCount = 0;
    };
    for (int32_t k = 0; k < laneCount; ++k)
    {
        ZLevelDetector& d = *lanes[k].detector;
        if (!d.LevelIsMovingSum())
        {
            d.MeasureLevel(*lanes[k].channel, lanes[k].samples, n);
            continue;
        }
        ZMovingSum& rms = lanes[k].channel->rms;
        sums[sumCount++] = ZMovingSumLane{&rms, lanes[k].samples, lanes[k].samples};
        if (sumCount == kMeasureGroup)
            flush();
    }
    flush();
    for (int32_t k = 0; k < laneCount; ++k)
    {
        const ZLevelDetector& d = *lanes[k].detector;
        if (!d.LevelIsMovingSum())
            d.MeasureAmplitude(*lanes[k].channel, lanes[k].samples, n);
        else if (d.trueHoldActive_)
            lanes[k].channel->hold.Process(lanes[k].samples, n);
    }
}

void ZLevelDetector::MeasureLevel(ZDetectorChannel& ch, float* v, int32_t n) const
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
}

void ZLevelDetector::MeasureAmplitude(ZDetectorChannel& ch, float* v, int32_t n) const
{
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

    // The bank of lanes that the vector follower does not take, stepped one lane after the other per sample.
    static void Scalar(const ZFollowerLane* lanes, int32_t laneCount, int32_t n);
    // The vector follower takes the lanes of the built-in curves with a fixed release time.
    static bool IsVectorLane(const ZLevelDetector& d)
    {
        return d.attackMode_ <= 5 && d.releaseMode_ <= 5 && d.releaseTimeMode_ == 0;
    }
    // The vector lanes that the turn follower takes (AVX2 builds): the "Fast" pair with fast turns, neither floor
    // nor limit.
    static bool IsTurnLane(const ZLevelDetector& d)
    {
        return d.fastTurns_ && d.attackMode_ == 3 && d.releaseMode_ == 3 && d.releaseTimeMode_ == 0 &&
               !(d.levelFloor_ > 1e-5) && !d.limitLevel_;
    }
    // The turn follower: lanes in groups of four, their attacks' logarithms taken beside the steps.
    static void Turns(const ZFollowerLane* lanes, int32_t laneCount, int32_t n);
    // level: the build to run (GetCPUFeatureLevel's scale, no higher than this processor's).
    static void Vector(const ZFollowerLane* lanes, int32_t laneCount, int32_t n, int32_t level);
    // The vector follower with groups of N lanes, stepped by step.
    template <int32_t N, typename StepFn>
    static void Groups(const ZFollowerLane* lanes, int32_t laneCount, int32_t n, StepFn step);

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

void ZDetectorFollow::Scalar(const ZFollowerLane* lanes, int32_t laneCount, int32_t n)
{
    for (int32_t first = 0; first < laneCount; first += ZLevelDetector::kFollowLanes)
    {
        const int32_t count = std::min(laneCount - first, ZLevelDetector::kFollowLanes);
        const int32_t piece = ZLevelDetector::kFollowScratch / count;
        for (int32_t done = 0; done < n; done += piece)
        {
            const int32_t m = std::min(n - done, piece);
            float lx[ZLevelDetector::kFollowScratch];
            LaneRun runs[ZLevelDetector::kFollowLanes];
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

#if defined(__GNUC__) && defined(__x86_64__)
namespace
{
// Groups of N lanes of doubles (4 or 8), and the masks of their comparisons. The compiler's vector extensions:
// four lanes in pairs of SSE2 registers in the base build or one AVX register in the AVX2 build, eight in one
// 512-bit register. A lane's result never depends on its neighbours. The AVX2 and AVX-512 builds fuse the same
// multiply-adds (written out, contraction off), so they agree with each other bit for bit; the base build rounds
// each product and sum apart, which moves an envelope by a few units in the last place of a double.
template <int32_t N>
struct GroupVectors;

template <>
struct GroupVectors<4>
{
    using V = double __attribute__((vector_size(32)));
    using M = long long __attribute__((vector_size(32)));
    // The transposed blocks of more than eight lanes (StepGroups): doubles, converted there once, since four
    // groups of four are bound by the count of instructions in the loop.
    using B = double;
    using BV = V;
    using B4 = V;
};

template <>
struct GroupVectors<8>
{
    using V = double __attribute__((vector_size(64)));
    using M = long long __attribute__((vector_size(64)));
    // Floats: two groups of eight gain more from half the bytes than they lose to the conversions in the loop.
    using B = float;
    using BV = float __attribute__((vector_size(32)));
    using B4 = float __attribute__((vector_size(16)));
};

// Lanes stepped together (in groups of four or eight), and the samples of one pass (their log scratch lives on
// the stack).
constexpr int32_t kBatchLanes = 16;
constexpr int32_t kPass = 64;

// The builds of the steps: the base one in the compiler's vector extensions alone, and the AVX2 and AVX-512 ones,
// which also take a few of their instructions directly.
constexpr int32_t kIsaBase = 0;
constexpr int32_t kIsaAvx2 = 1;
constexpr int32_t kIsaAvx512 = 2;
// The vector unit's minimum, maximum and rounding to an integer, for the AVX2 and AVX-512 builds: a = b < a ? b : a
// and a = b > a ? b : a (NaN and zeros alike), and x rounded in the rounding mode in force, as adding and
// subtracting 1.5 * 2^52 rounds it (|x| < 2^51). The 512-bit ones in their masked form with every lane chosen: the
// plain forms start from an undefined vector that this compiler warns about.
[[gnu::target("avx2")]] inline void VectorMin(GroupVectors<4>::V& a, const GroupVectors<4>::V& b)
{
    a = _mm256_min_pd(b, a);
}

[[gnu::target("avx2")]] inline void VectorMax(GroupVectors<4>::V& a, const GroupVectors<4>::V& b)
{
    a = _mm256_max_pd(b, a);
}

[[gnu::target("avx2")]] inline void VectorRound(GroupVectors<4>::V& out, const GroupVectors<4>::V& x)
{
    out = _mm256_round_pd(x, _MM_FROUND_CUR_DIRECTION);
}

[[gnu::target("avx2,fma")]] inline void VectorMulAdd(GroupVectors<4>::V& out, const GroupVectors<4>::V& a,
                                                     const GroupVectors<4>::V& b, const GroupVectors<4>::V& c)
{
    out = _mm256_fmadd_pd(a, b, c);
}

[[gnu::target("avx512f")]] inline void VectorMulAdd(GroupVectors<8>::V& out, const GroupVectors<8>::V& a,
                                                    const GroupVectors<8>::V& b, const GroupVectors<8>::V& c)
{
    out = _mm512_fmadd_pd(a, b, c);
}

[[gnu::target("avx512f")]] inline void VectorMin(GroupVectors<8>::V& a, const GroupVectors<8>::V& b)
{
    a = _mm512_maskz_min_pd(0xFF, b, a);
}

[[gnu::target("avx512f")]] inline void VectorMax(GroupVectors<8>::V& a, const GroupVectors<8>::V& b)
{
    a = _mm512_maskz_max_pd(0xFF, b, a);
}

[[gnu::target("avx512f")]] inline void VectorRound(GroupVectors<8>::V& out, const GroupVectors<8>::V& x)
{
    out = _mm512_maskz_roundscale_pd(0xFF, x, _MM_FROUND_CUR_DIRECTION);
}

// out = a * b + c: one rounding in the wider builds (the chains of the follower wait on these), two in the base
// build. Results through a reference, as the other helpers here: vectors returned by value would change the ABI
// of the base build.
template <int32_t kIsa, typename V>
[[gnu::always_inline]] inline void MulAdd(V& out, const V& a, const V& b, const V& c)
{
    if constexpr (kIsa != kIsaBase)
        VectorMulAdd(out, a, b, c);
    else
        out = a * b + c;
}

template <int32_t kIsa, typename V>
[[gnu::always_inline]] inline void MulAdd(V& out, const V& a, double b, double c)
{
    MulAdd<kIsa>(out, a, V{} + b, V{} + c);
}

// The exponential's n for l: l / ln 2 rounded to an integer, in the rounding mode in force.
template <int32_t kIsa, typename V>
[[gnu::always_inline]] inline void ExpScale(V& k, const V& l)
{
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer
    if constexpr (kIsa != kIsaBase)
        VectorRound(k, l * 1.4426950408889634);
    else
        k = (l * 1.4426950408889634 + kRound) - kRound;
}

// e^l with an error of about one unit in the last place: l = n ln 2 + r, |r| <= ln 2 / 2, e^r by its Taylor
// series to degree 12, 2^n through the exponent bits. Valid for |l| < 708; the follower's log state stays
// between logarithms of finite floats (-35 .. 89), and non-finite ones give NaN. From a given n (ExpScale of l),
// the same steps after the rounding.
template <int32_t kIsa, typename V, typename M>
[[gnu::always_inline]] inline void ExpAt(V& out, const V& l, const V& k)
{
    constexpr double kRound = 6755399441055744.0;
    // k + 1.5 * 2^52 is exact and holds k in its low bits.
    const V t = k + kRound;
    if constexpr (kIsa != kIsaBase)
    {
        // The reduction and Estrin's scheme below in fused steps.
        V r, q0, q1, q2, a, b, p;
        MulAdd<kIsa>(r, k, V{} - 0.693147180369123816490, l);
        MulAdd<kIsa>(r, k, V{} - 1.90821492927058770002e-10, r);
        const V r2 = r * r;
        const V r4 = r2 * r2;
        const V r8 = r4 * r4;
        MulAdd<kIsa>(a, r, 1.0 / 6.0, 0.5);
        MulAdd<kIsa>(q0, a, r2, 1.0 + r);
        MulAdd<kIsa>(a, r, 1.0 / 5040.0, 1.0 / 720.0);
        MulAdd<kIsa>(b, r, 1.0 / 120.0, 1.0 / 24.0);
        MulAdd<kIsa>(q1, a, r2, b);
        MulAdd<kIsa>(a, r, 1.0 / 39916800.0, 1.0 / 3628800.0);
        MulAdd<kIsa>(b, r, 1.0 / 362880.0, 1.0 / 40320.0);
        MulAdd<kIsa>(q2, a, r2, b);
        MulAdd<kIsa>(a, r4, V{} + 1.0 / 479001600.0, q2);
        MulAdd<kIsa>(b, q1, r4, q0);
        MulAdd<kIsa>(p, a, r8, b);
        const M bits = (M)t - 0x4338000000000000LL;
        out = p * (V)((bits + 1023) << 52);
        return;
    }
    const V r = (l - k * 0.693147180369123816490) - k * 1.90821492927058770002e-10;
    // Estrin's scheme: the follower waits on this value, so the depth of the evaluation matters, not its count.
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V r8 = r4 * r4;
    const V q0 = (1.0 + r) + (0.5 + r * (1.0 / 6.0)) * r2;
    const V q1 = (1.0 / 24.0 + r * (1.0 / 120.0)) + (1.0 / 720.0 + r * (1.0 / 5040.0)) * r2;
    const V q2 = (1.0 / 40320.0 + r * (1.0 / 362880.0)) + (1.0 / 3628800.0 + r * (1.0 / 39916800.0)) * r2;
    const V p = (q0 + q1 * r4) + (q2 + r4 * (1.0 / 479001600.0)) * r8;
    // The low bits of t hold k; moved into the exponent field they give 2^k.
    const M bits = (M)t - 0x4338000000000000LL;
    out = p * (V)((bits + 1023) << 52);
}

template <typename V>
[[gnu::always_inline]] inline void Sqrt(V& out, const V& a)
{
    for (int32_t k = 0; k < int32_t(sizeof(V) / sizeof(double)); ++k)
        out[k] = std::sqrt(a[k]);
}

// a = std::min(a, b) and a = std::max(a, b) lane by lane, NaN as they take it. The wider builds take the vector
// unit's minimum and maximum: one step on the follower's chain instead of a comparison and a blend.
template <int32_t kIsa, typename V>
[[gnu::always_inline]] inline void AtMost(V& a, double b)
{
    const V w = V{} + b;
    if constexpr (kIsa != kIsaBase)
        VectorMin(a, w);
    else
        a = b < a ? w : a;
}

template <int32_t kIsa, typename V>
[[gnu::always_inline]] inline void AtLeast(V& a, double b)
{
    const V w = V{} + b;
    if constexpr (kIsa != kIsaBase)
        VectorMax(a, w);
    else
        a = a < b ? w : a;
}

// l moved by the share k (at most 1) of the way to lx.
template <int32_t kIsa, typename V>
[[gnu::always_inline]] inline void LogGap(V& lOut, const V& share, const V& l, const V& lx)
{
    V k = share;
    AtMost<kIsa>(k, 1.0);
    MulAdd<kIsa>(lOut, k, lx - l, l);
}

bool IsLogAttack(int32_t mode) { return mode == 0 || mode == 2 || mode == 5; }
bool IsLogRelease(int32_t mode) { return mode >= 3; }

// Up to N lanes of one pair of curves, stepped in one vector.
template <int32_t N>
struct FollowGroup
{
    using V = typename GroupVectors<N>::V;
    using M = typename GroupVectors<N>::M;
    int32_t attackMode = 0;
    int32_t releaseMode = 0;
    int32_t count = 0;
    float* v[N];
    const float* lx[N];
    ZDetectorChannel* channel[N];
    V e, l, ca, cr, low, high;
    M logValid;
    bool bounded;  // a lane has a floor or a limit
};

// The attack (attack true) or release step of one curve mode: the linear result y of a curve that works on
// levels, or the new log state l of one that works on logarithms.
template <int32_t kIsa, typename V>
[[gnu::always_inline]] inline void CurveStep(bool attack, int32_t mode, const V& e, const V& x, const V& c, const V& lx,
                                             const V& l, V& y, V& lOut)
{
    if (!attack)
    {
        // Release modes map onto the attack steps of the same form; the log ones have their own gaps.
        static constexpr int32_t kReleaseForm[6] = {4, 3, 1, 0, 6, 7};
        mode = kReleaseForm[mode];
    }
    switch (mode)
    {
    case 0:  // one-pole on the logarithm
        MulAdd<kIsa>(lOut, c, l - lx, lx);
        break;
    case 1:  // one-pole on the square root
    {
        V r{}, s{};
        Sqrt(r, x);
        Sqrt(s, e);
        V t;
        MulAdd<kIsa>(t, c, s - r, r);
        y = t * t;
        break;
    }
    case 2:  // medium attack
        LogGap<kIsa>(lOut, (1.0 - c) * (0.9 + x - e), l, lx);
        break;
    case 3:  // linear one-pole
        MulAdd<kIsa>(y, c, e - x, x);
        break;
    case 4:  // one-pole on the square
    {
        const V xx = x * x;
        V d, s;
        MulAdd<kIsa>(d, e, e, -xx);
        MulAdd<kIsa>(s, c, d, xx);
        Sqrt(y, s);
        break;
    }
    case 5:  // extreme attack
    {
        V m;
        MulAdd<kIsa>(m, x - e, 4.0, 0.9);
        LogGap<kIsa>(lOut, (1.0 - c) * m, l, lx);
        break;
    }
    case 6:  // fastest release
        LogGap<kIsa>(lOut, (1.0 - c) * (e - x + 0.9), l, lx);
        break;
    default:  // extreme release
    {
        V m;
        MulAdd<kIsa>(m, e - x, 2.1, 0.7);
        AtLeast<kIsa>(m, 0.9);
        LogGap<kIsa>(lOut, (1.0 - c) * m * m, l, lx);
        break;
    }
    }
}

// Whether any lane of a mask is set: the halves folded onto each other in the vector unit, then one lane read.
[[gnu::always_inline]] inline bool AnyLane(GroupVectors<4>::M m)
{
    m |= __builtin_shufflevector(m, m, 2, 3, 0, 1);
    m |= __builtin_shufflevector(m, m, 1, 0, 3, 2);
    return m[0] != 0;
}

[[gnu::always_inline]] inline bool AnyLane(GroupVectors<8>::M m)
{
    m |= __builtin_shufflevector(m, m, 4, 5, 6, 7, 0, 1, 2, 3);
    m |= __builtin_shufflevector(m, m, 2, 3, 0, 1, 6, 7, 4, 5);
    m |= __builtin_shufflevector(m, m, 1, 0, 3, 2, 5, 4, 7, 6);
    return m[0] != 0;
}

// The wider builds ask the vector unit in one test (a few instructions fewer per sample where the count of
// instructions bounds the step).
[[gnu::target("avx2")]] inline bool VectorAnyLane(GroupVectors<4>::M m)
{
    return !_mm256_testz_si256((__m256i)m, (__m256i)m);
}

[[gnu::target("avx512f")]] inline bool VectorAnyLane(GroupVectors<8>::M m)
{
    return _mm512_test_epi64_mask((__m512i)m, (__m512i)m) != 0;
}

template <int32_t kIsa, typename M>
[[gnu::always_inline]] inline bool AnyLaneOf(const M& m)
{
    if constexpr (kIsa != kIsaBase)
        return VectorAnyLane(m);
    else
        return AnyLane(m);
}

// One sample of group G, its level x and the logarithm lx of that (zeros for curves without logarithms), from state
// e, l, logValid and n, the exponential's n of l (ExpScale). kAttack / kRelease: the modes of every group, or -1 when
// the group's own are read at run time.
template <int32_t kIsa, int32_t N, int32_t kAttack, int32_t kRelease>
[[gnu::always_inline]] inline void StepGroup(const FollowGroup<N>& G, typename GroupVectors<N>::V& e,
                                             typename GroupVectors<N>::V& l, typename GroupVectors<N>::M& logValid,
                                             typename GroupVectors<N>::V& n, const typename GroupVectors<N>::V& x,
                                             const typename GroupVectors<N>::V& lx)
{
    using V = typename GroupVectors<N>::V;
    using M = typename GroupVectors<N>::M;
    const int32_t am = kAttack >= 0 ? kAttack : G.attackMode;
    const int32_t rm = kRelease >= 0 ? kRelease : G.releaseMode;
    const bool attackLog = IsLogAttack(am);
    const bool releaseLog = IsLogRelease(rm);
    const M attack = e < x;
    const M useLog = (attackLog ? attack : M{}) | (releaseLog ? ~attack : M{});
    if (attackLog || releaseLog)
    {
        const M need = useLog & ~logValid;
        // A log step after a linear one starts from the log of the envelope it left, as that step would have
        // taken it; the rare lanes that need it take it here, one by one.
        if (__builtin_expect(AnyLaneOf<kIsa>(need), 0))
        {
            for (int32_t k = 0; k < N; ++k)
                if (need[k])
                    l[k] = std::log(e[k] + 1e-15);
            ExpScale<kIsa>(n, l);
        }
    }
    V ya = x, la = l, yr = x, lr = l;
    CurveStep<kIsa>(true, am, e, x, G.ca, lx, l, ya, la);
    CurveStep<kIsa>(false, rm, e, x, G.cr, lx, l, yr, lr);
    V y = attack ? ya : yr;
    if (attackLog || releaseLog)
    {
        // Where only one side works on logarithms, the other side's lanes drop the exponential, so it takes the
        // log side's state directly instead of waiting on the choice between the two.
        const V lNew = !attackLog ? lr : !releaseLog ? la : attack ? la : lr;
        // The exponential from the n of the state before the step: the step moves the state only a little, so that
        // is nearly always the new state's n too, and it is ready long before the new state is, which takes the
        // rounding off the chain. The new state's own n is found beside it; where a lane's differs, every lane
        // takes the whole exponential again, so each gets exactly the value it would without the guess.
        V ex, k;
        ExpAt<kIsa, V, M>(ex, lNew, n);
        ExpScale<kIsa>(k, lNew);
        // Unequal also where k is NaN.
        if (__builtin_expect(AnyLaneOf<kIsa>(M(useLog & ~(k == n))), 0))
            ExpAt<kIsa, V, M>(ex, lNew, k);
        y = useLog ? ex : y;
        l = useLog ? lNew : l;
        n = useLog ? k : n;
        logValid = useLog;
    }
    // The floor (when set) or the limit (when on); -inf and +inf in the other lanes.
    if (G.bounded)
    {
        y = y < G.low ? G.low : y;
        y = G.high < y ? G.high : y;
    }
    e = y;
}

// Whether a group's curves step on logarithms (and read its lanes' lx).
template <int32_t kAttack, int32_t kRelease, int32_t N>
[[gnu::always_inline]] inline bool UsesLogs(const FollowGroup<N>& G)
{
    return IsLogAttack(kAttack >= 0 ? kAttack : G.attackMode) || IsLogRelease(kRelease >= 0 ? kRelease : G.releaseMode);
}

// Four vectors of four floats transposed: lane q of vector j becomes lane j of vector q.
using FollowF4 = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline void Transpose4(FollowF4& a, FollowF4& b, FollowF4& c, FollowF4& d)
{
    const FollowF4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const FollowF4 t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const FollowF4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    const FollowF4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// m samples of N lanes into N values per sample (out: m * N), and back.
template <int32_t N>
[[gnu::always_inline]] inline void TransposeIn(typename GroupVectors<N>::B* out, const float* const* lanes, int32_t m)
{
    int32_t i = 0;
    for (; i + 4 <= m; i += 4)
        for (int32_t h = 0; h < N; h += 4)
        {
            FollowF4 r[4];
            for (int32_t q = 0; q < 4; ++q)
                __builtin_memcpy(&r[q], lanes[h + q] + i, sizeof(FollowF4));
            Transpose4(r[0], r[1], r[2], r[3]);
            for (int32_t j = 0; j < 4; ++j)
            {
                const auto b = __builtin_convertvector(r[j], typename GroupVectors<N>::B4);
                __builtin_memcpy(out + (i + j) * N + h, &b, sizeof b);
            }
        }
    for (; i < m; ++i)
        for (int32_t k = 0; k < N; ++k)
            out[i * N + k] = lanes[k][i];
}

template <int32_t N>
[[gnu::always_inline]] inline void TransposeOut(float* const* lanes, const typename GroupVectors<N>::B* in, int32_t m)
{
    int32_t i = 0;
    for (; i + 4 <= m; i += 4)
        for (int32_t h = 0; h < N; h += 4)
        {
            FollowF4 r[4];
            for (int32_t j = 0; j < 4; ++j)
            {
                typename GroupVectors<N>::B4 b;
                __builtin_memcpy(&b, in + (i + j) * N + h, sizeof b);
                r[j] = __builtin_convertvector(b, FollowF4);
            }
            Transpose4(r[0], r[1], r[2], r[3]);
            for (int32_t q = 0; q < 4; ++q)
                __builtin_memcpy(lanes[h + q] + i, &r[q], sizeof(FollowF4));
        }
    for (; i < m; ++i)
        for (int32_t k = 0; k < N; ++k)
            lanes[k][i] = float(in[i * N + k]);
}

// kGroups groups over m samples, their state in locals for the whole pass (in registers, not stored and loaded
// again on every sample's chain).
template <int32_t kIsa, int32_t N, int32_t kAttack, int32_t kRelease, int32_t kGroups>
[[gnu::always_inline]] inline void StepGroups(FollowGroup<N>* groups, int32_t m, typename GroupVectors<N>::B* scratch)
{
    using V = typename GroupVectors<N>::V;
    using M = typename GroupVectors<N>::M;
    V e[kGroups], l[kGroups], n[kGroups];
    M logValid[kGroups];
    for (int32_t g = 0; g < kGroups; ++g)
    {
        e[g] = groups[g].e;
        l[g] = groups[g].l;
        logValid[g] = groups[g].logValid;
        ExpScale<kIsa>(n[g], l[g]);
    }
    if constexpr (kGroups * N <= 8)
    {
        // Up to eight lanes wait on their chains' latency: the lanes are read and written in place, sample by
        // sample, unrolled over the groups so that their arrays of state become registers.
        for (int32_t i = 0; i < m; ++i)
#pragma GCC unroll 4
            for (int32_t g = 0; g < kGroups; ++g)
            {
                FollowGroup<N>& G = groups[g];
                V x, lx{};
                for (int32_t k = 0; k < N; ++k)
                    x[k] = G.v[k][i];
                if (UsesLogs<kAttack, kRelease>(G))
                    for (int32_t k = 0; k < N; ++k)
                        lx[k] = G.lx[k][i];
                StepGroup<kIsa, N, kAttack, kRelease>(G, e[g], l[g], logValid[g], n[g], x, lx);
                for (int32_t k = 0; k < N; ++k)
                    G.v[k][i] = float(e[g][k]);
            }
    }
    else
    {
        // More lanes are bound by the count of instructions, not by latency: their levels and logarithms are
        // transposed in blocks into one vector per sample beforehand, and the envelopes back afterwards, instead
        // of lane by lane on every sample.
        using BV = typename GroupVectors<N>::BV;
        // Group g's levels (then envelopes) and logarithms at scratch + 2 g kPass N, one vector per sample.
        for (int32_t g = 0; g < kGroups; ++g)
        {
            typename GroupVectors<N>::B* block = scratch + 2 * g * kPass * N;
            TransposeIn<N>(block, groups[g].v, m);
            if (UsesLogs<kAttack, kRelease>(groups[g]))
                TransposeIn<N>(block + kPass * N, groups[g].lx, m);
        }
        // Unrolled over the groups, so that their arrays of state become registers.
        for (int32_t i = 0; i < m; ++i)
#pragma GCC unroll 4
            for (int32_t g = 0; g < kGroups; ++g)
            {
                typename GroupVectors<N>::B* at = scratch + 2 * g * kPass * N + i * N;
                BV xf, lxf{};
                __builtin_memcpy(&xf, at, sizeof xf);
                if (UsesLogs<kAttack, kRelease>(groups[g]))
                    __builtin_memcpy(&lxf, at + kPass * N, sizeof lxf);
                StepGroup<kIsa, N, kAttack, kRelease>(groups[g], e[g], l[g], logValid[g], n[g],
                                                      __builtin_convertvector(xf, V), __builtin_convertvector(lxf, V));
                const BV y = __builtin_convertvector(e[g], BV);
                __builtin_memcpy(at, &y, sizeof y);
            }
        for (int32_t g = 0; g < kGroups; ++g)
            TransposeOut<N>(groups[g].v, scratch + 2 * g * kPass * N, m);
    }
    for (int32_t g = 0; g < kGroups; ++g)
    {
        groups[g].e = e[g];
        groups[g].l = l[g];
        groups[g].logValid = logValid[g];
    }
}

// Any number of groups, in runs of up to four.
template <int32_t kIsa, int32_t N, int32_t kAttack, int32_t kRelease>
[[gnu::always_inline]] inline void StepGroupRuns(FollowGroup<N>* groups, int32_t groupCount, int32_t m,
                                                 typename GroupVectors<N>::B* scratch)
{
    // A batch holds kBatchLanes / N groups (its scratch no more): four of four lanes or two of eight.
    static_assert(kBatchLanes / N == 4 || kBatchLanes / N == 2);
    for (int32_t g = 0; g < groupCount;)
    {
        const int32_t run = std::min(groupCount - g, kBatchLanes / N);
        if (run == 1)
            StepGroups<kIsa, N, kAttack, kRelease, 1>(groups + g, m, scratch);
        else if (run == 2)
            StepGroups<kIsa, N, kAttack, kRelease, 2>(groups + g, m, scratch);
        else if constexpr (kBatchLanes / N == 4)
        {
            if (run == 3)
                StepGroups<kIsa, N, kAttack, kRelease, 3>(groups + g, m, scratch);
            else
                StepGroups<kIsa, N, kAttack, kRelease, 4>(groups + g, m, scratch);
        }
        g += run;
    }
}

// The logarithms lanes beyond a group's count read (never written).
alignas(32) constexpr float kIdleLogs[kPass] = {};

// Lanes beyond a group's count read zeros and write into scratch.
struct IdleLane
{
    float samples[kPass] = {};
    const float* logs = kIdleLogs;
};

// The groups' steps, specialised for the curves of the equaliser's and the detector's defaults when every group
// has them.
template <int32_t kIsa, int32_t N>
[[gnu::always_inline]] inline void StepAnyGroups(FollowGroup<N>* groups, int32_t groupCount, int32_t m,
                                                 typename GroupVectors<N>::B* scratch)
{
    bool same = true;
    for (int32_t g = 1; g < groupCount; ++g)
        same &= groups[g].attackMode == groups[0].attackMode && groups[g].releaseMode == groups[0].releaseMode;
    if (same && groups[0].attackMode == 3 && groups[0].releaseMode == 5)
        StepGroupRuns<kIsa, N, 3, 5>(groups, groupCount, m, scratch);
    else if (same && groups[0].attackMode == 3 && groups[0].releaseMode == 3)
        StepGroupRuns<kIsa, N, 3, 3>(groups, groupCount, m, scratch);
    else
        StepGroupRuns<kIsa, N, -1, -1>(groups, groupCount, m, scratch);
}

void StepBatch(FollowGroup<4>* groups, int32_t groupCount, int32_t m, double* scratch)
{
    StepAnyGroups<kIsaBase>(groups, groupCount, m, scratch);
}

// AVX2 for the exponential's integer steps in one register, and FMA for the multiply-adds written out (contraction
// off: the AVX-512 build must fuse exactly the same ones).
[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void StepBatchAvx(FollowGroup<4>* groups,
                                                                                int32_t groupCount, int32_t m,
                                                                                double* scratch)
{
    StepAnyGroups<kIsaAvx2>(groups, groupCount, m, scratch);
}

// Eight lanes to a 512-bit register. Contraction off: only the multiply-adds written out fuse, as in the AVX2
// build.
[[gnu::target("avx512f"), gnu::optimize("fp-contract=off")]] void StepBatchAvx512(FollowGroup<8>* groups,
                                                                                  int32_t groupCount, int32_t m,
                                                                                  float* scratch)
{
    StepAnyGroups<kIsaAvx512>(groups, groupCount, m, scratch);
}
}

template <int32_t N, typename StepFn>
void ZDetectorFollow::Groups(const ZFollowerLane* lanes, int32_t laneCount, int32_t n, StepFn step)
{
    using V = typename GroupVectors<N>::V;
    using M = typename GroupVectors<N>::M;
    constexpr int32_t kBatchGroups = kBatchLanes / N;
    // Lanes of the same curves share a group; groups run in batches stepped sample by sample together.
    FollowGroup<N> groups[kBatchGroups];
    // What the idle lanes read and write: zeroed before each step that reads it (not also after the last).
    alignas(32) float idleSamples[kPass];
    for (int32_t done = 0; done < n; done += kPass)
    {
        const int32_t m = std::min(n - done, kPass);
        alignas(32) float logs[kBatchLanes][kPass];
        // The steps' transposed levels and logarithms.
        alignas(64) typename GroupVectors<N>::B transposed[2 * kBatchLanes * kPass];
        for (int32_t next = 0; next < laneCount;)
        {
            int32_t groupCount = 0;
            int32_t used = 0;
            for (; next < laneCount && used < kBatchLanes; ++next)
            {
                const ZFollowerLane& lane = lanes[next];
                const ZLevelDetector& d = *lane.detector;
                int32_t g = 0;
                while (g < groupCount && (groups[g].count == N || groups[g].attackMode != d.attackMode_ ||
                                          groups[g].releaseMode != d.releaseMode_))
                    ++g;
                if (g == groupCount)
                {
                    if (groupCount == kBatchGroups)
                        break;
                    FollowGroup<N>& G = groups[groupCount++];
                    G.attackMode = d.attackMode_;
                    G.releaseMode = d.releaseMode_;
                    G.count = 0;
                    for (int32_t k = 0; k < N; ++k)
                    {
                        G.v[k] = idleSamples;
                        G.lx[k] = kIdleLogs;
                        G.channel[k] = nullptr;
                    }
                    G.e = G.l = G.ca = G.cr = V{};
                    G.low = V{} - HUGE_VAL;
                    G.high = V{} + HUGE_VAL;
                    G.logValid = M{};
                    G.bounded = false;
                }
                FollowGroup<N>& G = groups[g];
                const int32_t k = G.count++;
                ZDetectorChannel& ch = *lane.channel;
                float* v = lane.samples + done;
                G.v[k] = v;
                G.channel[k] = &ch;
                G.e[k] = ch.envelope;
                G.ca[k] = ch.attackCoefficient;
                G.cr[k] = ch.releaseCoefficient;
                if (d.levelFloor_ > 1e-5)
                    G.low[k] = d.levelFloor_;
                else if (d.limitLevel_)
                    G.high[k] = 1.0;
                G.bounded |= d.levelFloor_ > 1e-5 || d.limitLevel_;
                if (IsLogAttack(d.attackMode_) || IsLogRelease(d.releaseMode_))
                {
                    float* block = logs[used];
                    ZDetectorKernels::LnOffset(block, v, m, 1e-15f);
                    G.lx[k] = block;
                    G.l[k] = ch.logEnvelopeValid ? ch.logEnvelope : 0.0;
                    G.logValid[k] = ch.logEnvelopeValid ? -1 : 0;
                }
                ++used;
            }
            bool idle = false;
            for (int32_t g = 0; g < groupCount; ++g)
                idle |= groups[g].count < N;
            if (idle)
                std::fill(idleSamples, idleSamples + m, 0.0f);
            step(groups, groupCount, m, transposed);
            for (int32_t g = 0; g < groupCount; ++g)
            {
                const FollowGroup<N>& G = groups[g];
                for (int32_t k = 0; k < G.count; ++k)
                {
                    ZDetectorChannel& ch = *G.channel[k];
                    ch.envelope = G.e[k];
                    ch.logEnvelope = G.l[k];
                    ch.logEnvelopeValid = G.logValid[k] != 0;
                }
            }
        }
    }
}

namespace
{
// The turn follower's logarithm: y = 2^k m, m in [1, 2) cut into eight pieces, each with a reciprocal c of its
// middle and ln(1 / c); ln y = k ln 2 + ln(1 / c) + ln(1 + r), r = m c - 1 (|r| <= 1 / 17), by its Taylor series to
// degree 8 (the rest below 1e-12, an envelope that far off lies 240 dB under it; each further level of the scheme
// would add a step to the follower's chain). The pieces' values are chosen by a tree of blends on the mantissa's top
// bits, not loaded nor permuted: the follower waits on this lookup, and blends are its quickest form. For positive
// normal y only.
constexpr double kTurnLogReciprocals[8] = {0x1.e1e1e1e1e1e1ep-1, 0x1.af286bca1af28p-1, 0x1.8618618618618p-1,
                                           0x1.642c8590b2164p-1, 0x1.47ae147ae147bp-1, 0x1.2f684bda12f68p-1,
                                           0x1.1a7b9611a7b96p-1, 0x1.0842108421084p-1};
constexpr double kTurnLogOffsets[8] = {0x1.f0a30c01162a8p-5, 0x1.5ff3070a793d6p-3, 0x1.1675cababa60fp-2,
                                       0x1.739d7f6bbd007p-2, 0x1.c8ff7c79a9a21p-2, 0x1.0be72e4252a83p-1,
                                       0x1.307d7334f10bep-1, 0x1.52a2d265bc5abp-1};

// One of eight values by the sign bits of three masks (bit 0, 1 and 2 of the index).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d TurnLogPick(const double* v, __m256d b0, __m256d b1,
                                                                       __m256d b2)
{
    const __m256d t01 = _mm256_blendv_pd(_mm256_set1_pd(v[0]), _mm256_set1_pd(v[1]), b0);
    const __m256d t23 = _mm256_blendv_pd(_mm256_set1_pd(v[2]), _mm256_set1_pd(v[3]), b0);
    const __m256d t45 = _mm256_blendv_pd(_mm256_set1_pd(v[4]), _mm256_set1_pd(v[5]), b0);
    const __m256d t67 = _mm256_blendv_pd(_mm256_set1_pd(v[6]), _mm256_set1_pd(v[7]), b0);
    return _mm256_blendv_pd(_mm256_blendv_pd(t01, t23, b1), _mm256_blendv_pd(t45, t67, b1), b2);
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256d TurnLog(__m256d y)
{
    const __m256i bits = _mm256_castpd_si256(y);
    const __m256i exponent = _mm256_srli_epi64(bits, 52);
    const __m256d k =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(exponent, _mm256_set1_epi64x(0x4330000000000000))),
                      _mm256_set1_pd(4503599627370496.0 + 1023.0));
    const __m256d m = _mm256_castsi256_pd(_mm256_or_si256(
        _mm256_and_si256(bits, _mm256_set1_epi64x(0x000FFFFFFFFFFFFF)), _mm256_set1_epi64x(0x3FF0000000000000)));
    // The mantissa's bits 49, 50 and 51 moved to the sign.
    const __m256d b0 = _mm256_castsi256_pd(_mm256_slli_epi64(bits, 14));
    const __m256d b1 = _mm256_castsi256_pd(_mm256_slli_epi64(bits, 13));
    const __m256d b2 = _mm256_castsi256_pd(_mm256_slli_epi64(bits, 12));
    const __m256d c = TurnLogPick(kTurnLogReciprocals, b0, b1, b2);
    const __m256d offset = TurnLogPick(kTurnLogOffsets, b0, b1, b2);
    const __m256d r = _mm256_fmadd_pd(m, c, _mm256_set1_pd(-1.0));
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    // ln(1 + r) = r q(r), q of degree 7 by Estrin's scheme (three levels).
    const __m256d p01 = _mm256_fmadd_pd(r, _mm256_set1_pd(-1.0 / 2.0), _mm256_set1_pd(1.0));
    const __m256d p23 = _mm256_fmadd_pd(r, _mm256_set1_pd(-1.0 / 4.0), _mm256_set1_pd(1.0 / 3.0));
    const __m256d p45 = _mm256_fmadd_pd(r, _mm256_set1_pd(-1.0 / 6.0), _mm256_set1_pd(1.0 / 5.0));
    const __m256d p67 = _mm256_fmadd_pd(r, _mm256_set1_pd(-1.0 / 8.0), _mm256_set1_pd(1.0 / 7.0));
    const __m256d q0 = _mm256_fmadd_pd(p23, r2, p01);
    const __m256d q1 = _mm256_fmadd_pd(p67, r2, p45);
    return _mm256_fmadd_pd(_mm256_fmadd_pd(q1, r4, q0), r,
                           _mm256_fmadd_pd(k, _mm256_set1_pd(0.693147180559945309417), offset));
}

// The turn follower's exponential: l = n ln 2 / 2 + r, |r| <= ln 2 / 4, e^r by a polynomial of degree 7 (its
// Chebyshev series on |r| <= 0.174 cut there: relative error below 2e-13), 2^(n / 2) from the exponent bits and a
// factor of 1 or the square root of 2: e^l = p scale. The halved reduction takes a level off Estrin's scheme, a step
// less on the follower's chain; the scale is taken from n alone, off the chain. Valid for |l| < 700. From a given n
// (TurnScale of l).
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void TurnScale(GroupVectors<4>::V& n,
                                                                      const GroupVectors<4>::V& l)
{
    VectorRound(n, l * 2.8853900817779268);  // 2 / ln 2
}

[[gnu::target("avx2,fma"), gnu::always_inline]] inline void TurnExp(GroupVectors<4>::V& p, GroupVectors<4>::V& scale,
                                                                    const GroupVectors<4>::V& l,
                                                                    const GroupVectors<4>::V& k)
{
    using V = GroupVectors<4>::V;
    constexpr double kRound = 6755399441055744.0;
    // k + 1.5 * 2^52 is exact and holds k in its low bits; k + 2046 (positive) halved is the exponent field of
    // 2^floor(k / 2).
    const __m256i t = _mm256_castpd_si256((__m256d)(k + kRound));
    const __m256i whole = _mm256_slli_epi64(
        _mm256_srli_epi64(_mm256_add_epi64(t, _mm256_set1_epi64x(2046 - 0x4338000000000000LL)), 1), 52);
    const __m256d odd = _mm256_castsi256_pd(_mm256_slli_epi64(t, 63));
    scale = (V)_mm256_mul_pd(_mm256_castsi256_pd(whole),
                             _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_set1_pd(1.4142135623730951), odd));
    V r, q0, q1, a, b;
    MulAdd<kIsaAvx2>(r, k, V{} - 0.3465735902799726547, l);
    const V r2 = r * r;
    const V r4 = r2 * r2;
    MulAdd<kIsaAvx2>(a, r, 0x1.5555555690dc7p-3, 0x1.000000017aa9cp-1);
    MulAdd<kIsaAvx2>(b, r, 0x1.ffffffffffd22p-1, 0x1.ffffffffffa44p-1);
    MulAdd<kIsaAvx2>(q0, a, r2, b);
    MulAdd<kIsaAvx2>(a, r, 0x1.a07ed4f598085p-13, 0x1.6c7b961ced7d5p-10);
    MulAdd<kIsaAvx2>(b, r, 0x1.111107e858a2dp-7, 0x1.55554611312b6p-5);
    MulAdd<kIsaAvx2>(q1, a, r2, b);
    MulAdd<kIsaAvx2>(p, q1, r4, q0);
}

// One pass of a group of the turn follower: levels at block[W i + k], their logarithms at logs[W i + k] (W = kWidth,
// 2 for groups of up to two lanes, whose other lanes then step on zeros); the envelopes replace the levels. The attack
// is StepGroup's bit for bit, the release's step as cr l + (1 - cr) lx, its exponential from TurnExp; the logarithm a
// release takes after an attack is the attack's own result's, from TurnLog, taken on every sample beside the steps.
// kInstant: every lane's attack coefficient is 0 (the attack's result is the level, so its logarithm does not wait on
// the envelope).
template <int32_t kWidth, bool kInstant>
[[gnu::target("avx2,fma"), gnu::optimize("fp-contract=off")]] void StepTurnsAvx2(FollowGroup<4>& G, int32_t m,
                                                                                 double* block, const double* logs)
{
    using V = GroupVectors<4>::V;
    using M = GroupVectors<4>::M;
    V e = G.e, l = G.l;
    const V ca = G.ca, cr = G.cr;
    const V offset = V{} + 1e-15;
    // ca e as yc ye: after a release ca scale times p, so that the next logarithm does not wait on p scale.
    V yc = ca, ye = e;
    for (int32_t i = 0; i < m; ++i)
    {
        V x, lx;
        if constexpr (kWidth == 2)
        {
            x = (V)_mm256_zextpd128_pd256(_mm_loadu_pd(block + 2 * i));
            lx = (V)_mm256_zextpd128_pd256(_mm_loadu_pd(logs + 2 * i));
        }
        else
        {
            __builtin_memcpy(&x, block + 4 * i, sizeof x);
            __builtin_memcpy(&lx, logs + 4 * i, sizeof lx);
        }
        V n;
        TurnScale(n, l);
        const M attack = e < x;
        V ya = x;
        // The attack's result plus the logarithm's offset, beside it rather than after it, as ca e + (1 - ca) x
        // + offset: one step from the envelope.
        V yo = x + offset;
        if constexpr (!kInstant)
        {
            MulAdd<kIsaAvx2>(ya, ca, e - x, x);
            V rest;
            MulAdd<kIsaAvx2>(rest, 1.0 - ca, x, offset);
            MulAdd<kIsaAvx2>(yo, yc, ye, rest);
        }
        // cr l + (1 - cr) lx, its second term off the chain: one fused step from l.
        V lr, share;
        MulAdd<kIsaAvx2>(share, V{} - cr, lx, lx);
        MulAdd<kIsaAvx2>(lr, cr, l, share);
        V p, scale, k;
        TurnExp(p, scale, lr, n);
        TurnScale(k, lr);
        if (__builtin_expect(AnyLaneOf<kIsaAvx2>(M(~attack & ~(k == n))), 0))
            TurnExp(p, scale, lr, k);
        const V la = (V)TurnLog((__m256d)yo);
        e = attack ? ya : p * scale;
        l = attack ? la : lr;
        if constexpr (!kInstant)
        {
            yc = attack ? ca : ca * scale;
            ye = attack ? ya : p;
        }
        if constexpr (kWidth == 2)
            _mm_storeu_pd(block + 2 * i, _mm256_castpd256_pd128((__m256d)e));
        else
            __builtin_memcpy(block + 4 * i, &e, sizeof e);
    }
    G.e = e;
    G.l = l;
    G.logValid = M{} - 1;
}

// Whether the turn follower can take a pass: finite levels and state (the logarithm's range), otherwise the
// group's general steps take it.
[[gnu::target("avx2")]] bool TurnsCanTake(const FollowGroup<4>& G, const double* block, int32_t values)
{
    const __m256d most = _mm256_set1_pd(1e300);
    __m256d ok = _mm256_and_pd(_mm256_cmp_pd((__m256d)G.e, most, _CMP_LE_OQ),
                               _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), (__m256d)G.l), most, _CMP_LE_OQ));
    int32_t i = 0;
    for (; i + 4 <= values; i += 4)
        ok = _mm256_and_pd(ok, _mm256_cmp_pd(_mm256_loadu_pd(block + i), most, _CMP_LE_OQ));
    bool rest = true;
    for (; i < values; ++i)
        rest &= block[i] <= 1e300;
    return rest && _mm256_movemask_pd(ok) == 15;
}

[[gnu::target("avx2,fma")]] void StepTurnsPass(FollowGroup<4>& G, int32_t m, double* block, const double* logs,
                                               bool instant, bool pair)
{
    if (pair)
    {
        if (instant)
            StepTurnsAvx2<2, true>(G, m, block, logs);
        else
            StepTurnsAvx2<2, false>(G, m, block, logs);
    }
    else if (instant)
        StepTurnsAvx2<4, true>(G, m, block, logs);
    else
        StepTurnsAvx2<4, false>(G, m, block, logs);
}

// Two lanes of m floats interleaved as doubles (out[2 i + k]), four samples at a time, and back.
[[gnu::target("avx2")]] void TurnPairIn(double* out, const float* a, const float* b, int32_t m)
{
    int32_t i = 0;
    for (; i + 4 <= m; i += 4)
    {
        const __m128 x = _mm_loadu_ps(a + i);
        const __m128 y = _mm_loadu_ps(b + i);
        _mm256_storeu_pd(out + 2 * i, _mm256_cvtps_pd(_mm_unpacklo_ps(x, y)));
        _mm256_storeu_pd(out + 2 * i + 4, _mm256_cvtps_pd(_mm_unpackhi_ps(x, y)));
    }
    for (; i < m; ++i)
    {
        out[2 * i] = double(a[i]);
        out[2 * i + 1] = double(b[i]);
    }
}

[[gnu::target("avx2")]] void TurnPairOut(float* a, float* b, const double* in, int32_t m)
{
    int32_t i = 0;
    for (; i + 4 <= m; i += 4)
    {
        const __m128 low = _mm256_cvtpd_ps(_mm256_loadu_pd(in + 2 * i));
        const __m128 high = _mm256_cvtpd_ps(_mm256_loadu_pd(in + 2 * i + 4));
        _mm_storeu_ps(a + i, _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(b + i, _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    for (; i < m; ++i)
    {
        a[i] = float(in[2 * i]);
        b[i] = float(in[2 * i + 1]);
    }
}
}

void ZDetectorFollow::Turns(const ZFollowerLane* lanes, int32_t laneCount, int32_t n)
{
    using V = GroupVectors<4>::V;
    for (int32_t first = 0; first < laneCount; first += 4)
    {
        const int32_t count = std::min(laneCount - first, int32_t(4));
        FollowGroup<4> G;
        IdleLane idle;
        alignas(32) float logs[4][kPass];
        G.attackMode = 3;
        G.releaseMode = 3;
        G.count = count;
        G.e = G.l = G.ca = G.cr = V{};
        G.low = V{} - HUGE_VAL;
        G.high = V{} + HUGE_VAL;
        G.logValid = GroupVectors<4>::M{};
        G.bounded = false;
        bool instant = true;
        for (int32_t k = 0; k < 4; ++k)
        {
            G.v[k] = idle.samples;
            G.lx[k] = idle.logs;
            G.channel[k] = nullptr;
            if (k >= count)
                continue;
            ZDetectorChannel& ch = *lanes[first + k].channel;
            G.channel[k] = &ch;
            G.e[k] = ch.envelope;
            G.ca[k] = ch.attackCoefficient;
            G.cr[k] = ch.releaseCoefficient;
            instant &= ch.attackCoefficient == 0.0;
            // A release's logarithm of the envelope, as the general steps take it when they come to one.
            G.l[k] = ch.logEnvelopeValid ? ch.logEnvelope : std::log(ch.envelope + 1e-15);
            G.logValid[k] = -1;
        }
        alignas(64) double block[2 * 4 * kPass];
        for (int32_t done = 0; done < n; done += kPass)
        {
            const int32_t m = std::min(n - done, kPass);
            for (int32_t k = 0; k < count; ++k)
            {
                G.v[k] = lanes[first + k].samples + done;
                ZDetectorKernels::LnOffset(logs[k], G.v[k], m, 1e-15f);
                G.lx[k] = logs[k];
            }
            // Up to two lanes in pairs of doubles (a lone lane beside the idle zeros).
            const bool pair = count <= 2;
            if (pair)
            {
                TurnPairIn(block, G.v[0], G.v[1], m);
                TurnPairIn(block + 4 * kPass, G.lx[0], G.lx[1], m);
            }
            else
            {
                TransposeIn<4>(block, G.v, m);
                TransposeIn<4>(block + 4 * kPass, G.lx, m);
            }
            if (TurnsCanTake(G, block, (pair ? 2 : 4) * m)) [[likely]]
            {
                StepTurnsPass(G, m, block, block + 4 * kPass, instant, pair);
                if (pair)
                    TurnPairOut(G.v[0], G.v[1], block, m);
                else
                    TransposeOut<4>(G.v, block, m);
            }
            else
                StepBatchAvx(&G, 1, m, block);
            if (count < 4)
                std::fill(idle.samples, idle.samples + m, 0.0f);
        }
        for (int32_t k = 0; k < count; ++k)
        {
            ZDetectorChannel& ch = *G.channel[k];
            ch.envelope = G.e[k];
            ch.logEnvelope = G.l[k];
            ch.logEnvelopeValid = G.logValid[k] != 0;
        }
    }
}

void ZDetectorFollow::Vector(const ZFollowerLane* lanes, int32_t laneCount, int32_t n, int32_t level)
{
    bool anyTurn = false;
    if (level >= ZVectorKernels::kLevelAvx2)
        for (int32_t k = 0; k < laneCount && !anyTurn; ++k)
            anyTurn = IsTurnLane(*lanes[k].detector);
    if (anyTurn)
    {
        // The turn follower's lanes apart; the rest as below.
        ZFollowerLane turns[ZLevelDetector::kFollowLanes];
        ZFollowerLane rest[ZLevelDetector::kFollowLanes];
        int32_t turnCount = 0;
        int32_t restCount = 0;
        for (int32_t k = 0; k < laneCount; ++k)
        {
            if (IsTurnLane(*lanes[k].detector))
                turns[turnCount++] = lanes[k];
            else
                rest[restCount++] = lanes[k];
        }
        if (turnCount > 0)
        {
            Turns(turns, turnCount, n);
            if (restCount == 0)
                return;
            lanes = rest;
            laneCount = restCount;
        }
    }
    // Eight lanes to a group once there are more lanes than one group of four holds: with the groups' state in
    // registers, one chain of eight lanes is shorter than two overlapping chains of four (measured).
    if (level >= ZVectorKernels::kLevelAvx512 && laneCount > 4)
        Groups<8>(lanes, laneCount, n, StepBatchAvx512);
    else if (level >= ZVectorKernels::kLevelAvx2)
        Groups<4>(lanes, laneCount, n, StepBatchAvx);
    else
        Groups<4>(lanes, laneCount, n, StepBatch);
}

#else
// Without the compiler's vector extensions the built-in curves take the scalar bank as well.
void ZDetectorFollow::Vector(const ZFollowerLane* lanes, int32_t laneCount, int32_t n, int32_t)
{
    Scalar(lanes, laneCount, n);
}
#endif

void ZLevelDetector::Follow(const ZFollowerLane* lanes, int32_t laneCount, int32_t n)
{
    FollowAtLevel(GetCPUFeatureLevel(), lanes, laneCount, n);
}

void ZLevelDetector::FollowAtLevel(int32_t level, const ZFollowerLane* lanes, int32_t laneCount, int32_t n)
{
    if (n <= 0)
        return;
    level = std::min(level, GetCPUFeatureLevel());
    // The lanes of the built-in curves run in the vector follower, the others in the scalar bank; lanes that all
    // run in the vector follower (most blocks) go to it as they are.
    bool allVector = laneCount <= kFollowLanes;
    for (int32_t k = 0; k < laneCount && allVector; ++k)
        allVector = ZDetectorFollow::IsVectorLane(*lanes[k].detector);
    if (allVector)
    {
        ZDetectorFollow::Vector(lanes, laneCount, n, level);
        return;
    }
    for (int32_t first = 0; first < laneCount; first += kFollowLanes)
    {
        const int32_t count = std::min(laneCount - first, kFollowLanes);
        ZFollowerLane vector[kFollowLanes];
        ZFollowerLane scalar[kFollowLanes];
        int32_t vectorCount = 0;
        int32_t scalarCount = 0;
        for (int32_t k = 0; k < count; ++k)
        {
            const ZFollowerLane& lane = lanes[first + k];
            if (ZDetectorFollow::IsVectorLane(*lane.detector))
                vector[vectorCount++] = lane;
            else
                scalar[scalarCount++] = lane;
        }
        if (vectorCount > 0)
            ZDetectorFollow::Vector(vector, vectorCount, n, level);
        if (scalarCount > 0)
            ZDetectorFollow::Scalar(scalar, scalarCount, n);
    }
}
