#include "library/dsp/analysis/ZSpectrumAnalysis.h"

#include "library/dsp/filters/ZButterworth.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/kernels/ZVectorKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr int32_t kAnalysisChunk = 256;
constexpr int32_t kDrain = 4096;
constexpr int32_t kDisplay = ZSpectrumAnalysis::kDisplayPoints;

void DesignLowPass(ZFilterCoefficients* sections, double frequency, double rate)
{
    const double* q = ButterworthQualities(4);
    for (int32_t k = 0; k < 4; ++k)
        ZFilterDesign::Design(sections[k], ZFilterType::LowPass, 0.0, frequency, rate, q[k]);
}
}  // namespace

ZSpectrumAnalysis::ZSpectrumAnalysis()
{
    for (int32_t i = 0; i < 2; ++i)
        sources_.Add(new ZSpectrumSource());
    drain_.SetCount(kDrain);
    levelCurve_.SetCount(kDisplay);
}

ZSpectrumAnalysis::~ZSpectrumAnalysis() = default;

int32_t ZSpectrumAnalysis::AddSource()
{
    const ZLockGuard guard = ZLockGuard::Wait(analysisLock_);
    sources_.Add(new ZSpectrumSource());
    if (sampleRate_ >= 1.0)
        sources_[sources_.GetCount() - 1]->handOver.Reserve(int32_t(std::min(sampleRate_, 1e6) / 2.0));
    return sources_.GetCount() - 1;
}

// ---- Set-up ----

void ZSpectrumAnalysis::SetupEngine(double rate, int32_t fftSize, double frequencyLimit, double timeResolution,
                                    int32_t windowType)
{
    const ZLockGuard guard = ZLockGuard::Wait(analysisLock_);
    sampleRate_ = rate;
    decimation_ = 1;
    if (rate > 100000.0)
    {
        // The smallest power of two at or above trunc(rate) / 50000, halved once when the rate it leaves is below
        // 50 kHz.
        const int64_t whole = int64_t(std::min(rate, 1e9));
        const int32_t d = int32_t(std::bit_ceil(uint32_t(std::max<int64_t>(whole / 50000, 1))));
        decimation_ = rate / double(d) >= 50000.0 ? d : std::max(d / 2, 1);
        DesignLowPass(decimationLowPass_, 24900.0, double(float(rate)));
    }
    analysisRate_ = rate / double(decimation_);
    fftSize_ = fftSize;
    fft_.SetSize(fftSize);
    const int32_t e = std::min(fftSize, int32_t(0.02 * analysisRate_));
    const double c = std::clamp(timeResolution, 0.0, 1.0);
    const int32_t f = e + int32_t((1.0 - c) * (1.0 - c) * double(fftSize - e));
    const int32_t length = std::max(e, std::min(fftSize, f));
    window_.Set(length, std::clamp(windowType, 0, 8), false);
    windowScale_ = window_.GetSum() > 0.0f ? 2.0f / window_.GetSum() : 1.0f;
    frame_.SetCount(fftSize);
    magnitudes_.SetCount(std::max(fftSize / 2, 1));
    bins_.SetCount(std::max(fftSize / 2, 1));
    display_.Setup(fftSize, kDisplay, analysisRate_, 20.0, frequencyLimit);
    DesignLowPass(octaveLowPass_, 1.0, 4.0);
    for (int32_t k = 0; k < ZSpectrumSource::kLevels; ++k)
        levelTables_[k].Setup(fftSize, kLevelLast[k] - kLevelFirst[k] + 1, analysisRate_ / double(1 << k),
                              display_.Frequency(kLevelFirst[k]), display_.Frequency(kLevelLast[k]));
    // A quarter of a second between two ticks of the analysing thread.
    const int32_t room = int32_t(std::min(rate, 1e6) / 4.0);
    for (int32_t s = 0; s < sources_.GetCount(); ++s)
        if (sources_[s]->handOver.GetCapacity() < room)
            sources_[s]->handOver.Reserve(room);
}

