/*
 * Draws one window's frames with fixed-function OpenGL: images, alpha masks and glyphs become
 * textured quads or fans under a half-pixel offset, so integer coordinates mean pixel centres.
 * Initialize and SetupSurface come first; then BeginFrame makes the window's context current, the
 * drawing calls follow, and EndFrame shows the picture and lets the context go. Drawing goes
 * either into a framebuffer texture of logical size, which EndFrame stretches onto the window, or
 * straight to the window at physical size. A new clip is only noted and reaches GL at the next
 * draw. Blits trim their rectangles, fetch a texture and pass it to PaintGLTexture, which sets
 * scissor, blending, filter and wrapping; text arrives there glyph by glyph through AlphaMask.
 */
#include "library/gui/draw/gl/ZDrawerOpenGL.h"

#include "library/core/ZException.h"
#include "library/gui/draw/ZBitmap.h"
#include "library/gui/draw/gl/ZOpenGLTexture.h"
#include "platform/gl/ZGLFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace gl = platform::gl;

namespace
{
// The texts end in a space because Initialize appends the platform layer's own message to them. A
// step without its own case gets the text about creating the context.
ZString GLGlobalErrorText(platform::gl::ZGLGlobalStep step)
{
    switch (step)
    {
    case platform::gl::ZGLGlobalStep::OpenDisplay:
        return ZString("Error opening OpenGL library. ");
    case platform::gl::ZGLGlobalStep::ChooseFormat:
        return ZString("Error retrieving OpenGL pixel format. ");
    case platform::gl::ZGLGlobalStep::CreateSurface:
        return ZString("Error initializing global device context. ");
    default:
        return ZString("Error creating global OpenGL context. ");
    }
}

// Same pattern as the global texts, for the steps of creating one window's context.
ZString GLWindowErrorText(platform::gl::ZGLWindowContext::Step step)
{
    switch (step)
    {
    case platform::gl::ZGLWindowContext::Step::PixelFormat:
        return ZString("Error initializing OpenGL pixel format. ");
    case platform::gl::ZGLWindowContext::Step::Share:
        return ZString("Error joining OpenGL context to global. ");
    default:
        return ZString("Error creating OpenGL context. ");
    }
}

// Framebuffer texture sizes without exact-size textures: powers of two of at least 64.
int32_t FramebufferPowerOfTwo(int32_t size)
{
    // Doubling from 64 gives 64 for 64, 128 for 65 and 1024 for 1000. The bound of 1 << 30 ends
    // the loop before the shift could overflow 32 bits.
    int32_t p = 64;
    while (p < size && p < (1 << 30))
        p <<= 1;
    return p;
}

// The glyph painter of the text operation: every glyph mask through the drawer's own AlphaMask.
class ZGLGlyphPainter final : public ZGlyphSink
{
public:
    // Keeps a reference to the drawer and so must not outlive it; AlignedTextOut holds the painter
    // on its stack for the length of one layout call.
    ZGLGlyphPainter(ZDrawerOpenGL& drawer, const ZColor& color, ZBlendMode mode)
        : drawer_(drawer), color_(color), mode_(mode)
    {
    }
    void OnGlyph(const ZAlphaMask& mask, int32_t x, int32_t y) override
    {
        // Without this, a mask with no pixels would give a rectangle whose right edge lies left of
        // its left edge.
        if (mask.GetWidth() <= 0 || mask.GetHeight() <= 0)
            return;
        // Right and bottom are inclusive: a mask 8 pixels wide at x = 10 covers 10..17. The
        // rectangle is a local variable because AlphaMask trims the one it is given.
        ZRect dst{x, y, x + mask.GetWidth() - 1, y + mask.GetHeight() - 1};
        drawer_.AlphaMask(dst, mask, ZPoint{0, 0}, color_, mode_);
    }

private:
    ZDrawerOpenGL& drawer_;
    ZColor color_;
    ZBlendMode mode_;
};
}  // namespace

ZDrawerOpenGL::ZDrawerOpenGL() = default;

// Frees the GL objects while the window's context still exists; after an earlier
// ReleaseWindowContext the handles are already 0 and nothing is deleted twice.
ZDrawerOpenGL::~ZDrawerOpenGL()
{
    ReleaseWindowContext();
    // The masks' textures are queued for deletion with the masks.
}

// Both setup steps report failure by throwing a ZException that is caught at the end of this
// method, so the caller sees false and finds the reason in lastError_. After success lastError_ is
// empty. The display name and window id are stored before the window's context is created, so they
// stay set when that second step fails.
bool ZDrawerOpenGL::Initialize(const std::string& displayName, uint64_t windowId)
{
    lastError_ = ZString();
    try
    {
        std::string error;
        platform::gl::ZGLGlobalStep globalStep{};
        if (!gl::InitGlobal(displayName, globalStep, error))
            throw ZException(GLGlobalErrorText(globalStep) + ZString::FromCString(error.c_str()));
        displayName_ = displayName;
        window_ = windowId;
        platform::gl::ZGLWindowContext::Step step{};
        if (!context_.Create(windowId, step, error))
            throw ZException(GLWindowErrorText(step) + ZString::FromCString(error.c_str()));
        return true;
    }
    catch (const ZException& e)
    {
        lastError_ = e.GetMessage();
        return false;
    }
}

