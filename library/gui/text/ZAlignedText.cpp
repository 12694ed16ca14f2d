#include "library/gui/text/ZAlignedText.h"

#include "library/core/ZException.h"
#include "library/gui/text/ZFont.h"

void AlignedTextOutWithShadow(ZDrawer& drawer, const ZFont& font, const ZRect& rect, const ZString& text,
                              ZTextFlags flags, ZColor color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawer::AlignedTextOut",
                       [&]
                       {
                           const ZFontFace* face = font.GetFace();
                           if (color.GetAlpha() == 0 || face == nullptr)
                               return;
                           const ZPoint origin = drawer.GetOriginOffset();
                           ZRect moved = rect;
                           moved.left += origin.x;
                           moved.right += origin.x;
                           moved.top += origin.y;
                           moved.bottom += origin.y;
                           const uint32_t strength =
                               ((uint32_t(color.GetAlpha()) + 1) * drawer.GetTextShadowStrength()) >> 8;
                           if (face->GetLineHeight() > 10 && strength != 0)
                           {
                               const ZRect shadowRect{moved.left + 1, moved.top + 1, moved.right + 1, moved.bottom + 1};
                               const ZColor shadow((~color.GetARGB() & 0x00FFFFFFu) | strength << 24);
                               drawer.AlignedTextOut(font, shadowRect, text, flags, shadow, mode);
                           }
                           drawer.AlignedTextOut(font, moved, text, flags, color, mode);
                       });
}
