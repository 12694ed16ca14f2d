// Time-graph feeds: nothing reaches the history or the displays before the feed is attached or while the time
// graph shows neither display; what does reach it is the reduction of the gains fed (whole, by channel or as a
// constant), the displays get the setters and the menu command, and feeding allocates nothing.
#include "library/params/feeds/ZTimeGraphFeed.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace timegraphfeedtest
{
// Stands in for a real display by storing what each setter receives. The starting values differ
// from what the tests send, so an untouched field shows that a call never arrived: flags start at
// -1, shown at true and color at 0.
class ZTestDisplay : public ZTimeGraphDisplay
{
public:
    explicit ZTestDisplay(Kind displayKind, const ZString& displayName) : kind(displayKind), name(displayName) {}
    void SetDisplayFlags(int32_t value) override { flags = value; }
    void SetLabel(const ZString& text) override { label = text; }
    void SetSecondLabel(const ZString& text) override { secondLabel = text; }
    void SetShown(bool value) override { shown = value; }
    void SetColor(uint32_t value) override { color = value; }
    void SetRecordLevels(double a, double b) override
    {
        levels[0] = a;
        levels[1] = b;
    }
    // Accepts command 1000 alone and flips maximum on each acceptance, so two deliveries of one
    // command would cancel out. The result tells the feed whether the command was taken.
    bool HandleMenuCommand(uint64_t command) override
    {
        if (command != 1000)
            return false;
        maximum = !maximum;
        return true;
    }
    Kind kind;
    ZString name;
    int32_t flags = -1;
    ZString label, secondLabel;
    bool shown = true;
    uint32_t color = 0;
    // Neither value is what the feed gives the meter, so finding 0.25 and 0.5 after Create shows
    // that SetRecordLevels was called.
    double levels[2] = {0.5, 8.0 / 9.0};
    bool maximum = false;
};

// Plays both roles a feed needs: the time graph it attaches to and the owner of its history curve.
// One object can therefore pass itself to SetOwner and count the detaches.
class ZTestHost : public ZTimeGraphHost, public ZGraphCurveOwner
{
public:
    // The cast holds because MakeDisplay creates nothing but ZTestDisplay. The answer also depends
    // on shown, so hiding the feed through SetShown(false) is enough to make its meter inactive.
    bool IsMeterPanelActive(const ZTimeGraphDisplay& meter) const override
    {
        return meterActive && static_cast<const ZTestDisplay&>(meter).shown;
    }
    // Ignores shown, unlike the meter, so a test can hide the feed and still have an active graph.
    bool IsGraphActive(const ZTimeGraphDisplay&) const override { return graphActive; }
    int32_t GetMaxChannels() const override { return 8; }
    // Prepares the history for two channels, which is why a feed that was never attached reports
    // no processing channels. attached becomes true only if both displays were handed over.
    void AttachFeed(ZBufferedGraphCurve& history, ZTimeGraphDisplay* meter, ZTimeGraphDisplay* graph) override
    {
        history.SetOwner(this);
        history.Setup(2, 48000.0);
        history.SetHistoryLength(4);
        attached = meter != nullptr && graph != nullptr;
    }
    void DetachFeed(ZBufferedGraphCurve& history, ZTimeGraphDisplay*, ZTimeGraphDisplay*) override
    {
        history.SetOwner(nullptr);
        ++detached;
    }
    int32_t GetHistoryPointSamples() const override { return 512; }
    double GetDecibelRange() const override { return -40.0; }
    bool IsStaticDrawing() const override { return false; }
    void SetStaticPosition(int32_t) override {}

    bool meterActive = true;
    bool graphActive = false;
    bool attached = false;
    int32_t detached = 0;
};

// Matches the signature of the display factory; the history is not needed by a display that only
// records.
std::unique_ptr<ZTimeGraphDisplay> MakeDisplay(ZTimeGraphDisplay::Kind kind, const ZString& name, ZBufferedGraphCurve&)
{
    return std::make_unique<ZTestDisplay>(kind, name);
}

class ZTimeGraphFeedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory has to be in place before Create, which makes the displays through it; a
        // feed created without one has none.
        ZTimeGraphDisplay::factory = &MakeDisplay;
        feed.Create(ZString("Reduction"), ZString("Reduction curve"));
    }
    // The factory is static and would otherwise carry over into later tests. The fixture's feed is
    // destroyed after this, so its destruction must not need the factory.
    void TearDown() override { ZTimeGraphDisplay::factory = nullptr; }
    ZTestDisplay& Meter() { return static_cast<ZTestDisplay&>(*feed.GetMeterPanel()); }
    ZTestDisplay& Graph() { return static_cast<ZTestDisplay&>(*feed.GetGraphLayer()); }

    // The host outlives the feed, which leaves it when destroyed.
    ZTestHost host;
    // Declared after host because members are destroyed in reverse order.
    ZGainReductionFeed feed;
};

