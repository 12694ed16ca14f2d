/*
 * Checks a list that exposes the points of an envelope as normalised values, four per point: x, y,
 * curvature and smoothness, in that order. Writes go through the list into the live envelope, then
 * advance its change counter and post a change event. Effective values and snapshot reads come
 * from a separate copy, refreshed by a write, by TakeSnapshot or by a change event, unless a flag
 * on the envelope holds writes and events back. Events are queued, so tests that count deliveries
 * call ReleaseAll on the global dispatcher first.
 */
#include "library/params/parameters/ZShapePointList.h"

#include "tests/params/ZParamsTestSupport.h"
#include "tests/support/ZLoggedLibraryTest.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

using testsupport::TestPlugin;
using testsupport::Utf8;

namespace
{
// GoogleTest builds a new fixture for each test, so flags, locks and moved points never reach the
// next one. The four points lie at x = 0, 0.5, 1 and 1.5 with y = 0, 0.25, 0.5 and 0.75 and
// curvature 0; the numbers expected below follow from these.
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
    // A fixture member, so it outlives the lists that the test bodies build on its address.
    ZEnvelope envelope;
};

// Counts delivered events, not posted ones: the number stays behind the writes until the
// dispatcher releases its queue.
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
    // Curvature runs from -1 to 1, so 0.75 becomes 2 * 0.75 - 1 = 0.5.
    points.SetNormalizedAndNotify(10, 0.75);  // curvature of point 2
    EXPECT_DOUBLE_EQ(envelope.GetPoint(2).c, 0.5);
    EXPECT_DOUBLE_EQ(points.GetNormalized(10), 0.75);
    EXPECT_DOUBLE_EQ(points.GetSnapshotNormalized(9), 0.8);
    EXPECT_DOUBLE_EQ(points.GetSnapshotNormalized(8), 0.5);  // x = 1 of 0 .. 2
    // Index 28 belongs to point 7, but the envelope has four points; a read past them gives 0
    // instead of failing.
    EXPECT_EQ(points.GetNormalized(4 * 7), 0);  // no such point
}

// The counter and the event behave differently: every write advances the counter at once, while
// several writes before a release share one pending event.
TEST_F(ZShapePointListTest, WritesRefreshTheSnapshotUnlessTheEnvelopeSaysOtherwise)
{
    ZShapePointList points(&envelope, "Shape", 4);
    ChangeListener listener;
    envelope.GetChangeEvent().Connect(&listener, &ChangeListener::OnChange);
    const int32_t counter = envelope.GetChangeCounter();
    points.SetNormalizedAndNotify(1, 0.6);
    EXPECT_EQ(envelope.GetChangeCounter(), counter + 1);
    // The second write comes before any release, so it joins the event already waiting and the
    // listener hears of both once.
    points.SetNormalizedAndNotify(1, 0.7);
    EXPECT_EQ(envelope.GetChangeEvent().GetPendingCount(), 1);
    ZGlobalEventDispatcher().ReleaseAll();
    EXPECT_EQ(listener.changes, 1);
    // From here a write changes the live point alone. The snapshot keeps 0.7 until TakeSnapshot
    // copies the live 0.2 into it.
    envelope.SetFlagBits(ZEnvelope::kNoSnapshotOnWrite);
    points.SetNormalizedAndNotify(1, 0.2);
    EXPECT_DOUBLE_EQ(points.GetSnapshotNormalized(1), 0.7);
    EXPECT_DOUBLE_EQ(points.GetNormalized(1), 0.2);
    points.TakeSnapshot();
    EXPECT_DOUBLE_EQ(points.GetSnapshotNormalized(1), 0.2);
}

// A list built for 0 points has no parameters and does not reach the envelope, though the envelope
// itself has four points. Index 1 would otherwise be the y of point 0, which must keep the 0 that
// SetUp gave it.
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
    // Two points of four values each. Names count from 1, so index 5 = 4 * 1 + 1 is shown as the Y
    // of Point 2.
    ASSERT_EQ(plugin.GetParameterCount(), 8);
    EXPECT_EQ(Utf8(plugin.GetParameterFullName(5)), "Shape - Point 2 Y");
    EXPECT_NE(envelope.GetFlags() & ZEnvelope::kExposedAsParameters, 0u);
    // A write from the host lands in the live point and in the effective value together, and
    // leaves no event pending in the plug-in.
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
    // Taken outside the measured part, so that the probe covers the reads alone.
    points.TakeSnapshot();
    double sum = 0;
    auto read = [&]
    {
        // 16 = 4 points * 4 values, which takes in every coordinate of every point.
        for (int i = 0; i < 16; ++i)
            sum += points.GetSnapshotNormalized(i);
    };
    EXPECT_REALTIME_SAFE(read());
    // Shows that the loop read real values: x and y of the later points are above 0.
    EXPECT_GT(sum, 0);
}

