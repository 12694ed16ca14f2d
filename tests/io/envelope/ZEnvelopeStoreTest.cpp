/*
 * Saves envelopes into XML nodes and loads them back, both through the one Store method, whose
 * context flag picks the direction. Some tests save an envelope and inspect the attributes and
 * child elements, some write elements by hand and check the points they load as, and the last two
 * run both directions and compare the ends. Flags that steer loading are set on the target before
 * Load.
 */
#include "library/io/envelope/ZEnvelope.h"

#include "library/io/xml/ZStoreContext.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
void Save(ZEnvelope& envelope, ZXMLNode& node) { envelope.Store(ZStoreContext{ZStoreContext::kSaving, &node}, true); }
void Load(ZEnvelope& envelope, ZXMLNode& node, bool validate = true)
{
    envelope.Store(ZStoreContext{0, &node}, validate);
}
ZXMLNode& PointElement(ZXMLNode& node, double x, double y)
{
    ZXMLNode& e = node.AppendChild(ZString("Point"));
    e.SetAttribute("x", ZVariant(x));
    e.SetAttribute("y", ZVariant(y));
    return e;
}
const ZVariant* Attribute(const ZXMLNode& node, const char* key) { return node.FindAttribute(ZXMLKey(key)); }
}

TEST(ZEnvelopeStore, PlainLinesSaveAsTheCompactForm)
{
    struct Case
    {
        double start, end;
        int32_t code;
    };
    // The codes in this file fit one packing: the low two bits give the start and the next two the
    // end, with 0 as 0, 1 and 3 as 0.5, and 2 as 1. So 0 to 1 is 2 << 2 = 8, and 0.5 to 0.5 is 1 +
    // (1 << 2) = 5.
    for (const Case& c : {Case{0, 1, 8}, Case{1, 0, 2}, Case{0.5, 0.5, 5}})
    {
        ZEnvelope envelope;
        // With the flag set nothing but the code is written; left clear, it would add a second
        // attribute and break the count of one below.
        envelope.SetFlagBits(ZEnvelope::kAssignable);
        envelope.SetLine(c.start, c.end);
        ZXMLNode node("Shape");
        Save(envelope, node);
        ASSERT_NE(Attribute(node, "ENVPRESET"), nullptr);
        EXPECT_EQ(Attribute(node, "ENVPRESET")->ToInt32(), c.code);
        EXPECT_EQ(node.GetAttributeCount(), 1);
        EXPECT_EQ(node.GetChildCount(), 0);
    }
    // Not assignable: the flag is saved too.
    ZEnvelope envelope;
    envelope.SetLine(0, 1);
    ZXMLNode node("Shape");
    Save(envelope, node);
    ASSERT_NE(Attribute(node, "Assignable"), nullptr);
    EXPECT_FALSE(Attribute(node, "Assignable")->ToBool());
}

TEST(ZEnvelopeStore, CompactFormsLoadAsLines)
{
    struct Case
    {
        int32_t code;
        double start, end;
    };
    // Code 15 loads as the same line that saving writes as 5, so several codes can share one
    // shape.
    for (const Case& c : {Case{3, 0.5, 0.0}, Case{15, 0.5, 0.5}, Case{10, 1.0, 1.0}})
    {
        ZEnvelope envelope;
        envelope.MinY = 0;
        // Set beforehand to show that loading resets it: the element has no such key, so the value
        // falls back to false.
        envelope.SnapToGridX = true;
        ZXMLNode node("Shape");
        node.SetAttribute("ENVPRESET", ZVariant(c.code));
        // Children beside the compact form are ignored.
        PointElement(node, 0.3, 0.3);
        Load(envelope, node);
        ASSERT_EQ(envelope.GetPointCount(), 2) << c.code;
        EXPECT_EQ(envelope.GetPoint(0).y, c.start) << c.code;
        EXPECT_EQ(envelope.GetPoint(1).y, c.end) << c.code;
        EXPECT_EQ(envelope.GetPoint(1).x, 1.0);
        EXPECT_EQ(envelope.GetPoint(0).FlagsB, 0x8Du);
        EXPECT_FALSE(envelope.SnapToGridX);
        EXPECT_NE(envelope.GetFlags() & ZEnvelope::kAssignable, 0u);
    }
}

