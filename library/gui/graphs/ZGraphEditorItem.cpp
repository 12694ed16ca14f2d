/*
 * Supplies the neutral behaviour an editor item starts from: events unused, no cursor preference,
 * a preferred size of zero and nothing stored. SetFlags hands two of its bits on to the base item,
 * and the private Paint turns the plain graph host into an editor before it calls the item's own
 * Paint.
 */
#include "library/gui/graphs/ZGraphEditorItem.h"

#include "library/gui/draw/ZDrawer.h"
#include "library/gui/graphs/ZGraphEditorControl.h"

#include <algorithm>

// Goes through SetFlags so that the base item agrees with flags_ from the start: 0x73 has kShown
// set and kOwnLayer clear.
ZGraphEditorItem::ZGraphEditorItem() { SetFlags(kDefaultFlags); }

void ZGraphEditorItem::SetFlags(uint8_t flags)
{
    flags_ = flags;
    SetVisible((flags & kShown) != 0);
    SetWantsLayer((flags & kOwnLayer) != 0);
}

ZColor ZGraphEditorItem::GetColor(ZDrawer& drawer) const
{
    const ZColor base = drawer.GetColor(ColorIndex);
    const int32_t ownAlpha = int32_t(OwnColor >> 24);
    int32_t alpha = 0;
    ZColor result = base;
    if (ownAlpha != 0)
    {
        const int32_t a = std::clamp(int32_t(float(ownAlpha) * AlphaFactor), 0, 255);
        // The + 1 lets a full own alpha keep the style's alpha exactly: 255 gives (256 * base) >>
        // 8 = base, while 128 on a base of 200 gives 25800 >> 8 = 100.
        alpha = ((a + 1) * base.GetAlpha()) >> 8;
        result = ZColor(OwnColor);
    }
    else
        alpha = std::clamp(int32_t(float(base.GetAlpha()) * AlphaFactor), 0, 255);
    alpha = std::max(alpha, 1);
    return ZColor(result.GetRed(), result.GetGreen(), result.GetBlue(), uint8_t(alpha));
}

void ZGraphEditorItem::GetPreferredSize(int32_t& width, int32_t& height) const
{
    width = 0;
    height = 0;
}

bool ZGraphEditorItem::OnMouseEvent(ZGraphEditorControl&, const ZInputEvent&) { return false; }
ZCursorKind ZGraphEditorItem::GetCursor(ZGraphEditorControl&, ZPoint, uint32_t) { return ZCursorKind::None; }
void ZGraphEditorItem::StoreHelp(ZXMLNode&) const {}
void ZGraphEditorItem::ResetState(ZGraphEditorControl&) {}
void ZGraphEditorItem::OnViewChanged(ZGraphEditorControl&) {}
bool ZGraphEditorItem::StoreState(ZXMLNode&) { return false; }
void ZGraphEditorItem::LoadState(ZXMLNode&) {}

ZGraphEditorControl* ZGraphEditorItem::GetEditor() const { return dynamic_cast<ZGraphEditorControl*>(GetGraph()); }

void ZGraphEditorItem::Paint(ZGraphItemHost& graph, ZDrawer& drawer)
{
    // Under a host that is not an editor the item paints nothing.
    if (auto* editor = dynamic_cast<ZGraphEditorControl*>(&graph))
        Paint(*editor, drawer);
}
