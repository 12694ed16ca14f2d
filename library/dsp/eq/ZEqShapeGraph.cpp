/*
 * Draws an equaliser's response from a private copy of its design. TakeSnapshot copies the
 * designed sections and cascades under the equaliser's lock, after any pending redesign, and
 * GetResponseDB then evaluates the copies without it. The curve class turns the result into one
 * point per pixel column. UpdateMapping has to run before Paint, because ComputeCurve relies on
 * the plot edges, offsets and scales it leaves behind.
 */
#include "library/dsp/eq/ZEqShapeGraph.h"

#include "library/core/ZException.h"
#include "library/dsp/common/ZComplex.h"
#include "library/dsp/eq/ZEqualizer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kDbPerNeper = 8.685889638065037;  // 20 / ln 10
// log10 of 20 Hz and of 20000 Hz, so the full axis spans three decades.
constexpr double kLogMin = 1.3010299956639813;
constexpr double kLogMax = 4.301029995663981;

// H(z) of a section at the given powers of z^-1: (b0 + b1 z1 + b2 z2) / (1 - a1 z1 - a2 z2).
ZComplex SectionResponse(const ZFilterCoefficients& c, const ZComplex& z1, const ZComplex& z2)
{
    ZComplex num{c.b0 + c.b1 * z1.re + c.b2 * z2.re, c.b1 * z1.im + c.b2 * z2.im};
    // The feedback terms are subtracted, so a1 and a2 are stored with the sign they have when
    // added in the recursion.
    const ZComplex den{1.0 - c.a1 * z1.re - c.a2 * z2.re, -c.a1 * z1.im - c.a2 * z2.im};
    ZComplex::Divide(num, den);
    return num;
}

void CopyDesign(ZFilterCoefficients& to, const ZFilterCoefficients& from)
{
    to = from;  // design terms and coefficients; the fused pair record stays with the original
    to.changed = 1;
}
}

void EqShapeGraph::Paint()
{
    ZContainExceptions("EqShapeGraph::Paint", [&] { TakeSnapshot(); });
}

bool EqShapeGraph::TakeSnapshot()
{
    ZEqualizer* eq = equalizer_;
    if (!eq)
        return false;
    const double rate = eq->sampleRate;
    // Written as a negation so that a NaN rate is refused too. An early return leaves the previous
    // snapshot untouched, and the curve's Paint, which ignores the result, computes from that.
    if (!(rate >= 1.0))
        return false;
    sampleRate_ = rate;
    // Exclusive because Update may run below, and held until the return so that sections, mode and
    // cascades are all copied from one design.
    ZLockGuard guard = ZLockGuard::ZLockGuardOptional(eq->lock, kLockWait | kLockExclusive);
    if (eq->recompute)
    {
        eq->recompute = false;
        eq->Update();
    }
    logNyquist_ = std::log10(sampleRate_ * 0.5);
    // The list can hold more sections than the design uses; those past sectionsInUse are not part
    // of the response.
    const int32_t available = eq->sectionsInUse < eq->sections.GetCount() ? eq->sectionsInUse : eq->sections.GetCount();
    // Never shrinks, so the copies are reused by later snapshots. The valid ones are therefore the
    // first count_, not the whole list.
    copies_.SetCount(available, false);
    int32_t d = 0;
    const bool soloOn = soloBand_ != nullptr;
    for (int32_t i = 0; i < available; ++i)
    {
        const ZEqualizerSection& section = eq->sections[i];
        const ZEqBand* band = section.band;
        // A solo graph takes nothing while its band is disabled or muted; count_ is then 0 and
        // GetResponseDB gives a flat 0 dB. Without solo, sections that have no band are skipped.
        bool take;
        if (!soloOn)
            take = band != nullptr && !band->mute;
        else
            take = band == soloBand_ && soloBand_->enabled && !soloBand_->mute;
        if (!take)
            continue;
        copies_.SetCount(d + 1, false);
        ZEqualizerSection& copy = copies_[d];
        CopyDesign(copy.coefficients, section.coefficients);
        copy.left = section.left;
        copy.right = section.right;
        copy.band = section.band;
        ++d;
    }
    count_ = d;
    alternativeMode_ = eq->alternativeMode;
    // May stay stale outside the alternative mode, since GetResponseDB tests alternativeMode_
    // before reading it.
    if (eq->alternativeMode)
        combinationMode_ = eq->modeValue;

    // These cascades belong to the equaliser as a whole, so a solo graph keeps both flags off and
    // shows its band alone.
    highPassPresent_ = false;
    lowPassPresent_ = false;
    if (!soloOn)
    {
        highPassPresent_ = eq->highPassActive;
        if (highPassPresent_)
        {
            for (int32_t k = 0; k < ZFilterStateBlock10::kCapacity; ++k)
                CopyDesign(highPass_[k], eq->highPass[k]);
            highPass_.count = eq->highPass.count;
        }
        lowPassPresent_ = eq->lowPassActive;
        if (lowPassPresent_)
        {
            for (int32_t k = 0; k < ZFilterStateBlock10::kCapacity; ++k)
                CopyDesign(lowPass_[k], eq->lowPass[k]);
            lowPass_.count = eq->lowPass.count;
        }
    }
    cascadePresent_ = highPassPresent_ || lowPassPresent_;
    return true;
}

