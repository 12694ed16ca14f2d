/*
 * Folds a stream of equally long spectra into one curve, in one of four ways picked by number.
 * Setup fixes the sizes and has to come first; Add then takes one frame at a time, and GetResult
 * writes bins_ values without disturbing what is gathered. A Setup that leaves the sizes as they
 * are keeps the accumulation, while a new size clears it through Reset. The averages store sums
 * and divide on reading, the peaks store the answer itself.
 */
#include "library/dsp/analysis/ZSpectrumAverager.h"

#include "platform/signal/ZSignal.h"

#include <algorithm>

std::unique_ptr<ZSpectrumAverager> ZSpectrumAverager::Create(int32_t kind)
{
    switch (kind)
    {
    case 0:
        return std::make_unique<ZMovingSpectrumAverage>();
    case 1:
        return std::make_unique<ZSpectrumAverage>();
    case 2:
        return std::make_unique<ZDecayingSpectrumPeak>();
    // Kind 3 and every number outside 0 to 2 end here, so the result is never null.
    default:
        return std::make_unique<ZSpectrumPeakHold>();
    }
}

// ---- Moving average ----

void ZMovingSpectrumAverage::Setup(int32_t frames, int32_t fftSize, double)
{
    frames = std::max(frames, 1);
    const int32_t bins = std::max(fftSize / 2, 1);
    if (frames == frames_ && bins == bins_)
        return;
    frames_ = frames;
    bins_ = bins;
    sum_.SetCount(bins);
    ring_.SetCount(frames * bins);
    Reset();
}

void ZMovingSpectrumAverage::Reset()
{
    platform::signal::Zero(sum_.Items(), sum_.GetCount());
    platform::signal::Zero(ring_.Items(), ring_.GetCount());
    index_ = 0;
    filled_ = 0;
}

void ZMovingSpectrumAverage::Add(const float* spectrum)
{
    if (frames_ <= 0)
        return;
    // The sum trades the frame leaving the ring for the new one, so the cost does not grow with
    // the number of frames. Slots still unfilled hold the zeros of Reset and take nothing away.
    float* oldest = ring_.Items() + index_ * bins_;
    for (int32_t i = 0; i < bins_; ++i)
        sum_[i] += spectrum[i] - oldest[i];
    platform::signal::Copy(oldest, spectrum, bins_);
    index_ = (index_ + 1) % frames_;
    filled_ = std::min(filled_ + 1, frames_);
}

void ZMovingSpectrumAverage::GetResult(float* output) const
{
    if (filled_ == 0)
    {
        platform::signal::Set(output, bins_, kEmpty);
        return;
    }
    // Divided by the frames present, not by the ring's length: 3 frames in a ring of 8 are scaled
    // by 1/3.
    platform::signal::MulC(output, sum_.Items(), bins_, 1.0f / float(filled_));
}

// ---- Average of every non-silent frame ----

void ZSpectrumAverage::Setup(int32_t, int32_t fftSize, double)
{
    const int32_t bins = std::max(fftSize / 2, 1);
    if (bins == bins_)
        return;
    bins_ = bins;
    sum_.SetCount(bins);
    Reset();
}

void ZSpectrumAverage::Reset()
{
    platform::signal::Zero(sum_.Items(), sum_.GetCount());
    count_ = 0;
}

void ZSpectrumAverage::Add(const float* spectrum)
{
    // A frame counts only if its loudest bin reaches the threshold, so pauses do not pull the
    // average down. Linear magnitudes are never negative and therefore all pass.
    if (bins_ <= 0 || platform::signal::Max(spectrum, bins_) < kSilence)
        return;
    platform::signal::Add(sum_.Items(), sum_.Items(), spectrum, bins_);
    ++count_;
}

void ZSpectrumAverage::GetResult(float* output) const
{
    if (count_ == 0)
    {
        platform::signal::Set(output, bins_, kEmpty);
        return;
    }
    platform::signal::MulC(output, sum_.Items(), bins_, 1.0f / float(count_));
}

// ---- Decaying peak ----

void ZDecayingSpectrumPeak::Setup(int32_t, int32_t fftSize, double framesPerSecond)
{
    // Set ahead of the size check, so a new frame rate takes effect without clearing the held
    // curve. The fall is one unit per second at any rate: 0.05 per frame at 20 frames per second.
    step_ = framesPerSecond > 0.0 ? float(-1.0 / framesPerSecond) : 0.0f;
    const int32_t bins = std::max(fftSize / 2, 1);
    if (bins == bins_)
        return;
    bins_ = bins;
    held_.SetCount(bins);
    Reset();
}

// Far below ln(1e-10), about -23, so the first frame replaces it. Until then GetResult answers
// -400, not kEmpty.
void ZDecayingSpectrumPeak::Reset() { platform::signal::Set(held_.Items(), held_.GetCount(), -400.0f); }

void ZDecayingSpectrumPeak::Add(const float* spectrum)
{
    for (int32_t i = 0; i < bins_; ++i)
        held_[i] = std::max(held_[i] + step_, spectrum[i]);
}

void ZDecayingSpectrumPeak::GetResult(float* output) const { platform::signal::Copy(output, held_.Items(), bins_); }

// ---- Peak hold ----

void ZSpectrumPeakHold::Setup(int32_t, int32_t fftSize, double)
{
    const int32_t bins = std::max(fftSize / 2, 1);
    if (bins == bins_)
        return;
    bins_ = bins;
    held_.SetCount(bins);
    Reset();
}

void ZSpectrumPeakHold::Reset() { platform::signal::Set(held_.Items(), held_.GetCount(), -400.0f); }

void ZSpectrumPeakHold::Add(const float* spectrum)
{
    for (int32_t i = 0; i < bins_; ++i)
        held_[i] = std::max(held_[i], spectrum[i]);
}

void ZSpectrumPeakHold::GetResult(float* output) const { platform::signal::Copy(output, held_.Items(), bins_); }
