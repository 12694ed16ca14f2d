// The OpenGL drawer's textures and frame state: uploads follow the bitmaps' changed flag, sub-textures stay
// sorted, padding without exact-size textures, deferred deletion drains at the next frame and when the window's
// context goes, and the scissor and clipping rules. Under the same private Xvfb server as the drawer tests.
#include "library/gui/draw/gl/ZOpenGLTexture.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "tests/gui/draw/gl/ZGLTestSupport.h"

#include <cmath>
#include <numbers>

using namespace gl_test;

namespace gl_texture_test
{
// Restores the process-wide texture sizing after a test changed it.
struct TextureSizingGuard
{
    // The initialiser reads the setting when the guard is constructed, so the guard has to be
    // declared before the test writes to AnySizeTextures(). The destructor then puts the value
    // back on every way out of the test, including the early return of a failed ASSERT.
    bool any = ZOpenGLTexture::AnySizeTextures();
    ~TextureSizingGuard() { ZOpenGLTexture::AnySizeTextures() = any; }
};

TEST_F(GLTest, ABitmapUploadsOnceUntilItChanges)
{
    const uint64_t window = MakeWindow(64, 64);
    GL_DRAWER_OR_SKIP(drawer, window, true, 64, 64);
    drawer->BeginFrame(64, 64);
    // Rectangles include their right and bottom edges, so a width of 0 gives right = -1. Such a
    // bitmap gets no texture, and Get answers null.
    ZBitmap empty(0, 10);
    ZRect whole{0, 0, -1, 9};
    EXPECT_EQ(ZOpenGLTexture::Get(empty, whole, false), nullptr);

    ZBitmap bitmap(16, 16);
    bitmap.Fill(ZColor(0xFF336699u));
    // The count is shared by the whole process and earlier tests have raised it, so the checks
    // below compare against this starting value.
    const int32_t before = ZOpenGLTexture::GetUploadCount();
    ZRect dst{0, 0, 15, 15};
    drawer->BitBlt(dst, bitmap, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
    drawer->BitBltByValue(ZRect{20, 0, 35, 15}, bitmap, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
    // Two draws cost one upload: the first blit uploads the bitmap, and the second finds it
    // unchanged and reuses the texture.
    EXPECT_EQ(ZOpenGLTexture::GetUploadCount(), before + 1);

    // A repeated part is a sub-texture of its own, kept until the bitmap changes.
    drawer->PatBlt(ZRect{0, 20, 40, 40}, bitmap, ZRect{2, 2, 5, 5}, 255, ZBlendMode::AlphaBlend);
    // The bitmap itself carries its texture. The 4 x 4 part {2, 2, 5, 5} hangs below that texture
    // as a sub-texture and accounts for the second upload.
    auto* descriptor = static_cast<ZOpenGLTexture*>(bitmap.GetTexture());
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->GetSubTextures().size(), 1u);
    EXPECT_EQ(ZOpenGLTexture::GetUploadCount(), before + 2);
    // Changing the pixels only sets the flag; the next draw does the work. It uploads the whole
    // image once (before + 3), drops the outdated sub-texture and clears the flag. The descriptor
    // pointer is read again afterwards, so the upload has to refill the same object and not
    // replace it.
    bitmap.Fill(ZColor(0xFF996633u));
    EXPECT_TRUE(bitmap.IsChanged());
    drawer->BitBltByValue(ZRect{0, 0, 15, 15}, bitmap, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
    EXPECT_EQ(ZOpenGLTexture::GetUploadCount(), before + 3);
    EXPECT_TRUE(descriptor->GetSubTextures().empty());
    EXPECT_FALSE(bitmap.IsChanged());
    drawer->EndFrame();
}

TEST_F(GLTest, ByReferenceBlitsShortenTheDestinationToTheSource)
{
    const uint64_t window = MakeWindow(256, 256);
    GL_DRAWER_OR_SKIP(drawer, window, true, 256, 256);
    drawer->BeginFrame(256, 256);
    ZBitmap bitmap(16, 16);
    ZRect dst{100, 100, 199, 199};
    drawer->BitBlt(dst, bitmap, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
    // BitBlt writes the area it really covers back into the caller's rectangle: 16 source pixels
    // from 100 on end at 100 + 16 - 1 = 115, as the edges are inclusive.
    EXPECT_EQ(dst, (ZRect{100, 100, 115, 115}));
    ZRect unchanged{100, 100, 199, 199};
    drawer->BitBltByValue(unchanged, bitmap, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
    EXPECT_EQ(unchanged, (ZRect{100, 100, 199, 199}));
    drawer->EndFrame();
}

TEST_F(GLTest, WithoutExactSizesTexturesArePaddedToPowersOfTwo)
{
    const uint64_t window = MakeWindow(64, 64);
    GL_DRAWER_OR_SKIP(drawer, window, true, 64, 64);
    // Declared ahead of the switch below, so that later tests get the former sizing back.
    TextureSizingGuard guard;
    drawer->BeginFrame(64, 64);
    ZOpenGLTexture::AnySizeTextures() = false;
    ZBitmap wide(100, 3);
    ZOpenGLTexture* t = ZOpenGLTexture::CreateTexture(wide, false);
    ASSERT_NE(t, nullptr);
    // Each side grows to the next power of two, 100 to 128 and 3 to 4. The scales tell which share
    // of the texture holds the image, here 0.78125 across and 0.75 down, so that drawing doesn't
    // reach into the padding.
    EXPECT_EQ(t->GetTextureWidth(), 128);
    EXPECT_EQ(t->GetTextureHeight(), 4);
    EXPECT_DOUBLE_EQ(t->GetUScale(), 100.0 / 128);
    EXPECT_DOUBLE_EQ(t->GetVScale(), 3.0 / 4);
    ZBitmap tiled(100, 3);
    ZOpenGLTexture* r = ZOpenGLTexture::CreateTexture(tiled, true);
    ASSERT_NE(r, nullptr);
    // A repeated texture wraps at coordinate 1.0, so the image has to fill it completely; padding
    // would show up as gaps between the tiles. Hence both scales are 1.
    EXPECT_DOUBLE_EQ(r->GetUScale(), 1.0);
    EXPECT_DOUBLE_EQ(r->GetVScale(), 1.0);
    ZAlphaMask dot;
    dot.SetSize(1, 1);
    dot.Fill(200);
    ZOpenGLTexture* m = ZOpenGLTexture::GetAlphaMask(dot);
    ASSERT_NE(m, nullptr);
    // 1 is already a power of two, so the 4 x 4 result comes from a smallest side of 4 and not
    // from the rounding.
    EXPECT_EQ(m->GetTextureWidth(), 4);
    EXPECT_EQ(m->GetTextureHeight(), 4);
    drawer->EndFrame();
}

TEST_F(GLTest, SubTexturesStayInKeyOrder)
{
    const uint64_t window = MakeWindow(64, 64);
    GL_DRAWER_OR_SKIP(drawer, window, true, 64, 64);
    drawer->BeginFrame(64, 64);
    std::vector<ZOpenGLTexture*> list;
    // The first two arguments are the first and last index to search, both inclusive. 0 to -1 is
    // therefore an empty range, and -1 is the answer for a key that isn't found.
    EXPECT_EQ(ZOpenGLTexture::FindInCache(0, -1, list, ZRect{0, 0, 0, 0}), -1);
    ZBitmap bitmap(64, 64);
    // Repeated parts in scrambled order, more than seven of them (the bisecting insertion).
    const ZRect keys[] = {{0, 5, 9, 9}, {1, 0, 1, 0}, {0, 4, 50, 50}, {3, 3, 8, 8}, {0, 5, 9, 10},
                          {2, 0, 4, 4}, {0, 0, 1, 1}, {5, 5, 6, 6},   {1, 1, 2, 2}, {0, 4, 9, 9}};
    for (const ZRect& key : keys)
    {
        ZRect src = key;
        ASSERT_NE(ZOpenGLTexture::Get(bitmap, src, true), nullptr);
    }
    const auto& subs = static_cast<ZOpenGLTexture*>(bitmap.GetTexture())->GetSubTextures();
    // Ten different keys make ten entries. Rectangles that share left and top, such as {0, 5, 9,
    // 9} and {0, 5, 9, 10}, must not be taken for the same part.
    ASSERT_EQ(subs.size(), 10u);
    for (size_t i = 1; i < subs.size(); ++i)
        EXPECT_TRUE(ZOpenGLTextureCache::KeyLess(subs[i - 1]->GetKey(), subs[i]->GetKey())) << i;
    // Left decides before top. In the next check left is equal and top decides, 4 before 5,
    // although the right and bottom edges of the first key are larger.
    EXPECT_TRUE(ZOpenGLTextureCache::KeyLess(ZRect{0, 5, 9, 9}, ZRect{1, 0, 0, 0}));
    EXPECT_TRUE(ZOpenGLTextureCache::KeyLess(ZRect{0, 4, 50, 50}, ZRect{0, 5, 9, 9}));
    for (const ZRect& key : keys)
        EXPECT_GE(ZOpenGLTexture::FindInCache(0, int32_t(subs.size()) - 1, subs, key), 0);
    drawer->EndFrame();
}

TEST_F(GLTest, ReleasedTexturesAreDeletedAtTheNextFrameAndWhenTheWindowGoes)
{
    const uint64_t window = MakeWindow(64, 64);
    GL_DRAWER_OR_SKIP(drawer, window, true, 64, 64);
    drawer->BeginFrame(64, 64);
    {
        ZBitmap bitmap(8, 8);
        drawer->BitBltByValue(ZRect{0, 0, 7, 7}, bitmap, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
        // The absolute 0 can be expected because BeginFrame above has already drained whatever
        // earlier tests left in the process-wide queue.
        EXPECT_EQ(ZOpenGLTexture::GetPendingCount(), 0);
    }
    // The bitmap's destructor only queues its texture. GL can delete a texture only while a
    // context is current, which a bitmap going out of scope can't count on.
    EXPECT_EQ(ZOpenGLTexture::GetPendingCount(), 1);
    drawer->EndFrame();
    drawer->BeginFrame(64, 64);
    EXPECT_EQ(ZOpenGLTexture::GetPendingCount(), 0);
    {
        ZBitmap bitmap(8, 8);
        drawer->BitBltByValue(ZRect{0, 0, 7, 7}, bitmap, ZPoint{0, 0}, 255, ZBlendMode::AlphaBlend);
    }
    drawer->EndFrame();
    // EndFrame doesn't drain the queue, so the texture released during this frame is still waiting
    // here.
    EXPECT_EQ(ZOpenGLTexture::GetPendingCount(), 1);
    // No further frame will come for this window, so the queue has to be emptied while the context
    // still exists.
    drawer->ReleaseWindowContext();
    EXPECT_EQ(ZOpenGLTexture::GetPendingCount(), 0);
    EXPECT_FALSE(drawer->HasWindowContext());
}

TEST_F(GLTest, TheScissorFollowsTheClipRectangleLazily)
{
    const uint64_t window = MakeWindow(200, 200);
    GL_DRAWER_OR_SKIP(drawer, window, false, 100, 100);
    // The size is given in logical units with a scale of 2 on each axis, so the drawer reports 200
    // pixels of width.
    drawer->BeginFrame(100, 100, 2.0, 2.0);
    EXPECT_EQ(drawer->GetWidth(), 200);
    EXPECT_FALSE(drawer->IsScissorDirty());
    drawer->SetClipRect(drawer->GetClipRect());
    EXPECT_FALSE(drawer->IsScissorDirty());
    drawer->SetClipRect(ZRect{10, 10, 19, 19});
    EXPECT_TRUE(drawer->IsScissorDirty());
    // The box is x, y, width, height in pixels, with y counted from the bottom as GL does. The
    // inclusive edges are scaled first: 10 becomes 20 and 19 becomes 38, so each side is 38 - 20 +
    // 1 = 19, and y is 200 - 1 - 38 = 161.
    EXPECT_EQ(drawer->ComputeScissor(), (std::array<int32_t, 4>{20, 161, 19, 19}));
    // Drawing is what applies a pending scissor; SetClipRect only marks it.
    drawer->SetPixel(ZPoint{12, 12}, ZColor(0xFFFFFFFFu));
    EXPECT_FALSE(drawer->IsScissorDirty());
    // An empty clip gives an empty box, never a negative size that would keep the old one.
    drawer->SetClipRect(ZRect{0, 0, -1, -1});
    // With the scale of 2 the right edge -1 becomes -2, and -2 - 0 + 1 would be -1, so the size
    // has to be limited to 0.
    const auto box = drawer->ComputeScissor();
    EXPECT_EQ(box[2], 0);
    EXPECT_EQ(box[3], 0);
    drawer->EndFrame();
}

TEST_F(GLTest, TheFramebufferKeepsFramesUntilTheWindowResizes)
{
    const uint64_t window = MakeWindow(100, 50);
    GL_DRAWER_OR_SKIP(drawer, window, true, 100, 50);
    ASSERT_TRUE(drawer->HasFramebuffer());
    // BeginFrame returns whether everything must be repainted. MakeDrawer has already set the
    // surface up at 100 x 50, so even the first frame is no change of size.
    EXPECT_FALSE(drawer->BeginFrame(100, 50));  // the same size: only dirty controls are painted
    drawer->EndFrame();
    EXPECT_TRUE(drawer->BeginFrame(120, 60));  // a new size: one whole repaint
    drawer->EndFrame();
    EXPECT_FALSE(drawer->BeginFrame(120, 60));
    drawer->EndFrame();
    // The macro uses its window argument once, so MakeWindow runs once here. The first drawer
    // stays alive beside this one until TearDown.
    GL_DRAWER_OR_SKIP(direct, MakeWindow(100, 50), false, 100, 50);
    EXPECT_FALSE(direct->HasFramebuffer());
    EXPECT_TRUE(direct->BeginFrame(100, 50));  // without a framebuffer every frame is whole
    direct->EndFrame();
}

TEST_F(GLTest, AFailedStartSaysWhy)
{
    ZDrawerOpenGL drawer;
    EXPECT_FALSE(drawer.Initialize(":no-such-display", 1));
    // rfind with position 0 tests for a prefix; the text after it depends on the cause and is left
    // open.
    EXPECT_EQ(drawer.GetLastError().ToUTF8String().rfind("Error opening OpenGL library. ", 0), 0u);
    EXPECT_FALSE(drawer.HasWindowContext());
}

// Pure geometry, no context needed.
TEST(GLGeometry, TheQuarterArcLiesStrictlyInsideTheQuadrant)
{
    ZDrawerOpenGL drawer;
    drawer.ComputeQuarterArc(10, 3, false);
    for (int32_t i = 0; i < 3; ++i)
    {
        // Three points cut the quarter into four equal steps of 22.5 degrees. The end points at 0
        // and 90 degrees are left out, so the first point is about (3.83, 9.24).
        const double angle = (i + 1) * (std::numbers::pi / 2) / 4;
        EXPECT_NEAR(drawer.GetArcP()[i], 10 * std::sin(angle), 1e-12);
        EXPECT_NEAR(drawer.GetArcQ()[i], 10 * std::cos(angle), 1e-12);
    }
    drawer.ComputeQuarterArc(10, 3, true);
    // With the flag set, distances run from the corner of the enclosing square and the two axes
    // change roles: P is 10 - 9.24 = 0.76 and Q is 10 - 3.83 = 6.17.
    EXPECT_NEAR(drawer.GetArcP()[0], 10 - 10 * std::cos(std::numbers::pi / 8), 1e-12);
    EXPECT_NEAR(drawer.GetArcQ()[0], 10 - 10 * std::sin(std::numbers::pi / 8), 1e-12);
}

TEST(GLGeometry, APolylineThatTurnsBackKeepsTheIncomingNormal)
{
    ZArray<ZPointF> points;
    points.Add(ZPointF{0, 0});
    points.Add(ZPointF{10, 0});
    points.Add(ZPointF{0, 0});
    ZPolylineNormals normals;
    normals.Compute(points, 2.0);
    ASSERT_EQ(normals.GetCount(), 3);
    EXPECT_NEAR(normals[0].x, 0, 1e-12);
    EXPECT_NEAR(normals[0].y, 2, 1e-12);  // a segment to the right: normal down
    // The normals of the two segments, (0, 2) and (0, -2), cancel out here. Their sum has no
    // direction to scale to the wanted length, so the incoming one is used.
    EXPECT_NEAR(normals[1].y, 2, 1e-12);  // the turning point keeps it
    EXPECT_NEAR(normals[2].y, -2, 1e-12);
    ZArray<ZPointF> corner;
    corner.Add(ZPointF{0, 0});
    corner.Add(ZPointF{10, 0});
    corner.Add(ZPointF{10, 10});
    normals.Compute(corner, 1.0);
    // The segment normals (0, 1) and (-1, 0) add up to (-1, 1), which is brought back to length 1:
    // about (-0.71, 0.71). The joint is not lengthened into a mitre.
    EXPECT_NEAR(normals[1].x, -std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(normals[1].y, std::sqrt(0.5), 1e-12);
}

TEST(GLGeometry, TheRoundedMaskIsSymmetricWithSolidMiddle)
{
    for (const int32_t r : {1, 4, 10, 64})
    {
        ZAlphaMask mask;
        mask.SetSize(2 * r, 2 * r);
        mask.Fill(0);
        mask.FillRoundRect(ZRect{0, 0, 2 * r - 1, 2 * r - 1}, r, 255);
        for (int32_t y = 0; y < 2 * r; ++y)
            for (int32_t x = 0; x < 2 * r; ++x)
            {
                ASSERT_EQ(mask.CoverageAt(x, y), mask.CoverageAt(2 * r - 1 - x, y)) << r << " " << x << " " << y;
                ASSERT_EQ(mask.CoverageAt(x, y), mask.CoverageAt(x, 2 * r - 1 - y)) << r << " " << x << " " << y;
            }
        EXPECT_EQ(mask.CoverageAt(r, r), 255) << r;
        EXPECT_EQ(mask.CoverageAt(r, 0), 255) << r;
        // For r = 1 the mask is 2 x 2, and the solid pixel (1, 1) mirrors onto (0, 0), so a faint
        // corner is possible only with larger radii.
        if (r >= 4)
        {
            EXPECT_LT(mask.CoverageAt(0, 0), 64) << r;
        }
    }
    // The radius is limited to half the smaller side.
    ZAlphaMask thin;
    thin.SetSize(9, 30);
    thin.Fill(0);
    thin.FillRoundRect(ZRect{0, 0, 8, 29}, 10, 255);
    EXPECT_EQ(thin.CoverageAt(4, 15), 255);
    // Row 15 lies on the straight part of the side, below the limited corner arc, so the very edge
    // is fully covered.
    EXPECT_EQ(thin.CoverageAt(0, 15), 255);
    EXPECT_LT(thin.CoverageAt(0, 0), 128);
}
}  // namespace gl_texture_test

namespace gl_texture_test
{
// The paint context's answers, recorded.
class ZAnsweringDrawer final : public ZDrawerToZBitmap
{
public:
    explicit ZAnsweringDrawer(ZBitmap& target) : ZDrawerToZBitmap(target) {}
    // The answers differ from the neutral ones of a drawer without an inner drawer, so a forwarded
    // query can be told by its value.
    int32_t GetMetric(int32_t index) override { return 1000 + index; }
    ZColor GetColor(int32_t index) override { return ZColor(0xFF000000u | uint32_t(index)); }
    double ScaleX(double value) override { return value * 2; }
    ZControlState GetControlState() override { return state_; }
    void SetControlState(ZControlState state) override { state_ = state; }

private:
    ZControlState state_ = ZControlState::None;
};

TEST(GLGeometry, StyleQueriesGoToTheInnerDrawer)
{
    ZDrawerOpenGL drawer;
    // Without an inner drawer the surface answers neutrally.
    EXPECT_EQ(drawer.GetMetric(3), 0);
    EXPECT_EQ(drawer.GetFont(ZFontSlot::Control), nullptr);
    EXPECT_EQ(drawer.ScaleY(5.0), 5.0);
    ZBitmap target(4, 4);
    ZAnsweringDrawer inner(target);
    drawer.SetInnerDrawer(&inner);
    EXPECT_EQ(drawer.GetMetric(3), 1003);
    EXPECT_EQ(drawer.GetColor(7), ZColor(0xFF000007u));
    EXPECT_EQ(drawer.ScaleX(5.0), 10.0);
    drawer.SetControlState(ZControlState::Hovered);
    EXPECT_EQ(drawer.GetControlState(), ZControlState::Hovered);
    // Before any frame the surface has no size.
    EXPECT_EQ(drawer.GetWidth(), 0);
    EXPECT_EQ(drawer.GetHeight(), 0);
}
}  // namespace gl_texture_test
