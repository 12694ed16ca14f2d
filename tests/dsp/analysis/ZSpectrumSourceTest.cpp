// Sources and listeners know each other both ways: whichever dies first leaves nothing dangling, and every
// listener hears each level-0 frame in registration order.
#include "library/dsp/analysis/ZSpectrumSource.h"
#include "library/dsp/analysis/ZAnalyzer.h"

#include "tests/dsp/ZDspTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace sourcetest
{
struct Counter : ZSpectrumListener
{
    explicit Counter(std::vector<int>* log = nullptr, int id = 0) : log(log), id(id) {}
    void OnSpectrum(ZSpectrumSource&) override
    {
        ++heard;
        if (log != nullptr)
            log->push_back(id);
    }
    std::vector<int>* log;
    int id;
    int heard = 0;
};

TEST(ZSpectrumSource, WhicheverDiesFirstUnlinksItself)
{
    Counter a, b;
    {
        ZSpectrumSource source;
        source.AddListener(a);
        source.AddListener(b);
        EXPECT_EQ(source.GetListeners().size(), 2u);
    }
    EXPECT_TRUE(a.GetRegistrations().empty());
    EXPECT_TRUE(b.GetRegistrations().empty());
    ZSpectrumSource one, two;
    {
        Counter both;
        one.AddListener(both);
        two.AddListener(both);
        one.AddListener(a);
        EXPECT_EQ(both.GetRegistrations().size(), 2u);
    }
    ASSERT_EQ(one.GetListeners().size(), 1u);
    EXPECT_EQ(one.GetListeners()[0], &a);
    EXPECT_TRUE(two.GetListeners().empty());
}

TEST(ZSpectrumSource, ListenersHearEveryFirstLevelFrameInOrder)
{
    ZAnalyzer analyzer;
    analyzer.Shown = true;
    analyzer.ViewCount = 1;
    analyzer.SuperResolution = true;
    analyzer.SetSampleRate(48000, true);
    std::vector<int> log;
    auto first = std::make_unique<Counter>(&log, 1);
    Counter second(&log, 2);
    analyzer.GetSource(0).AddListener(*first);
    analyzer.GetSource(0).AddListener(second);
    const std::vector<float> x = dsptest::Noise(8192, 4);
    analyzer.Feed(0, x.data(), 8192);
    const int64_t frames = analyzer.GetSource(0).levels[0].frames;
    ASSERT_GT(frames, 1);
    EXPECT_EQ(first->heard, frames);
    EXPECT_EQ(second.heard, frames);
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i], 1 + int(i % 2));
    first.reset();
    analyzer.Feed(0, x.data(), 8192);
    EXPECT_EQ(second.heard, analyzer.GetSource(0).levels[0].frames);
}
}  // namespace sourcetest
