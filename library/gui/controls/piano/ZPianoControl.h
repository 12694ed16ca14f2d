#pragma once
// ZPianoControl: a piano keyboard (128 keys unless the owner sets another count) on which the user marks one key
// (a linked integer another object may share) or any set of keys (a per-key flag array), with a second flag set
// the owner highlights. It fits its width, or scrolls with two border buttons or a zoom bar that also changes the
// key width; octaves are labelled along the bottom. The key rectangles of the last paint answer hit tests. Note
// and tuning editors use it. GUI thread only.

#include "library/core/strings/ZString.h"
#include "library/core/threads/ZEvent.h"
#include "library/gui/controls/base/ZLinkedValue.h"
#include "library/gui/runtime/ZControl.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZRepeaterButton;
class ZZoomScrollBar;

class ZPianoControl : public ZControl
{
public:
    // 0: fixed (keys fit the width); 1: scrolling with border buttons; 2: zoomable with a bare zoom bar; 3: zoomable
    // with the zoom-in and zoom-out buttons on its bar.
    enum Type : int32_t
    {
        kFixed = 0,
        kBorderButtons = 1,
        kZoomBar = 2,
        kZoomBarWithButtons = 3,
    };
    // Flag bits.
    static constexpr uint8_t kFixedFlag = 0x04;
    static constexpr uint8_t kLabelBand = 0x08;
    static constexpr uint8_t kFollowMarked = 0x10;
    static constexpr uint8_t kZoomable = 0x20;
    static constexpr int32_t kMaxZoom = 16;
    // Octave units: seven white keys of 16.
    static constexpr int32_t kOctaveUnits = 112;

    // A colour from the style (its colour index) unless the explicit colour has a non-zero alpha.
    struct ColorReference
    {
        int32_t styleIndex = 0;
        uint32_t argb = 0;
    };

    ZPianoControl(ZControl* parent, const ZString& name, int32_t type);
    ~ZPianoControl() override;

    void GetPreferredSize(int32_t& widthPx, int32_t& heightPx) override;
    void Paint(ZDrawer& drawer, const ZRect& clip) const override;
    bool OnInputEvent(const ZInputEvent& event) override;
    void StoreHelp(ZXMLNode& node) const override;
    // Fits the zoom bar to the keyboard's width and, following the marked key, brings it into view (each layout).
    void Initialise();

    // The marked key in an owner's integer (null: the own storage); scroll: bring it into view.
    void SetMarkedValue(int32_t* link, bool scroll);
    void SetMarkedKey(int32_t key);
    int32_t GetMarkedKey() const { return marked_.Get(); }
    void EnsureKeyVisible(int32_t key);
    void ScrollTo(int32_t position);
    // Finds the key at the control-local point; marks it (or flips its flag) and posts the change and click events.
    void ToggleKeyAt(ZPoint point);
    // The key whose rectangles of the last paint contain the point; -1 when none.
    int32_t KeyAt(ZPoint point) const;

    // Set-of-keys mode: the owner's per-key flags (null: single-mark mode), or an owned array of zeros.
    void UseMarkFlags(uint8_t* flags);
    uint8_t* CreateMarkFlags();
    uint8_t* GetMarkFlags() const { return markFlags_; }
    void UseHighlightFlags(uint8_t* flags);
    uint8_t* CreateHighlightFlags();
    uint8_t* GetHighlightFlags() const { return highlightFlags_; }

    // Owned flag arrays follow the count (new keys unmarked).
    void SetKeyCount(int32_t count);
    int32_t GetKeyCount() const { return keyCount_; }
    // Unscaled pixels; 0: the whole height.
    void SetKeyHeight(int32_t height) { keyHeight_ = height; }
    void SetOctaveOffset(int32_t offset) { octaveOffset_ = offset; }
    void SetOctaveNames(std::vector<ZString> names) { octaveNames_ = std::move(names); }
    // "C" and the octave number, or the octave's own name.
    ZString GetOctaveLabel(int32_t octave) const;
    void SetColors(ColorReference marked, ColorReference highlighted, ColorReference both);
    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags) { flags_ = flags; }
    bool IsFixed() const { return (flags_ & kFixedFlag) != 0; }

    int32_t GetHoverKey() const { return hover_; }
    int32_t GetZoomLevel() const { return zoom_.Get(); }
    ZLinkedInt32& GetZoomLevelValue() { return zoom_; }
    ZLinkedInt32& GetScrollValue() { return scroll_; }
    // The scroll position in pixels at zoom level 1 (the zoom bar's when there is one).
    int32_t GetScrollPosition() const;
    ZZoomScrollBar* GetZoomBar() const { return zoomBar_; }
    ZRepeaterButton* GetLeftButton() const { return leftButton_; }
    ZRepeaterButton* GetRightButton() const { return rightButton_; }
    // The rectangle keys are laid out in: the client rectangle less the border buttons and the zoom bar.
    ZRect GetKeyArea() const;
    // Per key, as last painted: the black key or a white key's upper part, and a white key's lower part.
    const std::vector<ZRect>& GetKeyRects() const { return keyRects_; }
    const std::vector<ZRect>& GetLowerRects() const { return lowerRects_; }
    // {dispatcher, piano, 0} after every left click on the keyboard.
    ZEvent24& GetClickedEvent() { return clickedEvent_; }

private:
    class KeyAreaLayout;
    double Scale(double value, bool horizontal) const;
    int32_t FullWidth() const;
    void FitZoomBar();
    void OnZoomIn(ZEvent24::PayloadType*);
    void OnZoomOut(ZEvent24::PayloadType*);
    void OnZoomBarChanged(ZEvent24::PayloadType*) { Invalidate(); }
    void OnLeftClicked(ZEvent32::PayloadType*);
    void OnRightClicked(ZEvent32::PayloadType*);
    ZColor Resolve(ZDrawer& drawer, const ColorReference& reference) const;
    void LayOutKeys(ZDrawer& drawer, int32_t upperBottom, int32_t keyTop, int32_t keyBottom) const;

    int32_t hover_ = -1;
    ZZoomScrollBar* zoomBar_ = nullptr;
    ZRepeaterButton* leftButton_ = nullptr;
    ZRepeaterButton* rightButton_ = nullptr;
    ZLinkedInt32 scroll_;
    ZLinkedInt32 marked_;
    ZLinkedInt32 zoom_{1};
    mutable std::vector<ZRect> keyRects_;
    mutable std::vector<ZRect> lowerRects_;
    uint8_t* markFlags_ = nullptr;
    uint8_t* highlightFlags_ = nullptr;
    std::unique_ptr<uint8_t[]> ownedMarks_;
    std::unique_ptr<uint8_t[]> ownedHighlights_;
    std::vector<ZString> octaveNames_;
    ColorReference colorMarked_{2, 0};
    ColorReference colorHighlighted_{4, 0};
    ColorReference colorBoth_{3, 0};
    int32_t octaveOffset_ = -1;
    int32_t keyCount_ = 128;
    int32_t keyHeight_ = 0;
    uint8_t flags_ = 0;
    ZRect keyArea_{0, 0, -1, -1};
    bool arranged_ = false;
    // Declared last: destroyed first.
    ZEvent24 clickedEvent_;
};
