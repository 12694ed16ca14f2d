#pragma once
// ZCustomEditorWindow: the product's editor window. It draws the layout's background image, scales every placed
// control with the window (each placement is kept in background-image pixels), keeps the window's shape to the
// background's aspect ratio while a host or the user resizes it, and stores the editor size in the plug-in.
//
// BuildGUI fills it from the product definition: the layout chosen last ("GUI" of GlobalConfiguration.xml), the
// background, the window keys, the skin scale, the controls of the layout (ZEditorBuilder) and the first size.
// SwitchToNextGUI rebuilds it in place with the next layout. The window keeps the editor's bindings: every
// control bound to a parameter follows it at the GUI tick.
//
// GUI thread only (the host's editor thread).

#include "library/core/threads/ZEvent.h"
#include "library/gui/images/ZImageRegistry.h"
#include "library/gui/shell/ZPluginEditorWindow.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZBindingSet;
class ZMultiParameter;
class ZMultiParameterHost;
class ZParameterView;
class ZStyle;
class ZWindowsModule;
class ZXMLNode;

class ZCustomEditorWindow : public ZPluginEditorWindow
{
public:
    // The editor mode of a multiparameter whose value enables its group's controls ("Title enable button").
    static constexpr int32_t kTitleEnableButton = 17;

    // Where a control sits in background-image pixels (inclusive), and how it takes the layout's scale.
    struct Placement
    {
        ZControl* control = nullptr;  // a child of the window
        void (*setScale)(ZControl& control, double scaleX, double scaleY) = nullptr;  // none: not scaled
        int32_t left = 0, top = 0, right = -1, bottom = -1;
    };

    ZCustomEditorWindow(ZAudioPlugin& plugin, const ZString& name);
    // The multiparameters forget the controls, then the controls go (before the bindings they keep).
    ~ZCustomEditorWindow() override;

    // Fills the window from layout (null: the plug-in's product definition). Throws "Main image is not available."
    // when the background cannot be found, and the builder's "Error loading control ..." for an element that
    // fails (the controls built before it stay); a build while one runs returns at once.
    void BuildGUI(ZXMLNode* layout);
    // The layout of the definition the build uses: the child "GUI" + index (the stored index modulo "GUICount",
    // keeping its sign) when there is one, else the definition itself.
    static ZXMLNode& SelectLayout(ZXMLNode& definition, int32_t storedIndex);
    // The layout index chosen last (0 when none is stored or the plug-in has no module).
    int32_t GetSelectedLayout() const { return selectedLayout_; }
    // The "gui" button's switch, at the next GUI tick: the stored index goes up by one, the controls go and the
    // builder runs again on the same window, keeping its size and scales. Errors end the switch (contained).
    void QueueSwitchToNextGUI();
    void SwitchToNextGUI();

    // The control initialisation: stores the editor size in the plug-in, fixes the size of a non-resizable editor,
    // lays out, then places every recorded control at the layout scale.
    void Initialise();
    // Paints the background (the window's own paint).
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // The size the window takes for a proposed one, keeping the background's aspect ratio (the proposal without
    // a background).
    void ConstrainSize(int32_t proposedWidth, int32_t proposedHeight, int32_t& width, int32_t& height) const;
    // A right click that no control took opens the main menu.
    bool OnInputEvent(const ZInputEvent& event) override;
    // A mouse resize keeps the background's aspect ratio (ConstrainSize).
    ZPoint ConstrainWindowSize(ZPoint size) override;
    // Menus and boxes made over the editor paint in its own windows' style.
    void StyleOwnedWindow(ZControl& window) override;
    // The resizing border scaled by the layout scale, to nearest (ties to even).
    int32_t GetResizingBorderSize() const override;
    void OnSizeChanged() override;

    // ---- For the control builder ----
    void AddPlacement(const Placement& placement) { placements_.push_back(placement); }
    const std::vector<Placement>& GetPlacements() const { return placements_; }
    // The bindings of the editor's controls, polled at every GUI tick.
    ZBindingSet& GetBindings() { return *bindings_; }
    // A control that follows the multiparameter's enabled and shown state without being bound to its value.
    void LinkControl(ZControl& control, ZMultiParameter& multiParameter);
    // The multiparameter's controls are hidden while the plug-in is bypassed.
    void HideOnBypass(ZMultiParameter& multiParameter);
    // The multiparameter's changes enable and disable its title group's controls.
    void WatchTitleEnable(ZMultiParameter& multiParameter);
    ZMultiParameterHost* GetMultiParameters() const { return multiParameters_; }

    const ZImageList& GetBackground() const { return background_; }
    // The background's reference size (its last variant; 0 x 0 without one).
    int32_t GetReferenceWidth() const;
    int32_t GetReferenceHeight() const;
    double GetSkinScaleX() const { return skinScaleX_; }
    double GetSkinScaleY() const { return skinScaleY_; }
    double GetLayoutScale() const { return layoutScale_; }
    int32_t GetBottomStretch() const { return bottomStretch_; }
    ZColor GetBottomColor() const { return bottomColor_; }
    void SetBottom(int32_t stretch, ZColor color)
    {
        bottomStretch_ = stretch;
        bottomColor_ = color;
    }
    void SetResizingBorder(int32_t size) { SetResizeBorderWidth(size); }

