/*
 * Builds search filters from query text and checks which strings pass, both for one combined query
 * and for a filter object that is built again.
 */
#include "library/io/xml/ZSearchFilter.h"

#include <gtest/gtest.h>

TEST(ZSearchFilter, AlternativesOfTermsInAnyCase)
{
    ZSearchFilter filter;
    // The & binds tighter than the |, so this asks for a, or for b together with c: "only b here"
    // fails for want of c.
    filter.Build(ZString("a|b&c"));
    EXPECT_EQ(filter.GetAlternativeCount(), 2);
    EXPECT_TRUE(filter.Matches(ZString("xxAxx")));
    EXPECT_TRUE(filter.Matches(ZString("C then B")));
    EXPECT_FALSE(filter.Matches(ZString("only b here")));
    EXPECT_FALSE(filter.Matches(ZString("nothing")));
}

TEST(ZSearchFilter, BuildingAgainReplacesTheQuery)
{
    ZSearchFilter filter;
    filter.Build(ZString("warm&hall"));
    EXPECT_TRUE(filter.Matches(ZString("Warm Hall")));
    filter.Build(ZString("plate"));
    EXPECT_EQ(filter.GetAlternativeCount(), 1);
    EXPECT_FALSE(filter.Matches(ZString("Warm Hall")));
    EXPECT_TRUE(filter.Matches(ZString("Bright PLATE")));
    filter.Build(ZString(""));
    EXPECT_EQ(filter.GetAlternativeCount(), 0);
    EXPECT_TRUE(filter.Matches(ZString("anything"))) << "an empty query matches everything";
}
