#pragma once
// ZCustomEditorWindow: the product's editor window. It draws the layout's background image, scales every placed
// control with the window (each placement is kept in background-image pixels), keeps the window's shape to the
// background's aspect ratio while a host or the user resizes it, and stores the editor size in the plug-in.
//
// BuildGUI fills it from the product definition: the layout, the background, the window keys, the skin scale
// and the first size. The definition's "control" elements become controls through the control builder that the
// editor builder installs (SetControlBuilder); without one the window shows its background alone.
//
// GUI thread only (the host's editor thread).

#include "library/gui/images/ZImageRegistry.h"
#include "library/gui/shell/ZPluginEditorWindow.h"

#include <atomic>
#include <cstdint>
#include <vector>

class ZXMLNode;

class ZCustomEditorWindow : public ZPluginEditorWindow
{
public:
    // Where a control sits in background-image pixels (inclusive), and the skin scale pair the layout sets.
    struct Placement
    {
        ZControl* control = nullptr;  // a child of the window
        double* scale = nullptr;  // two doubles (x, y), or null
        int32_t left = 0, top = 0, right = -1, bottom = -1;
    };
    // Creates the controls of a layout element's "control" children and records their placements.
    using ControlBuilder = void (*)(ZCustomEditorWindow& window, const ZXMLNode& layout);
    // Installed once by the editor builder; null leaves the controls out.
    static void SetControlBuilder(ControlBuilder builder);

    ZCustomEditorWindow(ZAudioPlugin& plugin, const ZString& name);
    ~ZCustomEditorWindow() override;

    // Fills the window from layout (null: the plug-in's product definition). Throws "Main image is not available."
    // when the background cannot be found; a build while one runs returns at once.
    void BuildGUI(const ZXMLNode* layout);
    // The layout of the definition the build uses: the child "GUI" + index (the stored index modulo "GUICount")
    // when there is one, else the definition itself.
    static const ZXMLNode& SelectLayout(const ZXMLNode& definition, int32_t storedIndex);

    // The control initialisation: stores the editor size in the plug-in, fixes the size of a non-resizable editor,
    // lays out, then places every recorded control at the layout scale.
    void Initialise();
    // Paints the background (the window's own paint).
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // The size the window takes for a proposed one, keeping the background's aspect ratio (the proposal without
    // a background).
    void ConstrainSize(int32_t proposedWidth, int32_t proposedHeight, int32_t& width, int32_t& height) const;
    // The resizing border scaled by the layout scale, to nearest (ties to even).
    int32_t GetResizingBorderSize() const;
    void OnSizeChanged() override;

    // ---- For the control builder ----
    void AddPlacement(const Placement& placement) { placements_.push_back(placement); }
    const std::vector<Placement>& GetPlacements() const { return placements_; }
    // Forgets the placements (a layout switch deletes the controls).
    void ClearPlacements() { placements_.clear(); }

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
    void SetResizingBorder(int32_t size) { resizingBorder_ = size; }

private:
    // The first size of a resizable editor: the stored editor size, clamped to the monitor and constrained, at
    // the style's scale; else the background at the skin scale. The minimum is half of the latter.
    void ApplyFirstSize();

    std::atomic<int32_t> building_{0};
    ZImageList background_;
    int32_t bottomStretch_ = 0;
    ZColor bottomColor_;
    std::vector<Placement> placements_;
    double skinScaleX_ = 0, skinScaleY_ = 0;
    double layoutScale_ = 1.0;
    ZRect backgroundRect_;
    int32_t resizingBorder_ = 0;
};
