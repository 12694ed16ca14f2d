#pragma once
// ZDrawerOpenGL: the drawer that paints a window with fixed-function OpenGL (immediate mode, vertex and colour
// arrays in the drawer's memory) through one GL context per window, sharing its objects with the process-wide
// global context. It follows the software drawer's rules with tolerances instead of exact bytes: thin lines and
// outlines are OpenGL's smoothed lines, filled round shapes of radius up to 64 are cached coverage masks, larger
// ones and wide lines fade over one pixel. Blend modes other than Modulate, Copy, Invert, Add and Subtract alpha
// blend. Every operation runs in its own exception guard ("ZDrawerOpenGL::PatBlt" and so on).
// GUI thread only: it draws between BeginFrame and EndFrame with its context current, and holds no lock.

#include "library/core/strings/ZString.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZDrawer.h"
#include "platform/gl/ZGLContext.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZOpenGLTexture;

// A growable work array: grows to the next power of two at or above the need and stays allocated.
template <class T>
class ZGLWorkArray
{
public:
    T* Reserve(int32_t count, int32_t minimum = 4)
    {
        if (count > int32_t(data_.size()))
        {
            size_t capacity = size_t(std::max(minimum, 1));
            while (capacity < size_t(count))
                capacity <<= 1;
            data_.resize(capacity);
        }
        return data_.data();
    }
    T* Data() { return data_.data(); }
    int32_t Capacity() const { return int32_t(data_.size()); }
    void Free() { std::vector<T>().swap(data_); }

private:
    std::vector<T> data_;
};

// Per-point normals of a poly-line: each point the bisector of its two segments (unit length times the length
// asked for), the ends their segment's normal; a point where the line turns back keeps the incoming normal.
class ZPolylineNormals
{
public:
    void Compute(const ZArray<ZPointF>& points, double length);
    const ZPointF& operator[](int32_t i) const { return normals_[size_t(i)]; }
    int32_t GetCount() const { return count_; }

private:
    std::vector<ZPointF> normals_;
    int32_t count_ = 0;
};

class ZDrawerOpenGL : public ZDrawer
{
public:
    ZDrawerOpenGL();
    ~ZDrawerOpenGL() override;

    // Prepares an X window (on the display of that name, empty for $DISPLAY) for GL drawing: creates or shares
    // the global context and the window's own context joined to it. False with the last error text set.
    bool Initialize(const std::string& displayName, uint64_t windowId);
    // The surface set-up once a context exists: reads the maximum texture size, binds the extensions and makes the
    // off-screen framebuffer when framebuffers are allowed, the maximum size is above 4096 and the driver has
    // them, sized to the window. Gives whether the framebuffer holds frames (partial repaints are possible).
    bool SetupSurface(bool allowFramebuffer, int32_t width, int32_t height);
    bool HasWindowContext() const { return context_.HasContext(); }
    const ZString& GetLastError() const { return lastError_; }
    bool HasFramebuffer() const { return framebuffer_ != 0; }

    // Starts a frame of the logical size and scale; the context stays current until EndFrame. Gives whether the
    // whole window must be repainted (no framebuffer that still holds the previous frame).
    bool BeginFrame(int32_t width, int32_t height, double scaleX = 1.0, double scaleY = 1.0);
    // Resolves the off-screen target, lays the overlay colour over the window when its alpha is not zero (a
    // modal child open, an inactive window), swaps and releases the context.
    void EndFrame(ZColor overlay = ZColor());
    // 0 without a framebuffer (none, or it just failed), 1 bound and holding the previous frame, 2 bound with new
    // (undefined) contents.
    int32_t CheckFramebuffer();
    // Reads the last presented frame into the bitmap: physical size, top row first, every alpha 255.
    void GetScreenShot(ZBitmap& bitmap);
    // Deletes the queued textures, then the window's context; back to the constructed state.
    void ReleaseWindowContext();
    // Releases every texture and the process-wide context (GUI shutdown).
    static void ShutdownGlobal();
    // Waits until the server shows what was swapped (tests and screenshots through the window system).
    static void SyncDisplay();

    int32_t GetWidth() const override { return physicalWidth_; }
    int32_t GetHeight() const override { return physicalHeight_; }
    ZRect GetClipRect() const override { return clip_; }
    bool FiltersStretchedBlits() const override { return true; }
    void SetClipRect(const ZRect& rect) override;