// Decides whether the window draws through a framebuffer texture, and answers true if it does.
// False also covers a context that could not be made current. The context is current only inside
// this call; BeginFrame takes it again. Until BeginFrame brings the scale, physical and logical
// size are the same.
bool ZDrawerOpenGL::SetupSurface(bool allowFramebuffer, int32_t width, int32_t height)
{
    if (!context_.MakeCurrent())
        return false;
    ZOpenGLTexture::DeletePending();
    logicalWidth_ = physicalWidth_ = width;
    logicalHeight_ = physicalHeight_ = height;
    const int32_t maxSize = gl::GetInteger(gl::kMaxTextureSize);
    // The size limit and the any-size switch belong to ZOpenGLTexture and not to this drawer, so
    // setting up one window changes them for the other windows too.
    ZOpenGLTexture::MaxTextureSize() = maxSize;
    if (maxSize <= 2048)
        ZOpenGLTexture::AnySizeTextures() = false;
    if (!gl::InitExtensions())
        ZOpenGLTexture::AnySizeTextures() = true;
    else if (maxSize > 4096 && gl::HasFramebufferObjects() && allowFramebuffer)
    {
        // Takes out an error recorded by earlier calls; otherwise the check after GenFramebuffer
        // could blame it for something it did not do and give up the framebuffer.
        gl::GetError();
        framebuffer_ = gl::GenFramebuffer();
        if (gl::GetError() != 0)
            framebuffer_ = 0;
        if (framebuffer_ != 0)
        {
            gl::BindFramebuffer(framebuffer_);
            framebufferTexture_ = gl::GenTexture();
            if (gl::GetError() != 0)
            {
                // A framebuffer without a texture is of no use, so it is unbound and deleted, and
                // both handles go back to 0. The rest of the class reads framebuffer_ == 0 as
                // drawing straight to the window.
                gl::BindFramebuffer(0);
                gl::DeleteFramebuffer(framebuffer_);
                framebuffer_ = 0;
                framebufferTexture_ = 0;
            }
            else
            {
                // CheckFramebuffer asks for sizes of at least 1, so a stored size of 0 can't match
                // and the first call is sure to allocate the texture.
                framebufferWidth_ = framebufferHeight_ = 0;
                CheckFramebuffer();
            }
        }
    }
    // CheckFramebuffer leaves the framebuffer bound when it succeeds; the window itself is made
    // the target again before the context is let go.
    if (framebuffer_ != 0)
        gl::BindFramebuffer(0);
    gl::ReleaseCurrent();
    return framebuffer_ != 0;
}

// Binds the framebuffer and fits its texture to the logical size. The answer is 0 without a
// framebuffer, 1 if the texture kept its size and so its picture, and 2 if it was allocated anew.
// BeginFrame turns anything but 1 into a request for a whole repaint. Needs a current context.
int32_t ZDrawerOpenGL::CheckFramebuffer()
{
    if (framebuffer_ == 0)
        return 0;
    gl::BindFramebuffer(framebuffer_);
    const bool any = ZOpenGLTexture::AnySizeTextures();
    // A window of width or height 0 still gets a texture of at least one pixel, which also keeps
    // the divisions by the framebuffer size in EndFrame away from zero.
    const int32_t w = any ? std::max(1, logicalWidth_) : FramebufferPowerOfTwo(logicalWidth_);
    const int32_t h = any ? std::max(1, logicalHeight_) : FramebufferPowerOfTwo(logicalHeight_);
    if (w == framebufferWidth_ && h == framebufferHeight_)
        return 1;
    framebufferWidth_ = w;
    framebufferHeight_ = h;
    gl::BindTexture(framebufferTexture_);
    // Allocates storage without pixel data: the content is undefined until it is painted, which is
    // why the caller must hear 2 and not 1.
    gl::TexImage(gl::kRGB, w, h, gl::kRGB, nullptr);
    gl::BindTexture(0);
    if (gl::AttachColorTexture(framebufferTexture_))
        return 2;
    // Given up for good: the window repaints whole frames from now on.
    gl::BindFramebuffer(0);
    gl::DeleteFramebuffer(framebuffer_);
    gl::DeleteTextures(1, &framebufferTexture_);
    framebuffer_ = 0;
    framebufferTexture_ = 0;
    framebufferWidth_ = framebufferHeight_ = 0;
    return 0;
}

