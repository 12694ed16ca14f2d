// The analyser's graph binding: the texts of its axes and point hints, which curves its level range scales to.
#include "library/gui/analysers/ZAnalyzerGraph.h"

#include <gtest/gtest.h>

#include <cmath>

namespace analyzergraphtest
{
TEST(ZAnalyzerGraphBinding, APointHintReadsFrequencyNoteAndLevelOnThreeLines)
{
    ZControl root(nullptr, ZString("root"));
    ZAnalyzerFeed feed;
    feed.GetAnalyzer().DisplayOptions |= 0x40;
    auto* graph = new ZAnalyzerGraph(&root, feed);
    EXPECT_EQ(graph->FormatPointLabel(ZPointF{3.0, -6.0}).ToUTF8String(), "1000 Hz\nB5 (+21 cents)\n-6.00 dB");
    EXPECT_EQ(graph->FormatX(std::log10(440.0)).ToUTF8String(), "440.0 Hz");
    EXPECT_EQ(graph->FormatY(3.0).ToUTF8String(), "+3.00 dB");
}

TEST(ZAnalyzerGraphBinding, TheSecondSignalsCurvesCountByTheSourceRule)
{
    // Display option bits 1 and 2 (0x02, 0x04), Source 0 .. 5, band display mode.
    const struct
    {
        uint8_t options;
        int32_t source;
        int32_t mode;
        bool counts;
    } cases[] = {{0x00, 2, 0, false}, {0x00, 5, 0, false}, {0x00, 0, 3, true},  {0x04, 1, 0, false},
                 {0x04, 2, 0, true},  {0x02, 1, 0, false}, {0x02, 2, 0, true},  {0x02, 3, 0, false},
                 {0x06, 2, 0, false}, {0x06, 3, 0, true},  {0x04, 9, 0, false}, {0x02, -1, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ZAnalyzerFeed::SecondCurvesCount(c.options, c.source, c.mode), c.counts)
            << int(c.options) << " " << c.source << " " << c.mode;
}

TEST(ZAnalyzerGraphBinding, WithNothingShownTheMaximumIsZero)
{
    ZControl root(nullptr, ZString("root"));
    ZAnalyzerFeed feed;
    feed.Prepare(48000.0);
    EXPECT_FLOAT_EQ(feed.GetMaximumLevel(), 1.0f);
    new ZAnalyzerGraph(&root, feed);
    for (bool& on : feed.GetAnalyzer().Accumulate)
        on = false;
    feed.GetAnalyzer().ApplySettings(true);
    EXPECT_FLOAT_EQ(feed.UpdateGraphMaximum(), 0.0f);
}
}  // namespace analyzergraphtest
