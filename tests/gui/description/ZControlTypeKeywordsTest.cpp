// The control type words of descriptions: every word finds its number whatever its case, near misses and the
// empty word find none, and a described control type falls back to "window" for them.
#include "library/gui/description/ZBoundChoice.h"
#include "library/gui/runtime/ZControlKinds.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
ZString Str(const char* text) { return ZString::FromCString(text); }

TEST(ControlTypeKeywords, EveryWordFindsItsNumberInTheStoredOrder)
{
    static constexpr const char* kWords[] = {"empty",      "nobackground", "window",   "panel",    "control",
                                             "display",    "editor",       "static",   "button",   "captionbutton",
                                             "checkbox",   "tracker",      "vtracker", "rotator",  "knob",
                                             "hscrollbar", "vscrollbar",   "edit",     "switcher", "value",
                                             "selector",   "progressbar",  "tabset",   "menu",     "menubar"};
    ZKeywordTable<kControlTypeCount>& table = ControlTypeKeywords();
    ASSERT_EQ(kControlTypeCount, 25);
    for (int32_t i = 0; i < kControlTypeCount; ++i)
    {
        EXPECT_EQ(table.Find(Str(kWords[i])), i) << kWords[i];
        EXPECT_STREQ(table.GetKeyword(i), kWords[i]);
    }
}

TEST(ControlTypeKeywords, CaseIsIgnoredAndNearMissesFindNothing)
{
    struct Case
    {
        const char* text;
        int32_t index;
        int32_t described;  // the described control type (unknown words: "window")
    };
    static constexpr Case kCases[] = {
        {"button", 8, 8}, {"Button", 8, 8}, {"BUTTON", 8, 8},        {"buttons", -1, 2},
        {"butto", -1, 2}, {"", -1, 2},      {"MenuBar", 24, 24},     {"empty", 0, 0},
        {"xyz", -1, 2},   {"knob ", -1, 2}, {"captionbutton", 9, 9},
    };
    ZBoundControlType described;
    for (const Case& c : kCases)
    {
        EXPECT_EQ(ControlTypeKeywords().Find(Str(c.text)), c.index) << '"' << c.text << '"';
        EXPECT_EQ(described.IndexOf(Str(c.text)), c.described) << '"' << c.text << '"';
    }
}
}  // namespace
