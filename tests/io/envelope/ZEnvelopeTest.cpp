/*
 * Exercises envelopes and their points in memory: default shapes, deep copies, snapshots read from
 * a second thread, mapping into ranges, validation, bulk edits and the change counter. The tests
 * hand heap-allocated points to AddPoint and then edit or check them through the references
 * GetPoint returns. Edits made that way reach snapshot readers through a later TakeSnapshot, while
 * SetLine refreshes the snapshot itself.
 */
#include "library/io/envelope/ZEnvelope.h"

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(ZEnvelopePoint, NewPointsHaveTheDefaultShape)
{
    const ZEnvelopePoint point(0.25, 0.5, 0);
    EXPECT_EQ(point.FlagsB, 140u);
    EXPECT_EQ(point.Type, 1);
    EXPECT_EQ(point.SmoothingType, 0);
    EXPECT_EQ(point.cx, 0);
    EXPECT_EQ(point.c, 0);
    EXPECT_EQ(point.SmoothX1, 0);
    EXPECT_EQ(point.SmoothX2, 0);
    EXPECT_EQ(point.x, 0.25);
    EXPECT_EQ(point.y, 0.5);
}

TEST(ZEnvelopePoint, ResetShapeKeepsThePlaceBits)
{
    ZEnvelopePoint point(0.1, 0.2, 0.7);
    // Of 0x173, the reset drops 0x40, keeps 0x133 and adds the default 0x8C, which gives 0x1BF.
    point.FlagsB = 0x73 | 0x100;
    point.Type = 9;
    point.SmoothingType = 1;
    point.SmoothX1 = point.SmoothX2 = point.cx = 0.3;
    point.ResetShape();
    EXPECT_EQ(point.FlagsB, 0xBFu | 0x100u);
    EXPECT_EQ(point.Type, 1);
    EXPECT_EQ(point.SmoothingType, 0);
    EXPECT_EQ(point.c, 0);
    EXPECT_EQ(point.SmoothX2, 0);
    EXPECT_EQ(point.x, 0.1);
}

TEST(ZEnvelopePoint, CopyShapeSettingsTakesTypeAndShapeBits)
{
    struct Case
    {
        uint32_t source, target, expected;
    };
    // The two opposite patterns pin down the mask for all eight bits: 0x8C comes from the source
    // and 0x73 stays with the target. Curvature is not part of the copied settings, so c keeps the
    // target's 0.5.
    for (const Case& c : {Case{0x00, 0xFF, 0x73}, Case{0xFF, 0x00, 0x8C}})
    {
        ZEnvelopePoint source(0, 0, 0);
        ZEnvelopePoint target(1, 1, 0.5);
        source.FlagsB = c.source;
        source.Type = 12;
        source.SmoothingType = 1;
        target.FlagsB = c.target;
        target.CopyShapeSettings(source);
        EXPECT_EQ(target.FlagsB, c.expected);
        EXPECT_EQ(target.Type, 12);
        EXPECT_EQ(target.SmoothingType, 1);
        EXPECT_EQ(target.c, 0.5);
    }
}

TEST(ZEnvelope, CopyPointsMakesDeepCopiesWithTheCapacityRule)
{
    struct Case
    {
        int count, capacity;
        bool inlineStorage;
    };
    // Up to 8 points fit the inline storage; beyond that the capacity is a power of two, so 9
    // takes 16 and 17 takes 32. An empty source leaves capacity 0 and no inline storage.
    for (const Case& c :
         {Case{0, 0, false}, Case{8, 8, true}, Case{9, 16, false}, Case{16, 16, false}, Case{17, 32, false}})
    {
        ZEnvelope source;
        for (int i = 0; i < c.count; ++i)
        {
            auto* point = new ZEnvelopePoint(i * 0.01, i * 0.02, 0);
            point->FlagsB |= ZEnvelopePoint::kSelected | ZEnvelopePoint::kLocked;
            source.AddPoint(point);
        }
        ZEnvelope copy;
        // Points already in the target show that copying replaces them instead of appending.
        for (int i = 0; i < 3; ++i)
            copy.AddPoint(new ZEnvelopePoint(5, 5, 0));
        copy.CopyPoints(source);
        ASSERT_EQ(copy.GetPointCount(), c.count);
        EXPECT_EQ(copy.GetPointCapacity(), c.capacity);
        EXPECT_EQ(copy.PointsAreInline(), c.inlineStorage);
        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_NE(&copy.GetPoint(i), &source.GetPoint(i));
            EXPECT_EQ(copy.GetPoint(i).y, i * 0.02);
            EXPECT_EQ(copy.GetPoint(i).FlagsB & 0x50u, 0x50u);
        }
        if (c.count > 0)
        {
            source.GetPoint(0).y = 99;
            EXPECT_NE(copy.GetPoint(0).y, 99);
        }
    }
}

