#include "library/io/envelope/ZEnvelopeLevelConverter.h"

#include "library/io/audiofile/ZSampleBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A 48 kHz buffer whose first channel rises in level block by block (block b of 480 samples peaks at (b % 10 + 1)
// / 10) and whose second channel is louder throughout.
void FillRisingLevels(ZSampleBuffer& audio, double seconds)
{
    const int32_t n = int32_t(seconds * 48000);
    audio.Allocate(2, n);
    audio.SetSampleRate(48000);
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t block = i / 480;
        audio.GetChannel(0)[i] = float((block % 10 + 1) / 10.0 * std::sin(i * 0.3));
        audio.GetChannel(1)[i] = 1.0f;
    }
}

double PeakOfBlock(const ZSampleBuffer& audio, int32_t from, int32_t count)
{
    double peak = 0;
    for (int32_t i = from; i < from + count && i < audio.GetLength(); ++i)
        peak = std::max(peak, double(std::fabs(audio.GetChannel(0)[i])));
    return peak;
}
}

TEST(ZEnvelopeLevelConverter, OnePointPerStretchAtItsPeakNormalised)
{
    ZSampleBuffer audio;
    FillRisingLevels(audio, 10);
    ZEnvelope envelope;
    envelope.MinX = 2;
    envelope.MaxX = 4;
    envelope.MinY = -1;
    envelope.MaxY = 1;
    EXPECT_EQ(ZEnvelopeLevelConverter::Analyse(envelope, audio, 0, 1, 0.01), 100);
    ASSERT_EQ(envelope.GetPointCount(), 100);
    double top = 0;
    for (int32_t b = 0; b < 100; ++b)
        top = std::max(top, PeakOfBlock(audio, b * 480, 480));
    for (int32_t b = 0; b < 100; ++b)
    {
        const ZEnvelopePoint& p = envelope.GetPoint(b);
        EXPECT_DOUBLE_EQ(p.x, 2 + b * 480 / 48000.0 * 2) << b;
        EXPECT_NEAR(p.y, PeakOfBlock(audio, b * 480, 480) * 2 / top - 1, 1e-12) << b;
        EXPECT_EQ(p.FlagsB, 0x8Cu);
        EXPECT_EQ(p.Type, 1);
    }
    double highest = -1;
    for (int32_t b = 0; b < 100; ++b)
        highest = std::max(highest, envelope.GetPoint(b).y);
    EXPECT_NEAR(highest, 1.0, 1e-12);
    // Half the detail, twice the points.
    EXPECT_EQ(ZEnvelopeLevelConverter::Analyse(envelope, audio, 0, 1, 0.005), 200);
}

TEST(ZEnvelopeLevelConverter, EdgesOfTheMarksAndTheAudio)
{
    ZSampleBuffer audio;
    FillRisingLevels(audio, 0.5);
    ZEnvelope envelope;
    // The end limited to the last sample: the whole file, 50 stretches.
    EXPECT_EQ(ZEnvelopeLevelConverter::Analyse(envelope, audio, 0, 1, 0.01), 50);
    EXPECT_LT(envelope.GetPoint(49).x, 1.0);
    // End at or before start: no points.
    EXPECT_EQ(ZEnvelopeLevelConverter::Analyse(envelope, audio, 0.3, 0.2, 0.01), 0);
    EXPECT_EQ(envelope.GetPointCount(), 0);
    // A stretch below one sample counts as one.
    EXPECT_EQ(ZEnvelopeLevelConverter::Analyse(envelope, audio, 0, 0.001, 1e-6), 48);
    // Silence: every point at MinY.
    std::vector<float> silence(4800, 0.0f);
    envelope.MinY = 0.25;
    EXPECT_EQ(ZEnvelopeLevelConverter::Analyse(envelope, silence.data(), 4800, 48000, 0, 1, 0.01), 10);
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(envelope.GetPoint(i).y, 0.25);
    // Without audio nothing changes.
    ZSampleBuffer empty;
    EXPECT_EQ(ZEnvelopeLevelConverter::Analyse(envelope, empty, 0, 1, 0.01), 0);
    EXPECT_EQ(envelope.GetPointCount(), 10);
    EXPECT_EQ(ZEnvelopeLevelConverter::Analyse(envelope, silence.data(), 4800, 0, 0, 1, 0.01), 0);
    EXPECT_EQ(envelope.GetPointCount(), 10);
}
