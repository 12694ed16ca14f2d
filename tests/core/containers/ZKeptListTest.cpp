#include "library/core/containers/ZKeptList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct KeptItem
{
    double key;
    int value;
};

bool FindsKept(ZKeptList<KeptItem, 2>& kept, double key, int value)
{
    int found = -1;
    kept.FindAndUse([&](const KeptItem& k) { return k.key == key; }, [&](const KeptItem& k) { found = k.value; });
    return found == value;
}

TEST(ZKeptListTest, AKeyKeptAlreadyOrOneThatNeverMatchesTakesNoPlace)
{
    ZKeptList<KeptItem, 2> kept;
    const auto keep = [&](double key, int value) {
        kept.Keep([key](const KeptItem& k) { return k.key == key; }, [=] { return KeptItem{key, value}; });
    };
    // Two threads that both missed key 1; items keyed by NaN, which no lookup could find.
    keep(1.0, 10);
    keep(1.0, 11);
    for (int i = 0; i < 4; ++i)
        keep(std::numeric_limits<double>::quiet_NaN(), i);
    keep(2.0, 20);
    EXPECT_TRUE(FindsKept(kept, 1.0, 10));
    EXPECT_TRUE(FindsKept(kept, 2.0, 20));
    // Full now: a third key is worked out again by its next user.
    keep(3.0, 30);
    EXPECT_FALSE(FindsKept(kept, 3.0, 30));
}
}  // namespace
