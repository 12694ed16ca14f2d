#pragma once
// ZEnvelopeLevelConverter: an envelope drawn from the loudness of audio, as the "Convert audio level into graph"
// window of the envelope graph menu rebuilds it whenever its marks or its detail change: one point per stretch of
// detail seconds between the start and end times, at the left edge of the stretch and at its peak level, the
// loudest stretch at MaxY and silence at MinY. Only the first channel counts.

#include "library/io/envelope/ZEnvelope.h"

#include <cstdint>

class ZSampleBuffer;

class ZEnvelopeLevelConverter
{
public:
    // Replaces the envelope's points under its lock, then sorts and updates it. Nothing without audio (no channel,
    // no samples or no sample rate). A stretch shorter than one sample counts as one sample. Returns the points
    // made. GUI thread (allocates).
    static int32_t Analyse(ZEnvelope& envelope, const ZSampleBuffer& audio, double startSeconds, double endSeconds,
                           double detailSeconds);
    // The same over one channel of samples.
    static int32_t Analyse(ZEnvelope& envelope, const float* samples, int32_t length, double sampleRate,
                           double startSeconds, double endSeconds, double detailSeconds);
};
