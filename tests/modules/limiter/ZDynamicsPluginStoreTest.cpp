// The limiter's stored state: a byte-for-byte round trip, the defaults of missing keys, the detector-shape names
// read without regard to case, and damaged states that are refused with the module left as it was.
#include "library/core/ZException.h"
#include "library/core/ZSystem.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/modules/limiter/ZDynamicsPluginTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace limitertest;

namespace
{
// Returns the saved state as an owned copy, because the buffer it came from is gone when the
// function returns. A failed save is reported with EXPECT_TRUE, since the fatal ASSERT_ macros
// only work in functions that return void.
std::vector<uint8_t> Save(Rig& rig)
{
    ZBuffer chunk;
    EXPECT_TRUE(rig.adapter.SaveState(chunk));
    return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
}

// Moves the parameters, the plain fields and the attack shape to recognisable values that the
// tests below compare against. Changing attack or lookAhead here also changes the latencies
// expected below, and attackMode 6 is the index that is stored under the name "Custom".
void Customise(ZDynamicsPlugin& p)
{
    Set(p.absoluteThreshold, 0.35);
    Set(p.ceiling, -2.5);
    Set(p.inputGain, 4.25);
    Set(p.attack, 0.0123);
    Set(p.peakHold, 0.004);
    Set(p.lookAhead, 2.5);
    Set(p.kneeSize, 0.3);
    Set(p.saturation, 0.6);
    Set(p.saturationThreshold, 0.2);
    Set(p.mode, 2);
    Set(p.character, 1);
    Set(p.saturationMode, 6);
    p.trueHold = false;
    p.attackMode = 6;
    p.releaseMode = 0;
    ZCurveShape& shape = p.GetProcessor().attackShape;
    // Clearing first makes the point count exactly three, whatever the shape held before.
    shape.RemoveAllPoints();
    shape.AddPoint(0.0, 0.5);
    // The smoothing is written through the reference AddPoint returns, so it lands on the stored
    // point; the round-trip test reads it back from index 1.
    shape.AddPoint(0.4, 0.9).smoothX1 = 0.25;
    shape.AddPoint(1.0, 1.0);
}

// Loads straight from a node: flags of 0, without kSaving, make StoreLock read. An exception from
// the load reaches the caller, which the damaged-shape test relies on.
void LoadNode(ZDynamicsPlugin& p, ZXMLNode& node)
{
    ZStoreContext load{0, &node};
    p.StoreLock(load);
}

std::string Message(const ZException& e) { return e.GetMessage().ToUTF8String(); }
}  // namespace

TEST(ZLimiterStore, AStateRoundTripsByteForByte)
{
    Rig source;
    Customise(*source.plugin);
    // Applied before saving, so that the source's latency already follows the customised timing
    // when it is compared below.
    source.Apply();
    const auto chunk = Save(source);
    Rig target;
    ASSERT_TRUE(target.adapter.LoadState(chunk.data(), int64_t(chunk.size())));
    EXPECT_EQ(Save(target), chunk);
    ZDynamicsPlugin& p = *target.plugin;
    EXPECT_FALSE(p.trueHold);
    EXPECT_EQ(p.attackMode, 6);
    EXPECT_EQ(p.releaseMode, 0);
    EXPECT_EQ(p.GetProcessor().attackShape.GetPointCount(), 3);
    EXPECT_DOUBLE_EQ(p.GetProcessor().attackShape.GetPoint(1).smoothX1, 0.25);
    EXPECT_DOUBLE_EQ(p.attack.GetCurrentValue(), 0.0123);
    EXPECT_EQ(p.saturationMode.GetIndex(), 6);
    EXPECT_EQ(p.GetLatency(), source.plugin->GetLatency());
    // Attack times look-ahead times sample rate, rounded to whole samples: 0.0123 * 2.5 * 48000 =
    // 1476.
    EXPECT_EQ(p.GetLatency(), int32_t(std::nearbyint(0.0123 * 2.5 * 48000.0)));
}