    // ---- The shell buttons' actions (ZShellButtons.cpp): click payloads {dispatcher, button, x, y, modifiers} ----
    // A and B both toggle the comparison; each button shows its own switch.
    void OnCompareAB(ZEvent40::PayloadType*);
    // Copies the current comparison slot into the other one (with Ctrl or Alt: the settings files, not built).
    void OnCopyAB(ZEvent40::PayloadType* payload);
    void OnUndo(ZEvent40::PayloadType*);
    void OnRedo(ZEvent40::PayloadType*);
    // The definition's "www"; "wwwhelp" (else "www"); a mail to "email" (else ours) about the plug-in.
    void OnWebsite(ZEvent40::PayloadType*);
    void OnHelp(ZEvent40::PayloadType*);
    void OnEmail(ZEvent40::PayloadType*);
    void OpenHelpLink();
    void OpenEmailLink();
    // Every public multiparameter, moved by at most 0.1 with Ctrl.
    void OnRandom(ZEvent40::PayloadType* payload);
    // The arrows: the previous or next preset of the button's preset set, wrapping at both ends: for the main set
    // the plug-in's preset list (GetHostPresets), for another its preset files (ZAudioPlugin::StepPreset). A
    // failure shows in the error box.
    void OnPresetPrevious(ZEvent40::PayloadType* payload);
    void OnPresetNext(ZEvent40::PayloadType* payload);
    void StepPresetFromButton(int32_t step, const void* button);
    // The preset set (the definition's index) an arrow steps, the button as its click payload names it; the main
    // one for a button not recorded.
    void SetPresetSetOf(const void* button, int32_t presetSet) { presetSets_.push_back({button, presetSet}); }
    int32_t GetPresetSetOf(const void* button) const;
    // Set up again, the latency recomputed and reported.
    void OnPanic(ZEvent40::PayloadType*);
    void OnSwitchGUI(ZEvent40::PayloadType*);
    // The main menu (ZMainMenu).
    void OnMainMenu(ZEvent40::PayloadType*);
    // The style the editor's own windows paint with (the main menu): the skinned editor has none, and a window
    // without one paints black. Made from the built-in style when first asked; it lives as long as the editor.
    ZStyle* GetOwnWindowsStyle();
    // The style a window opened over this one paints with: the window's own, else, over the product's editor, the
    // one it makes for its own windows; null without either.
    static ZStyle* StyleForWindowsOver(const ZControl* window);
    void OnBypassButton(ZEvent24::PayloadType*);
    void OnOversamplingChanged(ZEvent24::PayloadType*);
    // The mail address of a definition without "email".
    static constexpr const char* kDefaultEmail = "maintainers@users.noreply.c-seed-1fe83d00.example";

private:
    // The half-size background when the window shows the entry chosen for its width at exactly half that entry's
    // width, else null.
    const ZBitmap* HalfBackgroundFor(int32_t shownWidth) const;
    // Every multiparameter forgets its controls, the views and listeners go, then the controls.
    void ClearContents();
    void OnBypassChanged(ZEvent24::PayloadType*);
    void OnTitleEnableChanged(ZEvent24::PayloadType*);
    void OnSwitchEvent(ZEvent24::PayloadType*) { SwitchToNextGUI(); }
    // The first size of a resizable editor: the stored editor size, clamped to the monitor and constrained, at
    // the style's scale; else the background at the skin scale. The minimum is half of the latter.
    void ApplyFirstSize();

    std::atomic<int32_t> building_{0};
    ZMultiParameterHost* multiParameters_ = nullptr;
    std::unique_ptr<ZBindingSet> bindings_;
    std::vector<std::unique_ptr<ZParameterView>> linkedViews_;
    std::vector<ZMultiParameter*> hiddenOnBypass_;
    std::vector<ZMultiParameter*> titleEnables_;
    int32_t selectedLayout_ = 0;
    ZEvent24 switchEvent_;
    ZImageList background_;
    // The background decoded at half size for a window that shows it so (the usual case: it is drawn for twice
    // the display scale) through a filtering drawer: the whole image is then never decoded, kept or uploaded (a
    // quarter of the memory and of the decoding). Made at the first such paint.
    mutable ZBitmap halfBackground_;
    mutable const ZImageEntry* halfBackgroundOf_ = nullptr;  // the entry it was made for (also when that failed)
    int32_t bottomStretch_ = 0;
    ZColor bottomColor_;
    std::vector<Placement> placements_;
    struct PresetSetButton
    {
        const void* button;
        int32_t presetSet;
    };
    std::vector<PresetSetButton> presetSets_;
    double skinScaleX_ = 0, skinScaleY_ = 0;
    double layoutScale_ = 1.0;
    ZRect backgroundRect_;
    std::unique_ptr<ZWindowsModule> ownWindowsStyle_;
};