TEST(ZEnvelope, CopyOntoItselfKeepsThePoints)
{
    ZEnvelope envelope;
    envelope.AddPoint(new ZEnvelopePoint(0.5, 0.5, 0));
    ZEnvelopePoint* before = &envelope.GetPoint(0);
    // Clearing the target first would destroy the very points to be copied. The unchanged address
    // shows that the point was not even reallocated.
    envelope.CopyPoints(envelope);
    EXPECT_EQ(envelope.GetPointCount(), 1);
    EXPECT_EQ(&envelope.GetPoint(0), before);
}

TEST(ZEnvelope, SnapshotHoldsTheFirst32Points)
{
    ZEnvelope envelope;
    for (int i = 0; i < 40; ++i)
        envelope.AddPoint(new ZEnvelopePoint(i / 40.0, 0.5, 0));
    envelope.TakeSnapshot();
    EXPECT_EQ(envelope.GetSnapshotCount(), 32);
    ZEnvelopePointRecord record;
    EXPECT_TRUE(envelope.ReadSnapshot(31, record));
    EXPECT_EQ(record.x, 31 / 40.0);
    // A failed read still writes the record: x goes from 0.775 back to 0, so no stale point is
    // left in it.
    EXPECT_FALSE(envelope.ReadSnapshot(32, record));
    EXPECT_EQ(record.x, 0);
}

