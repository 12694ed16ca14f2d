/*
 * Builds the five keyword tables of the multiparameters, each inside its own accessor. An accessor
 * pairs a constant name array with a function-local static table made from it and returns that
 * table by reference, so its callers share one object. The first call builds the table, and the
 * language lets that construction happen once even when several threads arrive together. The
 * reference is not const, so a change made through it reaches every other caller.
 */
#include "library/multiparams/ZMultiParameterKeywords.h"

ZKeywordTable<5>& ZMultiParameterKeywords::Mode()
{
    // The place in the array is the keyword's number, counted from 0: "Switch" is 1 and "Meter" is
    // 4. A name put in the middle would shift the numbers of those behind it.
    static constexpr const char* kNames[] = {"Normal", "Switch", "Trigger", "Banks", "Meter"};
    // The 5 has to agree with the number of names above and with the return type, here and in the
    // header.
    static ZKeywordTable<5> table(kNames);
    return table;
}

ZKeywordTable<10>& ZMultiParameterKeywords::ValueMode()
{
    // Some names begin with another whole name, such as "By bank name" (3) and "By bank name
    // interpolated" (5), so a match on the beginning alone can't tell them apart.
    static constexpr const char* kNames[] = {"Percents",
                                             "Percents (-100% to 100%)",
                                             "By first parameter",
                                             "By bank name",
                                             "By bank names with percents",
                                             "By bank name interpolated",
                                             "By bank name interpolated log",
                                             "By bank number",
                                             "By bank number and name",
                                             "Expression"};
    static ZKeywordTable<10> table(kNames);
    return table;
}

ZKeywordTable<33>& ZMultiParameterKeywords::EditorMode()
{
    // The numbers run from 0 for "Normal" to 32 for "Order big", with the four XY-pads at 18 to
    // 21.
    static constexpr const char* kNames[] = {"Normal",
                                             "Big",
                                             "Button",
                                             "Button (label next to it)",
                                             "Button (label aligned)",
                                             "Slider",
                                             "Slider (label next to it)",
                                             "Slider (label aligned)",
                                             "Check-box",
                                             "Check-boxes",
                                             "Check-boxes horiz",
                                             "Check-boxes horiz below",
                                             "Switcher",
                                             "Switcher (no arrows)",
                                             "Selector",
                                             "Selector (big)",
                                             "Title button",
                                             "Title enable button",
                                             "XY-pad 1",
                                             "XY-pad 2",
                                             "XY-pad 3",
                                             "XY-pad 4",
                                             "Spacer",
                                             "Delimiter",
                                             "Meter up horizontal",
                                             "Meter down horizontal",
                                             "Meter up",
                                             "Meter down",
                                             "Bars start",
                                             "Bars start horizontal",
                                             "Bars end",
                                             "Order",
                                             "Order big"};
    static ZKeywordTable<33> table(kNames);
    return table;
}

ZKeywordTable<19>& ZMultiParameterKeywords::PanelType()
{
    // The first sixteen names form four families of four, so a number is family * 4 + variant:
    // "Display 2" is 2 * 4 + 1 = 9. "Color", "Rectangle" and "None" follow as 16, 17 and 18.
    static constexpr const char* kNames[] = {"Panel 1",   "Panel 2",   "Panel 3",   "Panel no title",
                                             "Control 1", "Control 2", "Control 3", "Control no title",
                                             "Display 1", "Display 2", "Display 3", "Display no title",
                                             "Edit 1",    "Edit 2",    "Edit 3",    "Edit no title",
                                             "Color",     "Rectangle", "None"};
    static ZKeywordTable<19> table(kNames);
    return table;
}

ZKeywordTable<10>& ZMultiParameterKeywords::UnitWord()
{
    // Words are lower case without blanks, hence "noteandcents" in one piece, as number 9.
    static constexpr const char* kNames[] = {"",      "percents",  "volume", "panorama", "time",
                                             "phase", "frequency", "note",   "cents",    "noteandcents"};
    static ZKeywordTable<10> table(kNames);
    return table;
}
