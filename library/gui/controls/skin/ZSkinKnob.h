#pragma once
// ZSkinKnob: the rotary control of the product editor, drawn entirely from skin images named in its layout element,
// in layers: a film strip whose frame follows the value, an arc image swept from the default position to the value,
// an image turned by the value, a highlight image lit between the default and the value, and a value text inside.
// Filler positions turn it into a meter or bar: the layers are clipped to a rectangle that grows with the value.
// Editing is the parameter control's; the knob gives its look, its size and its drag direction. The item switch
// and the knob button derive from it. GUI thread only.
//
//   auto* knob = new ZSkinKnob(&panel, ZString("Time"), value, false);
//   knob->LoadFromXML(element, &editorImages);   // throws the two loading errors below
//   knob->SetScale(windowScale);

#include "library/gui/controls/base/ZParameterControl.h"
#include "library/gui/controls/skin/ZFontDescription.h"
#include "library/gui/images/ZImageRegistry.h"

#include <cstdint>
#include <vector>

class ZSkinKnob : public ZParameterControl
{
public:
    // A child of parent (which owns it), bound to the value object (may be null: the pressed state is shown).
    ZSkinKnob(ZControl* parent, const ZString& name, ZBoundValue* value, bool valueOwned);
    ~ZSkinKnob() override;

    using ZParameterControl::LoadFromXML;
    // Reads the skin from the layout element, images from the editor's set (may be null: the global registry).
    // Throws ZException "Incorrect image size {1} not vertically divisible by ImageHeight {0}." and "Height not
    // available."; a missing or unknown image only leaves its layer out.
    virtual void LoadFromXML(const ZXMLNode& node, ZImageRegistry* images);
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    // The knob, then its follower.
    void Invalidate() override;
    // Repaints the window when a drag ends (a value text shown only while dragging goes), then ends it.
    void EndDrag() override;

    // The window's scale, which skin lengths are multiplied by; selects the value text's face for it.
    virtual void SetScale(ZSkinScale scale);
    ZSkinScale GetScale() const { return scale_; }
    // Show the pressed state instead of the value (a multiparameter in trigger mode).
    void SetTriggerDisplay(bool on) { triggerDisplay_ = on; }
    bool GetTriggerDisplay() const { return triggerDisplay_; }
    // "followprevctrl": this knob shows its value text while the followed control drags, and the followed
    // control repaints its follower with itself. Neither is owned; a knob destroyed first clears the link in its
    // partner knob, so that the other one goes on alone.
    void SetFollowedControl(const ZParameterControl* followed) { followed_ = followed; }
    void SetFollower(ZControl* follower) { follower_ = follower; }
    const ZParameterControl* GetFollowedControl() const { return followed_; }
    ZControl* GetFollower() const { return follower_; }

    // The loaded skin (tests, the derived controls).
    int32_t GetFrameCount() const { return frameCount_; }
    int32_t GetFrameHeight() const { return frameHeight_; }
    double GetBaseAngle() const { return baseAngle_; }
    const std::vector<int32_t>& GetFillerX() const { return fillerX_; }
    const std::vector<int32_t>& GetFillerY() const { return fillerY_; }
    ZFontDescription& GetFontDescription() { return font_; }
    const ZFontDescription& GetFontDescription() const { return font_; }

    // The value v and default position r the layers show: the value object's stepped and default positions, or
    // with no value object or the trigger display, 1 or 0 by the pressed state (r the default, or 0).
    struct Positions
    {
        double value = 0;
        double reference = 0;
    };
    Positions GetPositions() const;

protected:
    bool IsEnabledInTree() const { return HasAnyFlag(GetStateBits(), ZControlState::Enabled); }
    // Whether any image layer can draw.
    bool HasImageLayer() const;
    // Image lists are filled when the skin loads and pick (and may halve) a variant while painting.
    ZImageList& Images() const { return image_; }
    ZImageList& DisabledImages() const { return imageDisabled_; }
    uint8_t GetBitmapAlpha() const { return bitmapAlpha_; }
    void SetFrameHeight(int32_t heightPx) { frameHeight_ = heightPx; }

private:
    void LoadFrames(const ZXMLNode& node);
    void LoadFillers(const ZXMLNode& node);
    void LoadValueText(const ZXMLNode& node);
    // The first of image, imagerotated, imagearc, imagehighlight that has a variant; null when none.
    ZImageList* ReferenceImage() const;
    void PaintFrames(ZDrawer& drawer, const ZRect& r, double v, bool enabled) const;
    void PaintArc(ZDrawer& drawer, const ZRect& r, const Positions& p, bool enabled) const;
    void PaintRotated(ZDrawer& drawer, const ZRect& r, double v, bool enabled) const;
    void PaintHighlight(ZDrawer& drawer, const Positions& p, bool enabled) const;
    void PaintValueText(ZDrawer& drawer, bool enabled) const;

    ZFontDescription font_;
    const ZParameterControl* followed_ = nullptr;
    ZControl* follower_ = nullptr;
    mutable ZImageList image_, imageDisabled_;
    mutable ZImageList arc_, arcDisabled_;
    mutable ZImageList rotated_, rotatedDisabled_;
    mutable ZImageList highlight_, highlightDisabled_;
    uint8_t bitmapAlpha_ = 255;
    double baseAngle_ = 0;  // radians
    int32_t frameHeight_ = 0;
    int32_t frameCount_ = 2;
    bool squareFrames_ = true;
    bool countFromVariant_ = false;
    bool blend_ = false;
    bool fillerInverted_ = false;
    bool alwaysShowArc_ = false;
    std::vector<int32_t> fillerX_;
    std::vector<int32_t> fillerY_;
    ZPoint corner_;
    bool triggerDisplay_ = false;
    ZSkinScale scale_;
    bool unitsInside_ = false;
    bool unitsInsideWhenDragging_ = false;
    uint8_t depthWhenNotDragging_ = 255;
    ZColor textColor_{0xFFFFFFFFu};
    ZColor textBackground_{0xFFFFFFFFu};
    ZPoint textBorder_;
};