void ZSpectrumAnalysis::PublishTo(int32_t index, const ZAnalyzerSourceSettings& settings)
{
    ZSpectrumSource& source = *sources_[index];
    const ZLockGuard guard = ZLockGuard::Wait(source.lock);
    const int32_t n = std::max(fftSize_, 4);
    source.averageLength = settings.averageLength;
    source.overlapLength = std::min((int32_t(double(n) * settings.overlap) / 4) * 4, n - 4);
    source.multiResolution = settings.multiResolution;
    source.logValues = settings.logValues;
    const int32_t levels = settings.multiResolution ? ZSpectrumSource::kLevels : 1;
    for (int32_t k = 0; k < ZSpectrumSource::kKinds; ++k)
        for (int32_t level = 0; level < ZSpectrumSource::kLevels; ++level)
        {
            auto& averager = source.levels[level].averagers[k];
            if (settings.kinds[k] && level < levels)
            {
                if (!averager)
                    averager = ZSpectrumAverager::Create(k);
            }
            else
                averager.reset();
        }
    for (int32_t level = 0; level < levels; ++level)
    {
        const double rate = analysisRate_ / double(1 << level);
        const double framesPerSecond = rate / ((1.0 - settings.overlap) * double(n));
        const int32_t frames = std::max(1, int32_t(settings.averageLength * framesPerSecond));
        source.SetupLevel(level, frames, n, framesPerSecond);
    }
    for (int32_t level = levels; level < ZSpectrumSource::kLevels; ++level)
        source.FreeLevel(level);
    for (ZFilterSectionState& s : source.decimation)
        s = ZFilterSectionState();
    source.decimationPhase = 0;
}

void ZSpectrumAnalysis::ResetAverages(int32_t index)
{
    ZSpectrumSource& source = *sources_[index];
    const ZLockGuard guard = ZLockGuard::Wait(source.lock);
    for (auto& level : source.levels)
        for (auto& averager : level.averagers)
            if (averager)
                averager->Reset();
}

// ---- Feeding ----

void ZSpectrumAnalysis::Post(int32_t index, const float* samples, int32_t count)
{
    if (count <= 0 || index < 0 || index >= sources_.GetCount())
        return;
    (void)sources_[index]->handOver.Push(samples, count);
}

int64_t ZSpectrumAnalysis::AnalyzePending()
{
    const ZLockGuard guard = ZLockGuard::Wait(analysisLock_);
    int64_t taken = 0;
    for (int32_t s = 0; s < sources_.GetCount(); ++s)
    {
        ZSampleHandOver& handOver = sources_[s]->handOver;
        // At most what was queued when the call began: a producer faster than the analysis must not hold it here.
        for (int32_t left = handOver.GetQueued(); left > 0;)
        {
            const int32_t m = handOver.Pop(drain_.Items(), std::min(left, kDrain));
            if (m <= 0)
                break;
            Feed(s, drain_.Items(), m);
            left -= m;
            taken += m;
        }
    }
    return taken;
}

void ZSpectrumAnalysis::Feed(int32_t index, const float* samples, int32_t count)
{
    if (count <= 0 || index < 0 || index >= sources_.GetCount() || fftSize_ <= 0)
        return;
    ZSpectrumSource& source = *sources_[index];
    const ZLockGuard guard = ZLockGuard::Wait(source.lock);
    if (source.levels[0].frame.GetCount() == 0)
    {
        // Fed before any settings reached it: every slot, every level.
        ZAnalyzerSourceSettings fallback;
        fallback.averageLength = 0.0;
        fallback.overlap = 0.0;
        fallback.multiResolution = true;
        fallback.logValues = true;
        for (bool& kind : fallback.kinds)
            kind = true;
        PublishTo(index, fallback);
    }
    if (decimation_ <= 1)
    {
        Append(source, 0, samples, count);
        return;
    }
    float filtered[kAnalysisChunk];
    float kept[kAnalysisChunk];
    for (int32_t done = 0; done < count; done += kAnalysisChunk)
    {
        const int32_t m = std::min(kAnalysisChunk, count - done);
        ZVectorKernels::BiquadCascade(decimationLowPass_, source.decimation, 4, samples + done, filtered, m, false);
        int32_t n = 0;
        for (int32_t i = 0; i < m; ++i)
        {
            if (source.decimationPhase == 0)
                kept[n++] = filtered[i];
            source.decimationPhase = (source.decimationPhase + 1) % decimation_;
        }
        Append(source, 0, kept, n);
    }
}