double EqShapeGraph::GetResponseDB(double x) const
{
    if (soloBand_ && count_ == 0)
        return 0.0;
    // The same -200 dB that the 1e-10 floor at the end yields, so the curve has one lowest value.
    if (x >= logNyquist_)
        return -200.0;
    double a = 1.0;
    if (count_ > 0 || cascadePresent_)
    {
        // Angle per sample, 2 pi f / rate: x = 3 (1000 Hz) at 48000 Hz gives 0.1309. z1 and z2 are
        // the first and second powers of 1/e^(jw), computed once for all sections.
        const double w = 6.283185307179586 * std::pow(10.0, x) / sampleRate_;
        const ZComplex e{std::cos(w), std::sin(w)};
        ZComplex z1{1.0, 0.0};
        ZComplex::Divide(z1, e);
        ZComplex z2{1.0, 0.0};
        ZComplex::Divide(z2, e * e);
        const int32_t channel = channel_ & 1;
        if (count_ > 0)
        {
            if (alternativeMode_ && combinationMode_ != 0)
            {
                // Sections in parallel are summed as complex values, because their phases decide
                // how they add; one that skips this channel counts as a plain 1. Two unity
                // sections sum to 2: mode 2 keeps that, about +6 dB, and other modes divide by the
                // count, back to 0 dB.
                ZComplex sum;
                for (int32_t i = 0; i < count_; ++i)
                {
                    const ZEqualizerSection& s = copies_[i];
                    sum = sum + (s.AppliesTo(channel) ? SectionResponse(s.coefficients, z1, z2) : ZComplex{1.0, 0.0});
                }
                a = sum.Magnitude();
                if (combinationMode_ != 2)
                    a /= double(count_);
            }
            else
            {
                // In series the magnitudes simply multiply, so phase can be dropped section by
                // section.
                for (int32_t i = 0; i < count_; ++i)
                {
                    const ZEqualizerSection& s = copies_[i];
                    if (s.AppliesTo(channel))
                        a *= SectionResponse(s.coefficients, z1, z2).Magnitude();
                }
            }
        }
        const auto cascade = [&](bool present, const ZFilterStateBlock10& block)
        {
            if (!present)
                return;
            ZComplex product{1.0, 0.0};
            // Clamped because count sets how far the fixed-size block is indexed. No channel test
            // follows: the cascades apply to left and right alike.
            const int32_t n = std::clamp(block.count, 0, ZFilterStateBlock10::kCapacity);
            for (int32_t k = 0; k < n; ++k)
                product = product * SectionResponse(block[k], z1, z2);
            a *= product.Magnitude();
        };
        cascade(highPassPresent_, highPass_);
        cascade(lowPassPresent_, lowPass_);
    }
    return std::log(std::max(a, 1e-10)) * kDbPerNeper;
}

