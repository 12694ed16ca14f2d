/*
 * Computes the gain a dynamics processor applies, from the detected level and a transfer curve.
 * Setup derives the mix factors and compiles the curves in a linear, square-root or logarithmic
 * domain. ComputeGain then cuts a block into pieces, lets the level detector replace the samples
 * by levels, and GainOfLevels replaces those by gains in the same buffer. ComputePieces does this
 * for several channels at once. Optional meters record levels and gains at the block offset, so
 * they must be grown to the block length before a piece is processed.
 */
#include "library/dsp/dynamics/ZDynamicsCore.h"

#include "library/kernels/ZArrayKernels.h"
#include "library/kernels/ZDetectorKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
// Compiled curve of a core: a curve without segments maps every level to itself.
double CurveAt(ZShapeCurve& curve, double x) { return curve.GetSegmentCount() > 0 ? curve.Evaluate(x) : x; }

double LinearGain(ZShapeCurve& curve, double x) { return CurveAt(curve, x) / x; }

// The curve's points were square-rooted by ConvertShape, so x is looked up by its root and the
// result squared back. For x = 0.25 and a curve giving 0.25 at 0.5, the gain is 0.0625 / 0.25 =
// 0.25.
double RootGain(ZShapeCurve& curve, double x)
{
    const double f = CurveAt(curve, std::sqrt(x));
    return f * f / x;
}

double LogGain(ZShapeCurve& curve, double x)
{
    // Near zero the logarithm runs off towards minus infinity and the division blows up, so such
    // levels get unity gain.
    if (x <= 1e-10)
        return 1.0;
    return std::exp(CurveAt(curve, std::log(x))) / x;
}

// Works in place: the caller's settings come out of Setup with converted points. Settings passed
// to Setup therefore need points in the linear domain, or they are converted twice.
void ConvertShape(ZCurveShape& shape, int32_t domain)
{
    const int32_t n = shape.GetPointCount();
    if (domain == 1)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            ZCurveShapePoint& p = shape.GetPoint(i);
            p.x = std::sqrt(p.x);
            p.y = std::sqrt(p.y);
        }
    }
    else if (domain == 2)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            ZCurveShapePoint& p = shape.GetPoint(i);
            // The floor keeps a point at 0 finite: ln(1e-30) is about -69.
            p.x = std::log(std::max(p.x, 1e-30));
            p.y = std::log(std::max(p.y, 1e-30));
        }
        // The ranges are widened before Validate clamps to them. With a range of 0 .. 1, a point
        // at ln(0.1) = -2.3 would be clamped to 0.
        shape.minX = -690.0;
        shape.maxX = 690.0;
        shape.minY = -690.0;
        shape.maxY = 690.0;
        shape.Validate();
    }
    // The second curve is built without force and would otherwise miss the changed points.
    if (domain != 0)
        shape.AdvanceChangeCounter();
}
}

// Grows but does not shrink, so a shorter block keeps the longer count. Capacity is rounded to a
// power of two from 3 up, so slowly rising block sizes do not reallocate each time.
void GrowSampleBuffer(ZMeterArray& buffer, int32_t n)
{
    if (n <= buffer.GetCount())
        return;
    if (n > buffer.GetCapacity())
        buffer.SetCapacity(n < 3 ? n : zarray_detail::PowerOfTwoAtOrAbove(n));
    buffer.SetCount(n);
}

ZDynamicsChannel& ZDetectorChannelArray::Append()
{
    // The array holds plain pointers and owns the records. A returned reference stays valid when
    // the array grows, since the pointers move and not the records.
    auto* record = new ZDynamicsChannel;
    const int32_t n = records_.GetCount() + 1;
    if (n > records_.GetCapacity())
        SetCapacity(n < 3 ? n : zarray_detail::PowerOfTwoAtOrAbove(n));
    records_.Add(record);
    return *record;
}

