/*
 * Replaces an envelope's points with the peak levels of a stretch of audio, one point per detail
 * step. Both entry points lead to the same routine, which first stores raw peaks and then, once
 * the loudest is known, rescales them to the envelope's y range. The envelope's lock is held from
 * clearing the old points to the final counter change. Unusable input returns 0 before that, with
 * the envelope untouched.
 */
#include "library/io/envelope/ZEnvelopeLevelConverter.h"

#include "library/core/threads/ZLock.h"
#include "library/io/audiofile/ZSampleBuffer.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// The sample index of a time: rint(seconds * rate), at most length - 1, 0 below 1.
int64_t SampleAt(double seconds, double rate, int32_t length)
{
    const double t = std::min(std::rint(seconds * rate), double(length - 1));
    // Infinite or NaN times must not reach the cast; NaN gives sample 0.
    return t < 1 || !std::isfinite(t) ? 0 : int64_t(t);
}

// Peak of |samples| over [from, from + count): float samples, or 16-bit ones read as value / 32768.
float PeakOf(const ZSampleBuffer* audio, const float* samples, int64_t from, int32_t count)
{
    if (count < 1)
        return 0.0f;
    if (audio == nullptr || !audio->Is16BitStorage())
        return platform::signal::MaxAbs(samples + from, count);
    // The offset is applied after the cast, so it counts 16-bit samples, not floats.
    const int16_t* words = reinterpret_cast<const int16_t*>(samples) + from;
    int32_t peak = 0;
    for (int32_t i = 0; i < count; ++i)
        peak = std::max(peak, std::abs(int32_t(words[i])));
    return float(peak) / 32768.0f;
}

int32_t AnalyseSamples(ZEnvelope& envelope, const ZSampleBuffer* audio, const float* samples, int32_t length,
                       double rate, double startSeconds, double endSeconds, double detailSeconds)
{
    if (samples == nullptr || length <= 0 || !(rate > 0) || !std::isfinite(rate))
        return 0;
    const ZLockGuard guard = ZLockGuard::Wait(envelope.GetLock());
    // From here the old points are gone, even if the window turns out empty and 0 is returned.
    envelope.ClearPoints();
    envelope.AdvanceChangeCounter();
    const int64_t s = SampleAt(startSeconds, rate, length);
    const int64_t e = SampleAt(endSeconds, rate, length);
    // If e is not past s the loop does not run and m goes unused.
    const double m = 1.0 / double(e - s);
    const double stretch = std::rint(detailSeconds * rate);
    // A step of at least 1 guarantees that the loop advances.
    const int64_t k = stretch >= 1 && std::isfinite(stretch) ? int64_t(std::min(stretch, double(length))) : 1;
    double peak = 0;
    int32_t made = 0;
    for (int64_t t = s; t < e; t += k)
    {
        // The audio's end limits the last step, not e: with s = 0, e = 10 and k = 4, steps start
        // at 0, 4 and 8, and the last may read samples 10 and 11.
        const int32_t c = int32_t(std::min<int64_t>(length - t, k));
        const double x = double(t - s) * (envelope.MaxX - envelope.MinX) * m + envelope.MinX;
        const double level = PeakOf(audio, samples, t, c);
        envelope.AddPoint(new ZEnvelopePoint(x, level, 0));
        peak = std::max(peak, level);
        ++made;
    }
    if (made > 0)
    {
        // Peaks of 0.1 and 0.4 become 0.25 and 1 in a range of 0 to 1. For silence the floor
        // avoids dividing by zero and the points land on MinY.
        const double scale = (envelope.MaxY - envelope.MinY) * (1.0 / std::max(peak, 1e-10));
        for (int32_t i = 0; i < envelope.GetPointCount(); ++i)
        {
            double& y = envelope.GetPoint(i).y;
            y = y * scale + envelope.MinY;
        }
    }
    envelope.SortPoints();
    envelope.Update();
    envelope.AdvanceChangeCounter();
    return made;
}
}

int32_t ZEnvelopeLevelConverter::Analyse(ZEnvelope& envelope, const ZSampleBuffer& audio, double startSeconds,
                                         double endSeconds, double detailSeconds)
{
    if (audio.GetChannelCount() < 1 || audio.GetChannelArrayCount() < 1)
        return 0;
    return AnalyseSamples(envelope, &audio, audio.GetChannel(0), audio.GetLength(), audio.GetSampleRate(), startSeconds,
                          endSeconds, detailSeconds);
}

int32_t ZEnvelopeLevelConverter::Analyse(ZEnvelope& envelope, const float* samples, int32_t length, double sampleRate,
                                         double startSeconds, double endSeconds, double detailSeconds)
{
    // The null buffer makes PeakOf read the samples as floats.
    return AnalyseSamples(envelope, nullptr, samples, length, sampleRate, startSeconds, endSeconds, detailSeconds);
}