// Prepares the GL state for one frame and leaves the context current until EndFrame. True means
// that the caller must repaint everything: the last picture is not there, or the context could not
// be made current. False means that the framebuffer still holds the last frame and repainting the
// changed parts is enough.
bool ZDrawerOpenGL::BeginFrame(int32_t width, int32_t height, double scaleX, double scaleY)
{
    if (!context_.MakeCurrent())
        return true;
    // Textures released since the last frame can be deleted only while a context of the share
    // group is current, and here one is.
    ZOpenGLTexture::DeletePending();
    logicalWidth_ = width;
    logicalHeight_ = height;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    // Scales within 1e-10 of 1 count as unscaled, so rounding noise in the factor does not switch
    // on the scissor scaling or the linear filter in EndFrame.
    scaled_ = std::fabs(scaleX - 1.0) >= 1e-10 || std::fabs(scaleY - 1.0) >= 1e-10;
    // Rounds to the nearest whole pixel: 801 logical pixels at 1.25 are 1001.25, giving 1001
    // physical ones.
    physicalWidth_ = int32_t(std::lrint(width * scaleX));
    physicalHeight_ = int32_t(std::lrint(height * scaleY));
    const bool whole = CheckFramebuffer() != 1;
    // The clip is inclusive and in logical pixels. It matches the scissor box set directly below,
    // so the dirty flag can be cleared.
    clip_ = ZRect{0, 0, width - 1, height - 1};
    scissorDirty_ = false;
    // The framebuffer is painted at logical size and stretched as a whole in EndFrame. Without it
    // the viewport has the physical size and GL scales the geometry, because the projection stays
    // logical in both cases.
    const int32_t targetWidth = framebuffer_ != 0 ? logicalWidth_ : physicalWidth_;
    const int32_t targetHeight = framebuffer_ != 0 ? logicalHeight_ : physicalHeight_;
    gl::Viewport(0, 0, targetWidth, targetHeight);
    // Must come before the clear: glClear obeys the scissor box while the test is on, and a frame
    // drawn without the framebuffer leaves the test on with its last clip.
    gl::Scissor(0, 0, targetWidth, targetHeight);
    // Clears only when drawing straight to the window. The framebuffer is left as it is, since a
    // partial repaint builds on the picture of the last frame.
    if (framebuffer_ == 0)
        gl::ClearToColor(0, 0, 0, 1);
    gl::SetOrthographic(width, height);
    // Moves integer coordinates to pixel centres. This is why the quads in this code run from left
    // - 0.5 to right + 0.5: columns 10..19 become 9.5..19.5 and land on 10..20, exactly ten
    // pixels.
    gl::SetModelViewTranslation(0.5f, 0.5f);
    gl::SetCapability(gl::kDepthTest, false);
    gl::SetCapability(gl::kStencilTest, false);
    gl::SetCapability(gl::kScissorTest, true);
    gl::SetCapability(gl::kBlend, true);
    gl::SetCapability(gl::kPointSmooth, true);
    gl::SetCapability(gl::kLineSmooth, true);
    gl::SetCapability(gl::kPolygonSmooth, false);
    gl::Hint(gl::kLineSmoothHint, gl::kNicest);
    gl::Hint(gl::kPolygonSmoothHint, gl::kNicest);
    gl::SetCapability(gl::kTexture2D, true);
    gl::ModulateTextures();
    gl::SetClientArrays(true, false);
    return whole;
}

// Finishes what BeginFrame started: copies the framebuffer to the window if there is one, lays the
// overlay on top, swaps and lets the context go.
void ZDrawerOpenGL::EndFrame(ZColor overlay)
{
    if (!context_.HasContext())
        return;
    if (framebuffer_ != 0)
    {
        // From here drawing goes to the window, so the viewport changes to physical size while the
        // projection stays logical. A quad of logical size therefore fills the window, and this is
        // where the scaling happens.
        gl::BindFramebuffer(0);
        gl::Viewport(0, 0, physicalWidth_, physicalHeight_);
        // The quad's corners are pixel edges and not centres, so the half-pixel offset has to go
        // for this one draw.
        gl::SetModelViewTranslation(0, 0);
        gl::BlendFunc(gl::kOne, gl::kZero);
        gl::SetCapability(gl::kScissorTest, false);
        gl::SetCapability(gl::kBlend, false);
        gl::Color(255, 255, 255, 255);
        gl::BindTexture(framebufferTexture_);
        // At scale 1 a texel meets exactly one pixel and nearest keeps it unchanged; any other
        // scale needs interpolation.
        const auto filter = int32_t(scaled_ ? gl::kLinear : gl::kNearest);
        gl::TexParameter(gl::kMagFilter, filter);
        gl::TexParameter(gl::kMinFilter, filter);
        // The texture may be larger than the picture in it. With 1000 logical pixels in a texture
        // of 1024, u ends at about 0.977 and the unused rest is not shown.
        const double u = double(logicalWidth_) / framebufferWidth_;
        const double v = double(logicalHeight_) / framebufferHeight_;
        gl::Begin(gl::kQuads);
        // GL stores the bottom row first, so the upper corners of the window take v and the lower
        // ones 0; the other way round the picture would stand on its head.
        gl::TexCoord(0, v);
        gl::Vertex(0.0f, 0.0f);
        gl::TexCoord(u, v);
        gl::Vertex(float(logicalWidth_), 0.0f);
        gl::TexCoord(u, 0);
        gl::Vertex(float(logicalWidth_), float(logicalHeight_));
        gl::TexCoord(0, 0);
        gl::Vertex(0.0f, float(logicalHeight_));
        gl::End();
        gl::BindTexture(0);
        // Back to the drawing state for the overlay.
        gl::SetModelViewTranslation(0.5f, 0.5f);
        clip_ = ZRect{0, 0, physicalWidth_ - 1, physicalHeight_ - 1};
        scissorDirty_ = true;
    }
    // The overlay is painted after the copy, onto the window and not into the framebuffer.
    // Otherwise partial repaints would find it in the kept picture and lay it on again. Alpha 0
    // skips it.
    if (overlay.GetAlpha() != 0)
    {
        // The framebuffer copy switched both off; the overlay needs blending for its alpha to
        // count.
        gl::SetCapability(gl::kScissorTest, true);
        gl::SetCapability(gl::kBlend, true);
        SetClipRect(ZRect{0, 0, physicalWidth_ - 1, physicalHeight_ - 1});
        FillRectangle(ZRect{0, 0, physicalWidth_ - 1, physicalHeight_ - 1}, overlay, ZBlendMode::AlphaBlend);
    }
    gl::Flush();
    context_.SwapBuffers();
    gl::ReleaseCurrent();
}

