/*
 * Draws the style's pictures in code and turns them into file bytes. Pictures() lists each name
 * with its size and format, and a caller passes an entry on to Encode(), which has Draw() paint it
 * and then packs the pixels as a TGA or an alpha mask. Draw() picks the painter from the picture's
 * name, and for the Neon look it asks DrawNeon() first and falls back to the built-in painters.
 * The painters keep no state: each derives a unit k from the canvas size and lays its shapes from
 * back to front, so the order of the calls within one is part of the picture.
 */
#include "tools/artwork/ZStyleArtwork.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZString.h"
#include "library/gui/text/ZFont.h"
#include "tools/artwork/ZArtCanvas.h"
#include "tools/artwork/ZArtPalette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace artpalette;

namespace
{
// Neutral greys: the style maps a grey's brightness onto the main colour that tints it (0x80 gives the colour
// itself, lighter greys lighter shades).
ZArtColor Grey(uint32_t level, float alpha = 1) { return ArtHex(level * 0x010101u, alpha); }

// Appends the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11. Both
// file formats rely on this, for TGA pixels and for the mask's header words.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int32_t i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// The knob's face and the track its arc lights, as fractions of the side (the product's knob proportions).
constexpr double kRing = 0.40;
// Half the band's width, so the band runs from 0.345 to 0.455 of the side. At 160 pixels that is
// 55.2 to 72.8 from the centre, which leaves a gap around the face, whose radius is 48. Raising
// this or kFace narrows the gap.
constexpr double kRingHalf = 0.055;
constexpr double kFace = 0.30;

void DrawKnobFace(ZArtCanvas& canvas)
{
    // k is one pixel at the listed 160-pixel size, so the fine details scale along with the
    // fractions of the side.
    const double s = canvas.GetWidth(), c = s / 2, k = s / 160;
    canvas.Fill(ZArtShape::Ring(c, c, kRing * s, kRingHalf * s), ArtVertical(Grey(0x90), Grey(0xB8), 0, s));
    canvas.Fill(ZArtShape::Ring(c, c, kRing * s - kRingHalf * s + 0.8 * k, 0.8 * k), ArtFade(kBlack, 0.35));
    const double face = kFace * s;
    // The shadow sits 3 units low and has to be painted before the face, which then covers its
    // middle and leaves just the soft rim visible.
    canvas.Glow(ZArtShape::Circle(c, c + 3 * k, face - 2 * k), 7 * k, kBlack, 0.5);
    canvas.Fill(ZArtShape::Circle(c, c, face), ArtVertical(Grey(0xF4), Grey(0x98), c - face, c + face));
    // A second disc, 3 units smaller, with a flatter gradient over the same span: what stays
    // visible of the first one becomes a bevelled edge.
    canvas.Fill(ZArtShape::Circle(c, c, face - 3 * k), ArtVertical(Grey(0xD8), Grey(0xA8), c - face, c + face));
    // The highlight fades out at 0.3 of the radius below the centre, so the lower edge gets none.
    canvas.Fill(ZArtShape::Ring(c, c, face - 0.8 * k, 0.8 * k),
                ArtVertical(ArtFade(kWhite, 0.25), ArtFade(kWhite, 0.0), c - face, c + face * 0.3));
}

// Uses the same centre, radius and half width as the track in DrawKnobFace, so that the arc covers
// the track exactly when the two pictures are laid over each other.
void DrawKnobArc(ZArtCanvas& canvas)
{
    const double s = canvas.GetWidth(), c = s / 2, k = s / 160;
    const double ring = kRing * s, half = kRingHalf * s;
    const ZArtShape band = ZArtShape::Ring(c, c, ring, half);
    canvas.Glow(band, 5 * k, Grey(0x80), 0.3);
    canvas.Fill(band,
                [=](double x, double y)
                {
                    // t is 0 at the band's inner edge and 1 at its outer edge. At 160 pixels ring
                    // is 64 and half is 8.8, so a point 64 from the centre gives 8.8 / 17.6 = 0.5.
                    // The clamp holds points just outside the band to the end colours.
                    const double t = (std::hypot(x - c, y - c) - (ring - half)) / (2 * half);
                    return ArtMix(Grey(0x70), Grey(0xA8), std::clamp(t, 0.0, 1.0));
                });
    canvas.Fill(ZArtShape::Ring(c, c, ring + half - 1.2 * k, 0.6 * k), ArtFade(kWhite, 0.2));
}

// A check or radio mark in a 16-unit square: on (filled, the tick cut out), off (an outline), grayed (an
// outline with a dash).
enum class Mark
{
    On,
    Off,
    Grayed,
};

// The two strokes share the point (6.9, 10.9), which makes their union one joined shape that can
// be filled or cut out as a whole.
ZArtShape Tick(double k)
{
    return ZArtShape::Segment(ZPointF{4.3f * float(k), 8.3f * float(k)}, ZPointF{6.9f * float(k), 10.9f * float(k)},
                              0.95 * k)
        .Union(ZArtShape::Segment(ZPointF{6.9f * float(k), 10.9f * float(k)},
                                  ZPointF{11.8f * float(k), 5.2f * float(k)}, 0.95 * k));
}

// Centred on 8 in both directions; the corner radius of 0.9 is half the height of 1.8, so the ends
// are full half circles.
ZArtShape Dash(double k) { return ZArtShape::Box(4.5 * k, 7.1 * k, 11.5 * k, 8.9 * k, 0.9 * k); }

// k is a sixteenth of the width, 4 pixels at the listed 64. The radio's On has a ring and a dot
// instead of a cut-out, while Off and Grayed share their drawing for both kinds and differ by the
// dash alone.
void DrawCheckMark(ZArtCanvas& canvas, Mark mark, bool radio)
{
    const double k = canvas.GetWidth() / 16.0;
    const ZArtShape box = radio ? ZArtShape::Circle(8 * k, 8 * k, 6.5 * k)
                                : ZArtShape::Box(1.5 * k, 1.5 * k, 14.5 * k, 14.5 * k, 3.2 * k);
    if (mark == Mark::On)
    {
        if (radio)
        {
            canvas.Fill(box.Outline(0.75 * k), Grey(0x80));
            canvas.Fill(ZArtShape::Circle(8 * k, 8 * k, 3.4 * k), Grey(0x80));
        }
        else
            canvas.Fill(box.Minus(Tick(k)), Grey(0x80));
        return;
    }
    canvas.Fill(box.Grow(-0.75 * k), Grey(0x60, 0.35));
    canvas.Fill(box.Grow(-0.75 * k).Outline(0.75 * k), Grey(0xE0));
    if (mark == Mark::Grayed)
        canvas.Fill(Dash(k), Grey(0xE0));
}

// A list check box icon: its alpha is what counts.
void DrawListCheck(ZArtCanvas& canvas, Mark mark)
{
    // EncodeAlphaMask keeps nothing but the alpha byte, so the white is arbitrary and the shapes'
    // coverage is the picture. At the listed 12 pixels k is 0.75.
    const double k = canvas.GetWidth() / 16.0;
    const ZArtShape box = ZArtShape::Box(1.5 * k, 1.5 * k, 14.5 * k, 14.5 * k, 3 * k);
    if (mark == Mark::On)
        canvas.Fill(box.Minus(Tick(k)), kWhite);
    else
    {
        canvas.Fill(box.Grow(-1 * k).Outline(1 * k), kWhite);
        if (mark == Mark::Grayed)
            canvas.Fill(Dash(k), kWhite);
    }
}

void DrawThumb(ZArtCanvas& canvas)
{
    // The disc's radius of 21 out of 28 units leaves a margin of 7 for the shadow. The shadow's
    // circle ends at 2 + 19 = 21 below the centre, level with the disc, so just its blur shows
    // there.
    const double s = canvas.GetWidth(), c = s / 2, k = s / 56;
    canvas.Glow(ZArtShape::Circle(c, c + 2 * k, 19 * k), 6 * k, kBlack, 0.55);
    canvas.Fill(ZArtShape::Circle(c, c, 21 * k), ArtVertical(Grey(0xFF), Grey(0xC8), c - 21 * k, c + 21 * k));
    // The rim's outer edge is 20.4 + 0.6 = 21, flush with the disc.
    canvas.Fill(ZArtShape::Ring(c, c, 20.4 * k, 0.6 * k), ArtFade(kBlack, 0.25));
}

// A capsule along the picture's width, its ends as round as the height allows.
void DrawCapsule(ZArtCanvas& canvas, uint32_t top, uint32_t bottom, double inset)
{
    // The radius is half the height left after the inset: 12 for the 64 x 24 slider pictures, 20
    // for the 64 x 40 progress ones. The picture must be at least as wide as it is high for the
    // ends to stay half circles.
    const double w = canvas.GetWidth(), h = canvas.GetHeight();
    canvas.Fill(ZArtShape::Box(inset, inset, w - inset, h - inset, (h - 2 * inset) / 2),
                ArtVertical(Grey(top), Grey(bottom), inset, h - inset));
}

void DrawMessagePicture(ZArtCanvas& canvas, const char* name)
{
    // A name that matches none of the comparisons below gets the blue disc with the question mark,
    // which is how "bitmapquestion" is drawn.
    const double s = canvas.GetWidth(), c = s / 2, k = s / 48;
    const bool warning = std::strcmp(name, "bitmapexclamation") == 0;
    const ZArtColor colour = std::strcmp(name, "bitmapyes") == 0  ? kGreen
                             : std::strcmp(name, "bitmapno") == 0 ? ArtHex(0xE0605C)
                             : warning                            ? kOrange
                                                                  : kBlue;
    // Growing the triangle by 3 units moves its base from 39 to 42. The disc spans 4 to 44, the
    // range of the gradient that fills either body.
    const ZArtShape body =
        warning ? ZArtShape::Polygon(
                      {{float(c), float(8 * k)}, {float(41 * k), float(39 * k)}, {float(7 * k), float(39 * k)}})
                      .Grow(3 * k)
                : ZArtShape::Circle(c, c, 20 * k);
    canvas.Glow(body.Moved(0, 1.5 * k), 3 * k, kBlack, 0.35);
    canvas.Fill(body, ArtVertical(ArtMix(colour, kWhite, 0.15), ArtMix(colour, kBlack, 0.12), 4 * k, 44 * k));
    const ZArtColor mark = warning ? ArtHex(0x1D2026) : kWhite;
    if (std::strcmp(name, "bitmapyes") == 0)
        canvas.Fill(
            ZArtShape::Segment({float(15 * k), float(25 * k)}, {float(21 * k), float(31 * k)}, 2.4 * k)
                .Union(ZArtShape::Segment({float(21 * k), float(31 * k)}, {float(33 * k), float(17 * k)}, 2.4 * k)),
            mark);
    else if (std::strcmp(name, "bitmapno") == 0)
        canvas.Fill(
            ZArtShape::Segment({float(17 * k), float(17 * k)}, {float(31 * k), float(31 * k)}, 2.4 * k)
                .Union(ZArtShape::Segment({float(31 * k), float(17 * k)}, {float(17 * k), float(31 * k)}, 2.4 * k)),
            mark);
    else if (std::strcmp(name, "bitmapnotice") == 0)
    {
        // Dot above the stem, an "i"; the warning below has the stem above the dot, a "!".
        canvas.Fill(ZArtShape::Circle(c, 15 * k, 2.6 * k), mark);
        canvas.Fill(ZArtShape::Box(c - 2.2 * k, 20.5 * k, c + 2.2 * k, 34 * k, 1.6 * k), mark);
    }
    else if (warning)
    {
        canvas.Fill(ZArtShape::Box(c - 2.2 * k, 16 * k, c + 2.2 * k, 30 * k, 1.8 * k), mark);
        canvas.Fill(ZArtShape::Circle(c, 35 * k, 2.5 * k), mark);
    }
    else
    {
        // Starting the rectangle 2 units down lowers the vertically centred glyph by about one
        // unit.
        const auto font = LoadArtFont("Bold", 30 * k);
        canvas.Text(*font, ZRect{0, int32_t(2 * k), int32_t(s) - 1, int32_t(s) - 1}, ZString("?"),
                    ZTextFlags::Centre | ZTextFlags::VerticalCentre | ZTextFlags::SingleLine, mark);
    }
}

// "Neon": thin bright lines on a dark face, the value arc and the thumb glowing. The same neutral greys, so that
// Neon follows the user's colours too.
void DrawNeonKnobFace(ZArtCanvas& canvas)
{
    // Shares kRing and kFace with the built-in knob, so the layout is the same. The track's half
    // width of 0.018 is less than the 0.035 of DrawNeonKnobArc, so the lit arc hides the track
    // beneath it.
    const double s = canvas.GetWidth(), c = s / 2, k = s / 160;
    canvas.Fill(ZArtShape::Ring(c, c, kRing * s, 0.018 * s), Grey(0x90, 0.8));
    const double face = kFace * s;
    // The gradient's centre lies 0.4 of the radius above the face's centre, so the face's lowest
    // point is 1.4 radii away, just where the gradient ends.
    canvas.Fill(ZArtShape::Circle(c, c, face), ArtRadial(Grey(0x50), Grey(0x38), c, c - face * 0.4, face * 1.4));
    canvas.Glow(ZArtShape::Ring(c, c, face, 1.2 * k), 6 * k, Grey(0xC0), 0.45);
    canvas.Fill(ZArtShape::Ring(c, c, face, 1.2 * k), Grey(0xE0));
}

void DrawNeonKnobArc(ZArtCanvas& canvas)
{
    // Three layers from back to front: a wide glow, the band in the tintable mid grey, and a
    // narrow near-white core. Another order would bury the core.
    const double s = canvas.GetWidth(), c = s / 2, k = s / 160;
    const ZArtShape band = ZArtShape::Ring(c, c, kRing * s, 0.035 * s);
    canvas.Glow(band, 12 * k, Grey(0x80), 0.6);
    canvas.Fill(band, Grey(0x80));
    canvas.Fill(ZArtShape::Ring(c, c, kRing * s, 0.012 * s), Grey(0xF0));
}

void DrawNeonThumb(ZArtCanvas& canvas)
{
    const double s = canvas.GetWidth(), c = s / 2, k = s / 56;
    canvas.Glow(ZArtShape::Circle(c, c, 16 * k), 8 * k, Grey(0xC0), 0.5);
    canvas.Fill(ZArtShape::Circle(c, c, 17 * k), Grey(0x40));
    // The ring covers 13.6 to 18.4 units and so hides the disc's edge at 17.
    canvas.Fill(ZArtShape::Ring(c, c, 16 * k, 2.4 * k), Grey(0xF0));
}

// A thin line along the middle of the picture, rounded at its ends.
void DrawNeonLine(ZArtCanvas& canvas, uint32_t level, bool glow)
{
    // Leaves the same margin on all four sides, which gives the glow room. At 64 x 24 half is
    // 3.84, so the line runs from 8.16 to 55.84 across and from 8.16 to 15.84 down.
    const double w = canvas.GetWidth(), h = canvas.GetHeight(), half = h * 0.16;
    const ZArtShape line = ZArtShape::Box(h / 2 - half, h / 2 - half, w - h / 2 + half, h / 2 + half, half);
    if (glow)
        canvas.Glow(line, h * 0.3, Grey(level), 0.5);
    canvas.Fill(line, Grey(level));
}

void DrawNeonCheckMark(ZArtCanvas& canvas, Mark mark, bool radio)
{
    const double k = canvas.GetWidth() / 16.0;
    const ZArtShape box =
        radio ? ZArtShape::Circle(8 * k, 8 * k, 6 * k) : ZArtShape::Box(2 * k, 2 * k, 14 * k, 14 * k, 1.5 * k);
    const ZArtShape outline = box.Outline(0.7 * k);
    if (mark == Mark::On)
    {
        canvas.Glow(outline, 1.5 * k, Grey(0x80), 0.6);
        canvas.Fill(outline, Grey(0x80));
        // Unlike the built-in check mark, the tick is drawn in a lighter grey inside an unfilled
        // box, not cut out of a filled one.
        canvas.Fill(radio ? ZArtShape::Circle(8 * k, 8 * k, 3 * k) : Tick(k), Grey(0xC0));
        return;
    }
    canvas.Fill(outline, Grey(0xE0));
    if (mark == Mark::Grayed)
        canvas.Fill(Dash(k), Grey(0xE0));
}

// Neon's own drawing of a picture; false where Neon uses the built-in one.
bool DrawNeon(ZArtCanvas& canvas, const std::string& name, Mark mark)
{
    // The last branch is reached before anything is drawn, so the caller can go on with the same
    // blank canvas. It takes the progress, list check and message pictures; "listCheckOn" does not
    // start with "check" and so is not caught above.
    if (name == "knobFace")
        DrawNeonKnobFace(canvas);
    else if (name == "knobArc")
        DrawNeonKnobArc(canvas);
    else if (name == "sliderThumb")
        DrawNeonThumb(canvas);
    else if (name == "sliderTrack")
        DrawNeonLine(canvas, 0x70, false);
    else if (name == "sliderFill")
        DrawNeonLine(canvas, 0x80, true);
    else if (name.starts_with("check"))
        DrawNeonCheckMark(canvas, mark, false);
    else if (name.starts_with("radio"))
        DrawNeonCheckMark(canvas, mark, true);
    else
        return false;
    return true;
}
}  // namespace