TEST(ZEnvelope, SnapshotReadsAreNeverTorn)
{
    // The writer keeps every field of a point equal to one number; a reader must never see two numbers mixed.
    ZEnvelope envelope;
    for (int i = 0; i < 32; ++i)
        envelope.AddPoint(new ZEnvelopePoint(0, 0, 0));
    // Taken before the thread starts, so the reader's first pass already finds all 32 points.
    envelope.TakeSnapshot();
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader(
        [&]
        {
            ZEnvelopePointRecord record;
            while (!done.load())
                for (int i = 0; i < 32; ++i)
                {
                    envelope.ReadSnapshot(i, record);
                    // shape[1] and shape[3] hold c and SmoothX2 between them, the two shape values
                    // the writer sets. The extra read must stay last in the condition because it
                    // overwrites record; point 0 exists throughout, so it has to succeed.
                    if (record.y != record.x || record.shape[1] != record.x || record.shape[3] != record.x ||
                        envelope.ReadSnapshot(0, record) != true)
                        ++torn;
                }
        });
    for (int round = 1; round <= 2000; ++round)
    {
        // The writer holds the lock across the edits and the snapshot, and the reader takes no
        // lock, so the snapshot alone must keep each record whole.
        const ZLockGuard guard = ZLockGuard::Wait(envelope.GetLock());
        for (int i = 0; i < 32; ++i)
        {
            ZEnvelopePoint& point = envelope.GetPoint(i);
            point.x = point.y = point.c = point.SmoothX2 = round;
        }
        envelope.TakeSnapshot();
    }
    // Must precede the join, or the reader would loop forever.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(ZEnvelope, SetPointCoordinateMapsIntoTheRanges)
{
    ZEnvelope envelope;
    envelope.MinX = 0;
    envelope.MaxX = 10;
    envelope.MinY = -1;
    envelope.MaxY = 1;
    envelope.AddPoint(new ZEnvelopePoint(2, 0, 0));
    envelope.AddPoint(new ZEnvelopePoint(5, 0, 0));
    envelope.AddPoint(new ZEnvelopePoint(8, 0, 0));
    // 0.9 of 0..10 would be 9, but the next point stands at 8. Below, y is -1 + 0.75 * 2 = 0.5,
    // and curvature maps 0..1 onto -1..1, so 0.25 gives -0.5.
    EXPECT_TRUE(envelope.SetPointCoordinate(1, ZEnvelope::kX, 0.9));
    EXPECT_EQ(envelope.GetPoint(1).x, 8);  // kept between its neighbours
    envelope.SetPointCoordinate(1, ZEnvelope::kY, 0.75);
    EXPECT_EQ(envelope.GetPoint(1).y, 0.5);
    envelope.SetPointCoordinate(1, ZEnvelope::kCurvature, 0.25);
    EXPECT_EQ(envelope.GetPoint(1).c, -0.5);
    envelope.SetPointCoordinate(1, ZEnvelope::kSmoothing, 0.3);
    EXPECT_EQ(envelope.GetPoint(1).SmoothX1, 0.3);
    EXPECT_EQ(envelope.GetPoint(1).SmoothX2, 0.3);
    EXPECT_FALSE(envelope.SetPointCoordinate(3, ZEnvelope::kY, 0.5));
}

namespace
{
ZEnvelopePoint& Add(ZEnvelope& envelope, double x, double y, uint32_t flags = ZEnvelopePoint::kNewPointFlags)
{
    ZEnvelopePoint& p = envelope.AddPoint(new ZEnvelopePoint(x, y, 0));
    p.FlagsB = flags;
    return p;
}
}

TEST(ZEnvelope, ValidateKeepsFreePointsBesideFixedOnes)
{
    {
        ZEnvelope envelope;
        Add(envelope, 0.5, 0.2, 0x8C | ZEnvelopePoint::kFixedX);
        Add(envelope, 0.4, 0.3);
        envelope.Validate();
        // The free point gives way: it is put 1e-10 after the fixed one rather than swapped with
        // it. In the next block the locked point comes second, so the free one moves to just
        // before it.
        EXPECT_EQ(envelope.GetPoint(1).x, 0.5 + 1e-10);
    }
    {
        ZEnvelope envelope;
        Add(envelope, 0.6, 0.2);
        Add(envelope, 0.5, 0.3, 0x8C | ZEnvelopePoint::kLocked);
        envelope.Validate();
        EXPECT_EQ(envelope.GetPoint(0).x, 0.5 - 1e-10);
    }
    {
        // Clamped into the ranges; a broken order is sorted, fixed-in-both first among equal x.
        ZEnvelope envelope;
        // None of the three may be shifted in x, so sorting is the only way to order them. After
        // clamping they are (1, 1), (0, 0) and (1, 0.5); the last is fixed in both directions and
        // so goes ahead of the first.
        Add(envelope, 2.0, 5.0, 0x8C | ZEnvelopePoint::kFixedX);
        Add(envelope, -1.0, -3.0, 0x8C | ZEnvelopePoint::kFixedX);
        Add(envelope, 1.0, 0.5, 0x8C | ZEnvelopePoint::kFixedX | ZEnvelopePoint::kFixedY);
        envelope.Validate();
        EXPECT_EQ(envelope.GetPoint(0).x, 0.0);
        EXPECT_EQ(envelope.GetPoint(0).y, 0.0);
        EXPECT_EQ(envelope.GetPoint(1).y, 0.5);
        EXPECT_EQ(envelope.GetPoint(2).y, 1.0);
    }
}

TEST(ZEnvelope, SetLineAssignAndQueries)
{
    ZEnvelope envelope;
    envelope.SetLine(0, 1);
    ASSERT_EQ(envelope.GetPointCount(), 2);
    EXPECT_EQ(envelope.GetPoint(0).FlagsB, 0x8Du);
    EXPECT_EQ(envelope.GetPoint(1).x, 1.0);
    EXPECT_EQ(envelope.GetChangeCounter(), 2);
    EXPECT_EQ(envelope.GetSnapshotCount(), 2);
    EXPECT_DOUBLE_EQ(envelope.GetValueAt(0.25), 0.25);

    // -1 means before the first point, and the point count, here 2, means at or past the last one.
    // Callers must rule out both before using the result as a point index.
    EXPECT_EQ(envelope.FindSegmentIndex(-0.1), -1);
    EXPECT_EQ(envelope.FindSegmentIndex(0.5), 0);
    EXPECT_EQ(envelope.FindSegmentIndex(1.0), 2);
    EXPECT_FALSE(envelope.IsConstant(0));
    EXPECT_TRUE(ZEnvelope().IsConstant(3));
    EXPECT_THROW(envelope.RemoveAt(2, false, false), ZException);

    envelope.BaseY = 0.3;
    envelope.SnapToGridY = true;
    envelope.SetFlagBits(ZEnvelope::kExposedAsParameters | ZEnvelope::kStoreRanges);
    ZEnvelope copy;
    copy.Assign(envelope);
    EXPECT_EQ(copy.GetPointCount(), 2);
    EXPECT_EQ(copy.BaseY, 0.3);
    EXPECT_TRUE(copy.SnapToGridY);
    // kExposedAsParameters does not travel with the copy, while kAssignable is on although the
    // test never sets it.
    EXPECT_EQ(copy.GetFlags(), ZEnvelope::kStoreRanges | ZEnvelope::kAssignable);
    EXPECT_NE(copy.GetChangeCounter(), -1);

    // Selection: fixed points are never deleted.
    Add(copy, 0.5, 0.5, 0x8C | ZEnvelopePoint::kSelected);
    // The new point was appended behind the one at x = 1, so it has to be sorted into place.
    copy.SortPoints();
    copy.SelectAll();
    // Selecting takes in the two fixed end points as well; only the deletion passes over them.
    EXPECT_EQ(copy.CountSelected(), 3);
    copy.DeleteSelected();
    EXPECT_EQ(copy.GetPointCount(), 2);
    copy.DeselectAll();
    EXPECT_EQ(copy.CountSelected(), 0);

    // Duplicates within 1e-10 merge into the earlier point.
    ZEnvelope dup;
    Add(dup, 0.5, 0.5);
    // The gap of 5e-11 is inside the tolerance. The survivor keeps its own flags, so the fixed bit
    // of the merged point is lost.
    Add(dup, 0.5 + 5e-11, 0.5, 0x8C | ZEnvelopePoint::kFixedX);
    Add(dup, 0.7, 0.5);
    dup.RemoveDuplicates();
    EXPECT_EQ(dup.GetPointCount(), 2);
    EXPECT_EQ(dup.GetPoint(0).FlagsB, 0x8Cu);
}

TEST(ZEnvelope, NormalizeScaleAndOffset)
{
    ZEnvelope envelope;
    Add(envelope, 0.0, 0.2);
    Add(envelope, 0.5, 0.4);
    Add(envelope, 1.0, 0.3);
    // The levels 0.2 to 0.4 are stretched to 0 to 1, so 0.3 becomes (0.3 - 0.2) / 0.2 = 0.5.
    envelope.NormalizeY(false);
    EXPECT_NEAR(envelope.GetPoint(0).y, 0.0, 1e-12);
    EXPECT_NEAR(envelope.GetPoint(1).y, 1.0, 1e-12);
    EXPECT_NEAR(envelope.GetPoint(2).y, 0.5, 1e-12);
    envelope.ScaleX(2, true);
    EXPECT_EQ(envelope.MaxX, 2.0);
    EXPECT_EQ(envelope.GetPoint(1).x, 1.0);
    // With false the ranges stay where they are: the point moves from (1, 1) to (2, 0.5), but MinY
    // remains 0.
    envelope.Offset(1, -0.5, false);
    EXPECT_EQ(envelope.GetPoint(1).x, 2.0);
    EXPECT_EQ(envelope.GetPoint(1).y, 0.5);
    EXPECT_EQ(envelope.MinY, 0.0);
    EXPECT_EQ(envelope.GetChangeCounter(), 2);
}

TEST(ZEnvelopePoint, CurvatureTexts)
{
    struct Case
    {
        int32_t type;
        double c, cx;
        uint32_t flags;
        const char* text;
    };
    // The counts fit 64 * c * c with at least one: 0.5 gives 16, 0.25 gives 4 and 0.1 gives 0.64,
    // shown as 1 with a singular noun. Type 3 prints cx before c. -12.5% shows as -12%, and a type
    // without a text, or an unknown one such as 13, gives an empty string.
    const Case cases[] = {
        {1, 0.5, 0, 0x8C, "50%"},
        {0, -0.125, 0, 0x8C, "-12%"},
        {3, 0.2, -0.3, 0x8C, "-30% x 20%"},
        {8, 0.1, 0, 0x8C, "1 stair"},
        {8, 0.5, 0, 0x8C, "16 stairs"},
        {9, 0.1, 0, 0x0C, "1 pulse"},
        {10, 1, 0, 0x8C, "64 teeth"},
        {11, 0.25, 0, 0x8C, "4 triangles"},
        {12, 0.125, 0, 0x8C, "1 wave"},
        {6, 0.5, 0, 0x8C, ""},
        {13, 0.5, 0, 0x8C, ""},
    };
    for (const Case& c : cases)
    {
        ZEnvelopePoint point(0, 0, c.c);
        point.cx = c.cx;
        point.Type = c.type;
        point.FlagsB = c.flags;
        EXPECT_EQ(point.GetCurvatureText(), ZString(c.text)) << c.type << " " << c.c;
    }
    EXPECT_STREQ(ZEnvelopePointTypeInfo::Find(8)->Description,
                 "Stairs-like image, curvature controls the number of stairs.");
    EXPECT_EQ(ZEnvelopePointTypeInfo::Find(3)->Flags, 3u);
    EXPECT_EQ(ZEnvelopePointTypeInfo::Find(13), nullptr);
}

TEST(ZEnvelope, TheChangeCounterWrapsPastItsLargestValueAndRestartsAtZero)
{
    // An assigned envelope's counter is a stamp of the shared generator: bits 16 to 47 of its next state. The
    // seed whose next state stamps the largest counter: the generator's step taken back.
    const uint64_t target = uint64_t(0x7FFFFFFF) << 16;
    uint64_t inverse = 25214903917ull;  // Newton's iteration for the inverse of the odd multiplier mod 2^48
    // An odd number is its own inverse mod 8, and each round doubles the correct low bits: 3, 6,
    // 12, 24, 48. Four rounds would do; unsigned wrap-around keeps the rest exact.
    for (int i = 0; i < 6; ++i)
        inverse *= 2 - 25214903917ull * inverse;
    // The step multiplies, adds 11 and masks to 48 bits, so going back subtracts 11 first and then
    // multiplies by the inverse.
    const uint64_t seed = ((target - 11) * inverse) & ZRandomState::kMask;
    ASSERT_EQ(ZRandomState::Step(seed), target);
    ZEnvelope source, envelope;
    {
        // Assign must run while this object lives, and as the first draw, or the stamp would come
        // from another state.
        ZRandomState::ScopedSequence sequence(seed);
        envelope.Assign(source);
    }
    ASSERT_EQ(envelope.GetChangeCounter(), INT32_MAX);
    envelope.AdvanceChangeCounter();
    EXPECT_EQ(envelope.GetChangeCounter(), INT32_MIN);
    envelope.AdvanceChangeCounter();
    // After INT32_MIN the counter jumps to 0 rather than counting up through the negative numbers,
    // then goes on by ones.
    EXPECT_EQ(envelope.GetChangeCounter(), 0);
    envelope.AdvanceChangeCounter();
    EXPECT_EQ(envelope.GetChangeCounter(), 1);
}
