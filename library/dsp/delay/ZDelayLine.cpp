#include "library/dsp/delay/ZDelayLine.h"

#include "library/dsp/common/ZStretch.h"
#include "library/dsp/resampling/ZSincTable.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

namespace
{
// Delays of this length and more give memory back when they shrink; shorter ones keep their storage so that
// a delay moving back and forth does not re-allocate.
constexpr int32_t kShrinkStorageFrom = 1250000;
// Reservations beyond this many samples are cut to it (twice it must fit the storage's count).
constexpr int32_t kLargestReservation = 1 << 29;
constexpr int32_t kScratch = 128;
constexpr int32_t kSmallChunk = 16;
constexpr int32_t kSincHalfTaps = 18;

// The sinc kernel at a distance of t samples (0 <= t < 19), linear between the table's entries.
inline double SincAt(double t)
{
    const double x = t * double(kSincStepsPerSample);
    const int32_t i = int32_t(x);
    const double f = x - double(i);
    return kSincTable[i] + (kSincTable[i + 1] - kSincTable[i]) * f;
}
}

void ZDelayLine::Free()
{
    reserved_ = 0;
    storage_.Free();
    delay_ = 0;
    requested_ = 0;
    position_ = 0;
}

void ZDelayLine::Clear()
{
    // A line not in use holds zeros already (a fresh one, or one cleared before).
    if (delay_ > 0 || requested_ != 0)
        platform::signal::Zero(storage_.Items(), storage_.GetCount());
    delay_ = 0;
    requested_ = 0;
    position_ = 0;
}

void ZDelayLine::Reserve(int32_t n)
{
    n = std::clamp(n, 1, kLargestReservation);
    if (n <= reserved_)
        return;
    // A changed delay first lines the ring up, which holds the position and the delay side by side.
    storage_.Reserve(zarray_detail::PowerOfTwoAtOrAbove(2 * n));
    reserved_ = n;
}

bool ZDelayLine::SetDelay(int32_t samples)
{
    requested_ = samples;
    const int32_t d = samples >= 2 ? samples : 1;
    if (d == delay_)
        return false;
    Linearize();
    const int32_t old = delay_;
    if (old < d)
    {
        if (storage_.GetCount() < d)
            storage_.AppendFill(d - storage_.GetCount(), 0.0f);
        StretchSamples(storage_.Items(), old, d);
    }
    else
    {
        StretchSamples(storage_.Items(), old, d);
        if (d >= kShrinkStorageFrom && d > reserved_)
        {
            reserved_ = 0;
            storage_.SetCount(d);  // fits the capacity to the next power of two
        }
    }
    delay_ = d;
    return true;
}

bool ZDelayLine::SetLength(int32_t n)
{
    if (n == delay_)
        return false;
    requested_ = n;
    const int32_t length = n >= 1 ? n : 1;
    delay_ = length;
    storage_.SetCount(length);
    position_ = 0;
    return true;
}

void ZDelayLine::Linearize()
{
    if (position_ <= 0)
        return;
    const int32_t needed = position_ + delay_;
    if (storage_.GetCount() < needed)
        storage_.SetCount(needed);
    float* p = storage_.Items();
    platform::signal::Copy(p + delay_, p, position_);
    platform::signal::Move(p, p + position_, delay_);
    position_ = 0;
}

void ZDelayLine::ReadRing(float* out, int32_t count) const
{
    const float* p = storage_.Items();
    const int32_t first = count < delay_ - position_ ? count : delay_ - position_;
    platform::signal::Copy(out, p + position_, first);
    platform::signal::Copy(out + first, p, count - first);
}

void ZDelayLine::WriteRing(const float* in, int32_t count)
{
    float* p = storage_.Items();
    if (count == delay_)
    {
        platform::signal::Copy(p, in, count);
        position_ = 0;
        return;
    }
    const int32_t first = count < delay_ - position_ ? count : delay_ - position_;
    platform::signal::Copy(p + position_, in, first);
    platform::signal::Copy(p, in + first, count - first);
    position_ += count;
    if (position_ >= delay_)
        position_ -= delay_;
}

void ZDelayLine::SwapPerSample(const float* source, float* destination, int32_t count)
{
    float* p = storage_.Items();
    int32_t position = position_;
    for (int32_t i = 0; i < count; ++i)
    {
        const float out = p[position];
        p[position] = source[i];
        if (++position == delay_)
            position = 0;
        destination[i] = out;
    }
    position_ = position;
}

void ZDelayLine::Process(const float* source, float* destination, int32_t count)
{
    if (source == destination)
    {
        ProcessInPlace(destination, count);
        return;
    }
    if (count <= 0)
        return;
    if (requested_ <= 0)
    {
        platform::signal::Copy(destination, source, count);
        return;
    }
    const int32_t d = delay_;
    if (count <= d || d >= kSmallChunk)
    {
        for (int32_t done = 0; done < count;)
        {
            const int32_t m = count - done < d ? count - done : d;
            ReadRing(destination + done, m);
            WriteRing(source + done, m);
            done += m;
        }
        return;
    }
    SwapPerSample(source, destination, count);
}

void ZDelayLine::ProcessChunksInPlace(float* buffer, int32_t count, int32_t chunk)
{
    alignas(64) float scratch[kScratch];
    for (int32_t done = 0; done < count;)
    {
        const int32_t m = count - done < chunk ? count - done : chunk;
        ReadRing(scratch, m);
        WriteRing(buffer + done, m);
        platform::signal::Copy(buffer + done, scratch, m);
        done += m;
    }
}

void ZDelayLine::ProcessInPlace(float* buffer, int32_t count)
{
    if (requested_ <= 0 || count <= 0)
        return;
    const int32_t d = delay_;
    if (count >= kScratch && d >= kScratch)
        ProcessChunksInPlace(buffer, count, kScratch);
    else if (count >= kSmallChunk && d >= kSmallChunk)
        ProcessChunksInPlace(buffer, count, kSmallChunk);
    else
        SwapPerSample(buffer, buffer, count);
}

float ZDelayLine::ReadSinc(int32_t index, double fraction) const
{
    const int32_t length = storage_.GetCount();
    if (length <= 0)
        return 0.0f;
    // Outside [0, 1) the taps would reach past the kernel table.
    if (!(fraction >= 0.0))
        fraction = 0.0;
    else if (fraction >= 1.0)
        fraction = std::nextafter(1.0, 0.0);
    const float* p = storage_.Items();
    double sum = 0.0;
    if (length > 2 * kSincHalfTaps && index > kSincHalfTaps - 1 && index < length - kSincHalfTaps)
    {
        for (int32_t j = -kSincHalfTaps; j <= kSincHalfTaps; ++j)
            sum += double(p[index + j]) * SincAt(std::fabs(double(j) - fraction));
    }
    else if ((length & (length - 1)) == 0)
    {
        const int32_t mask = length - 1;
        for (int32_t j = -kSincHalfTaps; j <= kSincHalfTaps; ++j)
            sum += double(p[(index + j) & mask]) * SincAt(std::fabs(double(j) - fraction));
    }
    else
    {
        // A ring that is not a power of two wraps by remainder rather than reading past its length.
        for (int32_t j = -kSincHalfTaps; j <= kSincHalfTaps; ++j)
        {
            const int32_t k = ((index + j) % length + length) % length;
            sum += double(p[k]) * SincAt(std::fabs(double(j) - fraction));
        }
    }
    return float(sum);
}