// Built once, on the first call, and shared by reference afterwards. A name is more than a label:
// Draw() reads the painter from its beginning and the mark from its ending, so a new entry needs a
// matching branch there or Draw() throws.
const std::vector<ZStylePicture>& ZStyleArtwork::Pictures()
{
    static const std::vector<ZStylePicture> pictures = {
        {"knobFace", 160, 160, false},     {"knobArc", 160, 160, false},      {"checkOn", 64, 64, false},
        {"checkOff", 64, 64, false},       {"checkGrayed", 64, 64, false},    {"radioOn", 64, 64, false},
        {"radioOff", 64, 64, false},       {"radioGrayed", 64, 64, false},    {"sliderThumb", 56, 56, false},
        {"sliderTrack", 64, 24, false},    {"sliderFill", 64, 24, false},     {"progressTrack", 64, 40, false},
        {"progressFill", 64, 40, false},   {"listCheckOn", 12, 12, true},     {"listCheckOff", 12, 12, true},
        {"listCheckGrayed", 12, 12, true}, {"bitmapyes", 48, 48, false},      {"bitmapno", 48, 48, false},
        {"bitmapnotice", 48, 48, false},   {"bitmapquestion", 48, 48, false}, {"bitmapexclamation", 48, 48, false},
    };
    return pictures;
}