void ZSpectrumAnalysis::Append(ZSpectrumSource& source, int32_t level, const float* samples, int32_t count)
{
    ZSpectrumSource::Level& l = source.levels[level];
    const int32_t n = l.frame.GetCount();
    if (n == 0 || count <= 0)
        return;
    // The next level hears this one an octave lower: low-passed and decimated by 2.
    const bool deeper =
        source.multiResolution && level + 1 < ZSpectrumSource::kLevels && source.levels[level + 1].frame.GetCount() > 0;
    float filtered[kAnalysisChunk];
    float halved[kAnalysisChunk / 2 + 1];
    for (int32_t done = 0; done < count; done += kAnalysisChunk)
    {
        const int32_t m = std::min(kAnalysisChunk, count - done);
        const float* x = samples + done;
        if (deeper)
        {
            ZVectorKernels::BiquadCascade(octaveLowPass_, l.lowPass, 4, x, filtered, m, false);
            int32_t h = 0;
            for (int32_t i = 0; i < m; ++i)
            {
                if (!l.odd)
                    halved[h++] = filtered[i];
                l.odd = !l.odd;
            }
            Append(source, level + 1, halved, h);
        }
        for (int32_t i = 0; i < m;)
        {
            const int32_t take = std::min(m - i, n - l.fill);
            platform::signal::Copy(l.frame.Items() + l.fill, x + i, take);
            l.fill += take;
            i += take;
            if (l.fill == n)
                Analyze(source, level);
        }
    }
}

void ZSpectrumAnalysis::Analyze(ZSpectrumSource& source, int32_t level)
{
    ZSpectrumSource::Level& l = source.levels[level];
    const int32_t n = fftSize_;
    const int32_t e = window_.GetCount();
    float* frame = frame_.Items();
    // The frame's first L samples through the window, zeros after them.
    platform::signal::Mul(frame, l.frame.Items(), window_.Points(), e);
    platform::signal::Zero(frame + e, n - e);
    fft_.Forward(frame);
    ProcessSpectrumFrame(source, frame, level);
    ++l.frames;
    const int32_t keep = std::clamp(source.overlapLength, 0, n - 1);
    platform::signal::Move(l.frame.Items(), l.frame.Items() + (n - keep), keep);
    l.fill = keep;
    if (level == 0)
        source.NotifyListeners();
}

void ZSpectrumAnalysis::ProcessSpectrumFrame(ZSpectrumSource& source, float* frame, int32_t level)
{
    const int32_t n = fftSize_;
    const int32_t bins = n / 2;
    float* p = magnitudes_.Items();
    frame[1] = 0.0f;
    p[0] = std::fabs(frame[0]) * windowScale_ * 0.5f;
    for (int32_t k = 1; k < bins; ++k)
        p[k] = std::hypot(frame[2 * k], frame[2 * k + 1]) * windowScale_;
    if (PeakDetection > 1e-10)
    {
        const float factor = float(std::exp2(-19.931568569324174 * PeakDetection));
        if (n < 10)
            platform::signal::MulC(p, p, bins, factor);
        else
        {
            const float threshold =
                platform::signal::Max(p, bins) * float(std::pow(10.0, PeakDetectionThreshold / 20.0));
            // Bins between peaks (and before the first, after the last) are lowered; peaks keep their value.
            int32_t from = 0;
            for (int32_t i = 2; i <= bins - 3; ++i)
            {
                const bool peak = p[i] > threshold && p[i] > p[i - 1] && p[i] > p[i + 1] && p[i - 1] > p[i - 2] &&
                                  p[i + 1] > p[i + 2];
                if (!peak)
                    continue;
                platform::signal::MulC(p + from, p + from, i - from, factor);
                from = i + 1;
            }
            platform::signal::MulC(p + from, p + from, bins - from, factor);
        }
    }
    if (source.logValues)
    {
        platform::signal::ThresholdLT(p, p, bins, 1e-10f);
        platform::signal::Ln(p, p, bins);
    }
    for (auto& averager : source.levels[level].averagers)
        if (averager)
            averager->Add(p);
}

// ---- Display spectra ----

