/*
 * Drives a parameter link through its whole path: a source value from 0 to 1 passes the optional
 * shape, the optional expression and the chosen range, and the result goes to a target parameter
 * found by name. Most tests use a link without a plug-in and call its mapping directly; those
 * about targets give it a small test plug-in. Further tests save links to XML nodes and load them
 * again, where the values assumed for missing attributes differ from those a new link starts with.
 * The last one asks the link's own numbers which target and plug-in they belong to.
 */
#include "library/multiparams/links/ZParameterRange.h"

#include "library/core/ZException.h"
#include "library/multiparams/links/ZValueStore.h"
#include "platform/ZProcessor.h"
#include "tests/multiparams/multiparameter/ZMultiParameterTestSupport.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

using testsupport::TargetPlugin;

namespace
{
// Sets only the mode and its three numbers; the inversion, first-range and expression settings
// keep what an earlier step gave them.
void SetRange(ZParameterRange& link, int32_t mode, double value, double range, double maxValue)
{
    link.FullRange = mode;
    link.Value.GetValue().Set(value);
    link.Range.GetValue().Set(range);
    link.MaxValue.GetValue().Set(maxValue);
}

// Squaring makes the shape's place in the order visible, since squaring before or after a factor
// gives different results.
class SquareShape : public ZLinkShape
{
public:
    double Evaluate(double u) override { return u * u; }
    void Store(ZStoreContext&) override {}
};
}

TEST(ZParameterRange, RangeModesMapTheSource)
{
    struct Case
    {
        int32_t mode;
        double value, range, maxValue, u, expected;
    };
    // Mode 0 centres the range on the value and narrows both sides alike at a bound: 0.2 with
    // range 1 spans 0 to 0.4. Mode 1 keeps the width and shifts it: 0.9 with 0.4 would span 0.7 to
    // 1.1 and becomes 0.6 to 1. Modes 2 and 3 run from the value upwards or downwards and are cut
    // at 1 and 0. Mode 4 runs from the value to MaxValue, also downwards. The unknown mode 7 gives
    // the value itself.
    const Case cases[] = {
        {4, 0, 1, 1, 0.3, 0.3},     {0, 0.5, 1, 1, 0.3, 0.3}, {0, 0.2, 1, 1, 0, 0},     {0, 0.2, 1, 1, 1, 0.4},
        {1, 0.9, 0.4, 1, 0, 0.6},   {1, 0.9, 0.4, 1, 1, 1.0}, {2, 0.3, 0.5, 1, 1, 0.8}, {2, 0.8, 0.5, 1, 1, 1.0},
        {3, 0.7, 0.5, 1, 1, 0.2},   {3, 0.3, 0.5, 1, 1, 0.0}, {4, 0.8, 1, 0.2, 0, 0.8}, {4, 0.8, 1, 0.2, 1, 0.2},
        {7, 0.35, 1, 1, 0.9, 0.35},
    };
    ZParameterRange link(nullptr);
    for (const Case& c : cases)
    {
        SetRange(link, c.mode, c.value, c.range, c.maxValue);
        EXPECT_NEAR(link.Apply(c.u, nullptr), c.expected, 1e-12) << c.mode << " " << c.value << " " << c.u;
    }
    // Inversion turns the source 0 into 1, which is the MaxValue end of this falling range.
    SetRange(link, 4, 0.8, 1, 0.2);
    link.Invert = true;
    EXPECT_NEAR(link.Apply(0, nullptr), 0.2, 1e-12);
}

TEST(ZParameterRange, UseFirstRangeTakesTheFirstLinksRange)
{
    ZParameterRange first(nullptr), second(nullptr);
    // The first link spans 0.5 to 1 and the second on its own 0 to 1. Both give 1 at the upper
    // end, so the source 0 is the case that tells them apart.
    SetRange(first, 2, 0.5, 0.5, 1);
    SetRange(second, 4, 0, 1, 1);
    second.UseFirstRange = true;
    EXPECT_NEAR(second.Apply(1, &first), 1.0, 1e-12);
    EXPECT_NEAR(second.Apply(0, &first), 0.5, 1e-12);
    first.UseFirstRange = true;  // the first link ignores its own flag
    EXPECT_NEAR(first.Apply(1, &first), 1.0, 1e-12);
}

TEST(ZParameterRange, ShapeAndExpressionBeforeAndAfterTheRange)
{
    ZParameterRange link(nullptr);
    SetRange(link, 4, 0, 1, 0.5);
    link.ParameterExpression = "2*x";
    link.ParameterExpressionEnabled = true;
    link.UpdateExpression(true);
    // Pre: 2 * 0.8 = 1.6, clamped to 1, then the range 0 .. 0.5.
    EXPECT_NEAR(link.Apply(0.8, nullptr), 0.5, 1e-12);
    // Post: the range gives 0.2, the expression 0.4.
    link.ParameterExpressionPostProcess = true;
    EXPECT_NEAR(link.Apply(0.4, nullptr), 0.4, 1e-12);
    link.ParameterExpressionPostProcess = false;
    link.ShapeEnabled = true;
    // The shape comes before the expression. The other order would square 2 * 0.5 = 1 and end at
    // 0.5 instead of 0.25.
    link.SetShape(std::make_unique<SquareShape>());
    EXPECT_NEAR(link.Apply(0.5, nullptr), 0.25, 1e-12);  // 2 * 0.25 = 0.5, range: 0.25
}