void ZStyleArtwork::Draw(const ZStylePicture& picture, ZBitmap& bitmap, ZStyleLook look)
{
    ZArtCanvas canvas(picture.width, picture.height);
    const std::string name = picture.name;
    // The state comes from the name's ending: "checkOn" gives On, "radioGrayed" gives Grayed, and
    // any other ending gives Off. For names without a state, such as "knobFace", the result goes
    // unused.
    const auto mark = [&name]
    {
        if (name.ends_with("On"))
            return Mark::On;
        return name.ends_with("Grayed") ? Mark::Grayed : Mark::Off;
    };
    if (look == ZStyleLook::Neon && DrawNeon(canvas, name, mark()))
    {
        canvas.ToBitmap(bitmap);
        return;
    }
    // An unknown name throws before ToBitmap is reached, so the caller's bitmap is not written in
    // that case.
    if (name == "knobFace")
        DrawKnobFace(canvas);
    else if (name == "knobArc")
        DrawKnobArc(canvas);
    else if (name.starts_with("check"))
        DrawCheckMark(canvas, mark(), false);
    else if (name.starts_with("radio"))
        DrawCheckMark(canvas, mark(), true);
    else if (name.starts_with("listCheck"))
        DrawListCheck(canvas, mark());
    else if (name == "sliderThumb")
        DrawThumb(canvas);
    else if (name == "sliderTrack" || name == "progressTrack")
        DrawCapsule(canvas, 0xA8, 0xB8, 0);
    else if (name == "sliderFill" || name == "progressFill")
        DrawCapsule(canvas, 0x90, 0x78, 0);
    else if (name.starts_with("bitmap"))
        DrawMessagePicture(canvas, picture.name);
    else
        throw ZException(ZString("Unknown style picture."));
    canvas.ToBitmap(bitmap);
}

