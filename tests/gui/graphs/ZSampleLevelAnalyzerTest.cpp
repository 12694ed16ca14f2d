// The audio level window: the envelope rebuilt from the loaded audio at once and again at every detail and time
// change, the sample graph shown only with audio over its duration, the "Start" and "End" marks dragged over it
// within the audio, a cancelled prompt dropping the audio but not the points, and the envelope menu's "Analyse
// audio" running it modally.
#include "library/gui/graphs/ZSampleLevelAnalyzer.h"
#include "library/core/strings/ZValueText.h"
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

// The marks stand at the times over the sample's time axis; a drag from a line or its name moves that time (never
// past the audio's end), the envelope following every step; a press away from both lines moves neither.
TEST_F(SampleLevelAnalyzerTest, DraggingTheStartAndEndMarksChoosesThePartAnalysed)
{
    ZSampleLevelAnalyzer window(*editor_, item_);
    window.OnLoadFile();
    ASSERT_NE(ShowPicture(window, "sample_level_analyzer_marks"), nullptr);
    ZGraphEditorControl& graph = window.GetGraph();
    ZGraphPositionMark& start = window.GetStartMark();
    ZGraphPositionMark& end = window.GetEndMark();
    EXPECT_DOUBLE_EQ(start.Maximum, 2.0) << "the marks reach the audio's end";
    EXPECT_DOUBLE_EQ(end.Maximum, 2.0);
    EXPECT_FALSE(start.GetLabelRect().IsEmpty()) << "the names are painted";
    EXPECT_LT(start.GetLabelRect().top, end.GetLabelRect().top) << "Start at the top, End at the bottom";
    EXPECT_GE(start.GetLabelRect().left, int32_t(start.ValueToPixel(graph, 0.0))) << "Start's name right of it";
    EXPECT_LE(end.GetLabelRect().right, int32_t(end.ValueToPixel(graph, 1.0))) << "End's name left of it";

    const ZPoint origin = graph.GetOriginInWindow();
    const auto at = [&](double seconds, double ny)
    {
        return ZPoint{origin.x + int32_t(std::lround(graph.NormalToPixelX(seconds / 2.0))),
                      origin.y + int32_t(std::lround(graph.NormalToPixelY(ny)))};
    };
    const auto mouse = [&](ZNativeEventKind kind, ZPoint p, ZMouseButton button, uint32_t held)
    {
        system_->InjectMouse(window.GetNativeId(), kind, p.x, p.y, button, held);
        system_->ProcessPendingMessages();
    };
    struct Counter : ZWatchList
    {
        int32_t count = 0;
        void OnChange(ZEvent24::PayloadType*) { ++count; }
    } counter;
    end.GetChangeEvent().Connect(&counter, &Counter::OnChange);
    const auto drag = [&](ZPoint from, ZPoint to, bool shoot)
    {
        mouse(ZNativeEventKind::MouseMove, from, ZMouseButton::None, 0);
        mouse(ZNativeEventKind::ButtonDown, from, ZMouseButton::Left, kModifierLeft);
        for (int32_t step = 1; step <= 4; ++step)
            mouse(ZNativeEventKind::MouseMove, ZPoint{from.x + (to.x - from.x) * step / 4, to.y}, ZMouseButton::None,
                  kModifierLeft);
        if (shoot)
        {
            window.Invalidate();
            Tick();
            EXPECT_TRUE(end.IsDragging());
            EXPECT_EQ(graph.GetHint(), FormatMilliseconds(window.GetEndTime())) << "the time while dragged, in ms";
            if (const ZBitmap* screen = system_->GetScreen(window.GetNativeId()))
                controls_test::SaveScreenshot(*screen, "sample_level_analyzer_dragging");
        }
        mouse(ZNativeEventKind::ButtonUp, to, ZMouseButton::Left, 0);
    };

    // Start from 0 s to 0.5 s: the points cover 0.5 .. 1 s.
    drag(at(0.0, 0.5), at(0.5, 0.5), false);
    EXPECT_NEAR(window.GetStartTime(), 0.5, 0.01);
    EXPECT_EQ(envelope_.GetPointCount(), 50);
    EXPECT_FALSE(start.IsDragging());
    // End by its name's box from 1 s to 1.5 s: 0.5 .. 1.5 s, the change told at every step.
    const ZRect box = end.GetLabelRect();
    const ZPoint name{origin.x + (box.left + box.right) / 2, origin.y + (box.top + box.bottom) / 2};
    const ZPoint onName = at(1.0, 0.0);
    drag(ZPoint{name.x, name.y}, ZPoint{at(1.5, 0.0).x + (name.x - onName.x), name.y}, true);
    EXPECT_NEAR(window.GetEndTime(), 1.5, 0.01);
    EXPECT_EQ(envelope_.GetPointCount(), 100);
    EXPECT_EQ(counter.count, 4);
    // Past the plot's right edge the end stays at the audio's end.
    drag(at(1.5, 0.5), ZPoint{origin.x + graph.GetWidth() + 40, at(1.5, 0.5).y}, false);
    EXPECT_DOUBLE_EQ(window.GetEndTime(), 2.0);
    // A press between the lines moves neither.
    const double startTime = window.GetStartTime();
    drag(at(1.2, 0.5), at(1.8, 0.5), false);
    EXPECT_DOUBLE_EQ(window.GetStartTime(), startTime);
    EXPECT_DOUBLE_EQ(window.GetEndTime(), 2.0);
    end.GetChangeEvent().Disconnect(&counter);
    window.GetPaintHook().SetStyle(nullptr);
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
