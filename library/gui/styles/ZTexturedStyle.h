#pragma once
// ZTexturedStyle: the concrete style, "Universal textured style using XML definition". It loads its definition
// from the built-in resource "zstyle" or from style files beside the module (".zstyle", else ".zrf" resource
// libraries), and keeps per-window instances: a window whose scale differs from the one the style was built for
// paints with a second textured style built at that scale, one per distinct scale.
//
// Its definition's control-type elements (ZTexturedStyleDefinition.cpp) paint every control type: frames with
// their caption bands, buttons, check boxes, sliders, knobs, scroll bars, value fields, tabs and menus
// (ZTexturedStylePaint.cpp), list rows, tree lines and splitters (ZTexturedStyleItems.cpp). Everything is read
// and scaled once per load; painting only reads the records. GUI thread only.

#include "library/core/strings/ZStringArray.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/styles/ZStyle.h"
#include "library/gui/styles/ZStyleFrameElement.h"
#include "library/gui/styles/ZStyleKnobElement.h"
#include "library/gui/styles/ZStyleSliderElement.h"
#include "library/io/xml/ZXMLNode.h"

#include <array>
#include <memory>
#include <vector>

class ZTexturedStyle : public ZStyle
{
public:
    ZTexturedStyle() = default;
    ~ZTexturedStyle() override;

    ZStyleDescription GetDescription() const override;
    // The style itself when the window's scale is within 1e-10 of the built-for scale, else the instance of that
    // scale (built on first need; the style itself when it cannot be built).
    ZStyle& GetInstanceForWindow(const ZControl& window) override;
    ZStyle& GetInstanceForScale(double scale);
    bool Serves(const ZStyleQueries* queries) const override;
    // Loads the style file the settings name ("Style"), else "Neon", else the first style file of the folder in
    // natural order (".zrf" files when there is none) that has not just failed, then applies the settings; nothing
    // for a style holding the built-in definition. Throws "No styles are available. Please reinstall the
    // software." when the folder holds no readable style; a damaged file is skipped, never read twice.
    void ApplySettings(ZXMLNode& settings) override;
    void StoreSettings(ZXMLNode& settings) override;
    bool HasSameSettings(ZXMLNode& settings) override;
    // A new, empty textured style.
    std::unique_ptr<ZStyle> Clone() const override;
    // Drops the instances, builds the base tables, then reads every control-type element and the table of the
    // 25 control types. Throws "Could not find required attribute ({0})." for a missing required attribute.
    void LoadDefinition(ZWindowsModule* owner) override;

    const ZString& GetStyleName() const { return styleName_; }
    // The style files the last ApplySettings could not read and passed over (file names).
    const ZStringArray& GetSkippedFiles() const { return skippedFiles_; }
    double GetBuiltForScale() const { return builtForScale_; }
    int32_t GetInstanceCount() const { return int32_t(instances_.size()); }

    // ---- Geometry ----
    // Caption height plus top border of the type's framed element for the caption size (0: none).
    int32_t GetCaptionHeight(ZControlType controlType, int32_t captionSize, bool windowBorder) override;
    ZPoint GetElementBorder(ZControlType controlType, int32_t selector) override;
    // XOR the type's invert-when-clicked for a clicked control.
    bool IsInverted(const ZControl& control, ZControlState state) override;
    void GetClientRect(const ZControl& control, ZRect& outer, ZRect& inner) override;
    ZPoint GetOuterSize(const ZControl& control, ZPoint innerSize, int32_t selector) override;
    ZPoint GetCaptionSize(const ZControl& control) override;
    // The caption bar of a control that shows a caption: a plain panel "CaptionPanel" placed by the caption
    // metrics, holding the title area "Dummy" and, square at its right, the buttons its caption options ask for:
    // "Collapse" (collapsible controls), "Minimize" (windows not embedded in a host), "Maximize" (windows resizable
    // both ways) and "Close" (windows). Hidden when the caption goes; RemoveCaption deletes it.
    void InitialiseCaption(ZControl& control) override;
    void RemoveCaption(ZControl& control) override;

