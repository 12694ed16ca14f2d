#include "library/core/containers/ZAttachedSlots.h"

#include <gtest/gtest.h>

#include <memory>

namespace attached_slots_test
{
struct SlotObject
{
    explicit SlotObject(int32_t& deaths) : deaths_(deaths) {}
    ~SlotObject() { ++deaths_; }
    int32_t& deaths_;
};

using Slots = ZAttachedSlots<SlotObject, 8>;

TEST(ZAttachedSlots, TheProbeStartsAtTheExclusiveOrOfTheKeysBytes)
{
    // 'W' ^ '3' ^ 'C' ^ 'D' = 0x63, masked to 8 slots: 3.
    EXPECT_EQ(Slots::ProbeStart(0x44433357), 3);
    EXPECT_EQ(Slots::ProbeStart(0x00000007), 7);
    EXPECT_EQ(Slots::ProbeStart(0x01020300), 0);
    EXPECT_EQ((ZAttachedSlots<SlotObject, 16>::ProbeStart(0x0000000F)), 15);
    Slots slots;
    ASSERT_TRUE(slots.SetValue(7, 1));
    ASSERT_TRUE(slots.SetValue(15, 2));  // the same start: the next free slot, round the end
    EXPECT_EQ(slots.IndexOf(7), 7);
    EXPECT_EQ(slots.IndexOf(15), 0);
    uint64_t value = 0;
    EXPECT_TRUE(slots.GetValue(15, value));
    EXPECT_EQ(value, 2u);
}

TEST(ZAttachedSlots, ValuesAndObjectsReplaceEachOtherUnderOneKey)
{
    int32_t deaths = 0;
    Slots slots;
    uint64_t value = 0;
    EXPECT_FALSE(slots.GetValue(5, value));
    EXPECT_TRUE(slots.SetValue(5, 42));
    EXPECT_TRUE(slots.GetValue(5, value));
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(slots.GetObject(5), nullptr);
    EXPECT_TRUE(slots.SetObject(5, std::make_unique<SlotObject>(deaths)));
    EXPECT_FALSE(slots.GetValue(5, value));
    ASSERT_NE(slots.GetObject(5), nullptr);
    EXPECT_TRUE(slots.SetObject(5, std::make_unique<SlotObject>(deaths)));
    EXPECT_EQ(deaths, 1);  // the replaced object
    EXPECT_TRUE(slots.SetValue(5, 7));
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(slots.SetObject(5, nullptr));  // an empty object is still no value
    EXPECT_FALSE(slots.GetValue(5, value));
    slots.Clear(5);
    EXPECT_EQ(slots.IndexOf(5), -1);
    slots.Clear(5);  // again: nothing
}

TEST(ZAttachedSlots, AFullTableAndTheFreeKeyAreRefusedAndTheObjectFreed)
{
    int32_t deaths = 0;
    {
        Slots slots;
        EXPECT_FALSE(slots.SetValue(-1, 1));
        EXPECT_FALSE(slots.SetObject(-1, std::make_unique<SlotObject>(deaths)));
        EXPECT_EQ(deaths, 1);
        for (int32_t key = 0; key < 8; ++key)
            EXPECT_TRUE(slots.SetObject(key * 8, std::make_unique<SlotObject>(deaths)));  // all start at slot 0
        for (int32_t key = 0; key < 8; ++key)
            EXPECT_EQ(slots.IndexOf(key * 8), key);
        EXPECT_FALSE(slots.SetObject(100, std::make_unique<SlotObject>(deaths)));
        EXPECT_EQ(deaths, 2);
        EXPECT_TRUE(slots.SetValue(16, 3));  // a key present is replaced in place
        EXPECT_EQ(deaths, 3);
        EXPECT_EQ(slots.IndexOf(16), 2);
        slots.Clear(0);
        EXPECT_TRUE(slots.SetValue(100, 4));  // 100 starts at 4, the first free slot is 0 round the end
        EXPECT_EQ(slots.IndexOf(100), 0);
    }
    EXPECT_EQ(deaths, 1 + 1 + 8);  // the owner's end deletes what is left
}
}  // namespace attached_slots_test
