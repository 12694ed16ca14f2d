// The point parameters of a generator's curve: an effective write marks the generator changed (not its
// harmonics) and queues its SettingsChanged event once.
#include "library/params/generator/ZGeneratorPointList.h"

#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct GeneratorPointListener : ZWatchList
{
    void OnSettings(ZEvent32::PayloadType*) { ++calls; }
    int calls = 0;
};

class ZGeneratorPointListTest : public testsupport::LoggedLibraryTest
{
};

// The generator's custom shape as the points (0, 0) and (1, 0.5), assignable.
ZEnvelope& TwoPointCurve(ZSignalGenerator& generator)
{
    ZEnvelope& curve = generator.ShapeModel.Envelope;
    {
        const ZLockGuard guard = ZLockGuard::Wait(curve.GetLock());
        curve.ClearPoints();
        curve.AddPoint(new ZEnvelopePoint(0.0, 0.0, 0));
        curve.AddPoint(new ZEnvelopePoint(1.0, 0.5, 0));
        curve.TakeSnapshot();
    }
    curve.SetFlagBits(ZEnvelope::kAssignable);
    return curve;
}
}  // namespace

TEST_F(ZGeneratorPointListTest, EffectiveWritesMarkTheGeneratorChanged)
{
    ZSignalGenerator generator;
    ZEnvelope& curve = TwoPointCurve(generator);
    GeneratorPointListener listener;
    generator.SettingsChanged.Connect(&listener, &GeneratorPointListener::OnSettings);
    ZGeneratorPointList points;
    points.SetGenerator(&generator);
    points.Attach(nullptr, &curve, ZString(), false);
    ASSERT_EQ(points.GetParameterCount(), 128);
    generator.Changed.store(false);
    generator.RegenerateHarmonics.store(true);
    points.GetParameter(5).SetEffectiveNormalized(0.75);  // y of the second point
    EXPECT_TRUE(generator.Changed.load());
    EXPECT_FALSE(generator.RegenerateHarmonics.load());
    EXPECT_DOUBLE_EQ(points.GetParameter(5).GetEffectiveNormalized(), 0.75);
    points.GetParameter(1).SetEffectiveNormalized(0.25);
    EXPECT_EQ(generator.SettingsChanged.GetPendingCount(), 1);
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(listener.calls, 1);
}

// A write past the curve's points changes nothing and still tells the generator; a curvature written as an
// effective value shows in the snapshot only (0.75 gives 0.5), the stored point keeps its own.
TEST_F(ZGeneratorPointListTest, WritesBeyondThePointsStillNotifyAndEffectiveCurvatureStaysInTheSnapshot)
{
    ZSignalGenerator generator;
    ZEnvelope& curve = TwoPointCurve(generator);
    ZGeneratorPointList points;
    points.SetGenerator(&generator);
    points.Attach(nullptr, &curve, ZString(), false);
    EXPECT_EQ(points.GetParameter(9).GetName(false).ToUTF8String(), std::string("Point 3 Y"));
    generator.Changed.store(false);
    const int32_t counter = curve.GetChangeCounter();
    points.GetParameter(9).SetEffectiveNormalized(0.3);  // point 3 does not exist
    EXPECT_TRUE(generator.Changed.load());
    EXPECT_EQ(curve.GetChangeCounter(), counter);
    generator.Changed.store(false);
    points.GetParameter(6).SetEffectiveNormalized(0.75);  // curvature of the second point
    EXPECT_TRUE(generator.Changed.load());
    ZEnvelopePointRecord record;
    ASSERT_TRUE(curve.ReadSnapshot(1, record));
    EXPECT_DOUBLE_EQ(record.shape[1], 0.5);
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).c, 0.0);
    ZGlobalEventDispatcher().ReleaseAll();
}
