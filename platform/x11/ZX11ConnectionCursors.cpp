// Cursors: the standard shapes from the cursor theme, a hidden cursor, cursors made from images, and what each window
// shows.
#include "platform/x11/ZX11Connection.h"

#include "platform/x11/ZX11ConnectionState.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cstring>

namespace platform
{

uint64_t ZX11Connection::GetStandardCursor(ZX11CursorShape shape)
{
    State& s = *state_;
    if (!IsOpen())
        return 0;
    // The theme's name first (what desktop programs show), the core font's glyph when no theme has it.
    struct Names
    {
        const char* theme;
        unsigned int font;
    };
    static constexpr Names kNames[] = {
        {"left_ptr", XC_left_ptr},
        {"watch", XC_watch},
        {"crosshair", XC_crosshair},
        {"xterm", XC_xterm},
        {"hand2", XC_hand2},
        {"crossed_circle", XC_X_cursor},
        {"fleur", XC_fleur},
        {"bottom_right_corner", XC_bottom_right_corner},
        {"sb_v_double_arrow", XC_sb_v_double_arrow},
        {"sb_h_double_arrow", XC_sb_h_double_arrow},
    };
    const int index = int(shape);
    if (index < 0 || index >= int(sizeof(kNames) / sizeof(kNames[0])))
        return 0;
    const auto found = s.standardCursors.find(index);
    if (found != s.standardCursors.end())
        return found->second;
    Cursor cursor = XcursorLibraryLoadCursor(s.display, kNames[index].theme);
    if (cursor == 0)
        cursor = XCreateFontCursor(s.display, kNames[index].font);
    if (cursor != 0)
        s.standardCursors[index] = cursor;
    return cursor;
}

uint64_t ZX11Connection::GetHiddenCursor()
{
    State& s = *state_;
    if (!IsOpen())
        return 0;
    if (s.hiddenCursor == 0)
    {
        const char empty[1] = {0};
        const Window root = RootWindow(s.display, s.screen);
        const Pixmap pixmap = XCreateBitmapFromData(s.display, root, empty, 1, 1);
        XColor black{};
        s.hiddenCursor = XCreatePixmapCursor(s.display, pixmap, pixmap, &black, &black, 0, 0);
        XFreePixmap(s.display, pixmap);
    }
    return s.hiddenCursor;
}

uint64_t ZX11Connection::CreateImageCursor(const uint32_t* argb, int32_t widthPx, int32_t heightPx, int32_t hotX,
                                           int32_t hotY)
{
    State& s = *state_;
    if (!IsOpen() || argb == nullptr || widthPx < 1 || heightPx < 1 || widthPx > 0x7FFF || heightPx > 0x7FFF)
        return 0;
    XcursorImage* image = XcursorImageCreate(widthPx, heightPx);
    if (image == nullptr)
        return 0;
    image->xhot = XcursorDim(std::clamp(hotX, 0, widthPx - 1));
    image->yhot = XcursorDim(std::clamp(hotY, 0, heightPx - 1));
    std::memcpy(image->pixels, argb, size_t(widthPx) * size_t(heightPx) * sizeof(uint32_t));
    const Cursor cursor = XcursorImageLoadCursor(s.display, image);
    XcursorImageDestroy(image);
    return cursor;
}

void ZX11Connection::FreeCursor(uint64_t cursor)
{
    State& s = *state_;
    if (cursor == 0)
        return;
    std::erase_if(s.definedCursors, [&](const auto& entry) { return entry.second == Cursor(cursor); });
    if (IsOpen())
        XFreeCursor(s.display, Cursor(cursor));
}

void ZX11Connection::DefineCursor(uint64_t window, uint64_t cursor)
{
    State& s = *state_;
    if (!IsOpen() || window == 0)
        return;
    s.definedCursors[Window(window)] = Cursor(cursor);
    XDefineCursor(s.display, Window(window), Cursor(cursor));
    XFlush(s.display);
}

uint64_t ZX11Connection::GetDefinedCursor(uint64_t window) const
{
    const auto found = state_->definedCursors.find(Window(window));
    return found == state_->definedCursors.end() ? 0 : found->second;
}
}  // namespace platform