// Copies the window's pixels into the bitmap, top row first and opaque. It takes the context and
// releases it again, so it belongs outside BeginFrame and EndFrame: in between, the rest of the
// frame would be left without a context.
void ZDrawerOpenGL::GetScreenShot(ZBitmap& bitmap)
{
    ZContainExceptions("ZDrawerOpenGL::GetScreenShot",
                       [&]
                       {
                           bitmap.SetSize(physicalWidth_, physicalHeight_);
                           // Without pixel memory there is nowhere to read to, and the bitmap
                           // stays as SetSize left it.
                           if (bitmap.GetPixels() == nullptr || !context_.MakeCurrent())
                               return;
                           ZOpenGLTexture::DeletePending();
                           gl::ReadPixelsBGRA(physicalWidth_, physicalHeight_, bitmap.GetPixels(), false);
                           gl::ReleaseCurrent();
                           // Bottom row first from GL: flip, and make every pixel opaque.
                           std::vector<uint32_t> row(static_cast<size_t>(physicalWidth_));
                           // Swaps rows from the outside in, using one row as a buffer. With five
                           // rows, 0 and 4 then 1 and 3 change places, and the middle row 2 stays
                           // where it is.
                           for (int32_t y = 0; y < physicalHeight_ / 2; ++y)
                           {
                               uint32_t* a = &bitmap.PixelAt(0, y);
                               uint32_t* b = &bitmap.PixelAt(0, physicalHeight_ - 1 - y);
                               std::memcpy(row.data(), a, row.size() * 4);
                               std::memcpy(a, b, row.size() * 4);
                               std::memcpy(b, row.data(), row.size() * 4);
                           }
                           bitmap.SetAlphaAll(255);
                           bitmap.MarkChanged();
                       });
}

// Deletes the GL objects, then destroys the context, in that order because the names can be
// deleted only with a context current. If the context can't be made current, the names are just
// forgotten. The fields are reset in either case, so a second call does no harm.
void ZDrawerOpenGL::ReleaseWindowContext()
{
    if (context_.HasContext() && context_.MakeCurrent())
    {
        // The textures released while this window lived go now, with a context of the share group current.
        ZOpenGLTexture::DeletePending();
        if (framebufferTexture_ != 0)
            gl::DeleteTextures(1, &framebufferTexture_);
        if (framebuffer_ != 0)
            gl::DeleteFramebuffer(framebuffer_);
        gl::ReleaseCurrent();
    }
    physicalWidth_ = physicalHeight_ = 0;
    linePoints_ = 0;
    framebuffer_ = framebufferTexture_ = 0;
    framebufferWidth_ = framebufferHeight_ = 0;
    context_.Destroy();
    window_ = 0;
}

// Does nothing without the global context. Otherwise it removes the textures while that context is
// current, which has to happen before ShutdownGlobal takes it away.
void ZDrawerOpenGL::ShutdownGlobal()
{
    if (!gl::HasGlobal())
        return;
    gl::MakeGlobalCurrent();
    ZOpenGLTexture::ReleaseAll();
    ZOpenGLTexture::DeletePending();
    gl::ReleaseCurrent();
    gl::ShutdownGlobal();
}

void ZDrawerOpenGL::SyncDisplay() { gl::SyncGlobal(); }

// Just notes the new clip; the GL call waits for ApplyScissor. Several clip changes without a draw
// in between cost one scissor call, and setting the same clip again costs none.
void ZDrawerOpenGL::SetClipRect(const ZRect& rect)
{
    if (rect == clip_)
        return;
    clip_ = rect;
    scissorDirty_ = true;
}

// Turns the inclusive clip, counted from the top, into GL's box of left, bottom, width and height,
// counted from the bottom. With a target 600 high, rows 10..19 give a bottom of 600 - 1 - 19 = 580
// and a height of 10. The clip is scaled only when drawing straight to a scaled window, since the
// framebuffer has logical pixels.
std::array<int32_t, 4> ZDrawerOpenGL::ComputeScissor() const
{
    int32_t left = clip_.left, top = clip_.top, right = clip_.right, bottom = clip_.bottom;
    if (framebuffer_ == 0 && scaled_)
    {
        left = int32_t(std::lrint(left * scaleX_));
        right = int32_t(std::lrint(right * scaleX_));
        top = int32_t(std::lrint(top * scaleY_));
        bottom = int32_t(std::lrint(bottom * scaleY_));
    }
    const int32_t height = framebuffer_ != 0 ? logicalHeight_ : physicalHeight_;
    // An empty clip gives an empty box (a negative size would leave the old box in place and draw).
    return {left, height - 1 - bottom, std::max(0, right - left + 1), std::max(0, bottom - top + 1)};
}

// Has to run before a method issues vertices, or they would be cut by the previous clip. The
// drawing methods here call it themselves or through PaintGLTexture.
void ZDrawerOpenGL::ApplyScissor()
{
    if (!scissorDirty_)
        return;
    scissorDirty_ = false;
    const auto box = ComputeScissor();
    gl::Scissor(box[0], box[1], box[2], box[3]);
}

void ZDrawerOpenGL::SetColor(ZColor color)
{
    gl::Color(color.GetRed(), color.GetGreen(), color.GetBlue(), color.GetAlpha());
}

