#pragma once
// ZStyle: the look of the whole GUI. Controls hold no colours, fonts, borders or pictures of their own; they ask
// the style of their window, through the drawer their paint hook hands them (ZStyleQueries) or directly while
// laying out. A style owns its definition document (the index of its resource library, root "zstyle") and
// builds from it, in LoadDefinition, the tables every query answers from: ten colours, fifty metrics, eight
// fonts, five standard bitmaps, 138 standard icons, the state alphas, the default layout borders and text-shadow
// alphas of the 25 control types, and the scale. ZTexturedStyle is the one concrete style; it adds the elements
// that paint each control type.
//
// GUI thread only. The reference count is changed under the style list's lock (ZStyleList); nothing else is
// locked. Queries never throw; loading throws ZException and leaves the tables as far as they were rebuilt.

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZWatchList.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/ZStyleQueries.h"
#include "library/gui/runtime/ZControlKinds.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZCursorImage.h"
#include "library/io/resources/ZResourceLibrary.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ZControl;
class ZStream;
class ZStringArray;
class ZButtonItem;
class ZWindowsModule;
class ZXMLNode;
struct ZInputEvent;

// Indices of the colour table; 5 to 9 hold the alternates of 0 to 4 for controls drawn inverted.
enum class ZStyleColor : int32_t
{
    Text = 0,
    Shape = 1,
    Red = 2,
    Green = 3,
    Blue = 4,
};

// The fifty metrics, by the root attribute that sets each.
enum class ZStyleMetric : int32_t
{
    XSpaceInZContent = 0,
    YSpaceInZContent,
    XBorderInZContent,
    YBorderInZContent,
    DefLayoutSpace,
    DefGridLayoutSpace,
    ScrollerLayoutSpace,
    LabelSpace,
    DefaultListBoxItemHeight,
    ListBoxItemCheckBoxSize,
    DefaultTreeItemHeight,
    TreeItemCheckBoxSize,
    TabSetLeftSize,
    TabSetRightSize,
    TabSetOverlapSize,
    MenuBarLeftSize,
    MenuBarRightSize,
    MenuBarOverlapSize,
    MaxStdIconSizeX,
    MaxStdIconSizeY,
    MaxStdBitmapSizeX,
    MaxStdBitmapSizeY,
    HSplitterSize,
    VSplitterSize,
    WindowBorderSizeX,
    WindowBorderSizeY,
    NoColor2ForTextAndShapes,
    AutoColorInvertLimit,
    AutoColorInvertPhysical,
    BarMeterLineSize,
    BarMeterAlpha,
    BarMeterBackgroundAlpha,
    BarMeterColorize,
    BarMeterMinLightness,
    SelectorGradient,
    SelectorAlpha,
    ValueButtonAlpha,
    ValueButtonColorize,
    GraphGridAlpha,
    GraphGridSmallAlpha,
    GraphUnitsAlpha,
    PointGraphAlpha,
    PointGraphAxisAlpha,
    UnitAlphaValueButton,
    UnitAlphaSwitcher,
    UnitAlphaTracker,
    UnitAlphaProgressBar,
    UnitColorizeValueButton,
    UnitColorizeSwitcher,
    UnitColorizeTracker,
};
inline constexpr int32_t kStyleMetricCount = 50;
const char* GetStyleMetricName(int32_t index);

inline constexpr int32_t kStdIconCount = 138;
// The largest size factor a definition or settings may give ("Resize"); larger ones load as this.
inline constexpr double kMaxResize = 10.0;
inline constexpr int32_t kStdBitmapCount = 5;
// The tag a style puts on its cursor records, with the kind as value: the bytes 'S', 'c', 'r', 'i' in memory order.
inline constexpr int32_t kStyleCursorTag = 0x69726353;

// A built-in set of standard icons: per index the zlib-compressed "MASK" stream and its size (0: none).
struct ZStdIconSet
{
    const uint8_t* const* data = nullptr;
    const int32_t* sizes = nullptr;
};

