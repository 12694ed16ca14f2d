#pragma once
// ZGraphEditorItem: a graph item that an editing graph (ZGraphEditorControl) paints, asks for its ranges and
// preferred size, hands mouse and key events, asks for cursors, help and window state, and tells of every change
// of its view. Its flags say whether it takes input, shows, wants a layer of its own and paints above the others;
// its colour is its own or the style's by index. GUI thread only.

#include "library/core/strings/ZString.h"
#include "library/gui/controls/graph/ZGraphItem.h"
#include "library/gui/window/ZCursorImage.h"
#include "library/gui/window/ZInputEvent.h"

#include <cstdint>

class ZGraphEditorControl;
class ZXMLNode;

class ZGraphEditorItem : public ZGraphItem
{
public:
    // Flag bits the editor reads; bits 4 to 7 are the item's own.
    static constexpr uint8_t kInteractive = 0x01;  // with kShown: takes input and cursor queries
    static constexpr uint8_t kShown = 0x02;  // painted, and its help is part of the editor's
    static constexpr uint8_t kOwnLayer = 0x04;  // a layer of its own on the software drawer
    static constexpr uint8_t kTopPass = 0x08;  // painted after every other item
    static constexpr uint8_t kDefaultFlags = 0x73;

    ZGraphEditorItem();

    uint8_t GetFlags() const { return flags_; }
    void SetFlags(uint8_t flags);
    bool TakesInput() const { return (flags_ & (kInteractive | kShown)) == (kInteractive | kShown); }

    int32_t ColorIndex = 1;
    // 0xAARRGGBB; alpha 0: no colour of its own.
    uint32_t OwnColor = 0x00FFFFFF;
    float AlphaFactor = 1.0f;
    ZString Name;

    // The own colour (or the drawer's colour of the index) with the alpha scaled; never quite transparent.
    virtual ZColor GetColor(ZDrawer& drawer) const;
    virtual void Paint(ZGraphEditorControl& editor, ZDrawer& drawer) = 0;
    virtual void GetPreferredSize(int32_t& width, int32_t& height) const;
    // Positions are the editor's own; true when used.
    virtual bool OnMouseEvent(ZGraphEditorControl& editor, const ZInputEvent& event);
    // None: no preference.
    virtual ZCursorKind GetCursor(ZGraphEditorControl& editor, ZPoint point, uint32_t modifiers);
    // "controlname", "control" and one "controlitem" per hint.
    virtual void StoreHelp(ZXMLNode& node) const;
    virtual void ResetState(ZGraphEditorControl& editor);
    virtual void OnViewChanged(ZGraphEditorControl& editor);
    // True when something was written.
    virtual bool StoreState(ZXMLNode& node);
    virtual void LoadState(ZXMLNode& node);

    // The editing graph the item belongs to (null when none, or when its graph is a plain one).
    ZGraphEditorControl* GetEditor() const;

private:
    void Paint(ZGraphItemHost& graph, ZDrawer& drawer) final;
    uint8_t flags_ = kDefaultFlags;
};