void ZSpectrumAnalysis::SuppressHarmonics(float* p, int32_t n, double x)
{
    if (x <= 1e-10 || n <= 0)
        return;
    const float m = platform::signal::Max(p, n);
    if (!(m > 1e-5f))
        return;
    float stack[1024];
    ZFloatArray heap;
    float* w = stack;
    if (n > 1024)
    {
        heap.SetCountForOverwrite(n);
        w = heap.Items();
    }
    platform::signal::Copy(w, p, n);
    const double t = std::pow(1.0 - x, 16.0);
    for (int32_t k = 2; k <= 3; ++k)
    {
        const int32_t last = (n - 2) / k + 1;
        for (int32_t j = 1; j <= last && j < n; ++j)
        {
            // The k bins that the j-th bin's k-th harmonic covers (the last of them may lie past the spectrum).
            double s = 0.0;
            for (int32_t i = k * j - k + 1; i <= k * j && i < n; ++i)
                s += w[i];
            p[j] = float(t * double(p[j]) + (1.0 - t) * s * double(p[j]));
        }
        p[0] = float(double(p[0]) * t);
        for (int32_t j = last + 1; j < n; ++j)
            p[j] = float(double(p[j]) * t);
    }
    const float after = platform::signal::Max(p, n);
    if (after > 1e-20f)
        platform::signal::MulC(p, p, n, m / after);
}

bool ZSpectrumAnalysis::CopyBins(ZSpectrumSource& source, int32_t level, int32_t slot, double deharmonize)
{
    ZSpectrumAverager* accumulator = source.GetAccumulator(level, slot);
    const int32_t bins = fftSize_ / 2;
    if (accumulator == nullptr || bins <= 0 || source.levels[level].frame.GetCount() != fftSize_)
        return false;
    float* b = bins_.Items();
    accumulator->GetResult(b);
    if (source.logValues)
        platform::signal::Exp(b, b, bins);
    SuppressHarmonics(b, bins, deharmonize);
    return true;
}

void ZSpectrumAnalysis::GetDisplaySpectrum(ZSpectrumSource& source, float* dst, int32_t slot, double deharmonize)
{
    const ZLockGuard display = ZLockGuard::Wait(displayLock_);
    const ZLockGuard guard = ZLockGuard::Wait(source.lock);
    if (!source.multiResolution)
    {
        if (!CopyBins(source, 0, slot, deharmonize))
        {
            platform::signal::Zero(dst, kDisplay);
            return;
        }
        display_.Map(bins_.Items(), dst, true, false);
        return;
    }
    MapLevels(source, dst, slot, deharmonize);
}

void ZSpectrumAnalysis::MapLevels(ZSpectrumSource& source, float* dst, int32_t slot, double deharmonize)
{
    platform::signal::Zero(dst, kDisplay);
    if (source.GetAccumulator(0, slot) == nullptr)
        return;
    float* work = levelCurve_.Items();
    for (int32_t b = 0; b < ZSpectrumSource::kLevels; ++b)
    {
        if (!CopyBins(source, b, slot, deharmonize))
            continue;
        platform::signal::Zero(work, kDisplay);
        levelTables_[b].Map(bins_.Items(), work + kLevelFirst[b], true, false);
        platform::signal::ThresholdLT(work, work, kDisplay, 1e-10f);
        platform::signal::Ln(work, work, kDisplay);
        const int32_t first = kLevelFirst[b];
        const int32_t count = kLevelLast[b] - first + 1;
        if (b >= 1)
            for (int32_t i = first; i < first + count; ++i)
                work[i] += float(b) * kLevelLift;
        if (b <= 3)
        {
            // Faded in over the region shared with the level below it.
            const int32_t from = kLevelBoundary[b + 2];
            const int32_t n = kLevelBoundary[b + 1] - from + 1;
            ZVectorKernels::MulRamp(work + from, work + from, n, 0.0, 1.0 / double(n));
        }
        if (b >= 1)
        {
            // And out over the one shared with the level above.
            const int32_t from = kLevelBoundary[b + 1];
            const int32_t n = kLevelBoundary[b] - from + 1;
            ZVectorKernels::MulRamp(work + from, work + from, n, 1.0, -1.0 / double(n));
        }
        platform::signal::Add(dst + first, dst + first, work + first, count);
    }
    platform::signal::Exp(dst, dst, kDisplay);
}

void ZSpectrumToDecibels(float* curve)
{
    platform::signal::ThresholdLT(curve, curve, ZSpectrumAnalysis::kDisplayPoints, 1e-10f);
    for (int32_t i = 0; i < ZSpectrumAnalysis::kDisplayPoints; ++i)
        curve[i] += 1e-15f;
    platform::signal::Ln(curve, curve, ZSpectrumAnalysis::kDisplayPoints);
    platform::signal::MulC(curve, curve, ZSpectrumAnalysis::kDisplayPoints, 8.685889f);
}