    void PatBlt(const ZRect& dst, const ZBitmap& pattern, const ZRect& src, uint8_t alpha, ZBlendMode mode) override;
    void BitBlt(ZRect& dst, const ZBitmap& source, ZPoint sourceOrigin, uint8_t alpha, ZBlendMode mode) override;
    void AlphaMask(ZRect& dst, const ZAlphaMask& mask, ZPoint maskOrigin, const ZColor& color,
                   ZBlendMode mode) override;
    void StretchBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha, ZBlendMode mode) override;
    void StretchBltF(const ZRectF& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                     ZBlendMode mode) override;
    void StretchBltH(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                     ZBlendMode mode) override;
    void StretchBltV(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                     ZBlendMode mode) override;
    void RotatedBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, float angle, uint8_t alpha,
                    ZBlendMode mode) override;
    void StretchBltArc(const ZRect& dst, const ZBitmap& source, const ZRect& src, double angle1, double angle2,
                       uint8_t alpha, ZBlendMode mode) override;
    // Glyph masks come from the font's layout (the text layer); each becomes its own cached alpha texture.
    void AlignedTextOut(const ZGlyphLayout& font, const ZRect& rect, const ZString& text, ZTextFlags flags,
                        const ZColor& color, ZBlendMode mode) override;

    // Width and mode come from the first LineTo of a line, only the colour from later ones; between the first
    // LineTo and EndLineTo no other operation may be issued (the strip is open).
    void LineTo(const ZPoint& point, const ZPen& pen) override;
    void Line(ZPoint from, ZPoint to, const ZPen& pen) override;
    void LineToF(const ZPointF& point, const ZPen& pen) override;
    void LineF(const ZPointF& from, const ZPointF& to, const ZPen& pen) override;
    void EndLineTo() override;

    void Rectangle(const ZRect& dst, ZColor color, ZBlendMode mode) override;
    void FillRectangle(const ZRect& dst, ZColor color, ZBlendMode mode) override;
    void FillRectangleGradient(const ZRect& dst, ZColor first, ZColor second, ZGradientDirection direction,
                               ZBlendMode mode) override;
    void RoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode) override;
    void FillRoundRectangle(const ZRect& dst, int32_t radius, ZColor color, ZBlendMode mode) override;
    void Circle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode) override;
    void FillCircle(ZPoint centre, int32_t radius, ZColor color, ZBlendMode mode) override;
    void FillTriangle(ZPoint a, ZPoint b, ZPoint c, ZColor color, ZBlendMode mode) override;
    // Poly-lines and graphs from 3 points, polygons from 4; fewer draw nothing.
    void PolyLine(const ZArray<ZPoint>& points, const ZPen& pen, ZPoint origin) override;
    void PolyLineF(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin) override;
    void FillPolygon(const ZArray<ZPoint>& points, ZColor color, ZBlendMode mode, ZPoint origin) override;
    void FillPolygonF(const ZArray<ZPointF>& points, ZColor color, ZBlendMode mode, ZPoint origin) override;
    void PaintHorizontalPolyLine(const ZArray<ZPointF>& points, const ZPen& pen, ZPoint origin) override;
    void PaintHorizontalGraph(ZArray<ZPointF>& points, int32_t baseY, ZGraphColors& colors, ZBlendMode mode,
                              ZPoint origin) override;
    // Reads as many points of the lower curve as the upper holds; a shorter lower curve draws only the columns
    // both have.
    void PaintHorizontalIntervalGraph(ZArray<ZPointF>& upper, const ZArray<ZPointF>& lower, ZColor color,
                                      ZBlendMode mode, ZPoint origin) override;
    void SetPixel(const ZPoint& point, const ZColor& color) override;

    // Pieces the operations share, public for the tests.
    void PaintGLTexture(const ZRect& dst, const ZRect& src, const ZOpenGLTexture* texture, ZBlendMode mode);
    void PaintGLTextureF(const ZRectF& dst, const ZRect& src, const ZOpenGLTexture* texture, ZBlendMode mode);
    static void ApplyBlendMode(ZBlendMode mode);
    // The quarter-circle table: n angles strictly between 0 and pi / 2, P = x sin, Q = x cos (plain) or
    // P = x - x cos, Q = x - x sin (corner form).
    void ComputeQuarterArc(double x, int32_t n, bool cornerForm);
    const double* GetArcP() const { return arcP_.data(); }
    const double* GetArcQ() const { return arcQ_.data(); }
    int32_t GetLinePointCount() const { return linePoints_; }
    bool IsScissorDirty() const { return scissorDirty_; }
    // The scissor box the clip rectangle gives (left, bottom-up y, width, height).
    std::array<int32_t, 4> ComputeScissor() const;
    // Radius of the mask caches.
    static constexpr int32_t kMaskCacheRadius = 64;

private:
    void ApplyScissor();
    void SetColor(ZColor color);
    // The mask of radius r (1..64), made on first use.
    const ZAlphaMask& CornerMask(int32_t r);
    const ZAlphaMask& DiscMask(int32_t r);
    void DrawFringedStrip(int32_t count);

    platform::gl::ZGLWindowContext context_;
    std::string displayName_;
    uint64_t window_ = 0;
    int32_t physicalWidth_ = 0, physicalHeight_ = 0;
    int32_t logicalWidth_ = 0, logicalHeight_ = 0;
    double scaleX_ = 1.0, scaleY_ = 1.0;
    bool scaled_ = false;
    ZRect clip_{0, 0, -1, -1};
    bool scissorDirty_ = false;
    int32_t linePoints_ = 0;
    uint32_t framebuffer_ = 0;
    uint32_t framebufferTexture_ = 0;
    int32_t framebufferWidth_ = 0, framebufferHeight_ = 0;
    std::vector<double> arcP_, arcQ_;
    ZPolylineNormals normals_;
    ZGLWorkArray<float> verticesA_, verticesB_;
    ZGLWorkArray<uint32_t> colours_;
    std::array<ZAlphaMask, kMaskCacheRadius> cornerMasks_;
    std::array<ZAlphaMask, kMaskCacheRadius> discMasks_;
    ZString lastError_;
};
