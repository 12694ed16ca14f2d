#include "library/modules/reverb/algorithm/ZAlgorithmCrossoverLP.h"

#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"

#include <algorithm>
#include <cmath>

void ZLinearPhaseBands::Design(int32_t bands, ZCrossoverFilters& filters, int32_t taps)
{
    bandCount_ = bands;
    if (bands < 2)
        return;
    int32_t l = taps;
    if (l >= 3)
    {
        l = 1;
        while (l < taps)
            l <<= 1;
    }
    while (int32_t(filters_.size()) < bands)
        filters_.push_back(std::make_unique<ZFFTFilterDouble>());
    filters_.resize(size_t(bands));
    const int32_t m = l;
    ZBandFilterBank bank;
    bank.Prepare(bands, 0);
    fft_.divideInverse = true;
    fft_.SetSize(m);
    for (int32_t v = 0; v < bands; ++v)
    {
        ZFFTFilterDouble& filter = *filters_[size_t(v)];
        filter.ResizeKernel(l);
        double* kernel = filter.Kernel();
        std::fill(kernel, kernel + m, 0.0);
        kernel[0] = 1.0;
        filters.ProcessBandWithoutAllpass(bank, v, kernel, kernel, m);
        fft_.Forward(kernel);
        if (2 * m >= 8)
            for (int32_t k = 1; k < m / 2; ++k)
            {
                kernel[2 * k] = std::hypot(kernel[2 * k], kernel[2 * k + 1]);
                kernel[2 * k + 1] = 0.0;
            }
        fft_.Inverse(kernel);
        // Symmetric about sample 0; half a kernel later it is symmetric about its centre.
        std::swap_ranges(kernel, kernel + m / 2, kernel + m / 2);
        filter.PrepareSpectrum();
    }
}

int32_t ZAlgorithmCrossoverLP::KernelLengthFor(int32_t kernelAt48k, double sampleRate)
{
    const double e = std::nearbyint(sampleRate * 0.000020833333333333333 * double(kernelAt48k));
    const int64_t v = int64_t(std::clamp(e, 1.0, double(1 << 24)));
    int64_t f = v;
    if (v >= 3)
    {
        f = 1;
        while (f < v)
            f <<= 1;
    }
    return int32_t(std::abs(double(f - v)) < std::abs(double(f / 2 - v)) ? f : f / 2);
}

void ZAlgorithmCrossoverLP::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    ZAlgorithmCrossover::CountAutoValues(settings, counts);
    // Each band's kernel spectra and convolution blocks (measured: 160 bytes per band and kernel tap, per channel).
    counts.ownBytes += 160.0 * double(BandCount()) * double(KernelLengthFor(kernelAt48k_, settings.sampleRate));
}

void ZAlgorithmCrossoverLP::SetParameters(ZString text)
{
    const int64_t slope = ZAlgorithmValues::LeadingInteger(text);
    slope_ = slope > 120 ? 120 : slope < 13 ? 12 : int32_t(slope);
    const int32_t separator = text.Find(u';');
    if (separator < 0)
        return;
    text.Delete(0, separator + 1);
    if (text.Length() == 0)
        return;
    const int64_t kernel = ZAlgorithmValues::LeadingInteger(text);
    kernelAt48k_ = kernel > 8192 ? 8192 : kernel <= 64 ? 64 : int32_t(kernel);
    ReadFrequencies(text);
}

void ZAlgorithmCrossoverLP::Reset()
{
    ZAlgorithmSerial::Reset();
    for (auto& channel : stages_)
        for (auto& stage : channel)
            stage->Restart();
}

int32_t ZAlgorithmCrossoverLP::GetDelay(int32_t) const
{
    if (BandCount() < 2 || bands_.GetBandCount() < 2 || bands_.GetFilterCount() == 0)
        return 0;
    return bands_.Filter(0).GetLatency();
}

void ZAlgorithmCrossoverLP::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    children_.ConfigureAll(channel, context);
    const int32_t bands = BandCount();
    if (bands < 2 || channel < 0)
        return;
    const double rate = context.settings.sampleRate;
    DesignFilters(bands, rate);
    bands_.Design(bands, filters_, KernelLengthFor(kernelAt48k_, rate));
    ZAlgorithmBlock::GrowTo(stages_, channel);
    for (int32_t c = 0; c < int32_t(stages_.size()); ++c)
    {
        auto& list = stages_[size_t(c)];
        if (list.empty() && c != channel)
            continue;
        while (int32_t(list.size()) < bands)
            list.push_back(std::make_unique<ZFilterStage>());
        list.resize(size_t(bands));
        for (int32_t b = 0; b < bands; ++b)
            bands_.Filter(b).PrepareStage(*list[size_t(b)], kAlgorithmPiece);
    }
}

bool ZAlgorithmCrossoverLP::IsChannelReady(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(stages_.size()) && BandCount() >= 2 &&
           int32_t(stages_[size_t(channel)].size()) == BandCount() && bands_.GetBandCount() == BandCount();
}

void ZAlgorithmCrossoverLP::MakeBand(int32_t channel, int32_t band, const double* x, double* y, int32_t n)
{
    bands_.Filter(band).Process(*stages_[size_t(channel)][size_t(band)], x, y, n);
}