TEST(ZParameterRange, ExpressionReferencesAndErrors)
{
    ZLinkExpression e;
    // References are listed in the order of the text with indexes counted from zero, so mp3 has
    // index 2; kind 1 stands for an mp name and kind 0 for a p name.
    e.Build("mp3+p1");
    ASSERT_EQ(e.GetReferences().size(), 2u);
    EXPECT_EQ(e.GetReferences()[0].index, 2);
    EXPECT_EQ(e.GetReferences()[0].kind, 1);
    EXPECT_EQ(e.GetReferences()[1].index, 0);
    EXPECT_EQ(e.GetReferences()[1].kind, 0);
    // A name used twice is listed once.
    e.Build("p1*p1");
    EXPECT_EQ(e.GetReferences().size(), 1u);
    // A bare x, whatever its case and blanks, would change nothing. It leaves no valid expression
    // but, unlike "x+", does not throw.
    e.Build("  X ");
    EXPECT_FALSE(e.IsValid());
    EXPECT_THROW(e.Build("x+"), ZException);
    EXPECT_FALSE(e.IsValid());

    // A link whose expression fails behaves as without one, still clamped.
    ZParameterRange link(nullptr);
    link.ParameterExpression = "x/";
    link.ParameterExpressionEnabled = true;
    // UpdateExpression swallows the failure that Build would throw, and the link passes 0.3
    // through.
    link.UpdateExpression();
    EXPECT_NEAR(link.Apply(0.3, nullptr), 0.3, 1e-12);
    link.ParameterExpression = "x/2";
    link.UpdateExpression(true);
    EXPECT_NEAR(link.Apply(0.3, nullptr), 0.15, 1e-12);
}

// The last result is given again only under the same floating-point mode: a denormal result computed without
// flushing is flushed to zero under it.
TEST(ZParameterRange, AnExpressionsLastResultHoldsOnlyUnderItsFloatingPointMode)
{
    ZLinkExpression e;
    // The product is 1e-310, below the smallest normal double (about 2.2e-308) but still above
    // zero, so it exists only as a denormal.
    e.Build("x*1e-300*1e-10");
    const double denormal = e.Evaluate(1);
    ASSERT_GT(denormal, 0.0);
    EXPECT_EQ(e.Evaluate(1), denormal);
    // Starts at a value the expression cannot give, so a zero afterwards must come from the
    // evaluation.
    double flushed = -1;
    {
        platform::ZFlushToZeroScope flush;
        flushed = e.Evaluate(1);
    }
    // Compared by their bits, outside the scope (where a denormal compares equal to zero).
    EXPECT_EQ(std::bit_cast<uint64_t>(flushed), std::bit_cast<uint64_t>(0.0));
    // The flushed zero must not be handed out as the last result once the scope has ended.
    EXPECT_EQ(std::bit_cast<uint64_t>(e.Evaluate(1)), std::bit_cast<uint64_t>(denormal));
}

TEST(ZParameterRange, UnresolvedTargetIsKeptButDrivesNothing)
{
    TargetPlugin plugin(3);
    ZParameterRange link(&plugin);
    link.ParameterName = "Mod - Nothing like this";
    // True although nothing matches: the link keeps the name with index -1, so driving it has no
    // effect and saving still writes the name.
    EXPECT_TRUE(link.ResolveTarget());
    EXPECT_EQ(link.targetIndex.load(), -1);
    EXPECT_EQ(link.GetTarget(), nullptr);
    link.SetTarget(0.9);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(plugin.Target(i), 0.0);
    ZXMLNode node("Parameter");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    link.LoadStore(save);
    EXPECT_EQ(node.GetAttributeText("ParameterName", ""), ZString("Mod - Nothing like this"));

    // An empty name is treated differently from an unknown one: it switches the link off and sets
    // the index to 0.
    link.ParameterName = ZString();
    EXPECT_FALSE(link.ResolveTarget());
    EXPECT_FALSE(link.ParameterEnabled.load());
    EXPECT_EQ(link.targetIndex.load(), 0);
}

