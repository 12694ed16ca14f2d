#pragma once
// Accumulation of analyser spectra (N/2 bins, linear or natural-log values) over time: a moving average over a
// number of frames, an average of every non-silent frame, a decaying peak and a peak hold. An empty average
// answers ln(1e-10) in every bin.

#include "library/core/containers/ZArray.h"

#include <cstdint>
#include <memory>

class ZSpectrumAverager
{
public:
    static constexpr float kEmpty = -23.02585093f;  // ln(1e-10)

    virtual ~ZSpectrumAverager() = default;
    virtual void Setup(int32_t frames, int32_t fftSize, double framesPerSecond) = 0;
    virtual void Reset() = 0;
    virtual void Add(const float* spectrum) = 0;
    virtual void GetResult(float* output) const = 0;

    // The averager of kind 0 (moving), 1 (average), 2 (decaying peak) or 3 (peak hold).
    static std::unique_ptr<ZSpectrumAverager> Create(int32_t kind);

protected:
    int32_t bins_ = 0;
};

class ZMovingSpectrumAverage : public ZSpectrumAverager
{
public:
    void Setup(int32_t frames, int32_t fftSize, double framesPerSecond) override;
    void Reset() override;
    void Add(const float* spectrum) override;
    void GetResult(float* output) const override;

private:
    ZFloatArray sum_;
    ZFloatArray ring_;  // frames x bins
    int32_t frames_ = 0;
    int32_t index_ = 0;
    int32_t filled_ = 0;
};

class ZSpectrumAverage : public ZSpectrumAverager
{
public:
    static constexpr float kSilence = -9.210340372f;  // ln(1e-4)

    void Setup(int32_t frames, int32_t fftSize, double framesPerSecond) override;
    void Reset() override;
    void Add(const float* spectrum) override;
    void GetResult(float* output) const override;
    int32_t GetCount() const { return count_; }

private:
    ZFloatArray sum_;
    int32_t count_ = 0;
};

class ZDecayingSpectrumPeak : public ZSpectrumAverager
{
public:
    void Setup(int32_t frames, int32_t fftSize, double framesPerSecond) override;
    void Reset() override;
    void Add(const float* spectrum) override;
    void GetResult(float* output) const override;

private:
    ZFloatArray held_;
    float step_ = 0.0f;
};

class ZSpectrumPeakHold : public ZSpectrumAverager
{
public:
    void Setup(int32_t frames, int32_t fftSize, double framesPerSecond) override;
    void Reset() override;
    void Add(const float* spectrum) override;
    void GetResult(float* output) const override;

private:
    ZFloatArray held_;
};