void EqShapeGraphCurve::GetDecibelRange(double& minimum, double& maximum) const
{
    const ZEqualizer* eq = GetEqualizer();
    if (!eq)
    {
        minimum = -24.0;
        maximum = 24.0;
        return;
    }
    if (eq->symmetricRangeOn)
    {
        const double r = eq->symmetricRange ? *eq->symmetricRange : 24.0;
        minimum = -r;
        maximum = r;
        return;
    }
    minimum = eq->rangeMinimum;
    maximum = eq->rangeMaximum;
}

int32_t EqShapeGraphCurve::UpdateMapping(const ZGraphViewport& v)
{
    GetDecibelRange(dbMinimum, dbMaximum);
    const double axis = kLogMax - kLogMin;
    double start = kLogMin;
    double width = axis;
    if (flags & kGraphFollowsHorizontalView)
    {
        // The visible edges are fractions of the full axis: 1/3 to 2/3 starts at 2.301 (200 Hz)
        // and spans one decade, so a plot 900 pixels wide gets 900 pixels per decade instead of
        // 300.
        start = kLogMin + v.visibleX0 * axis;
        width = (v.visibleX1 - v.visibleX0) * axis;
    }
    xOffset = -start;
    leftPixel = v.plotLeft;
    pixelsPerDecade = double(v.plotRight - v.plotLeft) / width;
    decadesPerPixel = 1.0 / pixelsPerDecade;

    const double range = dbMaximum - dbMinimum;
    double y0 = 0.0;
    double y1 = 1.0;
    if (flags & kGraphFollowsVerticalView)
    {
        y0 = v.visibleY0;
        y1 = v.visibleY1;
    }
    const double t = dbMinimum + y0 * range;
    const double span = (y1 - y0) * range;
    dbOffset = -t;
    bottomPixel = v.plotBottom;
    // Negative when the top row has the smaller number, so louder is higher. With -24 to 24 dB,
    // plotTop 0 and plotBottom 480 it is -10, and 0 dB lands on row (0 + 24) * -10 + 480 = 240.
    pixelsPerDb = double(v.plotTop - v.plotBottom) / span;
    dbPerPixel = span / double(v.plotTop - v.plotBottom);
    inverseAxisSpan = 1.0 / axis;
    inverseDbSpan = 1.0 / range;
    plotLeft = v.plotLeft;
    plotRight = v.plotRight;
    return v.plotBottom - v.plotTop;
}

void EqShapeGraphCurve::Paint()
{
    ZContainExceptions("EqShapeGraph::Paint",
                       [&]
                       {
                           // Comes first, as the curve is computed from the copies; if it throws,
                           // ComputeCurve is skipped and curve_ keeps its points.
                           TakeSnapshot();
                           ComputeCurve();
                       });
}

void EqShapeGraphCurve::ComputeCurve()
{
    GetDecibelRange(dbMinimum, dbMaximum);
    // Both edge columns are included: 100 to 102 gives three points, and an empty plot gives none.
    const int32_t columns = plotRight > plotLeft ? plotRight - plotLeft + 1 : 0;
    curve_.resize(size_t(columns));
    for (int32_t i = 0; i < columns; ++i)
    {
        const int32_t column = plotLeft + i;
        const double v = GetResponseDB(double(column - plotLeft) * decadesPerPixel - xOffset);
        // Limited to the full range, not the visible part, so a vertically zoomed curve can run
        // outside the plot. The -200 dB at Nyquist ends up at dbMinimum.
        const double clamped = std::clamp(v, dbMinimum, dbMaximum);
        curve_[size_t(i)] = {double(column), (clamped + dbOffset) * pixelsPerDb + bottomPixel};
    }
}

double EqShapeGraphCurve::GetBaselineRow() const
{
    // Same mapping as the curve's points, but rounded to a whole pixel row.
    return std::rint((baselineDb + dbOffset) * pixelsPerDb + bottomPixel);
}
