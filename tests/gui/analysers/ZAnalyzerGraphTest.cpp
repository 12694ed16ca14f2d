// The analyser's graph binding: the texts of its axes and point hints, which curves its level range scales to,
// and the sonogram it shows under the curves while the analyser's sonogram is on.
#include "library/gui/analysers/ZAnalyzerGraph.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/controls/graph/ZScaleLayoutFixture.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZTestPng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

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

// A graph of 300 x 140 pixels showing a feed set up at 48 kHz with its sonogram on.
class ZAnalyzerSonogramTest : public texttest::FontTest
{
protected:
    static constexpr uint32_t kBackground = 0xFF000000u;

    void SetUp() override
    {
        FontTest::SetUp();
        feed_.Prepare(48000.0);
        analyzer().SonogramEnabled = true;
        analyzer().ApplySettings(true);
        graph_ = &feed_.CreateGraphControl(*root_);
        graph_->SetSize(300, 140);
    }
    // The graphs' fonts go before the font library.
    void TearDown() override
    {
        root_.reset();
        FontTest::TearDown();
    }
    ZAnalyzer& analyzer() { return feed_.GetAnalyzer(); }
    void Paint()
    {
        bitmap_.Fill(ZColor(kBackground));
        ZDrawerToZBitmap drawer(bitmap_);
        drawer.SetClipRect(ZRect{0, 0, 299, 139});
        graph_->Paint(drawer, ZRect{0, 0, 299, 139});
    }
    // A sine gliding from one frequency to another over the samples, fed and analysed in blocks of 512 with a
    // paint after every fourth, as the editor's tick does.
    void FeedGlide(double fromHz, double toHz, int32_t samples)
    {
        std::vector<float> block(512);
        for (int32_t at = 0; at < samples; at += 512)
        {
            for (int32_t i = 0; i < 512; ++i)
            {
                const double t = double(at + i) / samples;
                const double hz = fromHz * std::pow(toHz / fromHz, t);
                phase_ += 2.0 * std::numbers::pi * hz / 48000.0;
                block[size_t(i)] = float(0.5 * std::sin(phase_));
            }
            const float* channels[1] = {block.data()};
            feed_.FeedAudio(channels, channels, 512, 1);
            if ((at / 512) % 4 == 3)
            {
                feed_.UpdateViews();
                Paint();
            }
        }
    }
    // The frequency at the middle of the brightest pixels in the sonogram's newest row (the colour map's top is
    // reached over a band; the columns span 20 Hz to 20 kHz).
    double NewestPeakHz()
    {
        const ZSonogram& sonogram = graph_->GetSonogram();
        const int32_t row = (sonogram.GetWriteIndex() + sonogram.GetHistoryLength() - 1) % sonogram.GetHistoryLength();
        const ZBitmap& strip = sonogram.GetStrip(row / ZSonogram::kStripRows);
        std::vector<int32_t> brightness;
        for (int32_t x = 0; x < strip.GetWidth(); ++x)
        {
            const ZColor c(strip.PixelAt(x, row % ZSonogram::kStripRows));
            brightness.push_back((c.GetRed() + c.GetGreen() + c.GetBlue()) * c.GetAlpha());
        }
        const int32_t top = *std::max_element(brightness.begin(), brightness.end());
        double sum = 0.0;
        int32_t count = 0;
        for (int32_t x = 0; x < strip.GetWidth(); ++x)
            if (brightness[size_t(x)] == top)
                sum += x, ++count;
        return 20.0 * std::pow(1000.0, sum / count / (strip.GetWidth() - 1));
    }

    std::unique_ptr<ZControl> root_ = std::make_unique<ZControl>(nullptr, ZString("root"));
    ZAnalyzerFeed feed_;
    ZAnalyzerGraph* graph_ = nullptr;
    ZBitmap bitmap_{300, 140};
    double phase_ = 0.0;
};