TEST(ZLimiterStore, TheProcessorKeysAndTheShapeNamesAreWritten)
{
    Rig rig;
    Customise(*rig.plugin);
    rig.Apply();
    ZXMLNode node("Limiter");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    rig.plugin->StoreLock(save);
    EXPECT_EQ(node.GetAttributeText("AttackMode", ZString()), ZString("Custom"));
    EXPECT_EQ(node.GetAttributeText("ReleaseMode", ZString()), ZString("Slowest"));
    EXPECT_EQ(node.GetAttributeText("TrueHold", ZString()).ToUTF8String().empty(), false);
    EXPECT_EQ(int32_t(node.GetAttributeText("LookAheadDelay", ZString()).ToDouble()), rig.plugin->GetLatency());
    EXPECT_EQ(node.GetAttributeText("LinkChannels", ZString()).ToDouble(), 0.0);
    ASSERT_NE(node.FindSubItem(ZString("CustomShapes")), nullptr);
    EXPECT_NE(node.FindSubItem(ZString("CustomShapes"))->FindSubItem(ZString("CustomAttackShape")), nullptr);
    // Customise edits only the attack shape, so no element for a release shape is expected.
    EXPECT_EQ(node.FindSubItem(ZString("CustomShapes"))->FindSubItem(ZString("CustomReleaseShape")), nullptr);

    // A timing moved after the last block is saved as set, not as the processing last applied it.
    Set(rig.plugin->attack, 0.02);
    ZXMLNode moved("Limiter");
    ZStoreContext saveMoved{ZStoreContext::kSaving, &moved};
    rig.plugin->StoreLock(saveMoved);
    // 0.02 * 2.5 * 48000 = 2400 comes from the parameters as they stand, while the latency checked
    // next stays at 1476 because nothing has applied the new attack.
    EXPECT_EQ(int32_t(moved.GetAttributeText("LookAheadDelay", ZString()).ToDouble()), 2400);
    EXPECT_EQ(rig.plugin->GetLatency(), int32_t(std::nearbyint(0.0123 * 2.5 * 48000.0)));

    // At the defaults no "CustomShapes" element is left and "TrueHold" is not written.
    Rig plain;
    ZXMLNode fresh("Limiter");
    ZStoreContext saveFresh{ZStoreContext::kSaving, &fresh};
    plain.plugin->StoreLock(saveFresh);
    EXPECT_EQ(fresh.FindSubItem(ZString("CustomShapes")), nullptr);
    EXPECT_EQ(fresh.GetAttributeText("TrueHold", ZString("absent")), ZString("absent"));
    EXPECT_EQ(fresh.GetAttributeText("AttackMode", ZString()), ZString("Fast"));
    EXPECT_EQ(fresh.GetAttributeText("ReleaseMode", ZString()), ZString("Fast"));
}

TEST(ZLimiterStore, MissingKeysLoadTheirDefaultsAndShapeNamesIgnoreCase)
{
    Rig rig;
    ZDynamicsPlugin& p = *rig.plugin;
    // Set away from the defaults, so the checks after the empty load show that absent keys
    // overwrite old values instead of leaving them.
    p.trueHold = false;
    p.releaseMode = 4;
    ZXMLNode empty("Limiter");
    LoadNode(p, empty);
    EXPECT_TRUE(p.trueHold);
    EXPECT_EQ(p.attackMode, 3);
    EXPECT_EQ(p.releaseMode, 1);

    ZXMLNode custom("Limiter");
    custom.SetAttribute("AttackMode", ZVariant(ZString("custom")));
    // An unknown name and an absent key have different fallbacks: this one gives release mode 3,
    // the empty node above gave 1.
    custom.SetAttribute("ReleaseMode", ZVariant(ZString("no such shape")));
    ZXMLNode& shape = custom.SubItem(ZString("CustomShapes")).SubItem(ZString("CustomAttackShape"));
    for (double x : {0.0, 0.5, 1.0})
    {
        ZXMLNode& point = shape.AppendChild(ZString("Point"));
        point.SetAttribute("X", ZVariant(x));
        // Gives Y values of 1.0, 0.75 and 0.5, so the last point read back must have y = 0.5.
        point.SetAttribute("Y", ZVariant(1.0 - 0.5 * x));
    }
    LoadNode(p, custom);
    EXPECT_EQ(p.attackMode, 6);
    EXPECT_EQ(p.releaseMode, 3);
    ASSERT_EQ(p.GetProcessor().attackShape.GetPointCount(), 3);
    EXPECT_DOUBLE_EQ(p.GetProcessor().attackShape.GetPoint(2).y, 0.5);
}

TEST(ZLimiterStore, ADamagedShapeIsRefusedAndTheModuleKeepsItsState)
{
    struct Case
    {
        const char* what;
        const char* attribute;
        const char* value;
    };
    // Each row spoils one thing. The null attribute leaves the point with X alone; the other rows
    // first get a valid X and Y, then have the named attribute set to the bad text.
    const Case cases[] = {{"no Y", nullptr, nullptr},
                          {"X not a number", "X", "inf"},
                          {"flags out of range", "Flags", "999"},
                          {"smoothing not a number", "SmoothX1", "nan"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig rig;
        Customise(*rig.plugin);
        rig.Apply();
        const auto before = Save(rig);
        ZXMLNode node("Limiter");
        node.SetAttribute("AttackMode", ZVariant(ZString("Custom")));
        // A valid value that differs from the customised 0.0123. If loading took over parameters
        // before it had checked the shape, 0.05 would remain after the exception and the last
        // check would fail.
        node.SetAttribute("#attack", ZVariant(0.05));
        ZXMLNode& point =
            node.SubItem(ZString("CustomShapes")).SubItem(ZString("CustomAttackShape")).AppendChild(ZString("Point"));
        point.SetAttribute("X", ZVariant(0.5));
        if (c.attribute != nullptr)
        {
            point.SetAttribute("Y", ZVariant(0.5));
            point.SetAttribute(ZXMLKey(ZString(c.attribute)), ZVariant(ZString(c.value)));
        }
        try
        {
            LoadNode(*rig.plugin, node);
            // Non-fatal, so the state comparison and the remaining cases still run.
            ADD_FAILURE() << "no exception";
        }
        catch (const ZException& e)
        {
            EXPECT_NE(Message(e).find("Invalid limiter shape"), std::string::npos) << Message(e);
        }
        // Comparing the whole saved state also catches a partial change to settings that have no
        // check of their own here.
        EXPECT_EQ(Save(rig), before);
        EXPECT_DOUBLE_EQ(rig.plugin->attack.GetCurrentValue(), 0.0123);
    }
}
