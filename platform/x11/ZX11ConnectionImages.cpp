// Images: back-buffer pixels shown in a window, and a window's pixels read back.
#include "platform/x11/ZX11Connection.h"

#include "platform/x11/ZX11ConnectionState.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

namespace platform
{
void ZX11Connection::PutImage(uint64_t id, const uint32_t* pixels, int32_t bufferWidth, int32_t bufferHeight, int32_t x,
                              int32_t y, int32_t widthPx, int32_t heightPx)
{
    if (!IsOpen() || pixels == nullptr || widthPx <= 0 || heightPx <= 0)
        return;
    State& s = *state_;
    // The buffer's BGRA words are what a 24-bit little-endian true-colour image holds (the top byte unused).
    XImage* image = XCreateImage(s.display, s.visual, unsigned(s.depth), ZPixmap, 0,
                                 reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), unsigned(bufferWidth),
                                 unsigned(bufferHeight), 32, bufferWidth * 4);
    if (image == nullptr)
        return;
    XPutImage(s.display, Window(id), s.gc, image, x, y, x, y, unsigned(widthPx), unsigned(heightPx));
    image->data = nullptr;  // ours, not Xlib's
    XDestroyImage(image);
    XFlush(s.display);
}

bool ZX11Connection::CaptureWindow(uint64_t id, std::vector<uint32_t>& pixels, int32_t& widthPx, int32_t& heightPx)
{
    if (!IsOpen())
        return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(state_->display, Window(id), &attributes) == 0)
        return false;
    // Only the part on the screen has pixels (a window larger than the screen reads as its visible part).
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (XTranslateCoordinates(state_->display, Window(id), attributes.root, 0, 0, &rootX, &rootY, &child) == 0)
        return false;
    const int left = std::max(0, -rootX), top = std::max(0, -rootY);
    const int right = std::min(attributes.width, WidthOfScreen(attributes.screen) - rootX);
    const int bottom = std::min(attributes.height, HeightOfScreen(attributes.screen) - rootY);
    if (right <= left || bottom <= top)
        return false;
    XImage* image = XGetImage(state_->display, Window(id), left, top, unsigned(right - left), unsigned(bottom - top),
                              AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;
    widthPx = right - left;
    heightPx = bottom - top;
    pixels.resize(size_t(widthPx) * size_t(heightPx));
    for (int32_t y = 0; y < heightPx; ++y)
        for (int32_t x = 0; x < widthPx; ++x)
            pixels[size_t(y) * size_t(widthPx) + size_t(x)] = uint32_t(XGetPixel(image, x, y)) & 0x00FFFFFFu;
    XDestroyImage(image);
    return true;
}
}  // namespace platform
