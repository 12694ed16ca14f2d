/*
 * Takes the insets from the style anew at each call, so arranging and size computing agree while
 * the style stays the same.
 */
#include "library/gui/styles/ZFrameInsetLayout.h"

#include "library/gui/runtime/ZControl.h"
#include "library/gui/runtime/ZWindowPaintHook.h"
#include "library/gui/styles/ZStyle.h"

#include <algorithm>

ZRect ZFrameInsetLayout::Arrange(ZControl& owner, const ZRect& free)
{
    const ZRect insets = Insets(owner);
    // Room smaller than the insets gives an empty width or height, not a reversed one: 0 to 10
    // with insets of 8 becomes 8 to 8.
    return ZRect{free.left + insets.left, free.top + insets.top,
                 std::max(free.left + insets.left, free.right - insets.right),
                 std::max(free.top + insets.top, free.bottom - insets.bottom)};
}

void ZFrameInsetLayout::ComputeSize(ZControl& owner, ZLayoutSize& size, bool)
{
    const ZRect insets = Insets(owner);
    size.consumedX += insets.left + insets.right;
    size.consumedY += insets.top + insets.bottom;
}

ZRect ZFrameInsetLayout::Insets(ZControl& owner)
{
    auto* style = dynamic_cast<ZStyle*>(owner.GetPaintHook().GetStyle());
    if (style == nullptr)
        return ZRect{0, 0, 0, 0};
    const int32_t x = int32_t(style->ScaleX(8)), y = int32_t(style->ScaleY(6));
    const int32_t caption = style->GetCaptionHeight(owner.GetControlType(), owner.GetLook().captionSize, false);
    // A caption of 20 with y at 6 gives a top of 23; the bottom stays 6.
    return ZRect{x, caption > 0 ? caption + y / 2 : y, x, y};
}
