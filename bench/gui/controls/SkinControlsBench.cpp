// The skinned controls' repaint in the software drawer beside cairo drawing the same images, arcs and bars into an
// image surface, interleaved in small alternating batches (the least time per call of each is kept). Two scenes at
// the editor's 1x (the product's images at their half size, as the controls pick them): one knob repainted after a
// value change, and a full 1280 x 720 repaint of 20 knobs, 20 sliders, 40 value displays and 8 switches (pictures).
// Counters: nanoseconds per repaint of each and cairo / ours (above 1: ours is faster). The value displays' texts
// are left out of both (text is measured in bench/gui/text). cairo takes premultiplied pixels; the images' bytes are
// handed over as they are, which changes only what the edge pixels mean.
#include "bench/ZBenchBatch.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/controls/skin/ZSkinImage.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/controls/skin/ZSkinSlider.h"
#include "library/gui/controls/skin/ZSkinValueDisplay.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr ZColor kPanel(0xFF1C2026u);
constexpr double kScale = 0.5;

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

// A control placed in the layout, painted through a drawer at its position.
struct Placed
{
    std::unique_ptr<ZControl> control;
    ZPoint at;
};

template <class Control>
Control& Load(std::vector<Placed>& scene, const char* description, ZPoint at, ZBoundValue* value)
{
    std::unique_ptr<Control> control;
    if constexpr (std::is_same_v<Control, ZSkinImage>)
        control = std::make_unique<Control>(nullptr, Text("c"));
    else
        control = std::make_unique<Control>(nullptr, Text("c"), value, false);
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
    control->SetBounds(0, 0, int32_t(std::lrint(control->GetWidth() * kScale)),
                       int32_t(std::lrint(control->GetHeight() * kScale)));
    if constexpr (requires { control->SetScale(ZSkinScale{}); })
        control->SetScale(ZSkinScale{kScale, kScale});
    Control& loaded = *control;
    scene.push_back(Placed{std::move(control), at});
    return loaded;
}

void PaintPlaced(ZDrawer& drawer, const Placed& p)
{
    ZDrawerWithOffset at(drawer, p.at, ZPoint{p.control->GetWidth(), p.control->GetHeight()});
    at.SetClipRect(ZRect{0, 0, p.control->GetWidth() - 1, p.control->GetHeight() - 1});
    p.control->Paint(at, ZRect{0, 0, p.control->GetWidth() - 1, p.control->GetHeight() - 1});
}

// A cairo surface over a copy of the image's variant for the width.
cairo_surface_t* SurfaceOf(const char* name, int32_t widthPx)
{
    ZImageList list;
    ZImageRegistry::FindImage(list, Text(name), &TheImages().registry, ZColorAdjustments(), ZString());
    const ZBitmap& b = *list.SelectForSize(widthPx, true);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, b.GetWidth(), b.GetHeight());
    cairo_surface_flush(s);
    const int32_t stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        std::memcpy(cairo_image_surface_get_data(s) + size_t(y) * stride, &b.PixelAt(0, y), size_t(b.GetWidth()) * 4);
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
    // Straight down is pi / 2 in cairo's angles; clockwise on screen is cairo's negative direction.
    cairo_arc_negative(cr, cx, cy, 80, std::numbers::pi / 2, std::numbers::pi / 2 - 2 * std::numbers::pi * v);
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

void Report(benchmark::State& state, double ours, double cairo)
{
    state.counters["ours_ns"] = ours;
    state.counters["cairo_ns"] = cairo;
    state.counters["cairo_over_ours"] = cairo / ours;
}

void OneKnobAfterAValueChange(benchmark::State& state)
{
    ZBitmap screen;
    screen.SetSize(1280, 720);
    screen.Fill(kPanel);
    ZDrawerToZBitmap drawer(screen);
    std::vector<Placed> scene;
    ZBoundDouble value;
    Load<ZSkinKnob>(scene, "<control image='BlueKnobBackgroundL' imagearc='BlueKnobArcL' baseangle='0'/>",
                    ZPoint{300, 200}, &value);
    cairo_surface_t* target = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(screen.GetPixels()),
                                                                  CAIRO_FORMAT_ARGB32, 1280, 720, 1280 * 4);
    cairo_t* cr = cairo_create(target);
    const CairoImages im;
    double ours = 1e300, peer = 1e300, v = 0.1;
    int32_t round = 0;
    for (auto _ : state)
    {
        for (int32_t k = 0; k < 2; ++k)
        {
            v = v > 0.9 ? 0.1 : v + 0.013;
            if ((round + k) % 2 == 0)
                benchbatch::KeepLeast(ours, 20,
                                      [&]
                                      {
                                          value.SetPosition(v);
                                          drawer.FillRectangle(ZRect{300, 200, 411, 311}, kPanel, ZBlendMode::Copy);
                                          PaintPlaced(drawer, scene[0]);
                                      });
            else
                benchbatch::KeepLeast(peer, 20, [&] { CairoKnob(cr, im, 300, 200, v); });
            benchmark::ClobberMemory();
        }
        ++round;
    }
    Report(state, ours, peer);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}