// What a style says of itself.
struct ZStyleDescription
{
    int32_t first = 0;
    int32_t second = 0;
    ZString className;
    ZString text;
};

class ZStyle : public ZStyleQueries, public ZWatchList
{
public:
    ZStyle();
    ZStyle(const ZStyle&) = delete;
    ZStyle& operator=(const ZStyle&) = delete;
    ~ZStyle() override;

    // ---- The style object ----
    virtual ZStyleDescription GetDescription() const = 0;
    // Frees the resources, then reads a library from the stream and makes it the resources; on failure the style
    // has none and the exception passes on.
    virtual void LoadResources(ZStream& stream);
    // The style a window paints with: this one here, a per-scale instance in the textured style.
    virtual ZStyle& GetInstanceForWindow(const ZControl& window);
    // Whether a window painting with the queries paints with this style (itself or one of its instances).
    virtual bool Serves(const ZStyleQueries* queries) const { return queries == this; }
    // Takes the library (the previous one is freed) and sets the resources-shared flag.
    virtual void SetResources(std::unique_ptr<ZResourceLibrary> resources);
    // Uses another style's library without owning it (per-window instances); sets the shared flag.
    void ShareResources(ZResourceLibrary& resources);
    virtual void SaveResources(ZStream& stream);
    // The explicit styles folder, else the folder of the owner module's file.
    virtual ZString GetStylesFolder() const;
    void SetStylesFolder(const ZString& folder) { stylesFolder_ = folder; }
    // The titles of the styles folder's own ".zstyle" files, sorted.
    virtual void ListStyles(ZStringArray& titles) const;
    // The settings keys ("Resize", "ColorScheme", "InvertColors", "EnableUpperCase", "MainColor0" to
    // "MainColor4") copied onto the definition's root; they take effect at the next LoadDefinition.
    virtual void ApplySettings(ZXMLNode& settings);
    virtual void StoreSettings(ZXMLNode& settings);
    virtual bool HasSameSettings(ZXMLNode& settings);
    // Throws "Service \"Clone style\" is not implemented." here.
    virtual std::unique_ptr<ZStyle> Clone() const;
    // Builds every table from the definition (owner: the windows module the style serves, may be null).
    virtual void LoadDefinition(ZWindowsModule* owner);

    // "Style resources have not been loaded." without resources.
    ZResourceLibrary& GetResources() const;
    bool HasResources() const { return resources_ != nullptr; }
    bool AreResourcesShared() const { return resourcesShared_; }
    ZWindowsModule* GetOwner() const { return owner_; }
    void SetOwner(ZWindowsModule* owner) { owner_ = owner; }

    // Registrations in the style list (ZStyleList changes it under its lock).
    std::atomic<int32_t>& ReferenceCount() { return referenceCount_; }

    // ---- Queries (ZStyleQueries) ----
    // The standard icon, decoded from the icon set on first use (empty when it cannot be).
    const ZAlphaMask* GetStdIcon(int32_t index, const ZControl* control, ZControlState state) override;
    const ZBitmap* GetStdBitmap(int32_t index, const ZControl* control, ZControlState state) override;
    // The style font, its upper case set for the asking control; Control is the control's own font (Normal
    // without one).
    const ZGlyphLayout* GetFont(ZFontSlot slot, const ZControl* control, ZControlState state) override;
    ZFont& GetStyleFont(ZFontSlot slot);
    // The table entry (the alternate one for an inverted control) with its alpha scaled by the state alphas;
    // without a control the entry unchanged.
    ZColor GetColor(int32_t index, const ZControl* control, ZControlState state) override;
    // The colour made readable against the background the text colour is meant for.
    ZColor GetContrastColor(ZColor color, const ZControl* control, ZControlState state) override;
    int32_t GetMetric(int32_t index) override;
    int32_t GetMetric(ZStyleMetric metric) { return GetMetric(int32_t(metric)); }
    // size x scale to the nearest integer (ties to even), or the size while the scale is within 0.01 of 1.
    double ScaleX(double value) override;
    double ScaleY(double value) override;
    int32_t ScaleSize(int32_t size) const;
    double GetScale() const { return scale_; }
    double GetResize() const { return resize_; }
    uint8_t GetTextShadowAlpha(const ZControl* control) override;
    // The cursor record of a standard kind, its picture decoded from the built-in data on first use (a record that
    // cannot be decoded stays without pixels); null for other kinds.
    ZCursorImage* GetCursor(ZCursorKind kind);
    ZCursorImage* GetCursorImage(int32_t kind) override { return GetCursor(ZCursorKind(kind)); }

