// The analyser's silence feed: a count of silent samples advances every source as that many zeros would, so that
// spectra decay and frames keep being analysed while no audio arrives; a hidden or disabled analyser is untouched.
#include "library/dsp/analysis/ZAnalyzer.h"

#include "tests/dsp/ZDspTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class ZAnalyzerSilenceTest : public dsptest::DspTest
{
};

void ShowBoth(ZAnalyzer& analyzer)
{
    analyzer.AnalyzerChannelMode = 3;
    analyzer.FFTSizePow = 11;
    analyzer.Shown = true;
    analyzer.ViewCount = 1;
    analyzer.SetSampleRate(48000, true);
}

struct Snapshot
{
    std::vector<int32_t> fills;
    std::vector<int64_t> frames;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(ZAnalyzer& a)
{
    Snapshot s;
    for (int32_t i = 0; i < a.GetSourceCount(); ++i)
    {
        s.fills.push_back(a.GetSource(i).levels[0].fill);
        s.frames.push_back(a.GetSource(i).levels[0].frames);
    }
    return s;
}
}  // namespace

TEST_F(ZAnalyzerSilenceTest, SilenceAdvancesEverySourceAsZerosWould)
{
    ZAnalyzer fed;
    ZAnalyzer silent;
    ShowBoth(fed);
    ShowBoth(silent);
    const std::vector<float> tone = dsptest::Sine(3000, 1000, 48000);
    const float* channels[2] = {tone.data(), tone.data()};
    fed.FeedChannels(channels, 3000, 2, -1);
    silent.FeedChannels(channels, 3000, 2, -1);
    // More silence than a frame holds: analyses each time the frame fills, the rest stays in it.
    const int32_t n = 5000;
    const std::vector<float> zeros(size_t(n), 0.0f);
    for (int32_t s = 0; s < fed.GetSourceCount(); ++s)
        fed.Feed(s, zeros.data(), n);
    const Snapshot before = Take(silent);
    EXPECT_REALTIME_SAFE(silent.FeedSilence(n));
    silent.AnalyzePending();
    EXPECT_EQ(Take(silent), Take(fed));
    EXPECT_GT(Take(silent).frames[0], before.frames[0]);
    // The spectra decay alike.
    float a[1024], b[1024];
    fed.GetSource(0).levels[0].averagers[0]->GetResult(a);
    silent.GetSource(0).levels[0].averagers[0]->GetResult(b);
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

TEST_F(ZAnalyzerSilenceTest, AHiddenOrDisabledAnalyserIsLeftAloneAndZeroFeedsNothing)
{
    ZAnalyzer hidden;
    ShowBoth(hidden);
    hidden.Shown = false;
    const Snapshot start = Take(hidden);
    hidden.FeedSilence(4096);
    hidden.AnalyzePending();
    EXPECT_EQ(Take(hidden), start);
    ZAnalyzer disabled;
    ShowBoth(disabled);
    disabled.Enabled = false;
    disabled.FeedSilence(4096);
    disabled.AnalyzePending();
    EXPECT_EQ(Take(disabled), start);
    ZAnalyzer shown;
    ShowBoth(shown);
    shown.FeedSilence(0);
    shown.AnalyzePending();
    EXPECT_EQ(Take(shown), start);
}
