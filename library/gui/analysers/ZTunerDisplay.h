#pragma once
// The editor's tuner: `ZTunerFeed` is the analysis object a "tuner" element keeps in one of the plug-in
// definition's tuner slots: the settings record in force for the whole tuner, the monophonic detector and the
// eight-string tuner (both pointed at that record) and the hand-over the audio thread copies into.
// `ZTunerDisplay` is the control that shows it: the note name, cents and frequency over a tuning meter, or one
// cell per string with a deviation bar; a click switches the tuner shown on or off.
//
// Threads. FeedAudio (audio thread) copies one channel into the hand-over while a display shows the tuner and
// either tuner is on, nothing else. The editor's tick (UpdateViews) runs both analyses on what was handed over, under
// the feed's lock that Prepare also takes, then repaints. Painting reads the results on the GUI thread.

#include "library/core/threads/ZLock.h"
#include "library/dsp/common/ZSampleHandOver.h"
#include "library/gui/analysers/ZAnalyserLook.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/text/ZFont.h"
#include "library/params/tuner/ZTuner.h"
#include "library/params/tuner/ZTunerPitchDetector.h"
#include "library/params/tuner/ZTunerSettings.h"
#include "library/plugin/definition/ZPluginDefinition.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ZTunerDisplay;
class ZTunerSettingsPanel;

class ZTunerFeed : public ZEditorFeedObject
{
public:
    ZTunerFeed();
    ~ZTunerFeed() override;

    ZTunerSettings& GetSettings() { return settings_; }
    ZTunerPitchDetector& GetDetector() { return detector_; }
    ZTuner& GetPolyTuner() { return tuner_; }
    // Set for a "tuner" element without "polytuner": the eight-string analysis runs with the monophonic one.
    bool monoDisplay = false;

    void Prepare(double sampleRate) override;
    void FeedAudio(const float* const* inputs, const float* const* outputs, int32_t count, int32_t channels) override;
    void UpdateViews() override;
    // The samples handed over, through the analyses. Returns how many.
    int32_t AnalyzePending();
    int64_t GetDropped() const { return handOver_.GetDropped(); }

private:
    friend class ZTunerDisplay;
    ZLock lock_;
    ZTunerSettings settings_;
    ZTunerPitchDetector detector_;
    ZTuner tuner_;
    ZSampleHandOver handOver_;
    std::vector<float> scratch_;
    std::vector<ZTunerDisplay*> displays_;
    // Mirrors of the enable flags and of the display count for the audio thread.
    std::atomic<bool> monoOn_{true};
    std::atomic<bool> polyOn_{true};
    std::atomic<int32_t> shown_{0};
};

class ZTunerDisplay : public ZControl
{
public:
    // Display flags.
    static constexpr uint8_t kSideBySide = 0x01;
    static constexpr uint8_t kSizedFonts = 0x02;
    static constexpr uint8_t kSmallStandardFonts = 0x04;
    static constexpr uint8_t kAutomaticView = 0x08;
    static constexpr uint8_t kNoPolyView = 0x10;

    // A display of the feed's analyses (a child of parent); mono and poly say which of them it has.
    ZTunerDisplay(ZControl* parent, ZTunerFeed& feed, bool mono = true, bool poly = true);
    ~ZTunerDisplay() override;

    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    // Repaints only while the tuner shown is on (the note's with a monophonic detector, else the strings'): a
    // switched-off tuner keeps its "Disabled" picture through the ticks. It still repaints once after it was
    // switched off and when its place or size on the window changed.
    void Invalidate() override;

    uint8_t displayFlags = kSideBySide | kAutomaticView;
    ZTunerFeed* GetFeed() const { return feed_; }
    // Which view a paint shows now: true the strings, false the note.
    bool ShowsPolyView() const;

    // The record in force for the whole tuner (the feed's; the display must have one).
    ZTunerSettings& GetSettings() const { return feed_->settings_; }
    bool HasMonoDetector() const { return feed_ != nullptr && mono_; }
    bool HasPolyTuner() const { return feed_ != nullptr && poly_; }
    // The detectors the display has (null without).
    ZTunerPitchDetector* GetMonoDetector() const { return HasMonoDetector() ? &feed_->detector_ : nullptr; }
    ZTuner* GetPolyTuner() const { return HasPolyTuner() ? &feed_->tuner_ : nullptr; }
    // The "Tuner settings" window, made at the first right click and shown again at every later one; null when
    // the display has no feed.
    ZTunerSettingsPanel* OpenSettingsPanel();
    ZTunerSettingsPanel* GetSettingsPanel() const { return settingsPanel_; }
    void OnSettingsPanelGone(ZTunerSettingsPanel& panel);

    // The texts and colours of the monophonic view for a deviation in semitones.
    static ZString CentsText(double deviation);
    static uint32_t TextColor(double deviation);
    static uint32_t BarColor(double deviation);
    // The opaque colour of a string: hue (max(index, 0) * 47) XOR 255.
    static ZColor IndexColor(int32_t index, uint8_t saturation, uint8_t value);

private:
    friend class ZTunerFeed;
    bool IsEnabled() const;
    void PaintMono(ZDrawer& drawer, const ZRect& rect) const;
    void PaintPoly(ZDrawer& drawer, const ZRect& rect) const;
    const ZGlyphLayout* SizedFont(ZFont& font, double height) const;

    // The feed went: the panel editing its record goes too.
    void OnFeedGone();

    // Where the last repaint that went through was asked for, and whether the tuner was on then.
    struct Placement
    {
        ZPoint origin;
        ZRect visible;
        bool shown = false;
        bool operator==(const Placement&) const = default;
    };
    Placement repainted_;
    bool repaintedOn_ = true;

    ZTunerFeed* feed_ = nullptr;
    ZTunerSettingsPanel* settingsPanel_ = nullptr;
    bool mono_ = true;
    bool poly_ = true;
    mutable ZFont bigFont_;
    mutable ZFont smallFont_;
    mutable ZFont stringFont_;
    mutable ZAnalyserLook look_;
};