    // ---- Colours ----
    // The colour laid over an inactive window: main colour 4 at about half its alpha.
    virtual ZColor GetShadeColor(const ZControl* window);
    // The look of a value control's value bar, and of an item list's item buttons (the controls' own colorize
    // amount and alpha: negative takes the style's metric), and of bar meters.
    virtual ZColor GetValueButtonColor(const ZControl& control, int16_t colorizeAmount, int16_t alpha);
    virtual ZColor GetItemButtonColor(const ZControl& control, int16_t colorizeAmount, int16_t alpha);
    virtual ZColor GetBarMeterColor(const ZControl& control);
    ZColor GetMainColor(int32_t index) const { return mainColors_[index]; }
    ZColor GetConfiguredMainColor(int32_t index) const { return configuredMainColors_[index]; }
    bool IsInvertColors() const { return invertColors_; }
    bool IsEnableUpperCase() const { return enableUpperCase_; }
    int32_t GetColorScheme() const { return colorScheme_; }
    // A colour scheme loaded into the style (ZStyleSettings): both the effective and the configured main colours,
    // inversion and upper case; the definition's root keeps its own until the next ApplySettings.
    void SetSchemeValues(const ZColor (&colors)[5], bool invert, bool upperCase);
    float GetStateAlpha(int32_t bit) const { return stateAlphas_[bit]; }

    // ---- Geometry ----
    // (element-inverted XOR own invert) of the control.
    virtual bool IsInverted(const ZControl& control, ZControlState state);
    // The caption bar's height of a control type and caption size (0: none).
    virtual int32_t GetCaptionHeight(ZControlType controlType, int32_t captionSize, bool windowBorder) = 0;
    // The border (x, y) of a control type's element; selector 0 outer, 1 inner.
    virtual ZPoint GetElementBorder(ZControlType controlType, int32_t selector) = 0;
    // The control's border: the window border metrics with the window-border flag, else its element's.
    ZPoint GetControlBorder(const ZControl& control, int32_t selector);
    virtual void SetCaptionTop(const ZControl& control, ZRect& rect);
    virtual int32_t OuterFromInner(const ZControl& control, int32_t axis, int32_t size);
    virtual int32_t InnerFromOuter(const ZControl& control, int32_t axis, int32_t size);
    virtual void GetClientRect(const ZControl& control, ZRect& outer, ZRect& inner);
    virtual bool IsInCaption(const ZControl& control, ZPoint point);
    virtual ZPoint GetOverhang(const ZControl& control);
    virtual ZPoint GetDefaultLayoutBorder(const ZControl& control);
    virtual ZPoint GetCaptionSize(const ZControl& control);
    virtual void CollapseHeight(ZControl& control);
    ZPoint GetOuterSize(const ZControl& control, ZPoint innerSize, int32_t selector) override;

    // ---- The settings panel ----
    // How the panel is made (the controls install it, ZStyleSettingsPanel::Register): a window for the opener's
    // window that configures the style.
    using SettingsPanelMaker = ZControl* (*)(ZControl* opener, ZStyle& style);
    static void SetSettingsPanelMaker(SettingsPanelMaker maker);
    // The settings panel, owned by the caller; null while none is installed.
    virtual ZControl* CreateSettingsPanel(ZControl* opener);

