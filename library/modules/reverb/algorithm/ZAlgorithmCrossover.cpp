#include "library/modules/reverb/algorithm/ZAlgorithmCrossover.h"

#include "library/modules/reverb/algorithm/ZAlgorithmNodeValues.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

ZAlgorithmCrossover::ZAlgorithmCrossover() : frequencies_(size_t(ZCrossoverFilters::kMaxBands), -1.0) {}

void ZAlgorithmCrossover::CountAutoValues(const ZAlgorithmSettings& settings, ZAutoValueCounts& counts)
{
    ZAlgorithmSerial::CountAutoValues(settings, counts);
    // Two pieces per band and one more for the input, per channel.
    counts.ownBytes += double(2 * BandCount() + 1) * double(kAlgorithmPiece) * double(sizeof(float));
}

void ZAlgorithmCrossover::SetParameters(ZString text)
{
    const int64_t slope = ZAlgorithmValues::LeadingInteger(text);
    slope_ = slope > 120 ? 120 : slope < 7 ? 6 : int32_t(slope);
    ReadFrequencies(text);
}

void ZAlgorithmCrossover::ReadFrequencies(ZString& text)
{
    for (int32_t count = 0; count < ZCrossoverFilters::kMaxBands;)
    {
        const int32_t separator = text.Find(u';');
        if (separator < 0)
            break;
        text.Delete(0, separator + 1);
        if (text.Length() == 0)
            break;
        double value = text.ToDouble();
        if (!std::isfinite(value))
            value = 0.0;
        frequencies_[size_t(count++)] = std::clamp(value, 20.0, 20000.0);
    }
}

void ZAlgorithmCrossover::Reset()
{
    ZAlgorithmSerial::Reset();
    for (ZBandFilterBank& bank : banks_)
        bank.Clear();
}

int32_t ZAlgorithmCrossover::GetDelay(int32_t) const { return 0; }

void ZAlgorithmCrossover::DesignFilters(int32_t bands, double sampleRate)
{
    int32_t first = -1;
    for (int32_t i = 0; i <= bands - 2 && first < 0; ++i)
        if (frequencies_[size_t(i)] < 0.0)
            first = i;
    if (first >= 0)
    {
        constexpr double kLog20 = 1.3010299956639813;
        constexpr double kLog20k = 4.301029995663981;
        const double start = first == 0 ? kLog20 : std::log10(frequencies_[size_t(first - 1)]);
        for (int32_t k = first; k <= bands - 2; ++k)
            frequencies_[size_t(k)] =
                std::pow(10.0, start + double(k - first + 1) * (kLog20k - start) / double(bands - first));
    }
    filters_.Design(bands, frequencies_.data(), sampleRate, ZCrossoverFilters::OrderCode(slope_));
}

void ZAlgorithmCrossover::Configure(int32_t channel, ZAlgorithmBuildContext& context)
{
    children_.ConfigureAll(channel, context);
    const int32_t bands = BandCount();
    if (bands < 2 || channel < 0)
        return;
    DesignFilters(bands, context.settings.sampleRate);
    ZAlgorithmBlock::GrowTo(banks_, channel);
    banks_[size_t(channel)].Prepare(bands, kAlgorithmPiece);
}

bool ZAlgorithmCrossover::IsChannelReady(int32_t channel) const
{
    return channel >= 0 && channel < int32_t(banks_.size()) && banks_[size_t(channel)].GetBandCount() == BandCount();
}

void ZAlgorithmCrossover::MakeBand(int32_t channel, int32_t band, const double* x, double* y, int32_t n)
{
    filters_.ProcessBand(banks_[size_t(channel)], band, x, y, n);
}

void ZAlgorithmCrossover::ProcessChannel(int32_t channel, const float* input, float* output, int32_t n)
{
    const int32_t bands = BandCount();
    if (bands == 0 || n <= 0)
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    if (bands == 1)
    {
        children_[0].ProcessChannel(channel, input, output, n);
        return;
    }
    if (!IsChannelReady(channel))
    {
        ZAlgorithmBlock::Copy(input, output, n);
        return;
    }
    alignas(32) float sum[kAlgorithmPiece];
    alignas(32) float band[kAlgorithmPiece];
    alignas(32) double x[kAlgorithmPiece];
    alignas(32) double y[kAlgorithmPiece];
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(kAlgorithmPiece, n - done);
        platform::signal::Convert(x, input + done, piece);
        for (int32_t b = 0; b < bands; ++b)
        {
            MakeBand(channel, b, x, y, piece);
            platform::signal::Convert(band, y, piece);
            if (b == 0)
                children_[0].ProcessChannel(channel, band, sum, piece);
            else
            {
                children_[b].ProcessChannel(channel, band, band, piece);
                platform::signal::Add(sum, sum, band, piece);
            }
        }
        platform::signal::Copy(output + done, sum, piece);
        done += piece;
    }
}

void ZAlgorithmCrossover::Process(const float* const* inputs, float* const* outputs, int32_t n, int32_t channels)
{
    if (!multiChannel_)
    {
        for (int32_t c = 0; c < channels; ++c)
            ProcessChannel(c, inputs[c], outputs[c], n);
        return;
    }
    const int32_t bands = BandCount();
    if (bands == 0 || n <= 0)
    {
        ZAlgorithmBlock::CopyChannels(inputs, outputs, n, channels);
        return;
    }
    if (bands == 1)
    {
        children_[0].Process(inputs, outputs, n, channels);
        return;
    }
    const int32_t joint = ZAlgorithmBlock::JointChannels(channels, [&](int32_t c) { return IsChannelReady(c); });
    for (int32_t c = joint; c < channels; ++c)
        ZAlgorithmBlock::Copy(inputs[c], outputs[c], n);
    if (joint == 0)
        return;
    // The piece is shared out between the channels so that the stack blocks stay at kAlgorithmPiece samples.
    const int32_t share = kAlgorithmPiece / joint;
    alignas(32) float sums[kAlgorithmPiece];
    alignas(32) float bandBlocks[kAlgorithmPiece];
    alignas(32) double x[kAlgorithmPiece];
    alignas(32) double y[kAlgorithmPiece];
    float* sumPointers[kAlgorithmMaxChannels];
    float* bandPointers[kAlgorithmMaxChannels];
    for (int32_t c = 0; c < joint; ++c)
    {
        sumPointers[c] = sums + c * share;
        bandPointers[c] = bandBlocks + c * share;
    }
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(share, n - done);
        for (int32_t b = 0; b < bands; ++b)
        {
            for (int32_t c = 0; c < joint; ++c)
            {
                platform::signal::Convert(x, inputs[c] + done, piece);
                MakeBand(c, b, x, y, piece);
                platform::signal::Convert(bandPointers[c], y, piece);
            }
            if (b == 0)
                children_[0].Process(bandPointers, sumPointers, piece, joint);
            else
            {
                children_[b].Process(bandPointers, bandPointers, piece, joint);
                for (int32_t c = 0; c < joint; ++c)
                    platform::signal::Add(sumPointers[c], sumPointers[c], bandPointers[c], piece);
            }
        }
        for (int32_t c = 0; c < joint; ++c)
            platform::signal::Copy(outputs[c] + done, sumPointers[c], piece);
        done += piece;
    }
}