void ZDetectorChannelArray::SetCount(int32_t n, bool detach)
{
    const int32_t count = records_.GetCount();
    if (n > count)
        return;
    // Shrinks only; a negative n empties the array. With detach the records are not deleted, and
    // whoever still holds their pointers has to free them.
    const int32_t m = std::max(n, 0);
    for (int32_t i = count - 1; i >= m; --i)
    {
        if (!detach)
            delete records_[i];
        records_.RemoveAt(i);
    }
    const int32_t wanted = m < 3 ? m : zarray_detail::PowerOfTwoAtOrAbove(m);
    if (wanted != records_.GetCapacity())
        SetCapacity(wanted);
}

void ZDetectorChannelArray::SetCapacity(int32_t n) { records_.SetCapacity(std::max(n, records_.GetCount())); }

void ZDynamicsCore::Setup(ZDynamicsSettings& s)
{
    ZLevelDetector::Setup(s);
    wet = s.mix;
    dry = 1.0 - s.mix;
    inputGain = s.inputGain;
    outputGain = s.outputGain;

    // Has to run before the curves are converted: 1.0 is the 0 dB level only while the points are
    // linear.
    if (s.autoMakeup > 1e-8 && s.transferCurve.GetPointCount() >= 1)
    {
        // At a = 1 the output at level 1.0 (0 dB) is restored to 0 dB.
        makeupCurve_.Build(s.transferCurve, true);
        const double v = makeupCurve_.Evaluate(1.0);
        const double a = s.autoMakeup;
        // A curve value of 0.25 at 0 dB with a = 0.5 gives 0.5 / 0.25 + 0.5 = 2.5 times the output
        // gain. The floor of 1e-5 bounds the factor when the curve is at or below zero there.
        outputGain = s.outputGain * (a / std::max(v, 1e-5) + (1.0 - a));
    }
    // Gains and inversion act on the wet part; the dry part is added unscaled.
    const double e = inputGain * s.outputScale * outputGain;
    wetGain = s.invert ? -(wet * e) : wet * e;

    // Comes before the conversions because it clamps the domain, and they use the clamped value.
    SetCurveDomain(s.curveDomain);
    ConvertShape(s.transferCurve, curveDomain);
    if (s.useSecondCurve)
        ConvertShape(s.secondCurve, curveDomain);

    transferCurve.Build(s.transferCurve, true);
    if (s.useSecondCurve)
    {
        // An empty second curve takes over the transfer curve after conversion, so the points are
        // not converted again. Assign also gives it a new stamp, which makes the unforced Build
        // below run.
        if (s.secondCurve.GetPointCount() == 0)
            s.secondCurve.Assign(s.transferCurve);
        secondCurve.Build(s.secondCurve, false);
    }
}

// Covers the three curves Setup builds. Shapes of more than 31 points still gather their pieces on
// the heap during a build.
void ZDynamicsCore::ReserveCurves(int32_t pointCount)
{
    transferCurve.Reserve(pointCount);
    secondCurve.Reserve(pointCount);
    makeupCurve_.Reserve(pointCount);
}

void ZDynamicsCore::SetCurveDomain(int32_t domain)
{
    // Values outside the range take the nearest domain, so -1 becomes 0 and 7 becomes 2. The
    // function pointers set here serve single levels, while GainOfLevels switches on curveDomain
    // itself; a new domain has to be added in both places.
    curveDomain = std::min(std::max(domain, 0), 2);
    switch (curveDomain)
    {
    case 0:
        primaryGain = PrimaryGainLinear;
        secondaryGain = SecondaryGainLinear;
        break;
    case 1:
        primaryGain = PrimaryGainRoot;
        secondaryGain = SecondaryGainRoot;
        break;
    default:
        primaryGain = PrimaryGainLog;
        secondaryGain = SecondaryGainLog;
        break;
    }
}