    // How caption buttons are made (the controls install it): a caption button (control type 9) child of the
    // caption panel showing the standard icon, that runs the action after its own click; and how one shows
    // itself switched (Maximize on a maximised window).
    struct CaptionButtonHooks
    {
        ZControl* (*make)(ZControl& panel, const ZString& name, int32_t stdIcon,
                          std::function<void()> action) = nullptr;
        void (*setSwitched)(ZControl& button, bool on) = nullptr;
        // The button of a header item the control attached (its face, name, help, switch and click relay).
        ZControl* (*makeItem)(ZControl& panel, ZButtonItem& item) = nullptr;
    };
    static void SetCaptionButtonHooks(const CaptionButtonHooks& hooks);
    static const CaptionButtonHooks& GetCaptionButtonHooks();

    // ---- Painting and input ----
    virtual void InitialiseCaption(ZControl&) {}
    virtual void RemoveCaption(ZControl&) {}
    // The caption button made for a header button item (null: none).
    virtual ZControl* GetItemButton(const void* item);
    // Offered every input event of a window first; nonzero consumes it.
    virtual int32_t PreprocessWindowEvent(ZControl&, const ZInputEvent&) { return 0; }
    void UpdateInversion(ZControl&) override {}
    // Paints the control's background by its type in the drawer's state; true when the control paints its
    // content.
    bool PaintBackground(const ZControl& control, ZDrawer& drawer) override = 0;

    // ---- Sliders and knobs ----
    // The value of a pixel position along a tracker (not clamped).
    virtual double TrackerPositionToValue(const ZControl&, int32_t) { return 0; }
    // Where a tracker's (a vertical tracker's) value button goes; empty without one.
    virtual ZRect GetTrackerValueButtonRect(const ZControl&) { return ZRect{0, 0, -1, -1}; }
    virtual ZRect GetVTrackerValueButtonRect(const ZControl&) { return ZRect{0, 0, -1, -1}; }
    // Raises the width and height to a knob's text extent (0 here).
    virtual void GetKnobTextExtent(const ZControl&, int32_t& width, int32_t& height)
    {
        width = 0;
        height = 0;
    }

    // ---- Scroll bars, lists, trees, tabs, menu bars, splitters ----
    virtual void HandleScrollBarMouse(ZControl&, const ZInputEvent&) {}
    virtual ZCursorKind GetScrollBarCursor(const ZControl&, ZPoint) { return ZCursorKind::Arrow; }
    // The check box of a list item (check state 0 off, 1 on, 2 grayed); returns where the icon went.
    virtual ZRect PaintItemCheckBox(ZDrawer&, int32_t, const ZRect&) { return ZRect{0, 0, -1, -1}; }
    // Row flags: 4 enabled, 8 selected.
    virtual void PaintItemBackground(ZControl&, ZDrawer&, const ZRect&, int32_t, bool) {}
    virtual void PaintTreeExpander(const ZControl&, ZDrawer&, const ZRect&, int32_t, int32_t, bool) {}
    virtual void PaintTreeLine(const ZControl&, ZDrawer&, ZPoint, ZPoint) {}
    virtual void PaintTab(ZControl&, ZDrawer&, const ZRect&, bool) {}
    virtual void PaintMenuBarItem(ZControl&, ZDrawer&, const ZRect&, bool, bool) {}
    // Orientation 2 is vertical.
    virtual void PaintSplitter(const ZControl&, ZDrawer&, const ZRect&, int32_t, bool) {}

    // ---- Built-in data ----
    // The two icon sets (small below an icon size of 18 pixels); the built-in ones unless set (tests); null: none,
    // the icons stay empty. Styles already loaded keep the set they chose until their next LoadDefinition.
    static void SetStdIconSets(const ZStdIconSet* small, const ZStdIconSet* large);
    static const ZStdIconSet& GetBuiltInIconSet(bool large);

