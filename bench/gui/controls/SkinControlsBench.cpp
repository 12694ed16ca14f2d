// The skinned controls' repaint in the software drawer beside cairo drawing the same images, arcs and bars into an
// image surface, interleaved in small alternating batches (the least time per call of each is kept). At the
// editor's 1x (the product's images at their half size, as the controls pick them): one knob repainted after a
// value change, painted alone and through the window system's repaint of only its dirty rectangle in a window
// holding the whole layout; and a full 1280 x 720 repaint of 20 knobs, 20 sliders, 40 value displays and 8
// switches (pictures), without the value displays' texts and with them (11-pixel Roboto from the same file on both
// sides, FreeType through cairo's font backend for cairo). Counters: nanoseconds per repaint of each and cairo /
// ours (above 1: ours is faster). cairo gets the images premultiplied, as it takes them. The program's data
// folders lie in a temporary root of its own; AUROVANE_BENCH_PICTURES=folder writes both sides' last layout frames
// there to look at.
#include "bench/ZBenchBatch.h"
#include "bench/ZBenchSandbox.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/controls/skin/ZSkinImage.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/controls/skin/ZSkinSlider.h"
#include "library/gui/controls/skin/ZSkinValueDisplay.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/gui/images/ZPNGFile.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/text/ZFont.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"
#include "library/runtime/ZModule.h"

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
// Before anything reaches a data folder (the value displays' font lookup scans the system's fonts).
const benchsandbox::Root theDataRoot;

constexpr ZColor kPanel(0xFF1C2026u);
constexpr double kScale = 0.5;
constexpr const char* kRoboto = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
// The value displays' text: 22 pixels at the skin's 2x (11 at 1x), right aligned 8 (4) pixels in.
constexpr int32_t kTextPx = 11;
constexpr const char* kDisplay = "<control image='ValueBackground' size='96,32' color='5C99D6' hl='1' "
                                 "fontheight='-22' fontlayout='right' fontshift='-8,0'/>";

ZString Text(const char* text) { return ZString(text, int32_t(std::char_traits<char>::length(text))); }

// The product's images, registered from their files.
struct Images
{
    Images()
    {
        for (const char* name : {"BlueKnobArcL", "BlueKnobBackgroundL", "BlueSliderBackgroundL", "BlueSliderHighlightL",
                                 "ValueBackground", "SwitchA"})
        {
            std::ifstream in(std::string(AUROVANE_SOURCE_ROOT) + "/product/images/" + name + ".zimg", std::ios::binary);
            files.push_back(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
            registry.RegisterImage(Text(name), files.back().data(), int32_t(files.back().size()));
        }
    }
    std::vector<std::vector<uint8_t>> files;
    ZImageRegistry registry;
};

Images& TheImages()
{
    static Images images;
    return images;
}

// A control placed in the layout, painted through a drawer at its position; or a child of a window's panel at its
// place there.
struct Placed
{
    ZControl* control = nullptr;
    ZPoint at;
};

struct Scene
{
    std::vector<Placed> placed;
    std::vector<std::unique_ptr<ZControl>> owned;  // the controls without a parent
    std::vector<std::unique_ptr<ZBoundDouble>> values;