TEST_F(ZAnalyzerSonogramTest, TheSonogramShowsTheFirstSignalUnderTheCurvesWhileItIsOn)
{
    ZSonogram& sonogram = graph_->GetSonogram();
    ASSERT_FALSE(graph_->GetItems().empty());
    EXPECT_EQ(graph_->GetItems().front(), &sonogram) << "painted first, under every curve";
    feed_.UpdateViews();
    EXPECT_TRUE(sonogram.IsVisible());
    Paint();
    const int32_t rows = sonogram.GetHistoryLength();
    EXPECT_EQ(rows, graph_->GetGraphArea().bottom - graph_->GetGraphArea().top + 1) << "a row per plot row";

    // Two seconds gliding up from 200 Hz to 4 kHz, half a second on 4 kHz.
    FeedGlide(200.0, 4000.0, 96000);
    FeedGlide(4000.0, 4000.0, 24000);
    if (const char* folder = std::getenv("AUROVANE_SCREENSHOT_DIR"))
    {
        testsupport::TestPicture out{300, 140, texttest::BitmapWords(bitmap_)};
        testsupport::WritePng(std::string(folder) + "/analyzer_sonogram.png", testsupport::ScalePicture(out, 2));
    }
    EXPECT_GT(sonogram.GetRenderedRows(), rows + 100) << "about 47 frames a second, each a row";
    EXPECT_NEAR(NewestPeakHz() / 4000.0, 1.0, 0.05);

    // Switched off: hidden at the next tick, fed or not, and empty; on again it starts afresh.
    analyzer().SonogramEnabled = false;
    analyzer().ApplySettings(true);
    feed_.UpdateViews();
    EXPECT_FALSE(sonogram.IsVisible());
    EXPECT_EQ(sonogram.GetHistoryLength(), 0);
    analyzer().SonogramEnabled = true;
    analyzer().ApplySettings(true);
    feed_.UpdateViews();
    EXPECT_TRUE(sonogram.IsVisible());
    Paint();
    EXPECT_EQ(sonogram.GetWriteIndex(), 0);
    FeedGlide(1000.0, 1000.0, 24000);
    EXPECT_GT(sonogram.GetWriteIndex(), 10);
    EXPECT_NEAR(NewestPeakHz() / 1000.0, 1.0, 0.05);
}

TEST_F(ZAnalyzerSonogramTest, CurvesSwitchedOffHideAtTheNextTickThoughNothingIsFed)
{
    FeedGlide(440.0, 440.0, 12000);
    ASSERT_TRUE(graph_->GetView(0, 0).IsVisible());
    // Disabled, the analyser takes no more audio: the tick finds nothing to analyse and still hides the curve.
    analyzer().Enabled = false;
    analyzer().SonogramEnabled = false;
    analyzer().ApplySettings(true);
    feed_.UpdateViews();
    EXPECT_FALSE(graph_->GetView(0, 0).IsVisible());
    EXPECT_FALSE(graph_->GetSonogram().IsVisible());
}

TEST_F(ZAnalyzerSonogramTest, AnAnalyserThatGoesFirstLeavesTheSonogramEmptyAndUnlinked)
{
    auto feed = std::make_unique<ZAnalyzerFeed>();
    feed->Prepare(48000.0);
    ZAnalyzerGraph& graph = feed->CreateGraphControl(*root_);
    EXPECT_EQ(graph.GetSonogram().GetRegistrations().size(), 1u);
    feed.reset();
    EXPECT_TRUE(graph.GetSonogram().GetRegistrations().empty());
    EXPECT_EQ(graph.GetSonogram().GetGraph(), nullptr);
    graph.Refresh();
}

// The level axis as the graph lays it out (-120 .. 0 dB, a label every 10 dB, font 11 px): an inner label whose
// centred box would come within the gap of a placed one is a tick, so on a short plot "-10 dB" gives way to the
// "0 dB" placed at the top, and on a tall one every label shows.
class ZAnalyzerLevelAxisTest : public scaletest::ZScaleLayoutTest
{
};

TEST_F(ZAnalyzerLevelAxisTest, ALabelGivesWayToTheEndLabelOnlyWhenItWouldRunIntoIt)
{
    const struct
    {
        int32_t height;
        std::vector<std::string> texts;
    } cases[] = {{140, {"-120 dB", "0 dB", "-90 dB", "-70 dB", "-50 dB", "-30 dB"}},
                 {300,
                  {"-120 dB", "0 dB", "-110 dB", "-100 dB", "-90 dB", "-80 dB", "-70 dB", "-60 dB", "-50 dB", "-40 dB",
                   "-30 dB", "-20 dB", "-10 dB"}}};
    for (const auto& c : cases)
    {
        const auto scale = ZScale::ZScaleLinear(-120.0, 0.0, 10, ZString("dB"));
        ZScaleLayout layout;
        scale->LayoutLabels(drawer_, ZRect{0, 0, 34, c.height - 1}, ZScaleOrientation::Vertical, layout, {}, 0.0, 1.0,
                            0);
        EXPECT_EQ(Texts(layout), c.texts) << c.height;
        ExpectNoOverlap(layout, false, ZScaleLayoutOptions{}.gap);
    }
}
}  // namespace analyzergraphtest