BENCHMARK(OneKnobAfterAValueChange)->Unit(benchmark::kMicrosecond);

void FullLayoutRepaint(benchmark::State& state)
{
    ZBitmap screen;
    screen.SetSize(1280, 720);
    ZDrawerToZBitmap drawer(screen);
    std::vector<Placed> scene;
    std::vector<std::unique_ptr<ZBoundDouble>> values;
    const Layout layout;
    const auto value = [&](double v)
    {
        values.push_back(std::make_unique<ZBoundDouble>());
        values.back()->SetPosition(v);
        return values.back().get();
    };
    for (size_t i = 0; i < layout.knobs.size(); ++i)
        Load<ZSkinKnob>(scene, "<control image='BlueKnobBackgroundL' imagearc='BlueKnobArcL' baseangle='0'/>",
                        layout.knobs[i], value(0.05 * double(i)));
    for (size_t i = 0; i < layout.sliders.size(); ++i)
        Load<ZSkinSlider>(scene,
                          "<control size='224,32' imagebg='BlueSliderBackgroundL' "
                          "imagehighlight='BlueSliderHighlightL'/>",
                          layout.sliders[i], value(0.05 * double(i)));
    for (size_t i = 0; i < layout.displays.size(); ++i)
        Load<ZSkinValueDisplay>(scene, "<control image='ValueBackground' size='96,32' color='5C99D6' hl='1'/>",
                                layout.displays[i], value(0.025 * double(i)));
    for (const ZPoint at : layout.switches)
        Load<ZSkinImage>(scene, "<control image='SwitchA'/>", at, nullptr);

    ZBitmap peerScreen;
    peerScreen.SetSize(1280, 720);
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(peerScreen.GetPixels()), CAIRO_FORMAT_ARGB32, 1280, 720, 1280 * 4);
    cairo_t* cr = cairo_create(target);
    const CairoImages im;
    double ours = 1e300, peer = 1e300;
    int32_t round = 0;
    for (auto _ : state)
    {
        for (int32_t k = 0; k < 2; ++k)
        {
            if ((round + k) % 2 == 0)
                benchbatch::KeepLeast(ours, 2,
                                      [&]
                                      {
                                          drawer.FillRectangle(ZRect{0, 0, 1279, 719}, kPanel, ZBlendMode::Copy);
                                          for (const Placed& p : scene)
                                              PaintPlaced(drawer, p);
                                      });
            else
                benchbatch::KeepLeast(peer, 2,
                                      [&]
                                      {
                                          cairo_set_source_rgb(cr, 0x1C / 255.0, 0x20 / 255.0, 0x26 / 255.0);
                                          cairo_paint(cr);
                                          for (size_t i = 0; i < layout.knobs.size(); ++i)
                                              CairoKnob(cr, im, layout.knobs[i].x, layout.knobs[i].y, 0.05 * i);
                                          for (size_t i = 0; i < layout.sliders.size(); ++i)
                                              CairoSlider(cr, im, layout.sliders[i].x, layout.sliders[i].y, 0.05 * i);
                                          for (size_t i = 0; i < layout.displays.size(); ++i)
                                              CairoDisplay(cr, im, layout.displays[i].x, layout.displays[i].y,
                                                           0.025 * i);
                                          for (const ZPoint at : layout.switches)
                                              CairoBlit(cr, im.sw, at.x, at.y);
                                      });
            benchmark::ClobberMemory();
        }
        ++round;
    }
    Report(state, ours, peer);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
}
BENCHMARK(FullLayoutRepaint)->Unit(benchmark::kMillisecond);
}  // namespace