// The factors say what is multiplied with the new colour and with the one already there. Modulate,
// Copy, Invert and Subtract do not use the source's alpha, so the alpha argument of a blit has no
// effect on the colours in these modes.
void ZDrawerOpenGL::ApplyBlendMode(ZBlendMode mode)
{
    switch (mode)
    {
    case ZBlendMode::Modulate:
        gl::BlendFunc(gl::kZero, gl::kSrcColor);
        break;
    case ZBlendMode::Copy:
        gl::BlendFunc(gl::kOne, gl::kZero);
        break;
    case ZBlendMode::Invert:
        // The result is source * (1 - destination): white over a channel of 200 gives 55, and
        // black gives black.
        gl::BlendFunc(gl::kOneMinusDstColor, gl::kZero);
        break;
    case ZBlendMode::Add:
        // The source is weighted by its alpha and added to the destination; GL limits the sum to
        // full brightness.
        gl::BlendFunc(gl::kSrcAlpha, gl::kOne);
        break;
    case ZBlendMode::Subtract:
        // A product and not a difference: destination * (1 - source). A source channel of 51, a
        // fifth of full strength, takes 200 down to 160.
        gl::BlendFunc(gl::kZero, gl::kOneMinusSrcColor);
        break;
    default:
        gl::BlendFunc(gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
        break;
    }
}

// Blends by the colour's alpha, independent of any blend mode. No texture is bound at this point
// because the textured draws unbind theirs, so the plain colour is what gets painted.
void ZDrawerOpenGL::SetPixel(const ZPoint& point, const ZColor& color)
{
    ZContainExceptions("ZDrawerOpenGL::SetPixel",
                       [&]
                       {
                           ApplyScissor();
                           SetColor(color);
                           gl::BlendFunc(gl::kSrcAlpha, gl::kOneMinusSrcAlpha);
                           // A quad over the pixel: a smoothed point of size 1 may light a neighbour too.
                           const float x = float(point.x), y = float(point.y);
                           gl::Begin(gl::kQuads);
                           gl::Vertex(x - 0.5f, y - 0.5f);
                           gl::Vertex(x + 0.5f, y - 0.5f);
                           gl::Vertex(x + 0.5f, y + 0.5f);
                           gl::Vertex(x - 0.5f, y + 0.5f);
                           gl::End();
                       });
}

// ---- Textured quads and blits ----

namespace
{
// Texture coordinates of the four edges of a source rectangle, as fractions of the whole texture.
// Above 1 they repeat the image if wrapping is on.
struct ZGLTexCoords
{
    double uL, uR, vT, vB;
};

// The scale is the share of the texture that the image fills. For an image 100 wide in a texture
// of 128 it is 0.78125, and columns 0..49 end at 50 * 0.78125 / 100 = 0.390625, which is 50 / 128.
// The + 1 is there because right and bottom are inclusive. The lower bound of 1 avoids dividing by
// an empty image.
ZGLTexCoords TexCoordsOf(const ZRect& src, const ZOpenGLTexture& t)
{
    const double w = std::max(1, t.GetImageWidth());
    const double h = std::max(1, t.GetImageHeight());
    return ZGLTexCoords{src.left * t.GetUScale() / w, (src.right + 1) * t.GetUScale() / w, src.top * t.GetVScale() / h,
                        (src.bottom + 1) * t.GetVScale() / h};
}

// Nearest for a no-smoothing image enlarged in both directions, else linear; and the wrapping the draw needs
// (a texture uploaded for a plain blit may be tiled later).
void BindForDrawing(const ZOpenGLTexture& t, bool enlarged, bool repeat)
{
    // Filter and wrapping are stored with the texture object and not with the draw, so they are
    // set anew for this use; otherwise the last user's choice would still apply.
    gl::BindTexture(t.GetName());
    const bool nearest = (t.GetFlags() & ZOpenGLTexture::kNoSmoothing) != 0 && enlarged;
    const auto filter = int32_t(nearest ? gl::kNearest : gl::kLinear);
    gl::TexParameter(gl::kMagFilter, filter);
    gl::TexParameter(gl::kMinFilter, filter);
    // Clamping keeps linear filtering from mixing in texels of the opposite edge, which would show
    // as a seam along the border of an image that is not tiled.
    const auto wrap = int32_t(repeat ? gl::kRepeat : gl::kClampToEdge);
    gl::TexParameter(gl::kWrapS, wrap);
    gl::TexParameter(gl::kWrapT, wrap);
}

// Expects the texture to be bound and colour and blending to be set; the current colour is
// multiplied with the texels.
void TexturedQuad(double l, double t, double r, double b, const ZGLTexCoords& c)
{
    gl::Begin(gl::kQuads);
    gl::TexCoord(c.uL, c.vT);
    gl::Vertex(float(l), float(t));
    gl::TexCoord(c.uR, c.vT);
    gl::Vertex(float(r), float(t));
    gl::TexCoord(c.uR, c.vB);
    gl::Vertex(float(r), float(b));
    gl::TexCoord(c.uL, c.vB);
    gl::Vertex(float(l), float(b));
    gl::End();
    // Texturing stays enabled for the whole frame. With name 0 bound, which holds no image, GL
    // draws untextured, so later fills and pixels show their plain colour.
    gl::BindTexture(0);
}

// True if the source runs past the image's right or bottom edge, which is how the tiling callers
// ask for repetition: columns 0..199 of an image 100 wide need wrapping, 0..99 do not.
bool IsRepeatSource(const ZRect& src, const ZOpenGLTexture& t)
{
    return src.right + 1 > t.GetImageWidth() || src.bottom + 1 > t.GetImageHeight();
}
}  // namespace

// The common end of the blits that keep to whole pixels and upright rectangles. The caller sets
// the GL colour beforehand, as it carries the alpha or the mask's colour. A null texture draws
// nothing, so callers can pass on what they got from ZOpenGLTexture without a test.
void ZDrawerOpenGL::PaintGLTexture(const ZRect& dst, const ZRect& src, const ZOpenGLTexture* texture, ZBlendMode mode)
{
    if (texture == nullptr)
        return;
    ZContainExceptions("ZDrawerOpenGL::PaintGLTexture",
                       [&]
                       {
                           ApplyScissor();
                           ApplyBlendMode(mode);
                           const bool enlarged = src.right - src.left < dst.right - dst.left &&
                                                 src.bottom - src.top < dst.bottom - dst.top;
                           BindForDrawing(*texture, enlarged, IsRepeatSource(src, *texture));
                           TexturedQuad(dst.left - 0.5, dst.top - 0.5, dst.right + 0.5, dst.bottom + 0.5,
                                        TexCoordsOf(src, *texture));
                       });
}

// The variant for fractional destinations. It always clamps, so a source reaching past the image
// is not tiled here.
void ZDrawerOpenGL::PaintGLTextureF(const ZRectF& dst, const ZRect& src, const ZOpenGLTexture* texture, ZBlendMode mode)
{
    if (texture == nullptr)
        return;
    ZContainExceptions("ZDrawerOpenGL::PaintGLTexture",
                       [&]
                       {
                           ApplyScissor();
                           ApplyBlendMode(mode);
                           const bool enlarged = src.right - src.left + 1 < dst.right - dst.left &&
                                                 src.bottom - src.top + 1 < dst.bottom - dst.top;
                           BindForDrawing(*texture, enlarged, false);
                           TexturedQuad(dst.left - 0.5, dst.top - 0.5, dst.right + 0.5, dst.bottom + 0.5,
                                        TexCoordsOf(src, *texture));
                       });
}

// Tiles the pattern at its own size. The tiling starts at the destination's top left corner,
// wherever that lies in the window.
void ZDrawerOpenGL::PatBlt(const ZRect& dst, const ZBitmap& pattern, const ZRect& src, uint8_t alpha, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::PatBlt",
                       [&]
                       {
                           if (dst.IsEmpty() || src.IsEmpty())
                               return;
                           gl::Color(255, 255, 255, alpha);
                           ZRect part = src;
                           const ZOpenGLTexture* t = ZOpenGLTexture::Get(pattern, part, true);
                           // The source is as large as the destination, one texel to a pixel. If
                           // the image is 64 wide and fills its texture, a destination 256 wide
                           // reaches u = 4 and shows it four times.
                           PaintGLTexture(dst, ZRect{0, 0, dst.right - dst.left, dst.bottom - dst.top}, t, mode);
                       });
}