TEST_F(ZTimeGraphFeedTest, CreateMakesAHistoryAndTwoNamedDisplays)
{
    ASSERT_NE(feed.GetHistory(), nullptr);
    EXPECT_EQ(feed.GetHistory()->GetDisplayedChannels(), 2);
    // A gain of 1 means no reduction, so it is the level the curve rests at.
    EXPECT_FLOAT_EQ(feed.GetHistory()->GetFloorValue(), 1.0f);
    EXPECT_EQ(Meter().kind, ZTimeGraphDisplay::Kind::MeterPanel);
    EXPECT_EQ(Meter().name.ToUTF8String(), "Reduction");
    EXPECT_EQ(Graph().kind, ZTimeGraphDisplay::Kind::GraphLayer);
    EXPECT_EQ(Graph().name.ToUTF8String(), "Reduction curve");
    EXPECT_DOUBLE_EQ(Meter().levels[0], 0.25);
    EXPECT_DOUBLE_EQ(Meter().levels[1], 0.5);
}

TEST_F(ZTimeGraphFeedTest, ADetachedFeedIgnoresFeedingAndSetters)
{
    // 600 samples are more than the 512 of one history point, so a feed that let them through
    // would leave a visible trace.
    const std::vector<float> half(600, 0.5f);
    feed.Feed(0, half.data(), 600);
    feed.FeedConstant(1, 0.5f, 600);
    const float* both[] = {half.data(), half.data()};
    feed.FeedAll(both, 600, 2);
    feed.SetDisplayFlags(3);
    feed.SetLabel(ZString("x"));
    feed.SetShown(false);
    feed.SetColor(0xFF00FF00u);
    // The test display would accept 1000, so false shows that the command stopped at the feed.
    EXPECT_FALSE(feed.HandleMenuCommand(1000));
    EXPECT_EQ(feed.GetHistory()->GetProcessingChannels(), 0);
    EXPECT_EQ(Meter().flags, -1);
    EXPECT_TRUE(Meter().label.IsEmpty());
    EXPECT_TRUE(Meter().shown);
    EXPECT_EQ(Graph().color, 0u);
    EXPECT_FALSE(Meter().maximum);
}

TEST_F(ZTimeGraphFeedTest, AnAttachedFeedReachesTheHistoryOnlyWhileADisplayIsActive)
{
    feed.Attach(host);
    EXPECT_TRUE(host.attached);
    EXPECT_TRUE(feed.IsAttached());
    const std::vector<float> half(1024, 0.5f);
    const float* both[] = {half.data(), half.data()};
    // The meter hidden, the graph not shown: nothing.
    feed.SetShown(false);
    feed.FeedAll(both, 1000, 2);
    EXPECT_EQ(feed.GetHistory()->GetFillPosition(), 0);
    // The maximum is the largest reduction expressed as a gain, so it starts at 1 and falls as the
    // gain falls.
    EXPECT_DOUBLE_EQ(feed.GetHistory()->GetMaximum(), 1.0);
    // The graph shows: one point of 512 and 488 pending; a gain of 0.5 reads as a reduction of 2 (6 dB).
    host.graphActive = true;
    feed.FeedAll(both, 1000, 2);
    EXPECT_EQ(feed.GetHistory()->GetFillPosition(), 488);
    EXPECT_DOUBLE_EQ(feed.GetHistory()->GetMaximum(), 0.5);
    feed.Detach();
    EXPECT_EQ(host.detached, 1);
    EXPECT_EQ(feed.GetHistory()->GetOwner(), nullptr);
    // 24 samples would complete the pending point exactly (488 + 24 = 512) and bring the fill
    // position to 0, so an unchanged 488 shows that they were dropped.
    feed.FeedAll(both, 24, 2);
    EXPECT_EQ(feed.GetHistory()->GetFillPosition(), 488);
    // Detached twice, the host hears it once.
    feed.Detach();
    EXPECT_EQ(host.detached, 1);
}

