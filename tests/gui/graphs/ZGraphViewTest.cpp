// The graph view's XML form: keys only away from their defaults, clamped on loading, no trace of a default view.
#include "library/gui/graphs/ZGraphView.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLNode.h"

#include <gtest/gtest.h>

namespace
{
ZStoreContext Saving(ZXMLNode& node) { return ZStoreContext{ZStoreContext::kSaving, &node}; }
ZStoreContext Loading(ZXMLNode& node) { return ZStoreContext{0, &node}; }
}  // namespace

TEST(GraphViewTest, ADefaultViewLeavesNoChildAndAZoomedOneRoundTrips)
{
    ZXMLNode root("Settings");
    ZGraphView view;
    view.StoreRange(Saving(root), ZString("View"));
    EXPECT_EQ(root.GetChildCount(), 0);

    view.MinX = 0.25;
    view.MaxY = 0.5;
    view.LockY = 1;
    view.StoreRange(Saving(root), ZString("View"));
    ZXMLNode* child = root.FindSubItem(ZString("View"));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetAttributeCount(), 3);
    EXPECT_FALSE(child->HasAttribute("MaxX"));

    ZGraphView back;
    back.MaxX = 0.1;
    back.StoreRange(Loading(root), ZString("View"));
    EXPECT_DOUBLE_EQ(back.MinX, 0.25);
    EXPECT_DOUBLE_EQ(back.MaxX, 1.0);
    EXPECT_DOUBLE_EQ(back.MinY, 0.0);
    EXPECT_DOUBLE_EQ(back.MaxY, 0.5);
    EXPECT_EQ(back.LockX, 0);
    EXPECT_EQ(back.LockY, 1);
}

TEST(GraphViewTest, LoadingKeepsTheEndsInOrderAndInside)
{
    struct Case
    {
        double minX, maxX, expectMin, expectMax;
    };
    const Case cases[] = {
        {2.0, 3.0, 0.9999999999, 1.0},  // both beyond: the start just below 1, the end at 1
        {0.5, 0.2, 0.5, 0.5 + 1e-10},  // the end before the start follows it
        {0.1, 7.0, 0.1, 1.0},
    };
    for (const Case& c : cases)
    {
        ZXMLNode root("Settings");
        ZXMLNode& child = root.SubItem(ZString("V"));
        child.SetAttribute("MinX", ZVariant(c.minX));
        child.SetAttribute("MaxX", ZVariant(c.maxX));
        ZGraphView view;
        view.StoreRange(Loading(root), ZString("V"));
        EXPECT_DOUBLE_EQ(view.MinX, c.expectMin) << c.minX;
        EXPECT_NEAR(view.MaxX, c.expectMax, 1e-15) << c.maxX;
    }
}
