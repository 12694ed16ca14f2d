#pragma once
// The pictures the graph tests take: a window shown in the test style and painted, its picture saved, and the
// colour at a point of a control in it.
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/runtime/ZControl.h"
#include "tests/gui/controls/ZControlsTestSupport.h"

#include <cstdint>

namespace graphstest
{
// A fixture's window shown with the fixture's style, laid out and painted; its picture, saved under the name (null
// when the window system has none). The style stays on the window's paint hook until the caller clears it.
class PictureFixture : public controls_test::StyledFixture
{
protected:
    const ZBitmap* ShowPicture(ZControl& window, const char* name)
    {
        window.GetPaintHook().SetStyle(style_.get());
        window.Show();
        window.Relayout();
        Tick();
        const ZBitmap* screen = system_->GetScreen(window.GetNativeId());
        if (screen != nullptr)
            controls_test::SaveScreenshot(*screen, name);
        return screen;
    }
};

// The colour (alpha left out) at (x, y) of the control's own coordinates.
inline uint32_t PixelIn(const ZBitmap& screen, const ZControl& control, int32_t x, int32_t y)
{
    const ZPoint origin = control.GetOriginInWindow();
    return screen.GetPixels()[size_t(origin.y + y) * size_t(screen.GetWidth()) + size_t(origin.x + x)] & 0xFFFFFF;
}
}  // namespace graphstest