void ZDynamicsCore::ReserveMeters(ZDynamicsChannel& channel, int32_t maxBlock) const
{
    if (maxBlock <= 0)
        return;
    // Rounds as GrowSampleBuffer does, so blocks up to maxBlock later raise the count without
    // allocating.
    const int32_t capacity = maxBlock < 3 ? maxBlock : zarray_detail::PowerOfTwoAtOrAbove(maxBlock);
    if (keepLevels)
        channel.levelMeter.Reserve(capacity);
    if (keepGains)
        channel.gainMeter.Reserve(capacity);
}

void ZDynamicsCore::ComputeGain(ZDynamicsChannel& channel, float* block, int32_t n)
{
    if (n <= 0)
        return;
    GrowMeters(channel, n);
    for (int32_t done = 0; done < n;)
    {
        // The limit comes from the stack scratch of kPiece floats in GainOfLevels. done doubles as
        // the position in the meters.
        const int32_t k = std::min(n - done, kPiece);
        ComputePiece(channel, block + done, k, done);
        done += k;
    }
}

void ZDynamicsCore::GrowMeters(ZDynamicsChannel& channel, int32_t n) const
{
    if (keepLevels)
        GrowSampleBuffer(channel.levelMeter, n);
    if (keepGains)
        GrowSampleBuffer(channel.gainMeter, n);
}

void ZDynamicsCore::ComputePiece(ZDynamicsChannel& channel, float* v, int32_t n, int32_t offset)
{
    ZLevelDetector::Process(channel, v, n);
    GainOfLevels(channel, v, n, offset);
}

void ZDynamicsCore::ComputePieces(ZDynamicsChannel* const* channels, float* const* v, int32_t count, int32_t n,
                                  int32_t offset)
{
    if (n <= 0 || count <= 0)
        return;
    // As ZLevelDetector::Process does for each piece (n <= kPiece: one piece): measure, follow, peak.
    ZFollowerLane lanes[kPieceLanes];
    // Channels past kPieceLanes are not processed, so a caller with more has to call again for the
    // rest. Unlike ComputeGain, this does not grow the meters.
    count = std::min(count, kPieceLanes);
    for (int32_t c = 0; c < count; ++c)
    {
        Measure(*channels[c], v[c], n);
        lanes[c] = ZFollowerLane{this, channels[c], v[c]};
    }
    Follow(lanes, count, n);
    for (int32_t c = 0; c < count; ++c)
    {
        // The peak is taken while v still holds levels; the next call overwrites them with gains.
        channels[c]->blockPeak = double(Peak(v[c], n));
        GainOfLevels(*channels[c], v[c], n, offset);
    }
}

