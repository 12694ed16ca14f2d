// The audio level window: the envelope rebuilt from the loaded audio at once and again at every detail and time
// change, the sample graph shown only with audio over its duration, a cancelled prompt dropping the audio but not
// the points, and the envelope menu's "Analyse audio" running it modally.
#include "library/gui/graphs/ZSampleLevelAnalyzer.h"
#include "library/gui/controls/buttons/ZButton.h"
#include "library/gui/controls/values/ZKnob.h"
#include "library/gui/graphs/ZEnvelopeGraphMenu.h"
#include "library/gui/graphs/ZGraphEditorControl.h"
#include "tests/gui/graphs/ZEnvelopeEditingFixture.h"
#include "tests/gui/graphs/ZGraphPictures.h"
#include "tests/gui/runtime/ZGuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using controls_test::Text;

class SampleLevelAnalyzerTest : public graphstest::EnvelopeEditingFixture
{
protected:
    void SetUp() override
    {
        EnvelopeEditingFixture::SetUp();
        OpenEditor({{0.0, 0.0}, {1.0, 1.0}}, 400, 260);
        ZSampleLevelAnalyzer::SetLoader(&Load);
        loads_ = 0;
        cancel_ = false;
    }
    void TearDown() override
    {
        ZSampleLevelAnalyzer::SetLoader(nullptr);
        EnvelopeEditingFixture::TearDown();
    }
    // Two seconds at 48 kHz of a tone whose peak grows with time; the second channel, which must not count, is
    // loudest at the start.
    static bool Load(ZControl&, ZSampleBuffer& buffer, const ZString&, const ZString& purpose)
    {
        ++loads_;
        EXPECT_EQ(purpose, Text("SampleLevelAnalyzerLoad"));
        if (cancel_)
            return false;
        constexpr int32_t n = 96000;
        buffer.Allocate(2, n);
        buffer.SetSampleRate(48000);
        for (int32_t i = 0; i < n; ++i)
        {
            const float tone = float(std::sin(i * 0.05));
            buffer.GetChannel(0)[i] = tone * float(i) / n;
            buffer.GetChannel(1)[i] = i < 4800 ? tone : 0.0f;
        }
        buffer.SetName(Text("/music/tone.wav"));
        return true;
    }
    static inline int32_t loads_ = 0;
    static inline bool cancel_ = false;
};

TEST_F(SampleLevelAnalyzerTest, LoadedAudioBecomesPointsAtTheStretchPeaksAndFollowsDetailAndTimes)
{
    ZSampleLevelAnalyzer window(*editor_, item_);
    EXPECT_EQ(window.GetTitle(), Text("Convert audio level into graph"));
    EXPECT_FALSE(window.GetGraph().IsVisible()) << "no audio yet";
    window.OnLoadFile();
    EXPECT_EQ(loads_, 1);
    EXPECT_TRUE(window.GetGraph().IsVisible());
    EXPECT_DOUBLE_EQ(window.GetGraph().XRange[1], 2.0);
    EXPECT_EQ(window.GetPath(), Text("/music/tone.wav"));

    // 0 to 1 s in stretches of 10 ms: 100 points from MinX, rising, the loudest at the top.
    ASSERT_EQ(envelope_.GetPointCount(), 100);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(0).x, 0.0);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(99).x, 0.99);
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(99).y, 1.0);
    EXPECT_LT(envelope_.GetPoint(10).y, envelope_.GetPoint(50).y);
    EXPECT_NEAR(envelope_.GetPoint(50).y, 0.5, 0.02) << "the first channel's level only";

    window.GetDetail().Set(0.005);
    window.GetDetailKnob().ExecuteOnChange();
    EXPECT_EQ(envelope_.GetPointCount(), 200) << "half the detail, twice the points";
    window.SetTimes(0.5, 0.5);
    EXPECT_EQ(envelope_.GetPointCount(), 0) << "an end at the start leaves no points";
    window.SetTimes(0.0, 1.0);

    const ZBitmap* screen = ShowPicture(window, "sample_level_analyzer");
    ASSERT_NE(screen, nullptr);
    // The waveform reaches 95 % of full scale late in the file, not at a quarter of it.
    ZGraphEditorControl& graph = window.GetGraph();
    const auto pixel = [&](double nx, double ny) {
        return graphstest::PixelIn(*screen, graph, int32_t(graph.NormalToPixelX(nx)),
                                   int32_t(graph.NormalToPixelY(ny)));
    };
    EXPECT_EQ(pixel(0.27, 0.95), pixel(0.33, 0.95));
    EXPECT_NE(pixel(0.97, 0.95), pixel(0.27, 0.95));
    window.GetPaintHook().SetStyle(nullptr);

    // A cancelled prompt drops the audio, keeps the points and hides the graph.
    cancel_ = true;
    const int32_t kept = envelope_.GetPointCount();
    window.OnLoadFile();
    EXPECT_EQ(window.GetAudio().GetLength(), 0);
    EXPECT_EQ(envelope_.GetPointCount(), kept);
    EXPECT_FALSE(window.GetGraph().IsVisible());
    window.SetTimes(0.0, 0.5);
    EXPECT_EQ(envelope_.GetPointCount(), kept) << "without audio nothing is rebuilt";
}

TEST_F(SampleLevelAnalyzerTest, TheMenusAnalyseAudioButtonRunsTheWindowModally)
{
    auto menu =
        std::make_unique<ZEnvelopeGraphMenu>(*editor_, item_, ZPoint{200, 100}, std::vector<int32_t>{0, 1}, false);
    ASSERT_TRUE(RunFromButton<ZSampleLevelAnalyzer>(*menu, "AnalyseAudio",
                                                    [](ZSampleLevelAnalyzer& window)
                                                    {
                                                        window.OnLoadFile();
                                                        window.EndModal(1);
                                                    }));
    EXPECT_EQ(envelope_.GetPointCount(), 100) << "closing keeps the last rebuild";
    menu->OnInvertY();
    EXPECT_DOUBLE_EQ(envelope_.GetPoint(99).y, 0.0) << "the menu lists the new points";
}
}  // namespace
