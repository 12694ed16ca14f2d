// One frame of an editor-sized window (1200 x 800: a background picture, panels, 48 knobs with their arcs,
// six 300-point graphs, labels of glyph masks and grid lines) drawn and shown through the OpenGL drawer (Mesa's
// GLX in a private Xvfb server) beside the software drawer (drawn into the back buffer and put into the same kind
// of window). The two run interleaved in small batches; each keeps its least time per frame. Both include
// presenting the frame and waiting for the server, which is what the user waits for.
#include "bench/ZBenchBatch.h"
#include "library/gui/draw/ZAlphaMask.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/gl/ZDrawerOpenGL.h"
#include "platform/x11/ZX11Connection.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr int32_t kWidth = 1200;
constexpr int32_t kHeight = 800;

// Fixed glyph masks in place of a font, so both drawers receive identical coverage and no font
// rasterising enters the timing.
class BenchGlyphs final : public ZGlyphLayout
{
public:
    BenchGlyphs()
    {
        for (int32_t c = 0; c < 128; ++c)
        {
            // The remainder is 0 to 4, so coverage runs from 0 to 240 in steps of 60 and fits a
            // byte. For c = 65, x = 1, y = 0 it is 468 % 5 = 3, giving 180.
            masks_[size_t(c)].SetSize(7, 11);
            for (int32_t y = 0; y < 11; ++y)
                for (int32_t x = 0; x < 7; ++x)
                    masks_[size_t(c)].CoverageAt(x, y) = uint8_t(((c * 7 + x * 13 + y * 5) % 5) * 60);
        }
    }
    bool HasSelectedFace() const override { return true; }
    void LayOutGlyphs(const ZRect& rect, const ZString& text, ZTextFlags, ZGlyphSink& sink) const override
    {
        // The & 127 keeps the index inside the 128 masks for any character. Glyphs are 7 wide and
        // advance by 8, which leaves a one-pixel gap; only the rectangle's left and top are used,
        // so long text is not cut here.
        for (int32_t i = 0; i < text.Length(); ++i)
            sink.OnGlyph(masks_[size_t(text[i] & 127)], rect.left + 8 * i, rect.top);
    }

private:
    std::array<ZAlphaMask, 128> masks_;
};

// Holds the inputs of the frame, built once before timing. Draw takes the drawer's base type, so
// both sides run exactly the same calls.
struct EditorScene
{
    ZBitmap background{600, 400};
    ZBitmap knob{48, 48};
    BenchGlyphs glyphs;
    std::array<ZArray<ZPointF>, 6> curves;

    EditorScene()
    {
        // Each channel must stay below 256 or it would carry into its neighbour: red ends at 20 +
        // 599 / 20 = 49 and green at 24 + 399 / 16 = 48.
        for (int32_t y = 0; y < 400; ++y)
            for (int32_t x = 0; x < 600; ++x)
                background.PixelAt(x, y) = 0xFF000000u | uint32_t(20 + x / 20) << 16 | uint32_t(24 + y / 16) << 8 | 40;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 48; ++x)
                knob.PixelAt(x, y) = 0xFF000000u | uint32_t(x * 5) << 16 | uint32_t(y * 5) << 8 | 200;
        // Graphs lie in three columns and two rows, one point per pixel. Graph 4 starts at x = 20
        // + 390 = 410 around y = 560 + 120 = 680, and the divisor 9 + g gives each its own
        // wavelength.
        for (int32_t g = 0; g < 6; ++g)
            for (int32_t i = 0; i < 300; ++i)
                curves[size_t(g)].Add(
                    ZPointF{double(20 + (g % 3) * 390 + i), 560 + (g / 3) * 120 + 30 * std::sin(i / (9.0 + g))});
    }

    void Draw(ZDrawer& d)
    {
        // Covers the whole frame in Copy mode, which replaces the previous frame's pixels; the
        // translucent shapes below would otherwise build up in the reused back buffer. Rectangles
        // include their last pixel, hence the - 1.
        d.StretchBlt(ZRect{0, 0, kWidth - 1, kHeight - 1}, background, ZRect{0, 0, 599, 399}, 255, ZBlendMode::Copy);
        for (int32_t p = 0; p < 12; ++p)
        {
            // Six panels per row: panel 7 has column 1 and row 1, so its left is 208 and its top
            // 260.
            const ZRect panel{10 + (p % 6) * 198, 10 + (p / 6) * 250, 10 + (p % 6) * 198 + 188,
                              10 + (p / 6) * 250 + 240};
            d.FillRoundRectangle(panel, 8, ZColor(0xC0303844u), ZBlendMode::AlphaBlend);
            d.Rectangle(panel, ZColor(0xFF58606Cu), ZBlendMode::AlphaBlend);
            d.AlignedTextOut(glyphs, ZRect{panel.left + 8, panel.top + 6, panel.right, panel.top + 20},
                             ZString("Early reflections"), ZTextFlags::None, ZColor(0xFFE0E4E8u),
                             ZBlendMode::AlphaBlend);
        }
        for (int32_t k = 0; k < 48; ++k)
        {
            const ZPoint c{60 + (k % 12) * 96, 90 + (k / 12) * 120};
            d.FillCircle(c, 22, ZColor(0xFF404854u), ZBlendMode::AlphaBlend);
            // Source and destination are both 48 x 48, so nothing is scaled. The arc grows with k,
            // from empty at knob 0 to 0.6 .. 5.3 at knob 47.
            d.StretchBltArc(ZRect{c.x - 24, c.y - 24, c.x + 23, c.y + 23}, knob, ZRect{0, 0, 47, 47}, 0.6,
                            0.6 + 0.1 * k, 255, ZBlendMode::AlphaBlend);
            d.Circle(c, 24, ZColor(0xFF8890A0u), ZBlendMode::AlphaBlend);
            d.AlignedTextOut(glyphs, ZRect{c.x - 20, c.y + 30, c.x + 40, c.y + 42}, ZString("1.25 s"), ZTextFlags::None,
                             ZColor(0xFFC0C8D0u), ZBlendMode::AlphaBlend);
        }
        ZSolidColorSource fill(ZColor(0x804080F0u), ZColor(0x804080F0u));
        for (auto& curve : curves)
        {
            // Since sin(0) is 0, the first point lies on the graph's middle line. The fill's base
            // 40 below it stays under the whole wave, whose swing is 30: for graph 0, base 600
            // against a lowest point of at most 590.
            d.PaintHorizontalGraph(curve, int32_t(curve[0].y) + 40, fill, ZBlendMode::AlphaBlend, ZPoint{0, 0});
            d.PaintHorizontalPolyLine(curve, ZPen{ZColor(0xFFFFFFFFu), 1, ZBlendMode::AlphaBlend}, ZPoint{0, 0});
        }
        for (int32_t i = 0; i < 100; ++i)
            d.LineF(ZPointF{10.0 + i * 11.8, 520}, ZPointF{10.0 + i * 11.8, 790},
                    ZPen{ZColor(0x40FFFFFFu), 1, ZBlendMode::AlphaBlend});
    }
};