void ZDynamicsCore::GainOfLevels(ZDynamicsChannel& channel, float* v, int32_t n, int32_t offset)
{
    if (keepLevels)
        platform::signal::Copy(channel.levelMeter.Items() + offset, v, n);

    // The gain of the curve at each level: output level over input level. A level of 0 stays finite.
    float t[kPiece];
    if (curveDomain == 1)
        // The sums copied aside on the way: their roots are taken in place, in the vector unit's widest form.
        for (int32_t i = 0; i < n; ++i)
        {
            // Turns a level of 0 into a tiny divisor, while levels above about 1e-7 are unchanged
            // in float precision.
            const float x = v[i] + 1e-15f;
            v[i] = x;
            t[i] = x;
        }
    else
        for (int32_t i = 0; i < n; ++i)
            v[i] += 1e-15f;
    // Building stores at least one segment even for an empty shape, so the branches without a
    // curve serve a transfer curve not built yet. Output then equals input and the gain is about
    // 1.
    const bool compiled = transferCurve.GetSegmentCount() > 0;
    switch (curveDomain)
    {
    case 0:
        if (compiled)
            transferCurve.EvaluateBlock(t, v, n);
        else
            platform::signal::Copy(t, v, n);
        break;
    case 1:
        ZDetectorKernels::Sqrt(t, n);
        if (compiled)
            transferCurve.EvaluateBlock(t, t, n);
        break;
    default:
        platform::signal::Ln(t, v, n);
        if (compiled)
            transferCurve.EvaluateBlock(t, t, n);
        platform::signal::Exp(t, t, n);
        break;
    }

    // The square of the root domain and the quotient in one pass: the same float steps, each rounded on its own,
    // as the passes one after the other. The mixes stay with the kernels (their multiply-adds fuse where the
    // machine has them).
    if (curveDomain == 1)
        for (int32_t i = 0; i < n; ++i)
            v[i] = (t[i] * t[i]) / v[i];
    else
        for (int32_t i = 0; i < n; ++i)
            v[i] = t[i] / v[i];

    const float w = float(wet);
    const float d = float(dry);
    // The meter gets the mixed gain without input, output and makeup gain or inversion, and must
    // be written before v is overwritten. With wet 0.75, dry 0.25 and a curve gain of 0.5 it shows
    // 0.625; with a wetGain of 1.5 the buffer gets 1.0.
    if (keepGains)
        ZVectorKernels::MulConstAddConst(channel.gainMeter.Items() + offset, v, n, w, d);
    ZVectorKernels::MulConstAddConst(v, v, n, float(wetGain), d);
}

// Keeps the detector running on silence without evaluating the curve; the gain meter reads 1
// throughout.
void ZDynamicsCore::ProcessSilence(ZDynamicsChannel& channel, int32_t n)
{
    if (n <= 0)
        return;
    if (keepLevels)
        GrowSampleBuffer(channel.levelMeter, n);
    if (keepGains)
    {
        GrowSampleBuffer(channel.gainMeter, n);
        platform::signal::Set(channel.gainMeter.Items(), n, 1.0f);
    }
    float zeros[kPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t k = std::min(n - done, kPiece);
        // Cleared again for each piece, because the detector leaves its levels in this buffer.
        platform::signal::Zero(zeros, k);
        ZLevelDetector::Process(channel, zeros, k);
        if (keepLevels)
            platform::signal::Copy(channel.levelMeter.Items() + done, zeros, k);
        done += k;
    }
}

// Unlike ProcessSilence this leaves the detector alone and just writes level 0 and gain 1.
// meterChannels is set even when n is 0.
void ZDynamicsCore::SetIdleMeters(ZDynamicsChannel& channel, int32_t n)
{
    meterChannels = 1;
    if (n <= 0)
        return;
    if (keepLevels)
    {
        GrowSampleBuffer(channel.levelMeter, n);
        platform::signal::Zero(channel.levelMeter.Items(), n);
    }
    if (keepGains)
    {
        GrowSampleBuffer(channel.gainMeter, n);
        platform::signal::Set(channel.gainMeter.Items(), n, 1.0f);
    }
}

// These take the core as a parameter so that SetCurveDomain can store them as plain function
// pointers.
double ZDynamicsCore::PrimaryGainLinear(ZDynamicsCore& core, double x) { return LinearGain(core.transferCurve, x); }

// While secondCurve has no segments, CurveAt returns the level itself and the gain is 1 for a
// non-zero x.
double ZDynamicsCore::SecondaryGainLinear(ZDynamicsCore& core, double x) { return LinearGain(core.secondCurve, x); }

double ZDynamicsCore::PrimaryGainRoot(ZDynamicsCore& core, double x) { return RootGain(core.transferCurve, x); }

double ZDynamicsCore::SecondaryGainRoot(ZDynamicsCore& core, double x) { return RootGain(core.secondCurve, x); }

double ZDynamicsCore::PrimaryGainLog(ZDynamicsCore& core, double x) { return LogGain(core.transferCurve, x); }

double ZDynamicsCore::SecondaryGainLog(ZDynamicsCore& core, double x) { return LogGain(core.secondCurve, x); }