    ZBoundDouble* Value(double v)
    {
        values.push_back(std::make_unique<ZBoundDouble>());
        values.back()->SetPosition(v);
        return values.back().get();
    }
};

template <class Control>
Control& Load(Scene& scene, const char* description, ZPoint at, ZBoundValue* value, ZControl* parent = nullptr)
{
    Control* control;
    if constexpr (std::is_same_v<Control, ZSkinImage>)
        control = new Control(parent, Text("c"));
    else
        control = new Control(parent, Text("c"), value, false);
    if (parent == nullptr)
        scene.owned.emplace_back(control);
    // The descriptions' apostrophes stand for quotation marks.
    std::string text = std::string("<layout>") + description + "</layout>";
    for (char& c : text)
        if (c == '\'')
            c = '"';
    ZMemoryStream source;
    source.AttachMemory(text.data(), int64_t(text.size()));
    ZXMLNode root;
    ZXMLDocument::Load(root, source);
    const ZXMLNode* layout = root.GetFirstChild();
    const ZXMLNode* element =
        layout != nullptr && layout->GetFirstChild() != nullptr ? layout->GetFirstChild() : layout;
    control->LoadFromXML(*element, &TheImages().registry);
    const ZPoint origin = parent != nullptr ? at : ZPoint{0, 0};
    control->SetBounds(origin.x, origin.y, int32_t(std::lrint(control->GetWidth() * kScale)),
                       int32_t(std::lrint(control->GetHeight() * kScale)));
    if constexpr (requires { control->SetScale(ZSkinScale{}); })
        control->SetScale(ZSkinScale{kScale, kScale});
    scene.placed.push_back(Placed{control, at});
    return *control;
}

void PaintPlaced(ZDrawer& drawer, const Placed& p)
{
    ZDrawerWithOffset at(drawer, p.at, ZPoint{p.control->GetWidth(), p.control->GetHeight()});
    at.SetClipRect(ZRect{0, 0, p.control->GetWidth() - 1, p.control->GetHeight() - 1});
    p.control->Paint(at, ZRect{0, 0, p.control->GetWidth() - 1, p.control->GetHeight() - 1});
}

// A cairo surface holding the image's variant for the width, premultiplied as cairo takes its pixels.
cairo_surface_t* SurfaceOf(const char* name, int32_t widthPx)
{
    ZImageList list;
    ZImageRegistry::FindImage(list, Text(name), &TheImages().registry, ZColorAdjustments(), ZString());
    const ZBitmap& b = *list.SelectForSize(widthPx, true);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.GetWidth(), b.GetHeight());
    cairo_surface_flush(s);
    const int32_t stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < b.GetHeight(); ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + size_t(y) * stride);
        for (int32_t x = 0; x < b.GetWidth(); ++x)
        {
            const uint32_t p = b.PixelAt(x, y), a = p >> 24;
            const auto times = [&](int shift) { return ((((p >> shift) & 255) * a + 127) / 255) << shift; };
            row[x] = (a << 24) | times(16) | times(8) | times(0);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

struct CairoImages
{
    cairo_surface_t* face = SurfaceOf("BlueKnobBackgroundL", 112);
    cairo_surface_t* arc = SurfaceOf("BlueKnobArcL", 112);
    cairo_surface_t* track = SurfaceOf("BlueSliderBackgroundL", 112);
    cairo_surface_t* lit = SurfaceOf("BlueSliderHighlightL", 112);
    cairo_surface_t* box = SurfaceOf("ValueBackground", 48);
    cairo_surface_t* sw = SurfaceOf("SwitchA", 32);
    ~CairoImages()
    {
        for (cairo_surface_t* s : {face, arc, track, lit, box, sw})
            cairo_surface_destroy(s);
    }
};

void CairoBlit(cairo_t* cr, cairo_surface_t* s, double x, double y)
{
    cairo_set_source_surface(cr, s, x, y);
    cairo_rectangle(cr, x, y, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_fill(cr);
}

// The knob as cairo draws it: the panel under it, the face, the arc image through a pie from straight down
// clockwise (on screen) to the value.
void CairoKnob(cairo_t* cr, const CairoImages& im, double x, double y, double v)
{
    cairo_set_source_rgb(cr, 0x1C / 255.0, 0x20 / 255.0, 0x26 / 255.0);
    cairo_rectangle(cr, x, y, 112, 112);
    cairo_fill(cr);
    CairoBlit(cr, im.face, x, y);
    if (v <= 0)
        return;
    cairo_save(cr);
    const double cx = x + 56, cy = y + 56;
    cairo_move_to(cr, cx, cy);
    // Straight down is pi / 2 in cairo's angles, which grow clockwise on screen (y points down).
    cairo_arc(cr, cx, cy, 80, std::numbers::pi / 2, std::numbers::pi / 2 + 2 * std::numbers::pi * v);
    cairo_close_path(cr);
    cairo_clip(cr);
    CairoBlit(cr, im.arc, x, y);
    cairo_restore(cr);
}

void CairoSlider(cairo_t* cr, const CairoImages& im, double x, double y, double v)
{
    CairoBlit(cr, im.track, x, y);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, std::round(v * 111) + 1, 16);
    cairo_clip(cr);
    CairoBlit(cr, im.lit, x, y);
    cairo_restore(cr);
}

void CairoDisplay(cairo_t* cr, const CairoImages& im, double x, double y, double v)
{
    CairoBlit(cr, im.box, x, y);
    cairo_set_source_rgba(cr, 0x5C / 255.0, 0x99 / 255.0, 0xD6 / 255.0, 52 / 255.0);
    cairo_rectangle(cr, x, y, std::round(v * 47) + 1, 16);
    cairo_fill(cr);
}

// The layout's places: a row of knobs, sliders and value displays in a grid, the switches along the top.
struct Layout
{
    std::vector<ZPoint> knobs, sliders, displays, switches;
    Layout()
    {
        for (int32_t i = 0; i < 20; ++i)
            knobs.push_back(ZPoint{16 + (i % 10) * 126, 80 + (i / 10) * 130});
        for (int32_t i = 0; i < 20; ++i)
            sliders.push_back(ZPoint{16 + (i % 5) * 250, 360 + (i / 5) * 40});
        for (int32_t i = 0; i < 40; ++i)
            displays.push_back(ZPoint{16 + (i % 20) * 62, 540 + (i / 20) * 30});
        for (int32_t i = 0; i < 8; ++i)
            switches.push_back(ZPoint{16 + i * 40, 8});
    }
};

// The layout's controls at their places (under parent when given), each value display showing its value's text in
// Roboto from the file when texts is set.
void BuildLayout(Scene& scene, const Layout& layout, bool texts, ZControl* parent = nullptr)
{
    for (size_t i = 0; i < layout.knobs.size(); ++i)
        Load<ZSkinKnob>(scene, "<control image='BlueKnobBackgroundL' imagearc='BlueKnobArcL' baseangle='0'/>",
                        layout.knobs[i], scene.Value(0.05 * double(i)), parent);
    for (size_t i = 0; i < layout.sliders.size(); ++i)
        Load<ZSkinSlider>(scene,
                          "<control size='224,32' imagebg='BlueSliderBackgroundL' "
                          "imagehighlight='BlueSliderHighlightL'/>",
                          layout.sliders[i], scene.Value(0.05 * double(i)), parent);
    for (size_t i = 0; i < layout.displays.size(); ++i)
    {
        auto& display =
            Load<ZSkinValueDisplay>(scene, kDisplay, layout.displays[i], scene.Value(0.025 * double(i)), parent);
        if (!texts)
            display.GetFontDescription().GetFont().Clear();
    }
    for (const ZPoint at : layout.switches)
        Load<ZSkinImage>(scene, "<control image='SwitchA'/>", at, nullptr, parent);
}

// The font engine over the program's data root, whose global Fonts folder holds Roboto alone (the face the
// displays' skin asks for, found by the product's own lookup).
struct FontEngine
{
    FontEngine()
    {
        const std::filesystem::path folder(ZModule::GetDataPath_Global(ZString("Fonts")).ToUTF8String());
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(kRoboto, folder / "Roboto-Regular.ttf",
                                   std::filesystem::copy_options::overwrite_existing);
        ZFont::InitLibrary();
    }
    ~FontEngine() { ZFont::DoneLibrary(); }
};

// cairo's text: the same Roboto file at the same pixel size through FreeType, right aligned as the displays do.
struct CairoText
{
    CairoText()
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, kRoboto, 0, &face);
        font = cairo_ft_font_face_create_for_ft_face(face, 0);
    }
    ~CairoText()
    {
        cairo_font_face_destroy(font);
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* font = nullptr;
};

