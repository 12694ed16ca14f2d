#include "library/modules/reverb/ZLateReflections.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The error text passes between the audio thread (writer) and the editor (reader) whole: every read is one of the
// texts written.
TEST(ZLateReflections, RaceErrorTextIsReadWhole)
{
    ZLateReflections generator;
    const ZString a("Unknown processor 'abcdefghijklmnopqrstuvwxyz'.");
    const ZString b("Unexpected end of the algorithm.");
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int32_t i = 0; i < 20000; ++i)
                generator.SetErrorText(i % 2 == 0 ? a : b);
            done.store(true);
        });
    int64_t reads = 0;
    int64_t torn = 0;
    while (!done.load() || reads < 1000)
    {
        const ZString text = generator.GetErrorText();
        torn += (text.IsEmpty() || text == a || text == b) ? 0 : 1;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(ZLateReflections, ContextArraySizesAndDefaults)
{
    ZAlgorithmContextArray holder;
    holder.SetCount(3);
    EXPECT_EQ(holder.GetCount(), 3);
    EXPECT_EQ(holder[2].settings.mode, 4);
    EXPECT_EQ(holder[2].settings.seed, -1);
    EXPECT_DOUBLE_EQ(holder[2].settings.nodeFilterLast, 12.0);
    EXPECT_EQ(holder[2].settings.nodeFilterModes[1], 1);
    holder.SetCount(1);
    EXPECT_EQ(holder.GetCount(), 1);
    holder.Clear(false, true);
    EXPECT_EQ(holder.GetCount(), 0);
}
