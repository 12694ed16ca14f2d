#include "library/params/parameters/ZShapePointList.h"

#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

using testsupport::TestPlugin;
using testsupport::Utf8;

namespace
{
class ZShapePointListTest : public testsupport::LoggedLibraryTest
{
protected:
    void SetUp() override
    {
        LoggedLibraryTest::SetUp();
        envelope.MinX = 0;
        envelope.MaxX = 2;
        for (int i = 0; i < 4; ++i)
            envelope.AddPoint(new ZEnvelopePoint(i * 0.5, 0.25 * i, 0));
    }
    ZEnvelope envelope;
};

struct ChangeListener : ZWatchList
{
    void OnChange(ZEvent24::PayloadType*) { ++changes; }
    int changes = 0;
};
}

TEST_F(ZShapePointListTest, IndexesAddressPointsAndCoordinates)
{
    ZShapePointList points(&envelope, "Shape", 4);
    points.SetNormalizedAndNotify(9, 0.8);  // y of point 2
    EXPECT_DOUBLE_EQ(envelope.GetPoint(2).y, 0.8);
    points.SetNormalizedAndNotify(10, 0.75);  // curvature of point 2
    EXPECT_DOUBLE_EQ(envelope.GetPoint(2).c, 0.5);
    EXPECT_DOUBLE_EQ(points.GetNormalized(10), 0.75);
    EXPECT_DOUBLE_EQ(points.GetSnapshotNormalized(9), 0.8);
    EXPECT_DOUBLE_EQ(points.GetSnapshotNormalized(8), 0.5);  // x = 1 of 0 .. 2
    EXPECT_EQ(points.GetNormalized(4 * 7), 0);  // no such point
}

TEST_F(ZShapePointListTest, WritesRefreshTheSnapshotUnlessTheEnvelopeSaysOtherwise)
{
    ZShapePointList points(&envelope, "Shape", 4);
    ChangeListener listener;
    envelope.GetChangeEvent().Connect(&listener, &ChangeListener::OnChange);
    const int32_t counter = envelope.GetChangeCounter();
    points.SetNormalizedAndNotify(1, 0.6);
    EXPECT_EQ(envelope.GetChangeCounter(), counter + 2);
    points.SetNormalizedAndNotify(1, 0.7);
    EXPECT_EQ(envelope.GetChangeEvent().GetPendingCount(), 1);
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(listener.changes, 1);
    envelope.SetFlagBits(ZEnvelope::kNoSnapshotOnWrite);
    points.SetNormalizedAndNotify(1, 0.2);
    EXPECT_DOUBLE_EQ(points.GetSnapshotNormalized(1), 0.7);
    EXPECT_DOUBLE_EQ(points.GetNormalized(1), 0.2);
    points.TakeSnapshot();
    EXPECT_DOUBLE_EQ(points.GetSnapshotNormalized(1), 0.2);
}

TEST_F(ZShapePointListTest, AnInactiveBlockIgnoresWritesAndReadsZero)
{
    ZShapePointList points(&envelope, "Shape", 0);
    points.SetNormalizedAndNotify(1, 0.9);
    EXPECT_DOUBLE_EQ(envelope.GetPoint(0).y, 0);
    EXPECT_EQ(points.GetNormalized(1), 0);
    EXPECT_EQ(points.GetSnapshotNormalized(1), 0);
    EXPECT_EQ(points.GetParameterCount(), 0);
}

TEST_F(ZShapePointListTest, PointsBecomeHostParameters)
{
    TestPlugin plugin;
    ZShapePointList points(&envelope, "Shape", 2);
    plugin.GetProviders(0).Add(&points);
    plugin.Initialize();
    ASSERT_EQ(plugin.GetParameterCount(), 8);
    EXPECT_EQ(Utf8(plugin.GetParameterFullName(5)), "Shape - Point 2 Y");
    EXPECT_NE(envelope.GetFlags() & ZEnvelope::kExposedAsParameters, 0u);
    plugin.SetParameterFromHost(0, 5, 0.4);
    EXPECT_DOUBLE_EQ(envelope.GetPoint(1).y, 0.4);
    EXPECT_DOUBLE_EQ(plugin.GetParameter(5)->GetEffectiveNormalized(), 0.4);
    EXPECT_EQ(plugin.GetPendingEventCount(), 0);
    // The envelope stores the points: the parameters never do.
    ZXMLNode node("s");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    plugin.GetParameter(5)->LoadStoreState(save, true);
    EXPECT_EQ(node.GetAttributeCount(), 0);
}

TEST_F(ZShapePointListTest, SnapshotReadsAreRealtimeSafe)
{
    ZShapePointList points(&envelope, "Shape", 4);
    points.TakeSnapshot();
    double sum = 0;
    auto read = [&]
    {
        for (int i = 0; i < 16; ++i)
            sum += points.GetSnapshotNormalized(i);
    };
    EXPECT_REALTIME_SAFE(read());
    EXPECT_GT(sum, 0);
}