void CairoDisplayText(cairo_t* cr, double x, double y, double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_set_source_rgb(cr, 0x5C / 255.0, 0x99 / 255.0, 0xD6 / 255.0);
    cairo_move_to(cr, std::round(x + 48 - 4 - extents.x_advance),
                  std::round(y + (16 + font.ascent - font.descent) / 2));
    cairo_show_text(cr, text);
}

// The whole layout as cairo draws it.
void CairoLayout(cairo_t* cr, const CairoImages& im, const Layout& layout, const CairoText* text)
{
    cairo_set_source_rgb(cr, 0x1C / 255.0, 0x20 / 255.0, 0x26 / 255.0);
    cairo_paint(cr);
    for (size_t i = 0; i < layout.knobs.size(); ++i)
        CairoKnob(cr, im, layout.knobs[i].x, layout.knobs[i].y, 0.05 * double(i));
    for (size_t i = 0; i < layout.sliders.size(); ++i)
        CairoSlider(cr, im, layout.sliders[i].x, layout.sliders[i].y, 0.05 * double(i));
    if (text != nullptr)
    {
        cairo_set_font_face(cr, text->font);
        cairo_set_font_size(cr, kTextPx);
    }
    for (size_t i = 0; i < layout.displays.size(); ++i)
    {
        CairoDisplay(cr, im, layout.displays[i].x, layout.displays[i].y, 0.025 * double(i));
        if (text != nullptr)
            CairoDisplayText(cr, layout.displays[i].x, layout.displays[i].y, 0.025 * double(i));
    }
    for (const ZPoint at : layout.switches)
        CairoBlit(cr, im.sw, at.x, at.y);
}

