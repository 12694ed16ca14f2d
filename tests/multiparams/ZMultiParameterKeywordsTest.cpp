/*
 * Checks that keyword tables map each key back to its index whatever its case, and that the layout
 * and chosen prefix lengths of some tables stay as expected.
 */
#include "library/multiparams/ZMultiParameterKeywords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace
{
// N comes from the table itself, so a longer table is covered without changing the test. Each key
// is looked up as written and in capitals.
template <int32_t N>
void ExpectFindsEveryKeyword(ZKeywordTable<N>& table)
{
    for (int32_t k = 0; k < N; ++k)
    {
        std::string upper = table.GetKeyword(k);
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        EXPECT_EQ(table.Find(table.GetKeywordString(k)), k) << table.GetKeyword(k);
        EXPECT_EQ(table.Find(ZString::FromCString(upper.c_str())), k) << upper;
    }
}
}

TEST(ZMultiParameterKeywords, EveryListFindsItsKeys)
{
    using namespace ZMultiParameterKeywords;
    ExpectFindsEveryKeyword(Mode());
    ExpectFindsEveryKeyword(ValueMode());
    ExpectFindsEveryKeyword(EditorMode());
    ExpectFindsEveryKeyword(PanelType());
    ExpectFindsEveryKeyword(UnitWord());
    // In this table the empty text is a key of its own at index 0; in Mode below it finds nothing
    // and gives -1.
    EXPECT_EQ(UnitWord().Find(""), 0);
    EXPECT_EQ(UnitWord().Find("Percents"), 1);
}

TEST(ZMultiParameterKeywords, ModeTableLayoutAndPrefixes)
{
    using namespace ZMultiParameterKeywords;
    EXPECT_EQ(Mode().Find("NORMAL"), 0);
    EXPECT_EQ(Mode().Find("banks"), 3);
    // The whole text must match: a trailing space or an extra letter is not ignored.
    EXPECT_EQ(Mode().Find("Meter "), -1);
    EXPECT_EQ(Mode().Find("Meterx"), -1);
    EXPECT_EQ(Mode().Find(""), -1);
    EXPECT_EQ(Mode().GetPrefix(), 2);
    // The prefix is chosen when a table is first searched.
    EditorMode().Find("");
    PanelType().Find("");
    ValueMode().Find("");
    EXPECT_EQ(EditorMode().GetPrefix(), 12);
    EXPECT_EQ(PanelType().GetPrefix(), 9);
    EXPECT_EQ(ValueMode().GetPrefix(), 14);
    EXPECT_STREQ(EditorMode().GetKeyword(22), "Spacer");
    EXPECT_STREQ(PanelType().GetKeyword(18), "None");
}