TEST_F(ZTimeGraphFeedTest, ConstantsAndSingleChannelsFeedLikeBlocks)
{
    feed.Attach(host);
    // The meter is active from the start here, which is enough to feed while graphActive stays
    // false. Both channels get the same number of samples before the position is read.
    feed.FeedConstant(0, 0.25f, 700);
    feed.FeedConstant(1, 0.5f, 700);
    EXPECT_EQ(feed.GetHistory()->GetFillPosition(), 700 - 512);
    EXPECT_DOUBLE_EQ(feed.GetHistory()->GetChannelMaximum(0), 0.25);
    EXPECT_DOUBLE_EQ(feed.GetHistory()->GetChannelMaximum(1), 0.5);
    // Within the pending point nothing is summarised yet; the point that completes holds the smallest gain.
    const std::vector<float> gains(400, 0.1f);
    feed.Feed(0, gains.data(), 300);
    feed.Feed(1, gains.data(), 300);
    // 188 pending samples and 300 new ones make 488, still short of 512, so the 0.1 gains do not
    // show and the smaller gain of the first point, 0.25, stands.
    EXPECT_DOUBLE_EQ(feed.GetHistory()->GetMaximum(), 0.25);
    feed.Feed(0, gains.data(), 100);
    feed.Feed(1, gains.data(), 100);
    // 488 + 100 = 588, which completes one point and leaves 76.
    EXPECT_EQ(feed.GetHistory()->GetFillPosition(), 76);
    // Compared with the float 0.1f widened to double, since the gains are fed as floats and the
    // double 0.1 would differ.
    EXPECT_DOUBLE_EQ(feed.GetHistory()->GetMaximum(), double(0.1f));
}

TEST_F(ZTimeGraphFeedTest, SettersAndTheMenuCommandReachBothDisplaysOnceAttached)
{
    feed.Attach(host);
    feed.SetDisplayFlags(2);
    feed.SetLabel(ZString("GR"));
    feed.SetSecondLabel(ZString("dB"));
    feed.SetColor(0xFF3080C0u);
    // Flags and both labels go to the two displays alike, while the colour below reaches only the
    // graph and leaves the meter at 0.
    for (ZTestDisplay* d : {&Meter(), &Graph()})
    {
        EXPECT_EQ(d->flags, 2);
        EXPECT_EQ(d->label.ToUTF8String(), "GR");
        EXPECT_EQ(d->secondLabel.ToUTF8String(), "dB");
    }
    EXPECT_EQ(Graph().color, 0xFF3080C0u);
    EXPECT_EQ(Meter().color, 0u);
    EXPECT_TRUE(feed.HandleMenuCommand(1000));
    EXPECT_TRUE(Meter().maximum);
    // The test display refuses 1001, and the feed passes that refusal on.
    EXPECT_FALSE(feed.HandleMenuCommand(1001));
}

TEST_F(ZTimeGraphFeedTest, WithoutADisplayFactoryAFeedHasNoDisplaysAndFeedsNothing)
{
    // Cleared after SetUp, so the fixture's own feed keeps its displays and only the feed created
    // below lacks them.
    ZTimeGraphDisplay::factory = nullptr;
    ZGainReductionFeed bare;
    bare.Create(ZString("a"), ZString("b"));
    EXPECT_EQ(bare.GetMeterPanel(), nullptr);
    // Attaching without displays has to work. With no display that could be active, the 600
    // samples that follow are dropped instead of leaving 88 pending.
    bare.Attach(host);
    const std::vector<float> half(600, 0.5f);
    bare.Feed(0, half.data(), 600);
    bare.Feed(1, half.data(), 600);
    EXPECT_EQ(bare.GetHistory()->GetFillPosition(), 0);
}

TEST_F(ZTimeGraphFeedTest, FeedingAllocatesNothing)
{
    feed.Attach(host);
    host.graphActive = true;
    const std::vector<float> half(512, 0.5f);
    const float* both[] = {half.data(), half.data()};
    // Completes one point before counting starts, so work done only on a first feed stays out of
    // the measurement.
    feed.FeedAll(both, 512, 2);
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            // The measured calls cover both paths: 512 samples complete a point at once, then 300
            // and 256 per channel complete another and leave 44 pending.
            feed.FeedAll(both, 512, 2);
            feed.FeedConstant(0, 0.7f, 300);
            feed.FeedConstant(1, 0.7f, 300);
            feed.Feed(0, half.data(), 256);
            feed.Feed(1, half.data(), 256);
        });
    EXPECT_TRUE(counts.Clean()) << counts;
}
}  // namespace timegraphfeedtest