    // ---- Loading, step by step (LoadDefinition runs them in order) ----
    // Loads the built-in "zstyle" of the process's resources into a style without resources; when that fails,
    // ApplySettings with empty settings (the textured style then reads its style files).
    void LoadBuiltInResources();
    // A picture resource (TGA, else JPEG) into the bitmap; a missing one is a transparent 1 x 1 picture.
    void LoadStdBitmap(ZBitmap& bitmap, const ZString& id, bool scale);
    // An alpha-mask resource; a missing or damaged one leaves the mask empty.
    void LoadStdMask(ZAlphaMask& mask, const ZString& id, bool scale);
    // Main colours 0 to 4 from "MainColor0" to "MainColor4"; absent ones grey (4: colour 3 transparent).
    static void ReadMainColors(const ZXMLNode& node, ZColor (&colors)[5]);
    // Merges the colour scheme a node asks for ("SetDefaultColors" with "ColorScheme") into it.
    void ApplyColorScheme(ZXMLNode& settings);
    // How colour schemes are read: the settings of scheme index of the style name into out; false (or a
    // ZException) when there is no such scheme or it cannot be read. The schemes' preset files
    // (ZStyleSettings::ReadScheme) unless set; null puts them back.
    using ColorSchemeReader = bool (*)(const ZString& styleName, int32_t index, ZXMLNode& out);
    static void SetColorSchemeReader(ColorSchemeReader reader);
    // Font i from the "fonts" element (faces in order, a resource font, Roboto, the fallback families, any font).
    void LoadFont(ZFontSlot slot, const ZXMLNode& fonts);
    // A size from an element or a face: height and width times factor, truncated and scaled.
    void LoadFontSize(const ZXMLNode& node, float factor, float& width, float& height);

protected:
    // The definition's root.
    ZXMLNode& GetDefinition() const { return GetResources().GetIndex(); }
    void ClearResources();
    void SetDefaultLayoutBorder(int32_t controlType, ZPoint border) { defaultLayoutBorders_[controlType] = border; }

private:
    void LoadMainColors(ZXMLNode& definition);
    void LoadScale(ZXMLNode& definition);
    void LoadMetrics(ZXMLNode& definition);
    void LoadStdBitmaps(ZXMLNode& definition);
    void LoadFonts(ZXMLNode& definition);
    void LoadTextColors();
    void LoadColorsElement(ZXMLNode& definition);
    void LoadTextShadowAlphas(ZXMLNode& definition);
    // The alpha of the colour scaled by the state alphas of the set bits.
    ZColor ScaleAlphaForState(ZColor color, ZControlState state) const;
    ZColor GetButtonColor(const ZControl& control, int32_t colorize, int16_t alpha, bool alwaysAlpha);

    std::atomic<int32_t> referenceCount_{0};
    ZWindowsModule* owner_ = nullptr;
    ZString stylesFolder_;
    std::array<ZFont, kFontSlotCount> fonts_;
    std::array<ZCursorImage, kStandardCursorKinds> cursors_;
    std::array<ZAlphaMask, kStdIconCount> icons_;
    const ZStdIconSet* iconSet_ = nullptr;
    int32_t iconSize_ = 0;
    std::array<ZBitmap, kStdBitmapCount> bitmaps_;
    ZColor colors_[10];
    int32_t metrics_[kStyleMetricCount] = {};
    float stateAlphas_[4] = {1, 1, 1, 1};
    std::unique_ptr<ZResourceLibrary> ownedResources_;
    ZResourceLibrary* resources_ = nullptr;
    bool invertColors_ = false;
    bool enableUpperCase_ = false;
    ZColor mainColors_[5];
    ZColor configuredMainColors_[5];
    double resize_ = 1.0;
    double scale_ = 1.0;
    int32_t colorScheme_ = -1;
    bool resourcesShared_ = false;
    ZPoint defaultLayoutBorders_[kControlTypeCount];
    uint8_t textShadowAlphas_[kControlTypeCount] = {};
};
