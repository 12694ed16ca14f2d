/*
 * Sets the default state a generator renders from: the sine position with each layer depth and
 * reshaping amount at 0, harmonic 1 alone, and straight identity lines for the two transfer
 * curves. The curve setters take the envelope's lock and hand their points to one shared helper,
 * which renews the snapshot and the change counter before the lock is released, so that a reader
 * comparing counters notices the new points.
 */
#include "library/dsp/generator/ZSignalGeneratorSettings.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

void ZShapeSettings::Reset()
{
    ShapePosition = 5.0;
    EnvelopeDepth = StepDepth = Smoothness = CustomDepth = 0.0;
    Phase = Skew = FullSkew = Halve = 0.0;
    std::fill(HarmonicLevels, HarmonicLevels + kShapeHarmonics, 0.0);
    std::fill(HarmonicPhases, HarmonicPhases + kShapeHarmonics, 0.0);
    for (int32_t i = 0; i < kMaxSteps; ++i)
        StepItems[i] = (i & 1) == 0 ? 1.0 : -1.0;
    PostEnable = PostWrap = false;
    PostScale = 1.0;
    PostAdd = 0.0;
}

bool ZShapeSettings::StepsAreAlternating() const
{
    // The negated comparison makes a NaN step fail the test, which a plain check for >= 1e-10
    // would let pass.
    for (int32_t i = 0; i < kMaxSteps; ++i)
        if (!(std::fabs(StepItems[i] - ((i & 1) == 0 ? 1.0 : -1.0)) < 1e-10))
            return false;
    return true;
}

void ZHarmonicSettings::Reset()
{
    std::fill(Magnitudes, Magnitudes + kHarmonics, 0.0f);
    Magnitudes[0] = 1.0f;
    std::fill(Phases, Phases + kHarmonics, 0.0f);
    Harmonicity = 0.5;
    Slope = -0.5;
    Fullness = 0.5;
    FundamentalMinimum = 0.75;
    SampleRatio = 1.0;
    PostProcessSharpen = PostProcessNoise = PostProcessClean = PostProcessCompress = PostProcessHarmonize = 0.0;
}

namespace
{
// Replaces the points (caller holds the lock); snapshot and change counter follow.
void ReplaceEnvelopePoints(ZEnvelope& envelope, std::initializer_list<ZEnvelopePoint> points)
{
    envelope.ClearPoints();
    for (const ZEnvelopePoint& point : points)
        envelope.AddPoint(new ZEnvelopePoint(point));
    envelope.TakeSnapshot();
    envelope.AdvanceChangeCounter();
}
}  // namespace

void SetEnvelopeLine(ZEnvelope& envelope, double startY, double endY)
{
    envelope.GetLock().Lock(kLockWait | kLockExclusive);
    ReplaceEnvelopePoints(envelope,
                          {ZEnvelopePoint(envelope.MinX, startY, 0.0), ZEnvelopePoint(envelope.MaxX, endY, 0.0)});
    envelope.GetLock().Unlock(kLockExclusive);
}

void SetDefaultSignalEnvelope(ZEnvelope& envelope)
{
    envelope.GetLock().Lock(kLockWait | kLockExclusive);
    envelope.MinY = -1.0;
    ZEnvelopePoint first(envelope.MinX, 0.0, 0.0);
    ZEnvelopePoint last(envelope.MaxX, 0.0, 0.0);
    // The flags have to be set before the list below is built, because the list holds copies and
    // later changes to first and last would not reach the envelope.
    first.FlagsB |= ZEnvelopePoint::kFixedY;
    last.FlagsB |= ZEnvelopePoint::kFixedY;
    ReplaceEnvelopePoints(envelope, {first, ZEnvelopePoint(0.25, 1.0, 0.0), ZEnvelopePoint(0.75, -1.0, 0.0), last});
    envelope.GetLock().Unlock(kLockExclusive);
}

void ZShapeModel::Reset()
{
    // Ranges come before points because both setters place the end points at the envelope's
    // current MinX and MaxX. Envelope.MinY is missing here since SetDefaultSignalEnvelope sets it
    // under the lock.
    Envelope.MinX = 0.0;
    Envelope.MaxX = 1.0;
    Envelope.MaxY = 1.0;
    SetDefaultSignalEnvelope(Envelope);
    CustomSampleAvailable = false;
    std::fill(CustomSample, CustomSample + kCycle, 0.0f);
    StepItemCount = 8;
    std::fill(StepTypes, StepTypes + ZShapeSettings::kMaxSteps, 0);
    StepBaseLowest = true;
    StepQuantization = 1;
    Fundamental = 1.0;
    TransformEnable = AmplitudeTransformEnable = false;
    Transform.MinX = 0.0;
    Transform.MaxX = 1.0;
    Transform.MinY = 0.0;
    Transform.MaxY = 1.0;
    SetEnvelopeLine(Transform, 0.0, 1.0);
    AmplitudeTransform.MinX = -1.0;
    AmplitudeTransform.MaxX = 1.0;
    AmplitudeTransform.MinY = -1.0;
    AmplitudeTransform.MaxY = 1.0;
    SetEnvelopeLine(AmplitudeTransform, -1.0, 1.0);
}
