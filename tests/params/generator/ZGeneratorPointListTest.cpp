// The point parameters of a generator's curve: an effective write marks the generator changed (not its
// harmonics) and queues its SettingsChanged event once.
#include "library/params/generator/ZGeneratorPointList.h"

#include "tests/support/ZLoggedLibraryTest.h"

#include <gtest/gtest.h>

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
}  // namespace

TEST_F(ZGeneratorPointListTest, EffectiveWritesMarkTheGeneratorChanged)
{
    ZSignalGenerator generator;
    ZEnvelope& curve = generator.ShapeModel.Envelope;
    {
        const ZLockGuard guard = ZLockGuard::Wait(curve.GetLock());
        curve.ClearPoints();
        curve.AddPoint(new ZEnvelopePoint(0.0, 0.0, 0));
        curve.AddPoint(new ZEnvelopePoint(1.0, 0.5, 0));
        curve.TakeSnapshot();
    }
    curve.SetFlagBits(ZEnvelope::kAssignable);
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