// Ours and the peer in alternating batches of the size; the least time per call of each.
template <class Ours, class Peer>
void Interleave(benchmark::State& state, int32_t batch, Ours ours, Peer peer)
{
    double oursNs = 1e300, peerNs = 1e300;
    int32_t round = 0;
    for (auto _ : state)
    {
        for (int32_t k = 0; k < 2; ++k)
        {
            if ((round + k) % 2 == 0)
                benchbatch::KeepLeast(oursNs, batch, ours);
            else
                benchbatch::KeepLeast(peerNs, batch, peer);
            benchmark::ClobberMemory();
        }
        ++round;
    }
    state.counters["ours_ns"] = oursNs;
    state.counters["cairo_ns"] = peerNs;
    state.counters["cairo_over_ours"] = peerNs / oursNs;
}

// A cairo context over a 1280 x 720 bitmap.
struct CairoScreen
{
    explicit CairoScreen(ZBitmap& screen)
        : surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(screen.GetPixels()),
                                                      CAIRO_FORMAT_ARGB32, screen.GetWidth(), screen.GetHeight(),
                                                      screen.GetWidth() * 4)),
          cr(cairo_create(surface))
    {
    }
    ~CairoScreen()
    {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    cairo_surface_t* surface;
    cairo_t* cr;
};

constexpr const char* kKnob = "<control image='BlueKnobBackgroundL' imagearc='BlueKnobArcL' baseangle='0'/>";

// A knob after each value change: ours sets the value and repaints, cairo draws the knob at the place with the same
// values on a screen of its own.
template <class Repaint>
void KnobAfterValueChanges(benchmark::State& state, ZBoundDouble& value, ZPoint at, Repaint repaint)
{
    ZBitmap screen;
    screen.SetSize(1280, 720);
    screen.Fill(kPanel);
    const CairoScreen peer(screen);
    const CairoImages im;
    double ours = 0.1, theirs = 0.1;
    const auto next = [](double& v) { return v = v > 0.9 ? 0.1 : v + 0.013; };
    Interleave(
        state, 20,
        [&]
        {
            value.SetPosition(next(ours));
            repaint();
        },
        [&] { CairoKnob(peer.cr, im, at.x, at.y, next(theirs)); });
}

void OneKnobAfterAValueChange(benchmark::State& state)
{
    ZBitmap screen;
    screen.SetSize(1280, 720);
    screen.Fill(kPanel);
    ZDrawerToZBitmap drawer(screen);
    Scene scene;
    ZBoundDouble value;
    Load<ZSkinKnob>(scene, kKnob, ZPoint{300, 200}, &value);
    KnobAfterValueChanges(state, value, ZPoint{300, 200},
                          [&]
                          {
                              drawer.FillRectangle(ZRect{300, 200, 411, 311}, kPanel, ZBlendMode::Copy);
                              PaintPlaced(drawer, scene.placed[0]);
                          });
}
BENCHMARK(OneKnobAfterAValueChange)->Unit(benchmark::kMicrosecond);

