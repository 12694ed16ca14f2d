#pragma once
// The display settings between a meter's or curve's data source and what is drawn: whether a meter shows its
// all-time maximum ("DisplayMaximum", the context-menu entry "Maximum value"), whether a curve layer is
// visible, its opacity and its colour. They are stored with the editor state; a stored value that cannot be
// read throws a ZException and leaves every setting as it was. GUI thread only.
#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/menus/ZPopupMenu.h"

#include <cstdint>
#include <vector>

struct ZStoreContext;

// The object that delivers a meter's values (an analyser, a meter feed, a modulator). Not owned by the source.
class ZMeterDataSource
{
public:
    virtual ~ZMeterDataSource() = default;
    // Whether it stores settings of its own, under the child element "Source".
    virtual bool HasSettings(const ZStoreContext& context) const;
    virtual void StoreSettings(ZStoreContext& context);
    // Whether the meter's context-menu entries apply in this menu.
    virtual bool AllowsMenuEntries(const ZPopupMenu& menu) const;
};

class ZMeterSource : public ZMenuOwner
{
public:
    static constexpr uint64_t kCommandDisplayMaximum = 1000;

    explicit ZMeterSource(const ZString& name);
    ~ZMeterSource() override;

    void SetDataSource(ZMeterDataSource* source) { dataSource_ = source; }
    ZMeterDataSource* GetDataSource() const { return dataSource_; }
    const ZString& GetName() const { return name_; }
    virtual void SetMode(int32_t mode) { mode_ = mode; }
    int32_t GetMode() const { return mode_; }
    // Hands the settings to what is drawn.
    virtual void Apply() = 0;

    // One bidirectional store: "Source" (the data source's own settings) and "DisplayMaximum".
    virtual void LoadSettings(ZStoreContext& context);
    // "Maximum value", checked while the maximum is shown (when the data source agrees).
    void AddContextMenuItems(ZPopupMenu& menu) override;
    // 1000 toggles the maximum; other commands are not the source's.
    bool OnMenuCommand(ZPopupMenu& menu, uint64_t command) override;

    bool IsEnabled() const { return enabled_ != 0; }
    void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }
    bool IsVisible() const { return visible_ != 0; }
    void SetVisible(bool visible) { visible_ = visible ? 1 : 0; }
    bool GetVisibleDefault() const { return visibleDefault_ != 0; }
    void SetVisibleDefault(bool visible) { visibleDefault_ = visible ? 1 : 0; }
    bool IsDisplayingMaximum() const { return displayMaximum_ != 0; }
    void SetDisplayMaximum(bool on) { displayMaximum_ = on ? 1 : 0; }
    void SetDisplayMaximumDefault(bool on) { displayMaximumDefault_ = on ? 1 : 0; }
    ZEvent24& GetChangeEvent() { return changeEvent_; }

    // Strict readers of stored attributes: an absent key gives the default, an unreadable value throws.
    static bool ReadBoolSetting(ZXMLNode& node, const char* key, bool defaultValue);
    static float ReadFloatSetting(ZXMLNode& node, const char* key, float defaultValue);

protected:
    ZMeterDataSource* dataSource_ = nullptr;
    ZString name_;
    int32_t mode_ = 2;
    uint8_t enabled_ = 1;
    uint8_t visible_ = 1;
    uint8_t visibleDefault_ = 1;
    uint8_t displayMaximum_ = 0;
    uint8_t displayMaximumDefault_ = 0;
    ZString text1_, text2_;
    ZEvent24 changeEvent_;
};

// A meter source that draws a curve in a graph: visible, opacity and colour.
class ZGraphLayer : public ZMeterSource
{
public:
    explicit ZGraphLayer(const ZString& name);

    // "Visible", "Alpha" and, for a layer with a colour, "Color" as RRGGBBAA.
    void LoadSettings(ZStoreContext& context) override;

    ZColor GetColor() const { return color_; }
    void SetColor(ZColor color) { color_ = color; }
    void SetColorDefault(ZColor color) { colorDefault_ = color; }
    bool HasColor() const { return hasColor_ != 0; }
    void SetHasColor(bool has) { hasColor_ = has ? 1 : 0; }
    float GetAlpha() const { return alpha_; }
    void SetAlpha(float alpha) { alpha_ = alpha; }
    void SetAlphaDefault(float alpha) { alphaDefault_ = alpha; }

    // The leading hexadecimal digits of an RRGGBBAA text (fewer digits: their value, read in that order);
    // throws for a text without any or with more than eight.
    static ZColor ParseStoredColor(const ZString& text);

protected:
    float pair_[2] = {0.5f, 1.0f};
    int32_t pairMode_ = 1;
    ZColor color_{0u};
    ZColor colorDefault_{0u};
    uint8_t hasColor_ = 1;
    float alpha_ = 0.5f;
    float alphaDefault_ = 0.5f;
};

// The bars of a level meter: per channel a first and a second bar in each of up to two displays.
struct ZLevelBar
{
    double value = 0.0;
    bool valueSet = false;
    double upperBound = 0.0;
    bool upperBoundSet = false;
    int32_t kinds[3] = {0, 0, 0};
    double shared[2] = {0.0, 0.0};
};

class ZLevelMeterSource : public ZMeterSource
{
public:
    // Displays that the meter has; the two shared values the bars take (0.25 and 0.5 for the meters made).
    ZLevelMeterSource(const ZString& name, int32_t channels, bool firstDisplay, bool secondDisplay,
                      double firstShared = 0.25, double secondShared = 0.5);

    void Apply() override {}
    // Sets channel c's bars: the first bar shows a, the second b (with the upper bound just above it).
    void SetLevels(int32_t channel, double first, double second);
    // The same with both values at 1 and above shown as 1.01, the over mark.
    void SetLevelsClamped(int32_t channel, double first, double second);

    int32_t GetChannelCount() const { return channels_; }
    bool HasDisplay(int32_t display) const { return display >= 0 && display < 2 && displays_[display].present; }
    const ZLevelBar& GetBar(int32_t display, int32_t channel, bool second) const;

private:
    struct Display
    {
        bool present = false;
        std::vector<ZLevelBar> first, second;
    };
    void Set(int32_t channel, double a, double b, bool clamp);

    int32_t channels_ = 0;
    Display displays_[2];
    double shared_[2];
};