TEST(ZEnvelopeStore, CurvedLinesSaveInFullAndPointKeysFollowTheirDefaults)
{
    ZEnvelope envelope;
    envelope.SetLine(0, 1);
    // A bend in the first segment rules the compact form out, since a code describes only start
    // and end levels.
    envelope.GetPoint(0).c = 0.2;
    ZXMLNode node("Shape");
    Save(envelope, node);
    EXPECT_EQ(Attribute(node, "ENVPRESET"), nullptr);
    ASSERT_EQ(node.GetChildCount(), 2);
    const ZXMLNode& first = *node.GetFirstChild();
    ASSERT_NE(Attribute(first, "Type"), nullptr);
    // Type 1 has to be written here because an element with c but no Type loads as type 2, as
    // shown below. The second point has no curvature, so a missing key already means type 1.
    EXPECT_EQ(Attribute(first, "Type")->ToString(), ZString("Mode 2"));
    EXPECT_EQ(Attribute(first, "FlagsB")->ToInt32(), 0x8D);
    EXPECT_EQ(Attribute(first, "x"), nullptr);
    EXPECT_EQ(Attribute(*first.GetNext(), "Type"), nullptr);

    // Only c: "Mode 3"; no c: "Mode 2".
    ZXMLNode loaded("Shape");
    PointElement(loaded, 0.1, 0.1).SetAttribute("c", ZVariant(0.3));
    PointElement(loaded, 0.9, 0.2);
    ZEnvelope target;
    Load(target, loaded);
    ASSERT_EQ(target.GetPointCount(), 2);
    EXPECT_EQ(target.GetPoint(0).Type, 2);
    EXPECT_EQ(target.GetPoint(1).Type, 1);
}

TEST(ZEnvelopeStore, LegacyFlagsLockedSidesAndClampedCurvatures)
{
    ZXMLNode node("Shape");
    // The two older keys load as different bits: fixed = 1 gives 0x0D, Flags = 1 gives 0x81. Where
    // Flags and FlagsB both appear, FlagsB alone counts and is taken as it is, 0x10.
    PointElement(node, 0.1, 0).SetAttribute("fixed", ZVariant(1));
    PointElement(node, 0.2, 0).SetAttribute("Flags", ZVariant(1));
    ZXMLNode& both = PointElement(node, 0.3, 0);
    both.SetAttribute("Flags", ZVariant(1));
    both.SetAttribute("FlagsB", ZVariant(0x10));
    ZXMLNode& sides = PointElement(node, 0.4, 0);
    // With no flag keys the sides are locked, so SmoothX2 takes 0.2 from SmoothX1 and its own 0.7
    // is dropped. The c of 5 is clamped to 1.
    sides.SetAttribute("SmoothX1", ZVariant(0.2));
    sides.SetAttribute("SmoothX2", ZVariant(0.7));
    sides.SetAttribute("c", ZVariant(5.0));
    sides.SetAttribute("Type", ZVariant(ZString("stairs")));
    sides.SetAttribute("SmoothingType", ZVariant(ZString("Mode 2")));
    ZXMLNode& unknown = PointElement(node, 0.5, 0);
    // An unknown type name falls back to type 1 instead of failing the load, and an x given as
    // text is converted to a number.
    unknown.SetAttribute("Type", ZVariant(ZString("Spiral")));
    unknown.SetAttribute("x", ZVariant(ZString("0.55")));
    ZEnvelope envelope;
    Load(envelope, node);
    ASSERT_EQ(envelope.GetPointCount(), 5);
    EXPECT_EQ(envelope.GetPoint(0).FlagsB, 0x0Du);
    EXPECT_EQ(envelope.GetPoint(1).FlagsB, 0x81u);
    EXPECT_EQ(envelope.GetPoint(2).FlagsB, 0x10u);
    EXPECT_EQ(envelope.GetPoint(3).SmoothX2, 0.2);
    EXPECT_EQ(envelope.GetPoint(3).c, 1.0);
    EXPECT_EQ(envelope.GetPoint(3).Type, 8);
    EXPECT_EQ(envelope.GetPoint(3).SmoothingType, 1);
    EXPECT_EQ(envelope.GetPoint(4).Type, 1);
    EXPECT_EQ(envelope.GetPoint(4).x, 0.55);
}

TEST(ZEnvelopeStore, DuplicatesMergeUnlessExposedAsParameters)
{
    for (bool exposed : {false, true})
    {
        ZXMLNode node("Shape");
        for (int i = 0; i < 3; ++i)
            PointElement(node, 0.5, 0.5);
        ZEnvelope envelope;
        if (exposed)
            envelope.SetFlagBits(ZEnvelope::kExposedAsParameters);
        Load(envelope, node);
        EXPECT_EQ(envelope.GetPointCount(), exposed ? 3 : 1);
    }
}