    // ---- Painting ----
    void UpdateInversion(ZControl& control) override;
    void UpdateInversionForState(ZControl& control, ZControlState state);
    bool PaintBackground(const ZControl& control, ZDrawer& drawer) override;
    // Paints a slider's track, filled span, value button and pointer; from and to are normalised positions or
    // kNoSliderValue. True when no pointer was painted (the control's content paint is still to come).
    bool PaintSlider(const ZControl& control, ZDrawer& drawer, const ZStyleSliderElement& slider, double from,
                     double to, ZControlState state, bool valueButtonShown);
    // The caption text of a framed control.
    void PaintCaption(const ZControl& control, ZDrawer& drawer, const ZStyleCaption& caption, ZControlState state);
    double TrackerPositionToValue(const ZControl& control, int32_t position) override;
    ZRect GetTrackerValueButtonRect(const ZControl& control) override;
    ZRect GetVTrackerValueButtonRect(const ZControl& control) override;
    void GetKnobTextExtent(const ZControl& control, int32_t& width, int32_t& height) override;
    void HandleScrollBarMouse(ZControl& scrollBar, const ZInputEvent& event) override;
    ZCursorKind GetScrollBarCursor(const ZControl& scrollBar, ZPoint point) override;
    ZRect PaintItemCheckBox(ZDrawer& drawer, int32_t checkState, const ZRect& rect) override;
    void PaintItemBackground(ZControl& control, ZDrawer& drawer, const ZRect& rect, int32_t rowFlags,
                             bool cursor) override;
    void PaintTreeExpander(const ZControl& control, ZDrawer& drawer, const ZRect& rect, int32_t crossX, int32_t crossY,
                           bool hollow) override;
    void PaintTreeLine(const ZControl& control, ZDrawer& drawer, ZPoint from, ZPoint to) override;
    void PaintTab(ZControl& control, ZDrawer& drawer, const ZRect& rect, bool selected) override;
    void PaintMenuBarItem(ZControl& control, ZDrawer& drawer, const ZRect& rect, bool selected, bool enabled) override;
    void PaintSplitter(const ZControl& control, ZDrawer& drawer, const ZRect& rect, int32_t orientation,
                       bool dragging) override;

    // ---- Reading elements (scale mode 0: only oversampled images scale, 1: everything, -1: no image) ----
    void LoadElementStates(ZStyleElement& element, ZXMLNode& node, int32_t scaleMode);
    // Returns the oversampling of the last image resampled, else 1.
    int32_t LoadElementState(ZStyleState& state, ZXMLNode& node, const ZStyleStateValues& defaults, int32_t scaleMode);
    // Placement, then colourisation.
    void LoadImagePlacement(ZStyleStateValues& target, const ZXMLNode& node, const ZStyleStateValues& defaults);
    void LoadColorization(ZStyleColorization& target, const ZXMLNode& node, const ZStyleColorization& defaults,
                          const char* prefix);
    void LoadBitmapAdjustments(ZStyleImage& image, const ZXMLNode& node, const ZStyleStateValues& state);
    void LoadShapeElement(ZStyleShape& target, const ZXMLNode& node, const ZStyleShape& defaults);
    void LoadFrameElement(ZStyleFrameElement& element, ZXMLNode& node);
    void LoadCaptionMetrics(ZStyleCaption& caption, ZXMLNode& node, int32_t frameScale);
    void LoadKnobDefinition(ZStyleKnobElement& knob, ZXMLNode& node, bool rotator);
    void LoadSliderDefinition(ZStyleSliderElement& slider, ZXMLNode& node);
    void LoadButtonDefinition(ZStyleButtonElement& button, ZXMLNode& node);
    void LoadCheckDefinition(ZStyleCheckElement& check, ZXMLNode& node);
    void LoadScrollBarDefinition(ZStyleScrollBarElement& scrollBar, ZXMLNode& node);
    void LoadListItemDefinition(ZStyleListItemElement& list, ZXMLNode& node);
    // A font attribute by name ("normal" to "large4", any letter case): the default when absent, 0 when unknown.
    static int32_t ReadFontAttribute(const ZXMLNode& node, const char* name, int32_t defaultIndex);