// Copies without scaling. dst is trimmed to what the source can supply and the caller gets the
// trimmed rectangle back, possibly an empty one.
void ZDrawerOpenGL::BitBlt(ZRect& dst, const ZBitmap& source, ZPoint sourceOrigin, uint8_t alpha, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::BitBlt",
                       [&]
                       {
                           // A negative origin starts the destination later: nothing is sampled outside.
                           if (sourceOrigin.x < 0)
                               dst.left -= sourceOrigin.x, sourceOrigin.x = 0;
                           // Both starts are settled before the ends are limited, because the ends
                           // are counted from them. An origin of -5 moves a top of 10 to 15 and
                           // becomes 0; at origin 8 a source 32 high then allows 24 rows, so
                           // bottom is at most top + 23.
                           if (sourceOrigin.y < 0)
                               dst.top -= sourceOrigin.y, sourceOrigin.y = 0;
                           dst.right = std::min(dst.right, dst.left + source.GetWidth() - sourceOrigin.x - 1);
                           dst.bottom = std::min(dst.bottom, dst.top + source.GetHeight() - sourceOrigin.y - 1);
                           if (dst.IsEmpty())
                               return;
                           gl::Color(255, 255, 255, alpha);
                           ZRect src{sourceOrigin.x, sourceOrigin.y, sourceOrigin.x + dst.right - dst.left,
                                     sourceOrigin.y + dst.bottom - dst.top};
                           // Coordinates are computed from src as it stands after this call, so
                           // any adjustment Get makes to the rectangle carries over to the draw.
                           const ZOpenGLTexture* t = ZOpenGLTexture::Get(source, src, false);
                           PaintGLTexture(dst, src, t, mode);
                       });
}

// Paints a colour through a mask, trimming dst in the same way as BitBlt. Text comes through here
// too, one call per glyph.
void ZDrawerOpenGL::AlphaMask(ZRect& dst, const ZAlphaMask& mask, ZPoint maskOrigin, const ZColor& color,
                              ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::AlphaMask",
                       [&]
                       {
                           // A mask wholly outside the clip ends here, before its texture is
                           // fetched; dst then comes back as it was given. For long texts this
                           // spares the glyphs that can't be seen.
                           if (std::max(dst.left, clip_.left) > std::min(dst.right, clip_.right) ||
                               std::max(dst.top, clip_.top) > std::min(dst.bottom, clip_.bottom))
                               return;
                           if (maskOrigin.x < 0)
                               dst.left -= maskOrigin.x, maskOrigin.x = 0;
                           if (maskOrigin.y < 0)
                               dst.top -= maskOrigin.y, maskOrigin.y = 0;
                           dst.right = std::min(dst.right, dst.left + mask.GetWidth() - maskOrigin.x - 1);
                           dst.bottom = std::min(dst.bottom, dst.top + mask.GetHeight() - maskOrigin.y - 1);
                           if (dst.IsEmpty())
                               return;
                           const ZOpenGLTexture* t = ZOpenGLTexture::GetAlphaMask(mask);
                           SetColor(color);
                           const ZRect src{maskOrigin.x, maskOrigin.y, maskOrigin.x + dst.right - dst.left,
                                           maskOrigin.y + dst.bottom - dst.top};
                           PaintGLTexture(dst, src, t, mode);
                       });
}

// Scales the source rectangle to the destination. Linear filtering applies unless the texture is
// marked for no smoothing and grows in both directions.
void ZDrawerOpenGL::StretchBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                               ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::StretchBlt",
                       [&]
                       {
                           if (dst.IsEmpty() || src.IsEmpty())
                               return;
                           gl::Color(255, 255, 255, alpha);
                           ZRect part = src;
                           const ZOpenGLTexture* t = ZOpenGLTexture::Get(source, part, false);
                           PaintGLTexture(dst, part, t, mode);
                       });
}

