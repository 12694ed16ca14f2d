#include "library/io/envelope/ZEnvelope.h"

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
    EXPECT_FALSE(envelope.ReadSnapshot(32, record));
    EXPECT_EQ(record.x, 0);
}

TEST(ZEnvelope, SnapshotReadsAreNeverTorn)
{
    // The writer keeps every field of a point equal to one number; a reader must never see two numbers mixed.
    ZEnvelope envelope;
    for (int i = 0; i < 32; ++i)
        envelope.AddPoint(new ZEnvelopePoint(0, 0, 0));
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
                    if (record.y != record.x || record.shape[1] != record.x || record.shape[3] != record.x ||
                        envelope.ReadSnapshot(0, record) != true)
                        ++torn;
                }
        });
    for (int round = 1; round <= 2000; ++round)
    {
        const ZLockGuard guard = ZLockGuard::Wait(envelope.GetLock());
        for (int i = 0; i < 32; ++i)
        {
            ZEnvelopePoint& point = envelope.GetPoint(i);
            point.x = point.y = point.c = point.SmoothX2 = round;
        }
        envelope.TakeSnapshot();
    }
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
