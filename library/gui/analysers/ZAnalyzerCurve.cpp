/*
 * Turns a linear 1024-point spectrum into what the views draw, in two stages that share curve_.
 * Update fetches and prefilters the spectrum, merges it into the peak hold when a decay is bound,
 * runs ProcessCurve on the result and records the maximum. For drawing, Normalize scales curve_ in
 * place and has to come before ComputeLevels, which copies it into levels_ as decibels mapped to 0
 * .. 1. SampleLevel reads levels_ with the sampler ChooseSampler picked, so both must have run for
 * the current plot.
 */
#include "library/gui/analysers/ZAnalyzerCurve.h"

#include <algorithm>
#include <cmath>

ZAnalyzerCurve::ZAnalyzerCurve() : peaks(&kNoPeaks) {}

void ZAnalyzerCurve::ProcessCurve(float* curve)
{
    if (bindings.Slope != nullptr)
    {
        // ln 10 / 20 * log2(1000) / 1024: the 1024 points span the log2(1000) octaves from 20 Hz to 20 kHz.
        const double s = *bindings.Slope;
        const double c = std::fabs(s) >= 1e-4 ? std::exp(s * 0.0011204639902226592) : 1.0;
        if (std::fabs(c - 1.0) >= 1e-10)
        {
            // The factor grows from 1 at point 0, so 20 Hz keeps its level: at 6 dB per octave c
            // is about 1.0067 and point 1023 gains nearly 60 dB.
            double factor = 1.0;
            for (int32_t i = 0; i < kPoints; ++i)
            {
                curve[i] = float(curve[i] * factor);
                factor *= c;
            }
        }
    }
    if (bindings.Gain != nullptr)
    {
        const float gain = float(std::exp(*bindings.Gain * 0.11512925464970228));
        for (int32_t i = 0; i < kPoints; ++i)
            curve[i] *= gain;
    }
    if (bindings.smoother != nullptr)
    {
        if (bindings.MaximizedSmoothing != nullptr && *bindings.MaximizedSmoothing)
            bindings.smoother->ProcessMaximum(curve, curve, kPoints);
        else
            bindings.smoother->ProcessAverage(curve, curve, kPoints);
    }
    int32_t bands = 0;
    if (bindings.bandCount != nullptr && *bindings.bandCount > 0)
        bands = *bindings.bandCount;
    else if (bindings.ViewType != nullptr && (*bindings.ViewType == 1 || *bindings.ViewType == 2))
        bands = *bindings.ViewType == 1 ? 30 : 10;
    if (bands <= 0)
        return;
    // More bands than points would leave some bands empty, with no maximum to take.
    bands = std::min(bands, kPoints);
    for (int32_t k = 0; k < bands; ++k)
    {
        // Integer bounds leave no gap or overlap: of 30 bands, band 0 covers points 0 to 33, band
        // 1 34 to 67 and band 29 989 to 1023.
        const int32_t first = k * kPoints / bands;
        const int32_t last = (k + 1) * kPoints / bands - 1;
        const float maximum = *std::max_element(curve + first, curve + last + 1);
        std::fill(curve + first, curve + last + 1, maximum);
    }
}

void ZAnalyzerCurve::Normalize()
{
    const bool force = bindings.GetNormalize();
    if (bindings.NormalizeAbove0 != nullptr && !*bindings.NormalizeAbove0 && !force)
        return;
    // An unbound NormalizeAbove0 counts as on, so a curve above 1 is still pulled down.
    const bool limit = bindings.NormalizeAbove0 == nullptr || *bindings.NormalizeAbove0;
    const bool useReference =
        bindings.normalizeReference != nullptr && (bindings.UsePeakMax == nullptr || *bindings.UsePeakMax);
    const float reference =
        useReference ? *bindings.normalizeReference : *std::max_element(curve_.begin(), curve_.end());
    if (!force && !(limit && reference > 1.0f))
        return;
    // The lower bound keeps a silent curve from dividing by zero; the scale never exceeds 10000.
    const float scale = 1.0f / std::max(reference, 1e-4f);
    for (float& v : curve_)
        v *= scale;
}

