#include "library/dsp/common/ZSampleFifo.h"

#include "platform/signal/ZSignal.h"

void ZSampleFifo::Free()
{
    buffer_.Free();
    read_ = 0;
    fill_ = 0;
}

void ZSampleFifo::Linearize()
{
    const int32_t size = buffer_.GetCount();
    if (read_ == 0 || fill_ == 0)
    {
        read_ = 0;
        return;
    }
    ZFloatArray copy;
    copy.SetCount(size);
    const int32_t first = fill_ < size - read_ ? fill_ : size - read_;
    platform::signal::Copy(copy.Items(), buffer_.Items() + read_, first);
    platform::signal::Copy(copy.Items() + first, buffer_.Items(), fill_ - first);
    buffer_ = std::move(copy);
    read_ = 0;
}

void ZSampleFifo::Grow(int32_t needed)
{
    Linearize();
    const int32_t size = zarray_detail::PowerOfTwoAtOrAbove(needed > 2 ? needed : 2);
    buffer_.SetCapacity(size);
    buffer_.SetCount(size);
}

void ZSampleFifo::Reserve(int32_t n)
{
    if (n > buffer_.GetCount())
        Grow(n);
}

void ZSampleFifo::Write(const float* samples, int32_t n)
{
    if (n <= 0)
        return;
    if (fill_ + n > buffer_.GetCount())
        Grow(fill_ + n);
    const int32_t size = buffer_.GetCount();
    const int32_t mask = size - 1;
    const int32_t at = (read_ + fill_) & mask;
    const int32_t first = n < size - at ? n : size - at;
    platform::signal::Copy(buffer_.Items() + at, samples, first);
    platform::signal::Copy(buffer_.Items(), samples + first, n - first);
    fill_ += n;
}

void ZSampleFifo::WriteConstant(float value, int32_t n)
{
    if (n <= 0)
        return;
    if (fill_ + n > buffer_.GetCount())
        Grow(fill_ + n);
    const int32_t size = buffer_.GetCount();
    const int32_t at = (read_ + fill_) & (size - 1);
    const int32_t first = n < size - at ? n : size - at;
    platform::signal::Set(buffer_.Items() + at, first, value);
    platform::signal::Set(buffer_.Items(), n - first, value);
    fill_ += n;
}

int32_t ZSampleFifo::Read(float* samples, int32_t n)
{
    if (n > fill_)
        n = fill_;
    if (n <= 0)
        return 0;
    const int32_t size = buffer_.GetCount();
    const int32_t first = n < size - read_ ? n : size - read_;
    platform::signal::Copy(samples, buffer_.Items() + read_, first);
    platform::signal::Copy(samples + first, buffer_.Items(), n - first);
    read_ = (read_ + n) & (size - 1);
    fill_ -= n;
    if (fill_ == 0)
        read_ = 0;
    return n;
}
