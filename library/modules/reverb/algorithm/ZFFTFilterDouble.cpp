#include "library/modules/reverb/algorithm/ZFFTFilterDouble.h"

#include <algorithm>

namespace
{
int32_t PowerOfTwoAtLeast(int32_t n)
{
    int32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
}

void ZDoubleFifo::Reserve(int32_t n)
{
    if (n > GetCapacity())
        Unwrap(PowerOfTwoAtLeast(n));
}

void ZDoubleFifo::Unwrap(int32_t n)
{
    const int32_t size = std::max(n, GetCapacity());
    std::vector<double> ordered(size_t(std::max(size, 1)), 0.0);
    for (int32_t i = 0; i < count_; ++i)
        ordered[size_t(i)] = ring_[size_t((read_ + i) % GetCapacity())];
    if (int32_t(ring_.size()) == size)
        std::copy(ordered.begin(), ordered.begin() + count_, ring_.begin());
    else
        ring_.swap(ordered);
    read_ = 0;
}

template <class Fill>
void ZDoubleFifo::Append(int32_t n, Fill fill)
{
    if (n <= 0)
        return;
    if (count_ + n > GetCapacity())
        Unwrap(PowerOfTwoAtLeast(count_ + n));
    const int32_t size = GetCapacity();
    int32_t write = (read_ + count_) % size;
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(n - done, size - write);
        fill(ring_.data() + write, done, piece);
        done += piece;
        write = (write + piece) % size;
    }
    count_ += n;
}

void ZDoubleFifo::Write(const double* source, int32_t n)
{
    Append(n,
           [&](double* to, int32_t offset, int32_t count) { std::copy(source + offset, source + offset + count, to); });
}

void ZDoubleFifo::WriteValue(double value, int32_t n)
{
    Append(n, [&](double* to, int32_t, int32_t count) { std::fill(to, to + count, value); });
}

void ZDoubleFifo::Read(double* destination, int32_t n)
{
    n = std::min(n, count_);
    const int32_t size = GetCapacity();
    for (int32_t done = 0; done < n;)
    {
        const int32_t piece = std::min(n - done, size - read_);
        std::copy(ring_.data() + read_, ring_.data() + read_ + piece, destination + done);
        done += piece;
        read_ = (read_ + piece) % size;
    }
    count_ -= n;
    if (count_ == 0)
        read_ = 0;
}

void ZFilterStage::Restart()
{
    input.Clear();
    output.Clear();
    std::fill(overlap.begin(), overlap.end(), 0.0);
    unprimed = true;
}

void ZFFTFilterDouble::ResizeKernel(int32_t n) { kernel_.resize(size_t(std::max(n, 0)), 0.0); }

void ZFFTFilterDouble::PrepareSpectrum()
{
    const int32_t l = GetKernelLength();
    const int32_t wanted = 2 * l - 2;
    fftLength_ = wanted < 3 ? std::max(wanted, 1) : PowerOfTwoAtLeast(wanted);
    spectrum_.assign(size_t(fftLength_), 0.0);
    std::copy(kernel_.begin(), kernel_.begin() + std::min(l, fftLength_), spectrum_.begin());
    block_.assign(size_t(fftLength_), 0.0);
    fft_.divideInverse = true;
    fft_.SetSize(fftLength_);
    fft_.Forward(spectrum_.data());
}

void ZFFTFilterDouble::PrepareStage(ZFilterStage& stage, int32_t maxBlock) const
{
    const int32_t n = fftLength_ / 2;
    if (stage.preparedLength != fftLength_)
    {
        stage.overlap.assign(size_t(std::max(n, 1)), 0.0);
        stage.Restart();
        stage.preparedLength = fftLength_;
    }
    // Input: fewer than N left over plus a block; output: the N leading zeros, the rounds and a block.
    stage.input.Reserve(n + maxBlock);
    stage.output.Reserve(2 * n + 2 * maxBlock);
}

void ZFFTFilterDouble::Process(ZFilterStage& stage, const double* source, double* destination, int32_t n)
{
    const int32_t f = fftLength_;
    const int32_t half = f / 2;
    if (n <= 0)
        return;
    if (half <= 0 || fft_.GetSize() != f || stage.preparedLength != f)
    {
        std::fill(destination, destination + n, 0.0);
        return;
    }
    if (stage.unprimed)
    {
        stage.unprimed = false;
        stage.output.WriteValue(0.0, half);
    }
    stage.input.Write(source, n);
    double* block = block_.data();
    const double* spectrum = spectrum_.data();
    while (stage.input.GetCount() >= half)
    {
        stage.input.Read(block, half);
        std::fill(block + half, block + f, 0.0);
        fft_.Forward(block);
        block[0] *= spectrum[0];
        block[1] *= spectrum[1];
        for (int32_t k = 2; k < f; k += 2)
        {
            const double re = block[k] * spectrum[k] - block[k + 1] * spectrum[k + 1];
            const double im = block[k] * spectrum[k + 1] + block[k + 1] * spectrum[k];
            block[k] = re;
            block[k + 1] = im;
        }
        fft_.Inverse(block);
        for (int32_t i = 0; i < half; ++i)
            block[i] += stage.overlap[size_t(i)];
        stage.output.Write(block, half);
        std::copy(block + half, block + f, stage.overlap.begin());
    }
    stage.output.Read(destination, n);
}
