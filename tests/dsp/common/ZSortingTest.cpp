/*
 * Checks the sorts for doubles, integers and point records, mostly against hand-written orders or
 * the standard sorts. The doubles and points treat values a tiny distance apart as equal and keep
 * their order, so the expected results depend on the starting order as well as on the values.
 */
#include "library/dsp/common/ZSorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(ZSorting, DoublesWithinTheToleranceKeepTheirOrder)
{
    std::vector<double> a = {1.0, 1.0 + 1e-12, 0.5};
    SortDoubles(a.data(), 3);
    EXPECT_EQ(a, (std::vector<double>{0.5, 1.0, 1.0 + 1e-12}));
    // These two are out of order by only 1e-12, which counts as a tie, so they must stay as they
    // are.
    std::vector<double> b = {1.0 + 1e-12, 1.0};
    SortDoubles(b.data(), 2);
    EXPECT_EQ(b, (std::vector<double>{1.0 + 1e-12, 1.0}));
}

TEST(ZSorting, LargeArraysUseTheHeapAndEndInTheirOwnStorage)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dist(-1000.0, 1000.0);
    for (int32_t n : {30000, 25599, 25600, 3, 1, 0})
    {
        std::vector<double> a(static_cast<size_t>(n));
        for (double& x : a)
            x = dist(rng);
        std::vector<double> expected = a;
        // This compares exactly, without a tolerance. It still serves as the expected order
        // because random values spread over a range of 2000 are very unlikely to come that close.
        std::stable_sort(expected.begin(), expected.end());
        const double* storage = a.data();
        SortDoubles(a.data(), n);
        EXPECT_EQ(a.data(), storage);
        EXPECT_EQ(a, expected) << n;
    }
}

TEST(ZSorting, IntegersAscending)
{
    std::vector<int32_t> a = {3, 1, 2, 1};
    SortIntegersAscending(a.data(), 4);
    EXPECT_EQ(a, (std::vector<int32_t>{1, 1, 2, 3}));
    std::mt19937 rng(8);
    std::vector<int32_t> big(60000);
    for (int32_t& x : big)
        x = int32_t(rng());
    std::vector<int32_t> expected = big;
    std::sort(expected.begin(), expected.end());
    SortIntegersAscending(big.data(), int32_t(big.size()));
    EXPECT_EQ(big, expected);
}

namespace
{
struct Point
{
    double x;
    uint8_t flags;
    // Holds the starting position, so the checks can tell which of two equal points moved.
    int32_t id;
};
}

TEST(ZSorting, PointsAtEqualXMoveOnlyForBothLowFlagBits)
{
    std::vector<Point> a = {{1.0, 0, 0}, {1.0, 3, 1}};
    SortPointRecords(a.data(), 2);
    EXPECT_EQ(a[0].id, 1) << "only the right one has both bits: it goes first";
    std::vector<Point> b = {{1.0, 3, 0}, {1.0, 3, 1}};
    SortPointRecords(b.data(), 2);
    EXPECT_EQ(b[0].id, 0);
    // The point with flags 1 has just one of the two low bits, so it does not pass its neighbour
    // at nearly the same x.
    std::vector<Point> c = {{2.0, 0, 0}, {1.0, 0, 1}, {1.0 + 1e-12, 1, 2}};
    SortPointRecords(c.data(), 3);
    EXPECT_EQ(c[0].id, 1);
    EXPECT_EQ(c[1].id, 2);
    EXPECT_EQ(c[2].id, 0);

    std::vector<Point> records = {{3.0, 0, 0}, {1.0, 0, 1}, {2.0, 0, 2}};
    std::vector<Point*> pointers = {&records[0], &records[1], &records[2]};
    // Reorders the pointers; ids 1, 2, 0 follow from x = 1, 2, 3.
    SortPointArray(pointers.data(), 3);
    EXPECT_EQ(pointers[0]->id, 1);
    EXPECT_EQ(pointers[1]->id, 2);
    EXPECT_EQ(pointers[2]->id, 0);
}
