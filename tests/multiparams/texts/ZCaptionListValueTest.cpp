/*
 * Checks a choice list whose current index lives in an atomic owned by the caller, so a selection
 * made through the list shows up in that atomic and an outside write shows up in the list's text.
 * One test walks it from empty through four items to a single one.
 */
#include "library/multiparams/texts/ZCaptionListValue.h"

#include <gtest/gtest.h>

TEST(ZCaptionListValue, PositionsTextsAndTypedSelection)
{
    std::atomic<int32_t> index{0};
    ZCaptionListValue list(index);
    EXPECT_TRUE(list.GetText().IsEmpty());  // no items
    EXPECT_TRUE(list.GetPositionCaption(0.5).text.IsEmpty());
    EXPECT_EQ(list.PositionOf(0), 0.0);
    EXPECT_FALSE(list.SetFromText(ZString("a")));

    list.SetItems({ZCaptionText{ZString("Room")}, ZCaptionText{ZString("Hall")}, ZCaptionText{ZString("Plate")},
                   ZCaptionText{ZString("Spring")}});
    struct Case
    {
        double x;
        const char* text;
    };
    // With four items the position is scaled by 3 and rounded: 0.3 gives 0.9 and lands on 1, 0.7
    // gives 2.1 and lands on 2. Positions outside 0 to 1 stop at the end items.
    const Case cases[] = {{0.0, "Room"},   {0.3, "Hall"},   {0.5, "Plate"}, {0.7, "Plate"},
                          {1.0, "Spring"}, {2.0, "Spring"}, {-1.0, "Room"}};
    for (const Case& c : cases)
        EXPECT_EQ(list.FormatPosition(c.x), ZString(c.text)) << c.x;
    EXPECT_EQ(list.PositionOf(3), 1.0);

    EXPECT_EQ(list.GetText(), ZString("Room"));
    EXPECT_TRUE(list.SetFromText(ZString("Plate")));
    EXPECT_EQ(index.load(), 2);
    EXPECT_TRUE(list.IsChanged());
    EXPECT_FALSE(list.SetFromText(ZString("Plate")));  // already current
    EXPECT_FALSE(list.SetFromText(ZString("plate")));  // exact text only
    EXPECT_EQ(index.load(), 2);
    // Index 9 has no item among four, so the text is empty until the reset brings back the first.
    index = 9;
    EXPECT_TRUE(list.GetText().IsEmpty());
    EXPECT_TRUE(list.ResetToDefault());
    EXPECT_EQ(list.GetText(), ZString("Room"));

    // A single item leaves no span to divide by, yet its position must still be 0.
    std::atomic<int32_t> single{0};
    ZCaptionListValue one(single);
    one.SetItems({ZCaptionText{ZString("Only")}});
    EXPECT_EQ(one.PositionOf(0), 0.0);
    EXPECT_EQ(one.FormatPosition(0.9), ZString("Only"));
}