void ZDrawerOpenGL::StretchBltF(const ZRectF& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                                ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::StretchBlt",
                       [&]
                       {
                           // A right edge equal to the left one is accepted: the quad is widened
                           // by half a pixel on either side and is then one pixel wide.
                           if (dst.right < dst.left || dst.bottom < dst.top || src.IsEmpty())
                               return;
                           gl::Color(255, 255, 255, alpha);
                           ZRect part = src;
                           const ZOpenGLTexture* t = ZOpenGLTexture::Get(source, part, false);
                           PaintGLTextureF(dst, part, t, mode);
                       });
}

// Stretches across and tiles downwards, as for a horizontal border strip.
void ZDrawerOpenGL::StretchBltH(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                                ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::StretchBltH",
                       [&]
                       {
                           if (dst.IsEmpty() || src.IsEmpty())
                               return;
                           gl::Color(255, 255, 255, alpha);
                           ZRect part = src;
                           const ZOpenGLTexture* t = ZOpenGLTexture::Get(source, part, true);
                           // The source keeps its own width, so x is scaled, but takes the
                           // destination's height, so y runs one texel to a pixel and repeats past
                           // the image. A strip 20 high on a destination 50 high shows two and a
                           // half times.
                           PaintGLTexture(dst, ZRect{0, 0, src.right - src.left, dst.bottom - dst.top}, t, mode);
                       });
}

// The counterpart of StretchBltH: tiles across and stretches downwards.
void ZDrawerOpenGL::StretchBltV(const ZRect& dst, const ZBitmap& source, const ZRect& src, uint8_t alpha,
                                ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::StretchBltV",
                       [&]
                       {
                           if (dst.IsEmpty() || src.IsEmpty())
                               return;
                           gl::Color(255, 255, 255, alpha);
                           ZRect part = src;
                           const ZOpenGLTexture* t = ZOpenGLTexture::Get(source, part, true);
                           // Here the width comes from the destination and the height from the
                           // source, so x repeats and y is scaled.
                           PaintGLTexture(dst, ZRect{0, 0, dst.right - dst.left, src.bottom - src.top}, t, mode);
                       });
}

// Draws the image at the size of dst, turned about the centre of dst. The angle is in radians, and
// positive values turn counterclockwise on the screen. The turned corners may reach outside dst;
// the clip alone limits them.
void ZDrawerOpenGL::RotatedBlt(const ZRect& dst, const ZBitmap& source, const ZRect& src, float angle, uint8_t alpha,
                               ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::RotatedBlt",
                       [&]
                       {
                           if (dst.IsEmpty() || src.IsEmpty())
                               return;
                           gl::Color(255, 255, 255, alpha);
                           ZRect part = src;
                           const ZOpenGLTexture* t = ZOpenGLTexture::Get(source, part, false);
                           // This method binds the texture itself, since PaintGLTexture draws
                           // upright quads only, and so it has to test for null on its own.
                           if (t == nullptr)
                               return;
                           ApplyScissor();
                           ApplyBlendMode(mode);
                           const bool enlarged = part.right - part.left < dst.right - dst.left &&
                                                 part.bottom - part.top < dst.bottom - dst.top;
                           BindForDrawing(*t, enlarged, false);
                           const ZGLTexCoords c = TexCoordsOf(part, *t);
                           // Centre and half size of an inclusive rectangle: columns 10..19 have
                           // their centre at 14.5 and a half width of 5, which gives the edges 9.5
                           // and 19.5.
                           const double cx = (dst.left + dst.right) / 2.0, cy = (dst.top + dst.bottom) / 2.0;
                           const double hw = (dst.right - dst.left + 1) / 2.0, hh = (dst.bottom - dst.top + 1) / 2.0;
                           const double s = std::sin(double(angle)), co = std::cos(double(angle));
                           const auto corner = [&](double x, double y, double u, double v)
                           {
                               // Texture coordinates stay with their corner while the position
                               // turns. As y grows downwards, a point to the right of the centre
                               // moves up for a small positive angle.
                               gl::TexCoord(u, v);
                               gl::Vertex(float(cx + x * co + y * s), float(cy - x * s + y * co));
                           };
                           gl::Begin(gl::kQuads);
                           corner(-hw, -hh, c.uL, c.vT);
                           corner(hw, -hh, c.uR, c.vT);
                           corner(hw, hh, c.uR, c.vB);
                           corner(-hw, hh, c.uL, c.vB);
                           gl::End();
                           gl::BindTexture(0);
                       });
}

