/*
 * Checks how the map orders its entries and finds them again, with keys chosen so that their
 * bucket is known beforehand. A helper copies the keys of one bucket into a vector, so that their
 * order can be compared as a plain list. One map is filled step by step, and the later
 * expectations count on every earlier Add.
 */
#include "library/core/containers/ZPointerMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<int64_t> KeysOfBucket(const ZPointerMap& map, int32_t bucket)
{
    int32_t count = 0;
    const ZPointerMap::Entry* entries = map.GetBucketEntries(bucket, count);
    std::vector<int64_t> keys;
    for (int32_t i = 0; i < count; ++i)
        keys.push_back(entries[i].key);
    return keys;
}
}  // namespace

TEST(ZPointerMap, KeysOfOneBucketStayInAscendingOrder)
{
    ZPointerMap map;
    // Only the addresses matter: a different one for each of the first six keys shows which entry
    // Find returned.
    int objects[12] = {};
    EXPECT_EQ(map.Find(4096), nullptr) << "no buckets yet";
    // Multiples of 4096 all fall into bucket 0: (k ^ (k >> 7)) & 31 is 0 for them.
    const int64_t keys[6] = {5 * 4096, 2 * 4096, 6 * 4096, 1 * 4096, 4 * 4096, 3 * 4096};
    for (int32_t i = 0; i < 6; ++i)
    {
        ASSERT_EQ(ZPointerMap::BucketOf(keys[i]), 0);
        map.Add(keys[i], &objects[i]);
    }
    EXPECT_EQ(map.GetCount(), 6);
    EXPECT_EQ(KeysOfBucket(map, 0), (std::vector<int64_t>{4096, 8192, 12288, 16384, 20480, 24576}));
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(map.Find(keys[i]), &objects[i]);
    EXPECT_EQ(map.Find(7 * 4096), nullptr) << "an absent key of the same bucket";
    EXPECT_EQ(map.Find(1), nullptr) << "an absent key of an empty bucket";
    // Beyond seven entries: the ends, then bisection; the other buckets stay apart.
    for (int64_t k : {int64_t(0), int64_t(9 * 4096), int64_t(int64_t(3) * 4096 + 0) /* equal */, int64_t(8 * 4096)})
        map.Add(k, &objects[6]);
    // Bucket 0 already holds ten entries, and this key has to land inside them, between 24576 and
    // 32768.
    map.Add(7 * 4096, &objects[7]);
    map.Add(1, &objects[8]);
    // 12288 appears twice: adding a key that is already present inserts a second entry and does
    // not replace the first.
    EXPECT_EQ(KeysOfBucket(map, 0),
              (std::vector<int64_t>{0, 4096, 8192, 12288, 12288, 16384, 20480, 24576, 28672, 32768, 36864}));
    EXPECT_EQ(map.Find(7 * 4096), &objects[7]);
    EXPECT_EQ(map.Find(1), &objects[8]);
    EXPECT_EQ(ZPointerMap::BucketOf(1), 1);
    // Pointer keys: the address of the object is the key.
    ZPointerMap pictures;
    pictures.Add(int64_t(reinterpret_cast<intptr_t>(&objects[9])), &objects[10]);
    EXPECT_EQ(pictures.Find(int64_t(reinterpret_cast<intptr_t>(&objects[9]))), &objects[10]);
}