float ZAnalyzerCurve::Update()
{
    if (decay == nullptr)
    {
        FetchSpectrum(curve_.data());
        if (provider != nullptr)
            provider->ApplyPrefilter(curve_.data());
    }
    else
    {
        scratch_.fill(0.0f);
        FetchSpectrum(scratch_.data());
        if (provider != nullptr)
            provider->ApplyPrefilter(scratch_.data());
        const float fall = float(std::sqrt(*decay));
        for (int32_t i = 0; i < kPoints; ++i)
            hold_[size_t(i)] = std::max(hold_[size_t(i)] * fall, scratch_[size_t(i)]);
        // ProcessCurve works on a copy: run on hold_ itself, tilt and gain would pile up with each
        // update.
        curve_ = hold_;
    }
    ProcessCurve(curve_.data());
    peakLevel_ = *std::max_element(curve_.begin(), curve_.end());
    return peakLevel_;
}

void ZAnalyzerCurve::ComputeLevels()
{
    levels_ = curve_;
    ZSpectrumToDecibels(levels_.data());
    const double floor = provider != nullptr ? provider->RangeFloor : -80.0;
    // With a floor of -80 dB, -20 dB becomes (-20 + 80) / 80 = 0.75. The floor must be below 0,
    // being the divisor too.
    for (float& v : levels_)
        v = float(std::clamp((v - floor) / -floor, 0.0, 1.0));
}

void ZAnalyzerCurve::ChooseSampler(double visibleXMinimum, double visibleXMaximum, int32_t plotWidthPx)
{
    const double e = (visibleXMaximum - visibleXMinimum) * kPoints / double(std::max(plotWidthPx, 1));
    // Over the full range, 1024 pixels give e = 1 (Linear), 512 give 2 (PairMaximum) and 256 give
    // 4: five points around each position, so narrow peaks survive.
    sampler_ = e <= 1.0 ? Sampler::Linear : e <= 3.0 ? Sampler::PairMaximum : Sampler::WindowMaximum;
    halfWindow_ = sampler_ == Sampler::WindowMaximum ? int32_t(e) / 2 : 0;
}

float ZAnalyzerCurve::SampleLevel(double x) const
{
    const double position = (kPoints - 1) * x;
    // Stopping at 1022 keeps i + 1 inside the array; x = 1 still yields point 1023, with a
    // fraction of 1.
    const int32_t i = std::clamp(int32_t(position), 0, kPoints - 2);
    const float* l = levels_.data();
    switch (sampler_)
    {
    case Sampler::Linear:
        return float(l[i] + (position - i) * (l[i + 1] - l[i]));
    case Sampler::PairMaximum:
        return std::max(l[i], l[i + 1]);
    case Sampler::WindowMaximum:
        return *std::max_element(l + std::max(i - halfWindow_, 0), l + std::min(i + halfWindow_, kPoints - 1) + 1);
    }
    return 0.0f;
}

uint32_t ZAnalyzerCurve::LevelToColor(double level, const uint32_t* stops)
{
    // The top stop is reached at level 0.8 already; level 0.5 gives s = 2.5, about midway between
    // stops 2 and 3.
    const double s = std::clamp(5.0 * level, 0.0, 4.0);
    const int32_t k = std::min(int32_t(s), 3);
    const uint32_t t = uint32_t(std::rint((s - k) * 255.0));
    if (t == 255)
        return stops[k + 1];
    if (t == 0)
        return stops[k];
    const uint32_t lo = stops[k], hi = stops[k + 1];
    uint32_t out = 0;
    // Each byte over 256, not 255: two bytes of 255 blended at 128 give 254.
    for (int32_t shift = 0; shift < 32; shift += 8)
    {
        const uint32_t h = (hi >> shift) & 0xFFu, l = (lo >> shift) & 0xFFu;
        out |= (((h * t + l * (255 - t)) >> 8) & 0xFFu) << shift;
    }
    return out;
}