TEST(ZEnvelopeStore, RangesAndPresetsOnOtherRanges)
{
    ZEnvelope source;
    source.SetFlagBits(ZEnvelope::kStoreRanges);
    source.MinX = -1;
    source.MaxX = 3;
    source.MaxY = 4;
    source.OverrideUnitsX = 12;
    source.DrawingMode = true;
    source.AddPoint(new ZEnvelopePoint(-1, 2, 0));
    source.AddPoint(new ZEnvelopePoint(0.5, 4, 0));
    ZXMLNode node("Shape");
    Save(source, node);
    ZEnvelope target;
    target.SetFlagBits(ZEnvelope::kStoreRanges);
    Load(target, node);
    EXPECT_EQ(target.MinX, -1);
    EXPECT_EQ(target.MaxY, 4);
    EXPECT_EQ(target.OverrideUnitsX, 12);
    EXPECT_TRUE(target.DrawingMode);
    ASSERT_EQ(target.GetPointCount(), 2);
    EXPECT_EQ(target.GetPoint(1).x, 0.5);

    // A preset drawn on the stored ranges lands on the current ones (a range key the element lacks, here MinY,
    // reads as the current bound).
    ZXMLNode root("Preset");
    SetPresetTree(root, true);
    ZXMLNode& element = root.AppendChild(ZString("Shape"));
    Save(source, element);
    // x is mapped from -1..3 to 0..2, so 0.5 gives (0.5 + 1) / 4 * 2 = 0.75. y goes from 0..4 to
    // 0..2, so 2 becomes 1 and 4 becomes 2.
    ZEnvelope other;
    other.MinX = 0;
    other.MaxX = 2;
    other.MaxY = 2;
    Load(other, element);
    ASSERT_EQ(other.GetPointCount(), 2);
    EXPECT_DOUBLE_EQ(other.GetPoint(0).x, 0);
    EXPECT_DOUBLE_EQ(other.GetPoint(0).y, 1);
    EXPECT_DOUBLE_EQ(other.GetPoint(1).x, 0.75);
    EXPECT_DOUBLE_EQ(other.GetPoint(1).y, 2);
}

TEST(ZEnvelopeStore, SavedEnvelopesLoadBackAsThemselves)
{
    std::mt19937_64 random(101);
    for (int round = 0; round < 40; ++round)
    {
        ZEnvelope source;
        const int n = int(random() % 12);
        for (int i = 0; i < n; ++i)
        {
            auto* p = new ZEnvelopePoint(double(random() % 1000) / 1000, double(random() % 1000) / 1000,
                                         double(int(random() % 200) - 100) / 100);
            p->Type = int32_t(random() % 13);
            p->cx = double(int(random() % 200) - 100) / 100;
            p->SmoothX1 = double(random() % 100) / 100;
            p->SmoothX2 = double(random() % 100) / 100;
            p->SmoothingType = int32_t(random() % 2);
            p->FlagsB = uint32_t(random() % 256) & ~0x20u;
            source.AddPoint(p);
        }
        // Validating first puts the points in order and in range, so the validation during Load
        // has nothing to move and the points can be compared index by index.
        source.Validate();
        source.SnapToGridY = round % 2 == 0;
        ZXMLNode node("Shape");
        Save(source, node);
        ZEnvelope target;
        // Random points can coincide; without this flag Load would merge them and the count would
        // fall below n.
        target.SetFlagBits(ZEnvelope::kExposedAsParameters);
        Load(target, node);
        ASSERT_EQ(target.GetPointCount(), n) << round;
        EXPECT_EQ(target.SnapToGridY, source.SnapToGridY);
        for (int i = 0; i < n; ++i)
        {
            const ZEnvelopePoint& a = source.GetPoint(i);
            const ZEnvelopePoint& b = target.GetPoint(i);
            EXPECT_EQ(b.x, a.x);
            EXPECT_EQ(b.y, a.y);
            EXPECT_EQ(b.c, a.c);
            EXPECT_EQ(b.cx, a.cx);
            EXPECT_EQ(b.Type, a.Type);
            EXPECT_EQ(b.FlagsB, a.FlagsB);
            EXPECT_EQ(b.SmoothingType, a.SmoothingType);
            EXPECT_EQ(b.SmoothX1, a.SmoothX1);
            // While the sides are locked the loaded SmoothX2 follows SmoothX1, so the source's own
            // value is not expected back.
            EXPECT_EQ(b.SmoothX2, (a.FlagsB & ZEnvelopePoint::kLockSides) != 0 ? a.SmoothX1 : a.SmoothX2);
        }
    }
}
