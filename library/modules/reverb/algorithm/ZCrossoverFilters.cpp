#include "library/modules/reverb/algorithm/ZCrossoverFilters.h"

#include "library/dsp/filters/ZButterworth.h"
#include "library/dsp/filters/ZFilterDesign.h"

#include <algorithm>

void ZBandFilterBank::Prepare(int32_t bands, int32_t maxBlock)
{
    if (bands != bandCount_)
    {
        blocks_.assign(size_t(4) * size_t(bands) * size_t(bands), StateBlock());
        bandCount_ = bands;
    }
    if (int32_t(work_.size()) < maxBlock)
        work_.assign(size_t(maxBlock), 0.0);
}

void ZBandFilterBank::Clear() { std::fill(blocks_.begin(), blocks_.end(), StateBlock()); }

int32_t ZCrossoverFilters::OrderCode(int32_t slope)
{
    if (slope < 12)
        return 0;
    if (slope < 24)
        return 2;
    return std::min(slope / 24 + 2, 7);
}

void ZCrossoverFilters::Design(int32_t bands, const double* frequenciesHz, double sampleRateHz, int32_t orderCode)
{
    bands_ = std::clamp(bands, 0, kMaxBands);
    orderCode_ = orderCode;
    sections_ = orderCode >= 3 ? orderCode - 2 : 1;
    const int32_t crossovers = std::max(0, bands_ - 1);
    highPass_.resize(size_t(crossovers));
    lowPass_.resize(size_t(crossovers));
    allPass_.resize(size_t(crossovers));
    const double* qualities = ButterworthQualities(sections_);
    for (int32_t i = 0; i < crossovers; ++i)
    {
        const double f = std::min(frequenciesHz[i], 0.499 * sampleRateHz);
        const size_t k = size_t(i);
        if (orderCode == 0)
        {
            // The bilinear pair: the high-pass is one minus the low-pass, so the two add up to exactly 1.
            ZFilterDesign::Design(lowPass_[k][0], ZFilterType::LowPass6Bilinear, 0.0, f, sampleRateHz, 0.7071);
            ZFilterDesign::Design(highPass_[k][0], ZFilterType::HighPass6Bilinear, 0.0, f, sampleRateHz, 0.7071);
        }
        else if (orderCode == 2)
        {
            ZFilterDesign::Design(lowPass_[k][0], ZFilterType::LowPass, 0.0, f, sampleRateHz, 0.5);
            ZFilterDesign::Design(highPass_[k][0], ZFilterType::HighPass, 0.0, f, sampleRateHz, 0.5);
            ZFilterDesign::Design(allPass_[k][0], ZFilterType::AllPass6, 0.0, f, sampleRateHz, 0.5);
        }
        else
            for (int32_t s = 0; s < sections_; ++s)
            {
                const size_t j = size_t(s);
                ZFilterDesign::Design(lowPass_[k][j], ZFilterType::LowPass, 0.0, f, sampleRateHz, qualities[s]);
                ZFilterDesign::Design(highPass_[k][j], ZFilterType::HighPass, 0.0, f, sampleRateHz, qualities[s]);
                ZFilterDesign::Design(allPass_[k][j], ZFilterType::AllPass, 0.0, f, sampleRateHz, qualities[s]);
            }
    }
}

void ZCrossoverFilters::Run(Cascade& cascade, ZBandFilterBank::StateBlock& states, const double* source,
                            double* destination, int32_t n)
{
    ZVectorKernels::BiquadCascadeDouble(cascade.data(), states.data(), sections_, source, destination, n, false);
}

void ZCrossoverFilters::RunList(ZBandFilterBank& bank, int32_t v, const double* source, double* destination, int32_t n)
{
    const int32_t b = bands_;
    const bool twice = orderCode_ >= 3;
    const double* from = source;
    auto step = [&](Cascade& cascade, int32_t block)
    {
        Run(cascade, bank.Block(block), from, destination, n);
        from = destination;
    };
    if (v >= 1)
    {
        step(highPass_[size_t(v - 1)], 4 * v * b);
        if (twice)
            step(highPass_[size_t(v - 1)], 4 * v * b + 1);
    }
    for (int32_t j = v; j <= b - 2; ++j)
    {
        step(lowPass_[size_t(j)], (4 * v + 2) * b + j);
        if (twice)
            step(lowPass_[size_t(j)], (4 * v + 3) * b + j);
    }
    if (from == source)
        std::copy(source, source + n, destination);
    if (orderCode_ == 2 && (v & 1) != 0)
        for (int32_t i = 0; i < n; ++i)
            destination[i] = -destination[i];
}

void ZCrossoverFilters::ProcessBand(ZBandFilterBank& bank, int32_t v, const double* source, double* destination,
                                    int32_t n)
{
    const int32_t b = bands_;
    if (n <= 0)
        return;
    if (bank.GetBandCount() != b || bank.GetWorkSize() < n || v < 0 || v >= b)
    {
        std::fill(destination, destination + n, 0.0);
        return;
    }
    double* work = bank.Work();
    if (orderCode_ == 0)
    {
        if (v >= 1)
            Run(highPass_[size_t(v - 1)], bank.Block(4 * (v - 1) * b), v == 1 ? source : work, work, n);
        if (v < b - 1)
            Run(lowPass_[size_t(v)], bank.Block((4 * v + 2) * b), v == 0 ? source : work, destination, n);
        else
            std::copy(work, work + n, destination);
        return;
    }
    if (v >= 2)
        Run(allPass_[size_t(v - 2)], bank.Block((4 * v + 1) * b + v - 2), v == 2 ? source : work, work, n);
    RunList(bank, v, v >= 2 ? work : source, destination, n);
}

void ZCrossoverFilters::ProcessBandWithoutAllpass(ZBandFilterBank& bank, int32_t v, const double* source,
                                                  double* destination, int32_t n)
{
    if (n <= 0)
        return;
    if (bank.GetBandCount() != bands_ || v < 0 || v >= bands_)
    {
        std::fill(destination, destination + n, 0.0);
        return;
    }
    RunList(bank, v, source, destination, n);
}