TEST_F(ZShapePointListTest, CoordinatesFollowTheirRanges)
{
    ZEnvelope curve;
    // A range from -1 to 1 makes a y of 0.25 come out as -1 + 0.25 * 2 = -0.5, so a result that
    // skipped the range would show.
    curve.MinY = -1;
    curve.MaxY = 1;
    for (double x : {0.1, 0.3, 0.5})
        curve.AddPoint(new ZEnvelopePoint(x, 0, 0));
    ZShapePointList points(&curve, "Shape", 3);
    // Index 4k + c: 5 is the y of the second point, 6 its curvature.
    EXPECT_TRUE(points.SetNormalizedAndNotify(5, 0.25));
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).y, -0.5);
    EXPECT_DOUBLE_EQ(points.GetNormalized(5), 0.25);
    EXPECT_TRUE(points.SetNormalizedAndNotify(6, 0.25));
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).c, -0.5);
    // x stays inside its neighbours.
    points.SetNormalizedAndNotify(4, 1.0);
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).x, 0.5 - 1e-10);
    points.SetNormalizedAndNotify(4, 0.0);
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).x, 0.1 + 1e-10);
    // Smoothness sets both sides.
    points.SetNormalizedAndNotify(7, 0.3);
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).SmoothX1, 0.3);
    EXPECT_DOUBLE_EQ(curve.GetPoint(1).SmoothX2, 0.3);
}

// A write to a protected coordinate counts as handled: it returns true, advances the counter and
// posts an event, yet the value stays. False is kept for an index whose point does not exist, and
// then nothing is counted or posted.
TEST_F(ZShapePointListTest, LockedAndFixedPointsKeepTheirValuesButStillNotify)
{
    ZShapePointList points(&envelope, "Shape", 4);
    ChangeListener listener;
    envelope.GetChangeEvent().Connect(&listener, &ChangeListener::OnChange);
    struct Case
    {
        uint32_t flag;
        int32_t index;
    };
    // kLocked is tried on y and on curvature, while kFixedY and kFixedX are tried on the one
    // coordinate they name.
    for (const Case c : {Case{ZEnvelopePoint::kLocked, 5}, Case{ZEnvelopePoint::kLocked, 6},
                         Case{ZEnvelopePoint::kFixedY, 5}, Case{ZEnvelopePoint::kFixedX, 4}})
    {
        ZEnvelopePoint& p = envelope.GetPoint(1);
        p.FlagsB |= c.flag;
        const double before = points.GetNormalized(c.index);
        const int32_t counter = envelope.GetChangeCounter();
        EXPECT_TRUE(points.SetNormalizedAndNotify(c.index, 0.9));
        EXPECT_DOUBLE_EQ(points.GetNormalized(c.index), before) << c.flag;
        EXPECT_EQ(envelope.GetChangeCounter(), counter + 1) << c.flag;
        EXPECT_EQ(envelope.GetChangeEvent().GetPendingCount(), 1) << c.flag;
        // Empties the queue so that the next row starts with no pending event; otherwise its count
        // of 1 could be left over from this row.
        ZGlobalEventDispatcher().ReleaseAll();
        // The rows share one point, so the flag must go before the next row tests its own.
        p.FlagsB &= ~c.flag;
    }
    // Past the last point: false, and nothing moves.
    const int32_t counter = envelope.GetChangeCounter();
    // Index 17 is the y of point 4, one past the last point, 3.
    EXPECT_FALSE(points.SetNormalizedAndNotify(4 * 4 + 1, 0.5));
    EXPECT_EQ(envelope.GetChangeCounter(), counter);
    EXPECT_EQ(envelope.GetChangeEvent().GetPendingCount(), 0);
}

TEST_F(ZShapePointListTest, EffectiveValuesLiveInTheSnapshot)
{
    ZShapePointList points(&envelope, "Shape", 4);
    points.TakeSnapshot();
    ZShapePointParameter& y = points.GetParameter(5);
    // Writes the snapshot alone, which is how an effective value can differ from the set one for a
    // while. The next TakeSnapshot overwrites it with the live 0.25.
    y.SetEffectiveNormalized(0.6);
    EXPECT_DOUBLE_EQ(y.GetEffectiveNormalized(), 0.6);
    EXPECT_DOUBLE_EQ(y.GetNormalized(), 0.25);  // the live point stays
    // The live points back into the snapshot.
    points.TakeSnapshot();
    EXPECT_DOUBLE_EQ(y.GetEffectiveNormalized(), 0.25);
}

