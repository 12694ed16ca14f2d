#include "library/dsp/analysis/ZAnalyzer.h"

#include "library/dsp/filters/ZButterworth.h"
#include "library/dsp/filters/ZFilterDesign.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/kernels/ZVectorKernels.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr int32_t kChunk = 256;
constexpr int32_t kMixChunk = 1024;

// Holds a lock only when a try succeeded.
class TryLock
{
public:
    explicit TryLock(ZLock& lock) : lock_(lock), taken_(lock.Lock(kLockExclusive)) {}
    ~TryLock()
    {
        if (taken_)
            lock_.Unlock(kLockExclusive);
    }
    TryLock(const TryLock&) = delete;
    TryLock& operator=(const TryLock&) = delete;
    bool Taken() const { return taken_; }

private:
    ZLock& lock_;
    bool taken_;
};

void DesignLowPass(ZFilterCoefficients* sections, double frequency, double rate)
{
    const double* q = ButterworthQualities(4);
    for (int32_t k = 0; k < 4; ++k)
        ZFilterDesign::Design(sections[k], ZFilterType::LowPass, 0.0, frequency, rate, q[k]);
}
}  // namespace

// ---- Sources ----

void ZSpectrumSource::SetupLevel(int32_t level, int32_t frames, int32_t fftSize, double framesPerSecond)
{
    Level& l = levels[level];
    l.frame.SetCount(fftSize);
    platform::signal::Zero(l.frame.Items(), fftSize);
    l.fill = 0;
    l.odd = false;
    for (ZFilterSectionState& s : l.lowPass)
        s = ZFilterSectionState();
    for (auto& averager : l.averagers)
        if (averager)
            averager->Setup(frames, fftSize, framesPerSecond);
}

void ZSpectrumSource::FreeLevel(int32_t level)
{
    Level& l = levels[level];
    l.frame.Free();
    l.fill = 0;
    for (auto& averager : l.averagers)
        averager.reset();
}

// ---- Set-up ----

ZAnalyzer::ZAnalyzer()
{
    for (int32_t i = 0; i < 2; ++i)
        sources_.Add(new ZSpectrumSource());
}

int32_t ZAnalyzer::AddSource()
{
    const ZLockGuard guard = ZLockGuard::Wait(settingsLock_);
    sources_.Add(new ZSpectrumSource());
    return sources_.GetCount() - 1;
}

void ZAnalyzer::SetSampleRate(double rate, bool publish)
{
    if (rate < 1.0)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(settingsLock_);
    SetupEngine(rate, SuperResolution ? 2048 : (1 << std::clamp(FFTSizePow, 5, 16)), 20000.0, TimeResolution);
    Update(publish);
}