    // ---- What was read (tests and the painters) ----
    struct TypeEntry
    {
        int32_t borderx = 0;
        int32_t bordery = 0;
        int32_t contentoffsetx = 0;
        int32_t contentoffsety = 0;
        bool invertClicked = false;
        const ZStyleElement* element = nullptr;
    };
    const TypeEntry& GetTypeEntry(ZControlType type) const { return types_[size_t(type)]; }
    // The framed element of a type (window, panel, control, display, editor, edit, menu), else null.
    const ZStyleFrameElement* GetFrameElement(ZControlType type) const;
    const ZStyleCaption* GetCaptionElement(ZControlType type, int32_t captionSize) const;
    // The knob element of a form (rotator or knob) for the control's context.
    ZStyleKnobElement& GetKnobElement(const ZControl& control);
    ZStyleKnobElement& GetMainKnob(bool rotator) { return rotator ? rotator_ : knob_; }
    const ZStyleSliderElement& GetSlider(ZControlType type) const;
    const ZStyleCheckElement& GetCheck(bool radio) const { return radio ? radioButton_ : checkBox_; }
    const ZStyleScrollBarElement& GetScrollBar(bool horizontal) const { return horizontal ? hScrollBar_ : vScrollBar_; }
    const ZStyleButtonElement& GetButton(bool caption) const { return caption ? captionButton_ : button_; }
    const ZStyleListItemElement& GetListItems(bool menuBar) const { return menuBar ? menuBar_ : tabSet_; }
    const ZStyleElement& GetValueElement() const { return *valueElement_; }
    const ZStyleElement& GetSelectorElement() const { return *selectorElement_; }
    int32_t GetTreeCrossOffset() const { return treeCrossOffset_; }
    bool IsTreeLineInverted() const { return treeInvertLineColor_; }

private:
    // Reads the resources from a style file; false when it cannot be read.
    bool TryLoadStyleFile(const ZString& path);
    void ReadControlTypeElements(ZXMLNode& root);
    void BuildTypeTable();
    ZStyleKnobElement& ReadKnobVariant(ZStyleKnobElement& variant, ZStyleKnobElement& main, ZXMLNode& root,
                                       const char* name, bool rotator);
    void PaintCheckBox(const ZControl& control, ZDrawer& drawer, const ZRect& rect, ZControlState state);
    void PaintScrollBar(const ZControl& control, ZDrawer& drawer, const ZRect& rect, ZControlState state);
    void PaintGrip(const ZControl& control, ZDrawer& drawer, const ZRect& rect);
    // Shows, hides and makes the caption buttons; the number shown.
    int32_t UpdateCaptionButtons(ZControl& control, ZControl& panel);
    // The arrow zones' length of a scroll bar control.
    int32_t GetArrowSize(const ZControl& scrollBar) const;
    void ApplyItemInversion(ZControl& control, const ZStyleElement& element, ZControlState state, bool painted);
    ZColor GetTreeLineColor(const ZControl& control);

    ZString styleName_;
    ZStringArray skippedFiles_;
    ZXMLNode settingsCopy_;
    double builtForScale_ = 1.0;
    std::vector<std::unique_ptr<ZTexturedStyle>> instances_;

    // The control-type elements.
    ZStyleFrameElement window_, panel_, control_, display_, editor_, edit_, menu_;
    const ZStyleFrameElement* displayFrame_ = &control_;
    const ZStyleFrameElement* editorFrame_ = &control_;
    ZStyleElement value_, selector_;
    const ZStyleElement* valueElement_ = &edit_.frame;
    const ZStyleElement* selectorElement_ = &edit_.frame;
    ZStyleButtonElement button_, captionButton_;
    ZStyleCheckElement radioButton_, checkBox_;
    ZStyleSliderElement tracker_, vTracker_, progressBar_;
    ZStyleKnobElement knob_, rotator_;
    // Per form (knob, rotator) the variants for the control, display and editor contexts, and the ones in use.
    std::array<std::array<ZStyleKnobElement, 3>, 2> knobVariants_;
    std::array<std::array<ZStyleKnobElement*, 3>, 2> knobContexts_{};
    ZStyleScrollBarElement hScrollBar_, vScrollBar_;
    ZStyleListItemElement tabSet_, menuBar_;
    ZAlphaMask checkIconOn_, checkIconOff_, checkIconGrayed_;
    uint8_t checkIconAlpha_ = 255;
    ZStyleElement listSelector_, listSelectedItem_, menuSelector_, menuSelectedItem_;
    bool treeInvertLineColor_ = false;
    int32_t treeCrossOffset_ = 3;
    ZStyleElement splitterV_, splitterH_;

    std::array<TypeEntry, kControlTypeCount> types_{};
};

// The caption bar of a captioned control: a double click on it collapses a collapsible control, maximises or
// restores a window that may be maximised (with Ctrl, or for other windows: back to the size its layout asks for).
// A right click with Ctrl and Shift on it or on one of its buttons goes to the export hook with the captioned
// control's window and the modifiers (the editor shell installs it: a screenshot, or with Alt the control
// structure).
class ZCaptionPanel : public ZControl
{
public:
    using ExportHook = void (*)(ZControl& window, uint32_t modifiers);
    explicit ZCaptionPanel(ZControl& captioned);
    bool OnInputEvent(const ZInputEvent& event) override;
    static void SetExportHook(ExportHook hook);
    static ExportHook GetExportHook();

private:
    ZControl* captioned_;
};

// The marker of a missing slider value.
inline constexpr double kNoSliderValue = 1.7e308;