// The panel under a window's controls.
class Panel : public ZControl
{
public:
    explicit Panel(ZControl* parent) : ZControl(parent, ZString("panel")) {}
    void Paint(ZDrawer& drawer, const ZRect& area) const override
    {
        drawer.FillRectangle(area, kPanel, ZBlendMode::Copy);
    }
};

// The knob's value changes, the knob is invalidated and the next GUI tick repaints the dirty rectangle (the panel
// under it, then the knob) into the window's back buffer and presents it.
void OneKnobAfterAValueChangeInTheWindow(benchmark::State& state)
{
    const FontEngine fonts;
    ZWindows& root = ZWindows::Acquire();
    root.SetWindowSystem(std::make_unique<ZOffscreenWindowSystem>());
    auto* system = static_cast<ZOffscreenWindowSystem*>(root.GetWindowSystem());
    {
        ZControl window(nullptr, ZString("window"));
        window.SetRoot(&root);
        window.SetBounds(0, 0, 1280, 720);
        auto* panel = new Panel(&window);
        panel->SetBounds(0, 0, 1280, 720);
        Scene scene;
        const Layout layout;
        BuildLayout(scene, layout, false, panel);
        const uint64_t id = system->CreateWindowFor(window, ZNativeWindowOptions{});
        system->ShowNativeWindow(id, true);
        system->AdvanceClock(root.GetIntervalMs());
        ZControl& knob = *scene.placed[3].control;
        KnobAfterValueChanges(state, *scene.values[3], layout.knobs[3],
                              [&]
                              {
                                  knob.Invalidate();
                                  system->AdvanceClock(root.GetIntervalMs());
                              });
    }
    ZWindows::Release();
}
BENCHMARK(OneKnobAfterAValueChangeInTheWindow)->Unit(benchmark::kMicrosecond);

// Where AUROVANE_BENCH_PICTURES names a folder, the last frames of both sides, opaque, to look at.
void SavePictures(const std::string& name, const ZBitmap& ours, const ZBitmap& peer)
{
    const char* folder = std::getenv("AUROVANE_BENCH_PICTURES");
    if (folder == nullptr)
        return;
    for (const auto& [side, picture] : {std::pair{"ours", &ours}, std::pair{"cairo", &peer}})
    {
        ZBitmap opaque(*picture);
        opaque.SetAlphaAll(255);
        SavePNG(opaque, ZString::FromCString((std::string(folder) + "/" + name + "_" + side + ".png").c_str()));
    }
}

void FullLayout(benchmark::State& state, bool texts)
{
    const FontEngine fonts;
    {
        ZBitmap screen;
        screen.SetSize(1280, 720);
        ZDrawerToZBitmap drawer(screen);
        Scene scene;
        const Layout layout;
        BuildLayout(scene, layout, texts);
        ZBitmap peerScreen;
        peerScreen.SetSize(1280, 720);
        const CairoScreen peer(peerScreen);
        const CairoImages im;
        const CairoText text;
        Interleave(
            state, 2,
            [&]
            {
                drawer.FillRectangle(ZRect{0, 0, 1279, 719}, kPanel, ZBlendMode::Copy);
                for (const Placed& p : scene.placed)
                    PaintPlaced(drawer, p);
            },
            [&] { CairoLayout(peer.cr, im, layout, texts ? &text : nullptr); });
        cairo_surface_flush(peer.surface);
        SavePictures(texts ? "skin_layout_texts" : "skin_layout", screen, peerScreen);
    }
}

void FullLayoutRepaint(benchmark::State& state) { FullLayout(state, false); }
BENCHMARK(FullLayoutRepaint)->Unit(benchmark::kMillisecond);

void FullLayoutRepaintWithTexts(benchmark::State& state) { FullLayout(state, true); }
BENCHMARK(FullLayoutRepaintWithTexts)->Unit(benchmark::kMillisecond);
}  // namespace