void ZAnalyzer::SetupEngine(double rate, int32_t fftSize, double frequencyLimit, double timeResolution)
{
    const ZLockGuard guard = ZLockGuard::Wait(settingsLock_);
    sampleRate_ = rate;
    decimation_ = 1;
    if (rate > 100000.0)
    {
        const int64_t whole = int64_t(rate);
        // trunc(rate) / 50000 below 150 kHz, else the smallest power of two at or above it.
        const int32_t d = whole < 150000 ? int32_t(whole / 50000)
                                         : int32_t(std::bit_ceil(uint32_t(std::ceil(double(whole) / 50000.0))));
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
    window_.Set(length, std::clamp(WindowType, 0, 8), false);
    windowScale_ = window_.GetSum() > 0.0f ? 1.0f / window_.GetSum() : 1.0f;
    frame_.SetCount(fftSize);
    magnitudes_.SetCount(std::max(fftSize / 2, 1));
    display_.Setup(fftSize, kDisplayPoints, analysisRate_, 20.0, frequencyLimit);
    DesignLowPass(octaveLowPass_, 1.0, 4.0);
    for (int32_t k = 0; k < ZSpectrumSource::kLevels; ++k)
        levelTables_[k].Setup(fftSize, kLevelLast[k] - kLevelFirst[k] + 1, analysisRate_ / double(1 << k),
                              display_.Frequency(kLevelFirst[k]), display_.Frequency(kLevelLast[k]));
}

void ZAnalyzer::Update(bool publish)
{
    if (sampleRate_ < 1.0 || !publish)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(settingsLock_);
    ZAnalyzerSourceSettings settings;
    settings.averageLength = AverageLength;
    settings.overlap = 1.0 - 1.0 / double(1 << std::clamp(OverlapPow, 0, 6));
    settings.multiResolution = SuperResolution;
    settings.logValues = LogAveraging;
    const bool shown = Enabled && SpectrumActive;
    for (int32_t k = 0; k < 4; ++k)
        settings.kinds[k] = shown && Accumulate[k];
    if (SonogramActive)
        settings.kinds[0] = true;
    for (int32_t s = 0; s < sources_.GetCount(); ++s)
    {
        if (s < 2)
        {
            PublishTo(s, settings);
            if (shown || SonogramActive || EnableWhenHidden)
                ResetAverages(s);
        }
        else
        {
            ZAnalyzerSourceSettings all = settings;
            for (bool& kind : all.kinds)
                kind = true;
            PublishTo(s, all);
        }
    }
}

void ZAnalyzer::PublishTo(int32_t index, const ZAnalyzerSourceSettings& settings)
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

void ZAnalyzer::ResetAverages(int32_t index)
{
    ZSpectrumSource& source = *sources_[index];
    const ZLockGuard guard = ZLockGuard::Wait(source.lock);
    for (auto& level : source.levels)
        for (auto& averager : level.averagers)
            if (averager)
                averager->Reset();
}

void ZAnalyzer::Store(ZStoreContext& context)
{
    zstore::Bool(context, ZXMLKey("Enabled"), Enabled, true);
    zstore::Int(context, ZXMLKey("Source"), Source, 2);
    zstore::Int(context, ZXMLKey("AnalyzerChannelMode"), AnalyzerChannelMode, 2);
    zstore::Int(context, ZXMLKey("FFTSizePow"), FFTSizePow, 11);
    zstore::Bool(context, ZXMLKey("SuperResolution"), SuperResolution, false);
    zstore::Int(context, ZXMLKey("OverlapPow"), OverlapPow, 2);
    zstore::Int(context, ZXMLKey("WindowType"), WindowType, 2);
    zstore::Double(context, ZXMLKey("TimeResolution"), TimeResolution, 0.0);
    zstore::Double(context, ZXMLKey("AverageLength"), AverageLength, 0.3);
    zstore::Bool(context, ZXMLKey("LogAveraging"), LogAveraging, true);
    zstore::Double(context, ZXMLKey("PeakDetection"), PeakDetection, 0.0);
    zstore::Double(context, ZXMLKey("PeakDetectionThreshold"), PeakDetectionThreshold, -40.0);
    zstore::Bool(context, ZXMLKey("EnableWhenHidden"), EnableWhenHidden, false);
    zstore::Bool(context, ZXMLKey("Freeze"), Freeze, false);
    zstore::Double(context, ZXMLKey("Smoothness"), Smoothness, 0.0);
    zstore::Double(context, ZXMLKey("Alpha"), Alpha, 0.4);
    if (context.IsLoading())
    {
        // A state's values are limited to what the analyser has.
        Source = std::clamp(Source, 0, 5);
        AnalyzerChannelMode = std::clamp(AnalyzerChannelMode, 0, 3);
        FFTSizePow = std::clamp(FFTSizePow, 8, 15);
        OverlapPow = std::clamp(OverlapPow, 0, 4);
        WindowType = std::clamp(WindowType, 0, 8);
        TimeResolution = std::clamp(TimeResolution, 0.0, 1.0);
        AverageLength = std::clamp(AverageLength, 0.0, 60.0);
        PeakDetection = std::clamp(PeakDetection, 0.0, 1.0);
    }
}

// ---- Feeding ----

void ZAnalyzer::FeedChannels(const float* const* channels, int32_t count, int32_t channelCount, int32_t source)
{
    if (count <= 0 || channelCount <= 0 || sources_.GetCount() == 0)
        return;
    const int32_t target = source < 0 ? 0 : std::min(source, sources_.GetCount() - 1);
    if (channelCount < 2)
    {
        Feed(target, channels[0], count);
        return;
    }
    TryLock feed(feedLock_);
    if (!feed.Taken())
        return;
    switch (AnalyzerChannelMode)
    {
    case 0:
        Feed(target, channels[0], count);
        return;
    case 1:
        Feed(target, channels[1], count);
        return;
    case 3:
        if (source < 0)
        {
            Feed(0, channels[0], count);
            Feed(1, channels[1], count);
            return;
        }
        break;
    default:
        break;
    }
    float mix[kMixChunk];
    const float scale = channelCount == 2 ? 0.5f : 1.0f / float(channelCount);
    for (int32_t done = 0; done < count; done += kMixChunk)
    {
        const int32_t m = std::min(kMixChunk, count - done);
        platform::signal::Add(mix, channels[0] + done, channels[1] + done, m);
        for (int32_t c = 2; c < channelCount; ++c)
            platform::signal::Add(mix, mix, channels[c] + done, m);
        platform::signal::MulC(mix, mix, m, scale);
        Feed(target, mix, m);
    }
}

void ZAnalyzer::Feed(int32_t index, const float* samples, int32_t count)
{
    if (count <= 0 || Freeze || index < 0 || index >= sources_.GetCount())
        return;
    ZSpectrumSource& source = *sources_[index];
    TryLock guard(source.lock);
    if (!guard.Taken() || source.levels[0].frame.GetCount() == 0)
        return;
    if (decimation_ <= 1)
    {
        Append(source, 0, samples, count);
        return;
    }
    float filtered[kChunk];
    float kept[kChunk];
    for (int32_t done = 0; done < count; done += kChunk)
    {
        const int32_t m = std::min(kChunk, count - done);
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

void ZAnalyzer::Append(ZSpectrumSource& source, int32_t level, const float* samples, int32_t count)
{
    ZSpectrumSource::Level& l = source.levels[level];
    const int32_t n = l.frame.GetCount();
    if (n == 0 || count <= 0)
        return;
    // The next level hears this one an octave lower: low-passed and decimated by 2.
    const bool deeper =
        source.multiResolution && level + 1 < ZSpectrumSource::kLevels && source.levels[level + 1].frame.GetCount() > 0;
    float filtered[kChunk];
    float halved[kChunk / 2 + 1];
    for (int32_t done = 0; done < count; done += kChunk)
    {
        const int32_t m = std::min(kChunk, count - done);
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

void ZAnalyzer::Analyze(ZSpectrumSource& source, int32_t level)
{
    ZSpectrumSource::Level& l = source.levels[level];
    const int32_t n = fftSize_;
    const int32_t e = window_.GetCount();
    float* frame = frame_.Items();
    platform::signal::Zero(frame, n - e);
    platform::signal::Mul(frame + (n - e), l.frame.Items() + (n - e), window_.Points(), e);
    fft_.Forward(frame);
    ProcessSpectrumFrame(source, frame, level);
    ++l.frames;
    const int32_t keep = std::clamp(source.overlapLength, 0, n - 1);
    platform::signal::Move(l.frame.Items(), l.frame.Items() + (n - keep), keep);
    l.fill = keep;
}

void ZAnalyzer::ProcessSpectrumFrame(ZSpectrumSource& source, float* frame, int32_t level)
{
    const int32_t n = fftSize_;
    const int32_t bins = n / 2;
    float* p = magnitudes_.Items();
    frame[1] = 0.0f;
    p[0] = std::fabs(frame[0]) * windowScale_;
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

int32_t ZAnalyzer::FeedCode() const
{
    const int32_t s = std::clamp(Source, 0, 5);
    static constexpr int32_t kInputOnly[6] = {0, 1, 3, 3, 3, 3};
    static constexpr int32_t kSideChainOnly[6] = {1, 2, 5, 1, 1, 1};
    if (OffersInput && OffersSideChain)
        return s;
    if (OffersInput)
        return kInputOnly[s];
    if (OffersSideChain)
        return kSideChainOnly[s];
    return -1;
}

bool ZAnalyzer::FeedAllowed(bool input) const
{
    const bool active = SpectrumActive || SonogramActive;
    if (input ? !(active || EnableWhenHidden) : !active)
        return false;
    return EnableWhenHidden || (ViewCount > 0 && !Freeze);
}

void ZAnalyzer::FeedSilence(int32_t count)
{
    if (!Enabled || count <= 0 || !FeedAllowed(true))
        return;
    static constexpr float kZeros[kChunk] = {};
    for (int32_t s = 0; s < sources_.GetCount(); ++s)
        for (int32_t done = 0; done < count; done += kChunk)
            Feed(s, kZeros, std::min(kChunk, count - done));
}

void ZAnalyzer::FeedInputs(const float* const* main, const float* const* second, int32_t count, int32_t channels)
{
    if (!FeedAllowed(true))
        return;
    TryLock feed(feedLock_);
    if (!feed.Taken())
        return;
    switch (FeedCode())
    {
    case 0:
        FeedChannels(main, count, channels, -1);
        break;
    case 2:
        FeedChannels(second, count, channels, -1);
        break;
    case 3:
        FeedChannels(main, count, channels, 0);
        break;
    case 4:
        FeedChannels(main, count, channels, 0);
        FeedChannels(second, count, channels, 1);
        break;
    case 5:
        FeedChannels(second, count, channels, 1);
        break;
    default:
        break;
    }
}

void ZAnalyzer::FeedOutputs(const float* const* outputs, int32_t count, int32_t channels)
{
    if (!FeedAllowed(false))
        return;
    TryLock feed(feedLock_);
    if (!feed.Taken())
        return;
    switch (FeedCode())
    {
    case -1:
    case 1:
        FeedChannels(outputs, count, channels, -1);
        break;
    case 3:
        FeedChannels(outputs, count, channels, 1);
        break;
    case 5:
        FeedChannels(outputs, count, channels, 0);
        break;
    default:
        break;
    }
}