// The mask flag chooses the extension here and the format in Encode(), so the two must stay in
// step: "knobFace" gives "knobFace.tga", "listCheckOn" gives "listCheckOn.mask".
std::string ZStyleArtwork::FileName(const ZStylePicture& picture)
{
    return std::string(picture.name) + (picture.mask ? ".mask" : ".tga");
}

std::vector<uint8_t> ZStyleArtwork::Encode(const ZStylePicture& picture, ZStyleLook look)
{
    ZBitmap bitmap;
    Draw(picture, bitmap, look);
    return picture.mask ? EncodeAlphaMask(bitmap) : EncodeTGA(bitmap);
}

// An 18-byte header, then four bytes a pixel with no padding or footer: 160 x 160 gives 18 +
// 102400 = 102418 bytes. The 2 in the header marks uncompressed true colour.
std::vector<uint8_t> EncodeTGA(const ZBitmap& bitmap)
{
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (const int32_t v : {w, h})
    {
        // The format has 16 bits for each dimension, low byte first, so 160 is written as A0 00
        // and a size above 65535 would lose its upper bits.
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    out.push_back(32);
    out.push_back(0x28);  // 8 alpha bits, rows from the top
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            PutU32(out, bitmap.PixelAt(x, y));
    return out;
}

// The header is 20 bytes, followed by one byte a pixel without row padding, so a 12 x 12 icon
// takes 20 + 144 = 164 bytes. The alpha is the top byte of a pixel; the colour is dropped.
std::vector<uint8_t> EncodeAlphaMask(const ZBitmap& bitmap)
{
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    std::vector<uint8_t> out = {'M', 'A', 'S', 'K'};
    PutU32(out, uint32_t(w));
    PutU32(out, uint32_t(h));
    PutU32(out, 0);
    PutU32(out, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out.push_back(uint8_t(bitmap.PixelAt(x, y) >> 24));
    return out;
}