void BM_EditorFrameOpenGLVersusSoftware(benchmark::State& state)
{
    // Declared before the connection, so it is destroyed after it, on the early returns too.
    platform::ZX11TestServer server;
    std::string error;
    if (!server.Start(error))
    {
        state.SkipWithError(("no X server: " + error).c_str());
        return;
    }
    platform::ZX11Connection connection;
    if (!connection.Open(server.GetDisplayName(), error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    platform::ZX11WindowSpec spec;
    spec.widthPx = kWidth;
    spec.heightPx = kHeight;
    const uint64_t glWindow = connection.CreateWindow(spec);
    const uint64_t softwareWindow = connection.CreateWindow(spec);
    connection.ShowWindow(glWindow, true);
    connection.ShowWindow(softwareWindow, true);
    // The drawer receives just a display name and a window number, so the server must have handled
    // the window requests before Initialize uses them.
    connection.Sync();
    {
        // This block ends the drawer's life before ShutdownGlobal and before the connection to its
        // window closes.
        ZDrawerOpenGL gl;
        if (!gl.Initialize(server.GetDisplayName(), glWindow))
        {
            state.SkipWithError(gl.GetLastError().ToUTF8String().c_str());
            return;
        }
        gl.SetupSurface(true, kWidth, kHeight);
        ZBitmap backBuffer(kWidth, kHeight);
        ZDrawerToZBitmap software(backBuffer);
        EditorScene scene;
        const auto glFrame = [&]
        {
            gl.BeginFrame(kWidth, kHeight);
            scene.Draw(gl);
            gl.EndFrame();
            // Waits for the server inside the timed frame, as connection.Sync does for the
            // software side; without it only the queuing of commands might be measured.
            ZDrawerOpenGL::SyncDisplay();
        };
        const auto softwareFrame = [&]
        {
            scene.Draw(software);
            connection.PutImage(softwareWindow, backBuffer.GetPixels(), kWidth, kHeight, 0, 0, kWidth, kHeight);
            connection.Sync();
        };
        glFrame();  // uploads the pictures once
        softwareFrame();
        double glLeast = std::numeric_limits<double>::infinity();
        double softwareLeast = glLeast;
        // Each iteration times both drawers, so the framework's own time column covers the two
        // together; the separate results are in the counters.
        for (auto _ : state)
        {
            benchbatch::KeepLeast(glLeast, 2, glFrame);
            benchbatch::KeepLeast(softwareLeast, 2, softwareFrame);
        }
        // The least times are in nanoseconds: 3,200,000 becomes 3.2 ms. In the ratio below, a
        // value above 1 means OpenGL was faster.
        state.counters["gl_ms"] = glLeast / 1e6;
        state.counters["software_ms"] = softwareLeast / 1e6;
        state.counters["software_over_gl"] = softwareLeast / glLeast;
    }
    ZDrawerOpenGL::ShutdownGlobal();
    connection.Close();
}
BENCHMARK(BM_EditorFrameOpenGLVersusSoftware)->Unit(benchmark::kMillisecond)->Iterations(20);
}  // namespace
