// The tuner's settings window: what opening it clamps, which boxes a display without a detector disables, and how
// its edits and a loaded preset reach the detectors.
#include "library/gui/analysers/ZTunerSettingsPanel.h"

#include "library/gui/analysers/ZTunerDisplay.h"
#include "library/gui/controls/buttons/ZCheckBox.h"
#include "library/gui/controls/statics/ZPanel.h"
#include "library/gui/controls/values/ZValueButton.h"
#include "library/gui/window/ZInputEvent.h"
#include "library/io/xml/ZVariant.h"
#include "library/params/values/ZBoundValue.h"

#include <gtest/gtest.h>

#include <memory>

namespace tunersettingspaneltest
{
class ZTunerSettingsPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { feed_.Prepare(48000.0); }
    ZTunerSettings& Settings() { return feed_.GetSettings(); }

    ZTunerFeed feed_;
    ZControl root_{nullptr, ZString("root")};
};

TEST_F(ZTunerSettingsPanelTest, OpeningClampsTheRecordIntoTheControlsRanges)
{
    Settings().baseFrequency = 500.0;
    Settings().pitchDetectionMode = ZTunerPitchMode(7);
    Settings().stringNotes[3] = 200;
    Settings().stringNotes[4] = -5;
    auto* display = new ZTunerDisplay(&root_, feed_);
    ZInputEvent right;
    right.kind = ZInputKind::MouseDown;
    right.button = ZMouseButton::Right;
    EXPECT_TRUE(display->OnInputEvent(right));
    ZTunerSettingsPanel* panel = display->GetSettingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_DOUBLE_EQ(Settings().baseFrequency, 480.0);
    EXPECT_EQ(int32_t(Settings().pitchDetectionMode), 2);
    EXPECT_EQ(Settings().stringNotes[3], 127);
    EXPECT_EQ(Settings().stringNotes[4], -1);
    EXPECT_EQ(panel->GetNoteButton(4).GetValueObject()->FormatValue().ToUTF8String(), "Off");
    EXPECT_EQ(panel->GetNoteButton(1).GetValueObject()->FormatValue().ToUTF8String(), "40 (E2)");
    EXPECT_EQ(panel->GetNoteButton(6).GetName().ToUTF8String(), "Note7");
    // A later right click shows the same window.
    display->OnInputEvent(right);
    EXPECT_EQ(display->GetSettingsPanel(), panel);
}

TEST_F(ZTunerSettingsPanelTest, ADisplayWithoutAPolyphonicTunerDisablesItsBox)
{
    auto* display = new ZTunerDisplay(&root_, feed_, true, false);
    ZTunerSettingsPanel* panel = display->OpenSettingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->GetTunerBox().IsEnabled());
    EXPECT_FALSE(panel->GetPolyTunerBox().IsEnabled());
    EXPECT_EQ(panel->GetPolyTunerBox().GetTitle().ToUTF8String(), "PolyTuner settings");
}

TEST_F(ZTunerSettingsPanelTest, ALoadedPresetWithHighAccuracyShortensTheFrame)
{
    Settings().highAccuracy = false;
    feed_.GetDetector().SetSampleRate(48000.0);
    const int32_t coarse = feed_.GetDetector().frameSize;
    auto* display = new ZTunerDisplay(&root_, feed_);
    ZTunerSettingsPanel* panel = display->OpenSettingsPanel();
    ZXMLNode preset;
    preset.SetName(ZString("TunerSettings"));
    preset.SetAttribute(ZXMLKey("HighAccuracy"), ZVariant(true));
    ASSERT_TRUE(panel->GetPresetManager().ApplyClipboardSettings(nullptr, preset));
    EXPECT_TRUE(Settings().highAccuracy);
    EXPECT_EQ(feed_.GetDetector().frameSize, 4096);
    EXPECT_GT(coarse, 4096);
    // The check box shows the loaded value.
    EXPECT_EQ(panel->GetHighAccuracyBox().GetState(), 1);
}

TEST_F(ZTunerSettingsPanelTest, TurningAStringOffStopsItsTarget)
{
    auto* display = new ZTunerDisplay(&root_, feed_);
    feed_.GetPolyTuner().UpdateFrequencyLimits();
    ASSERT_GT(feed_.GetPolyTuner().GetTargetFrequency(6), 0.0);
    ZTunerSettingsPanel* panel = display->OpenSettingsPanel();
    ZValueButton& note7 = panel->GetNoteButton(6);
    auto* value = dynamic_cast<ZBoundInt*>(note7.GetValueObject());
    ASSERT_NE(value, nullptr);
    value->Set(-1);
    note7.ExecuteOnChange();
    EXPECT_EQ(Settings().stringNotes[6], -1);
    EXPECT_LT(feed_.GetPolyTuner().GetTargetFrequency(6), 0.0);
}

TEST_F(ZTunerSettingsPanelTest, ThePanelGoesWithItsFeed)
{
    auto feed = std::make_unique<ZTunerFeed>();
    auto* display = new ZTunerDisplay(&root_, *feed);
    ASSERT_NE(display->OpenSettingsPanel(), nullptr);
    feed.reset();
    EXPECT_EQ(display->GetSettingsPanel(), nullptr);
    EXPECT_EQ(display->OpenSettingsPanel(), nullptr);
}
}  // namespace tunersettingspaneltest