TEST_F(ZShapePointListTest, NamesAndTexts)
{
    // 32 points give the indices 0 to 127, far more than the four points present. Names come from
    // the index alone, so 127 = 4 * 31 + 3 is named although point 32 does not exist; a value text
    // for a missing point is empty.
    ZShapePointList points(&envelope, "Shape", 32);
    struct Name
    {
        int32_t index;
        const char* text;
    };
    for (const Name n : {Name{0, "Point 1 X"}, Name{7, "Point 2 smoothness"}, Name{10, "Point 3 curvature"},
                         Name{127, "Point 32 smoothness"}})
        EXPECT_EQ(Utf8(points.GetParameter(n.index).GetName(false)), n.text);
    envelope.GetPoint(1).c = -0.5;
    EXPECT_EQ(Utf8(points.GetParameter(6).GetValueText()), "-50.0%");
    envelope.GetPoint(0).x = 0.008;  // 0.4% of 0 .. 2
    EXPECT_EQ(Utf8(points.GetParameter(0).GetValueText()), "0.40%");
    EXPECT_EQ(Utf8(points.GetParameter(4 * 20).GetValueText()), "");  // no such point
    EXPECT_EQ(Utf8(points.GetParameter(6).NormalizedToText(0.25)), "-50.0%");
    // The same number reads differently per coordinate: 50% curvature is 0.5 in -1 to 1, so (0.5 +
    // 1) / 2 = 0.75, while 50% of y is 0.5. The percent sign may be left out.
    EXPECT_DOUBLE_EQ(points.GetParameter(6).TextToNormalized(ZString("50")), 0.75);
    EXPECT_DOUBLE_EQ(points.GetParameter(5).TextToNormalized(ZString("50%")), 0.5);
    EXPECT_EQ(points.GetParameter(5).GetKind(), ZParameter::Kind::Value);
}

// UpdatePointParameters compares the group with the envelope's flag and returns true only if the
// group had to change. The flag switches between no parameters and 32 * 4 = 128.
TEST_F(ZShapePointListTest, AttachedGroupsFollowTheAssignableFlag)
{
    ZShapePointList points;
    // Offer and tag are set before any parameter exists; the parameters made later by the update
    // still carry them.
    points.SetOffer(true);
    points.SetTag(7);
    points.Attach(nullptr, &envelope, "Shape", false);
    EXPECT_EQ(points.GetParameterCount(), 0);
    EXPECT_FALSE(points.UpdatePointParameters());
    envelope.SetFlagBits(ZEnvelope::kAssignable);
    EXPECT_TRUE(points.UpdatePointParameters());
    ASSERT_EQ(points.GetParameterCount(), 128);
    for (int32_t i = 0; i < 128; ++i)
    {
        // Only the first 20 indices, the values of five points, are visible to the host; the
        // others exist without being offered.
        EXPECT_EQ(points.GetParameter(i).HasFlag(ZParameter::kFlagHostVisible), i < 20) << i;
        EXPECT_EQ(points.GetParameter(i).tag, 7);
    }
    envelope.SetFlags(envelope.GetFlags() & ~ZEnvelope::kAssignable);
    EXPECT_TRUE(points.UpdatePointParameters());
    EXPECT_EQ(points.GetParameterCount(), 0);
    EXPECT_FALSE(points.UpdatePointParameters());
    // The configuration switch makes every curve's points parameters; none offered without the flag.
    ZShapePointList quiet;
    // The last argument gives the group its 128 parameters although kAssignable has just been
    // cleared.
    quiet.Attach(nullptr, &envelope, "Other", false, true);
    ASSERT_EQ(quiet.GetParameterCount(), 128);
    EXPECT_FALSE(quiet.GetParameter(0).HasFlag(ZParameter::kFlagHostVisible));
}

// OnEnvelopeChanged is called directly with a built payload, and the advance of the change counter
// tells how much work it did: 1 for the snapshot and 1 for each parameter announced. Point 2 gives
// 1 + 4 = 5, and all points give 1 + 4 * 4 = 17.
TEST_F(ZShapePointListTest, ChangeEventsRefreshTheSnapshot)
{
    envelope.SetFlagBits(ZEnvelope::kAssignable);
    ZShapePointList points;
    points.Attach(nullptr, &envelope, "Shape", false);
    struct Case
    {
        int64_t point;
        bool skip;
        int32_t advances;
    };
    // Point 40 of a 32-point group touches no parameter but refreshes the snapshot; a change of all points
    // announces the parameters of the 4 points that exist (each writes the snapshot too).
    for (const Case c : {Case{40, false, 1}, Case{40, true, 0}, Case{2, false, 5}, Case{-1, false, 17}})
    {
        envelope.SetFlags(c.skip ? envelope.GetFlags() | ZEnvelope::kNoSnapshotOnWrite
                                 : envelope.GetFlags() & ~ZEnvelope::kNoSnapshotOnWrite);
        envelope.GetPoint(0).y = 0.125;
        // Read after the flags and the point are set, so the difference holds nothing but the work
        // of OnEnvelopeChanged.
        const int32_t counter = envelope.GetChangeCounter();
        // The payload carries the point unsigned, so the -1 that means all points travels as the
        // largest 64-bit value.
        ZEvent24::PayloadType payload{nullptr, &envelope, {uint64_t(c.point)}};
        points.OnEnvelopeChanged(&payload);
        EXPECT_EQ(envelope.GetChangeCounter() - counter, c.advances) << c.point << " " << c.skip;
        if (!c.skip)
        {
            EXPECT_DOUBLE_EQ(points.GetSnapshotNormalized(1), 0.125);
        }
    }
}