// Draws the part of the stretched image that lies between two rays from its centre, as a pie slice
// bounded by the rectangle. Angles are in radians from 0 to 2 pi: 0 points to the middle of the
// bottom edge, pi / 2 to the left, pi to the top and 3 pi / 2 to the right.
void ZDrawerOpenGL::StretchBltArc(const ZRect& dst, const ZBitmap& source, const ZRect& src, double angle1,
                                  double angle2, uint8_t alpha, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::StretchBltArc",
                       [&]
                       {
                           if (dst.IsEmpty() || src.IsEmpty())
                               return;
                           gl::Color(255, 255, 255, alpha);
                           ZRect part = src;
                           const ZOpenGLTexture* t = ZOpenGLTexture::Get(source, part, false);
                           if (t == nullptr)
                               return;
                           ApplyScissor();
                           ApplyBlendMode(mode);
                           // The order of the two angles does not matter; the slice runs from the
                           // smaller to the larger one. If they are practically equal, nothing is
                           // drawn.
                           const double a = std::min(angle1, angle2), b = std::max(angle1, angle2);
                           if (b - a < 1e-10)
                               return;
                           struct Ray
                           {
                               // Sine and cosine enlarged until the greater of the two is 1 in
                               // size, which puts the end of the ray on the border of a square
                               // instead of on a circle.
                               double s, c;
                               int32_t octant;
                           };
                           const auto rayOf = [](double angle)
                           {
                               double s = std::sin(angle), c = std::cos(angle);
                               // Close to a diagonal both become exactly 1 in size, so the ray
                               // meets the corner of the image no matter which of the two
                               // neighbouring octants rounding picks.
                               if (std::fabs(std::fabs(s) - std::fabs(c)) < 1e-8)
                               {
                                   s = s > 0 ? 1 : s < 0 ? -1 : 0;
                                   c = c > 0 ? 1 : c < 0 ? -1 : 0;
                               }
                               else if (std::fabs(s) < std::fabs(c))
                                   s /= std::max(std::fabs(c), 1e-10);
                               else
                                   c /= std::max(std::fabs(s), 1e-10);
                               // Eighths of a turn, counted from the middle of the bottom edge.
                               // The upper limit matters for a full turn: 2 pi would give 8, but
                               // as 7 it still ends on the bottom edge.
                               const auto octant =
                                   int32_t(std::clamp(std::floor(angle * 4 / std::numbers::pi), 0.0, 7.0));
                               return Ray{s, c, octant};
                           };
                           const bool enlarged = part.right - part.left < dst.right - dst.left &&
                                                 part.bottom - part.top < dst.bottom - dst.top;
                           BindForDrawing(*t, enlarged, false);
                           const ZGLTexCoords tc = TexCoordsOf(part, *t);
                           const double w = dst.right - dst.left, h = dst.bottom - dst.top;
                           const auto uAt = [&](double g) { return tc.uL + g * (tc.uR - tc.uL); };
                           const auto vAt = [&](double f) { return tc.vT + f * (tc.vB - tc.vT); };
                           // Emits the point where a ray leaves the rectangle. The octant names
                           // the edge: 1 and 2 left, 3 and 4 top, 5 and 6 right, 7 and 0 bottom. f
                           // is the share of the height and g the share of the width; angle 0
                           // gives f = 1 and g = 0.5, the middle of the bottom.
                           const auto border = [&](const Ray& r)
                           {
                               const double f = 0.5 + r.c / 2, g = 0.5 - r.s / 2;
                               switch (r.octant)
                               {
                               case 1:
                               case 2:
                                   gl::TexCoord(tc.uL, vAt(f));
                                   gl::Vertex(float(dst.left - 0.5), float(dst.top + f * h + 0.5));
                                   break;
                               case 3:
                               case 4:
                                   gl::TexCoord(uAt(g), tc.vT);
                                   gl::Vertex(float(dst.left + g * w - 0.5), float(dst.top - 0.5));
                                   break;
                               case 5:
                               case 6:
                                   gl::TexCoord(tc.uR, vAt(f));
                                   gl::Vertex(float(dst.right + 0.5), float(dst.top + f * h - 0.5));
                                   break;
                               default:
                                   gl::TexCoord(uAt(g), tc.vB);
                                   gl::Vertex(float(dst.left + g * w + 0.5), float(dst.bottom + 0.5));
                                   break;
                               }
                           };
                           // The points at which the octants end, as shares of width and height:
                           // entry 0 is the bottom left corner, 1 the middle of the left edge, 2
                           // the top left corner, and so on around.
                           static constexpr double kXf[8] = {0, 0, 0, 0.5, 1, 1, 1, 0.5};
                           static constexpr double kYf[8] = {1, 0.5, 0, 0, 0, 0.5, 1, 1};
                           // Pushes these points out by half a pixel to the outer edge of the
                           // border pixels, in line with the quads of the other blits.
                           static constexpr double kDx[8] = {-0.5, -0.5, -0.5, 0, 0.5, 0.5, 0.5, 0};
                           static constexpr double kDy[8] = {0.5, 0, -0.5, -0.5, -0.5, 0, 0.5, 0.5};
                           const Ray ra = rayOf(a), rb = rayOf(b);
                           gl::Begin(gl::kTriangleFan);
                           gl::TexCoord((tc.uL + tc.uR) / 2, (tc.vT + tc.vB) / 2);
                           gl::Vertex(float((dst.left + dst.right) / 2.0), float((dst.top + dst.bottom) / 2.0));
                           border(ra);
                           // Adds the corners and edge middles that the slice passes. From 0 to 3
                           // radians the octants are 0 and 3, so the fan takes the bottom left
                           // corner, the left middle and the top left corner before it ends on the
                           // top edge. Within one octant there are none, and the slice is a single
                           // triangle.
                           for (int32_t i = ra.octant; i < rb.octant; ++i)
                           {
                               gl::TexCoord(uAt(kXf[i]), vAt(kYf[i]));
                               gl::Vertex(float(dst.left + kXf[i] * w + kDx[i]), float(dst.top + kYf[i] * h + kDy[i]));
                           }
                           border(rb);
                           gl::End();
                           gl::BindTexture(0);
                       });
}

// The layout decides where the glyphs go and hands them to the painter, which sends them through
// AlphaMask with this colour and mode. Without a selected face nothing is drawn.
void ZDrawerOpenGL::AlignedTextOut(const ZGlyphLayout& font, const ZRect& rect, const ZString& text, ZTextFlags flags,
                                   const ZColor& color, ZBlendMode mode)
{
    ZContainExceptions("ZDrawerOpenGL::AlignedTextOut",
                       [&]
                       {
                           if (!font.HasSelectedFace())
                               return;
                           ZGLGlyphPainter painter(*this, color, mode);
                           font.LayOutGlyphs(rect, text, flags, painter);
                       });
}
