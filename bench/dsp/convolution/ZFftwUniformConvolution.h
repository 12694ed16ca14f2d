/*
 * Convolves a stream with a fixed impulse response, taking and giving kBlock samples per call. The
 * constructor cuts the response into partitions and stores the spectrum of each; Process
 * transforms the newest two blocks of input, files that spectrum in a ring and sums its products
 * with the partition spectra. Both work through the same time_ and spectrum_ buffers, to which the
 * two plans are bound, so calls on one object must not overlap.
 */
#pragma once
// The convolution benchmarks' peer: a plain uniform partitioned convolution on FFTW3 (partitions of kBlock
// samples, kBlock samples of latency, one thread).
#include <fftw3.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace benchfftw
{
// Uniform partitioned overlap-save: a frequency-domain delay line of K spectra of 2B points; per block one
// forward transform, K complex multiply-accumulates of B + 1 bins and one inverse transform. Spectra are kept as
// separate real and imaginary rows so that the multiply-accumulate vectorises.
template <int32_t kBlock>
class FftwUniformConvolution
{
public:
    // The partition count rounds up: 1000 taps with a kBlock of 512 give 1511 / 512 = 2
    // partitions. h must hold at least one sample, because Process takes head_ modulo partitions_.
    explicit FftwUniformConvolution(const std::vector<float>& h)
        : partitions_(int32_t((h.size() + kBlock - 1) / kBlock)), bins_(kBlock + 1),
          spectraRe_(size_t(partitions_) * size_t(bins_)), spectraIm_(size_t(partitions_) * size_t(bins_)),
          lineRe_(size_t(partitions_) * size_t(bins_)), lineIm_(size_t(partitions_) * size_t(bins_)),
          accRe_(size_t(bins_)), accIm_(size_t(bins_))
    {
        time_ = fftwf_alloc_real(2 * kBlock);
        spectrum_ = fftwf_alloc_complex(size_t(bins_));
        // Planning with FFTW_MEASURE overwrites both buffers, so the plans are made before any
        // data goes in.
        forward_ = fftwf_plan_dft_r2c_1d(2 * kBlock, time_, spectrum_, FFTW_MEASURE);
        inverse_ = fftwf_plan_dft_c2r_1d(2 * kBlock, spectrum_, time_, FFTW_MEASURE);
        for (int32_t k = 0; k < partitions_; ++k)
        {
            std::fill(time_, time_ + 2 * kBlock, 0.0f);
            // The last partition may be short and keeps zeros after its end. FFTW's inverse is
            // unnormalised, so dividing the taps by the transform length here spares Process any
            // scaling.
            for (int32_t i = 0; i < kBlock && size_t(k * kBlock + i) < h.size(); ++i)
                time_[i] = h[size_t(k * kBlock + i)] / float(2 * kBlock);
            fftwf_execute(forward_);
            for (int32_t b = 0; b < bins_; ++b)
            {
                spectraRe_[size_t(k * bins_ + b)] = spectrum_[b][0];
                spectraIm_[size_t(k * bins_ + b)] = spectrum_[b][1];
            }
        }
        input_.assign(2 * kBlock, 0.0f);
    }
    ~FftwUniformConvolution()
    {
        fftwf_destroy_plan(forward_);
        fftwf_destroy_plan(inverse_);
        fftwf_free(time_);
        fftwf_free(spectrum_);
    }
    FftwUniformConvolution(const FftwUniformConvolution&) = delete;
    FftwUniformConvolution& operator=(const FftwUniformConvolution&) = delete;

    void Process(const float* in, float* out)
    {
        std::copy(input_.begin() + kBlock, input_.end(), input_.begin());
        std::copy(in, in + kBlock, input_.begin() + kBlock);
        // The history lives in input_ because the inverse transform below overwrites time_.
        std::copy(input_.begin(), input_.end(), time_);
        fftwf_execute(forward_);
        // The head steps backwards, so slot head_ + k (wrapped) holds the input of k calls ago,
        // the one that partition k needs. With 4 partitions head_ runs 3, 2, 1, 0 and each step
        // replaces the oldest spectrum.
        head_ = (head_ + partitions_ - 1) % partitions_;
        const size_t slot = size_t(head_) * size_t(bins_);
        for (int32_t b = 0; b < bins_; ++b)
        {
            lineRe_[slot + size_t(b)] = spectrum_[b][0];
            lineIm_[slot + size_t(b)] = spectrum_[b][1];
        }
        std::fill(accRe_.begin(), accRe_.end(), 0.0f);
        std::fill(accIm_.begin(), accIm_.end(), 0.0f);
        float* __restrict ar = accRe_.data();
        float* __restrict ai = accIm_.data();
        for (int32_t k = 0; k < partitions_; ++k)
        {
            const size_t x = size_t((head_ + k) % partitions_) * size_t(bins_);
            const size_t h = size_t(k) * size_t(bins_);
            const float* __restrict xr = lineRe_.data() + x;
            const float* __restrict xi = lineIm_.data() + x;
            const float* __restrict hr = spectraRe_.data() + h;
            const float* __restrict hi = spectraIm_.data() + h;
            for (int32_t b = 0; b < bins_; ++b)
            {
                ar[b] += xr[b] * hr[b] - xi[b] * hi[b];
                ai[b] += xr[b] * hi[b] + xi[b] * hr[b];
            }
        }
        for (int32_t b = 0; b < bins_; ++b)
        {
            spectrum_[b][0] = ar[b];
            spectrum_[b][1] = ai[b];
        }
        fftwf_execute(inverse_);
        // The first half of the result is spoilt by circular wrap-around; only the second half
        // equals the linear convolution.
        std::copy(time_ + kBlock, time_ + 2 * kBlock, out);
    }

private:
    // Both counts stand before the vectors, since members initialise in declaration order and the
    // vectors are sized from them.
    int32_t partitions_;
    int32_t bins_;
    std::vector<float> spectraRe_, spectraIm_;
    std::vector<float> lineRe_, lineIm_;
    std::vector<float> accRe_, accIm_;
    std::vector<float> input_;
    int32_t head_ = 0;
    float* time_ = nullptr;
    fftwf_complex* spectrum_ = nullptr;
    fftwf_plan forward_ = nullptr;
    fftwf_plan inverse_ = nullptr;
};
}  // namespace benchfftw