TEST(ZParameterRange, StoreWritesOnlyWhatDiffers)
{
    ZParameterRange link(nullptr);
    link.ParameterName = "A";
    ZXMLNode node("Parameter");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    link.LoadStore(save);
    EXPECT_FALSE(node.HasAttribute("ParameterEnabled"));
    EXPECT_TRUE(node.HasAttribute("ParameterName"));
    // A new link starts with Value 0 and FullRange 4, while a load assumes 0.5 and 0 for missing
    // attributes. Both have to be written, or the link would come back changed.
    ASSERT_TRUE(node.HasAttribute("Value"));
    // The cached attribute is the one the preceding HasAttribute found, so these two calls have to
    // stay together.
    EXPECT_EQ(node.GetCachedAttribute().ToDouble(), 0.0);
    ASSERT_TRUE(node.HasAttribute("FullRange"));
    EXPECT_EQ(node.GetCachedAttribute().ToInt32(), 4);
    EXPECT_FALSE(node.HasAttribute("MaxValue"));
    EXPECT_FALSE(node.HasAttribute("Range"));
    EXPECT_FALSE(node.HasAttribute("ParameterExpression"));
    EXPECT_EQ(node.GetAttributeCount(), 3);

    ZXMLNode only("Parameter");
    only.SetAttribute("ParameterName", ZVariant(ZString("A")));
    // An attribute the link does not know is passed over.
    only.SetAttribute("Extra", ZVariant(int32_t(5)));
    ZParameterRange loaded(nullptr);
    ZStoreContext load{0, &only};
    loaded.LoadStore(load);
    EXPECT_EQ(loaded.Value.GetCurrentValue(), 0.5);
    EXPECT_EQ(loaded.FullRange, 0);
    EXPECT_TRUE(loaded.ParameterEnabled.load());
    EXPECT_EQ(loaded.ParameterExpression, ZString("x"));

    // With an empty name the load stops early: Value keeps the 0 of a new link and gets neither
    // the stored 0.9 nor the 0.5 assumed when it is missing.
    ZXMLNode empty("Parameter");
    empty.SetAttribute("ParameterName", ZVariant(ZString("")));
    empty.SetAttribute("Value", ZVariant(0.9));
    ZParameterRange disabled(nullptr);
    ZStoreContext loadEmpty{0, &empty};
    disabled.LoadStore(loadEmpty);
    EXPECT_FALSE(disabled.ParameterEnabled.load());
    EXPECT_EQ(disabled.Value.GetCurrentValue(), 0.0);  // nothing further was read
}

TEST(ZParameterRange, StoreRoundTripsEverySetting)
{
    ZParameterRange link(nullptr);
    link.ParameterName = "B";
    link.Name = "Link";
    // Mode 1 and Value 0.25 differ both from a new link's settings and from those assumed on load,
    // so a setting that was not written or not read would show.
    SetRange(link, 1, 0.25, 0.4, 0.75);
    link.Invert = link.UseFirstRange = true;
    link.ParameterExpression = "x*x";
    link.ParameterExpressionEnabled = link.ParameterExpressionPostProcess = true;
    link.ParameterEnabled = false;
    ZXMLNode node("Parameter");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    link.LoadStore(save);
    ZParameterRange back(nullptr);
    ZStoreContext load{0, &node};
    back.LoadStore(load);
    EXPECT_EQ(back.Name, ZString("Link"));
    EXPECT_EQ(back.FullRange, 1);
    EXPECT_EQ(back.Value.GetCurrentValue(), 0.25);
    EXPECT_EQ(back.Range.GetCurrentValue(), 0.4);
    EXPECT_EQ(back.MaxValue.GetCurrentValue(), 0.75);
    EXPECT_TRUE(back.Invert && back.UseFirstRange && back.ParameterExpressionEnabled &&
                back.ParameterExpressionPostProcess);
    EXPECT_FALSE(back.ParameterEnabled.load());
    // 0.5 * 0.5 = 0.25 without a call to UpdateExpression, so loading has built the expression as
    // well.
    EXPECT_NEAR(back.ApplyExpression(0.5), 0.25, 1e-12);

    // Out-of-range values load clamped.
    node.SetAttribute("Value", ZVariant(7.0));
    node.SetAttribute("Range", ZVariant(-3.0));
    back.LoadStore(load);
    EXPECT_EQ(back.Value.GetCurrentValue(), 1.0);
    EXPECT_EQ(back.Range.GetCurrentValue(), 0.0);
}

// The numbers inside a link's Value, MaxValue and Range answer the link's current target and its plug-in; a value
// outside a link answers no target and itself.
TEST(ZParameterRange, ALinksValuesAnswerItsTargetAndPlugin)
{
    TargetPlugin plugin(3);
    ZParameterRange link(&plugin);
    ZBoundValue* numbers[] = {&link.Value.GetValue(), &link.MaxValue.GetValue(), &link.Range.GetValue()};
    const struct
    {
        int32_t row;
        bool inside;
    } cases[] = {{0, true}, {2, true}, {3, false}, {-1, false}};
    for (const auto& c : cases)
    {
        // The index is stored directly, without resolving a name; the numbers look it up at each
        // request.
        link.targetIndex.store(c.row);
        for (ZBoundValue* number : numbers)
        {
            EXPECT_EQ(number->GetLinkTarget(), c.inside ? plugin.GetParameter(c.row) : nullptr) << c.row;
            EXPECT_EQ(number->GetHolderObject(), &plugin);
        }
    }

    ZParameterRange orphan(nullptr);
    EXPECT_EQ(orphan.Value.GetValue().GetLinkTarget(), nullptr);
    EXPECT_EQ(orphan.Range.GetValue().GetHolderObject(), nullptr);

    ZParameterRangeValue own(0, 1, 0);
    EXPECT_EQ(own.GetValue().GetLinkTarget(), nullptr);
    EXPECT_EQ(own.GetValue().GetHolderObject(), &own.GetValue());
}
