// The control images: knob faces and arcs, slider tracks and bars, value fields, the two-state buttons and the
// XY pad's cross-hair. Coordinates are the image's pixels; the editor shows them at half size on a 1x screen,
// so no line is thinner than two pixels.

#include "tools/artwork/ZProductArtworkControls.h"

#include "library/gui/text/ZFont.h"
#include "tools/artwork/ZArtPalette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace artpalette;

namespace
{
// The knob's ring: centre radius and half width, as fractions of the image side.
constexpr double kRingRadius = 96.0 / 224;
// In an image of 224 the ring runs from radius 89 to 103. That leaves 10 pixels to the face at 79
// and 9 to the image's edge for the shadow.
constexpr double kRingHalf = 7.0 / 224;
constexpr double kFaceRadius = 79.0 / 224;

// White is given the colour's own alpha first, so that the mix has no difference in alpha to blend
// and a translucent colour stays translucent.
ZArtColor Lighter(const ZArtColor& c, double t) { return ArtMix(c, ArtFade(kWhite, c.a), t); }
ZArtColor Darker(const ZArtColor& c, double t) { return ArtMix(c, ArtFade(kBlack, c.a), t); }
}  // namespace

// Builds the knob from the back: shadow, track, face shadow, face, rim. Each layer covers part of
// the one before, so the order matters.
void DrawKnobFace(ZArtCanvas& canvas)
{
    // Lengths are in units of k, one pixel at a side of 224 and half a pixel at 112. The side is
    // taken from the width alone, so the image has to be square.
    const double s = canvas.GetWidth(), c = s / 2, k = s / 224;
    const double ring = kRingRadius * s, half = kRingHalf * s, face = kFaceRadius * s;
    // The whole knob lifts off the panel.
    canvas.Glow(ZArtShape::Circle(c, c + 3 * k, ring + half - 3 * k), 8 * k, kBlack, 0.55);
    // The track the value arc lights.
    canvas.Fill(ZArtShape::Ring(c, c, ring, half), ArtVertical(ArtHex(0x1C1F25), ArtHex(0x272B32), c - ring, c + ring));
    // A dark line inside the track's inner edge, from radius 89 to 90.5 at 224, which makes the
    // track look sunk.
    canvas.Fill(ZArtShape::Ring(c, c, ring - half + 0.75 * k, 0.75 * k), ArtFade(kBlack, 0.35));
    // The face: a shadow below it, a soft top light, a rim.
    canvas.Glow(ZArtShape::Circle(c, c + 2 * k, face - 2 * k), 5 * k, kBlack, 0.4);
    canvas.Fill(ZArtShape::Circle(c, c, face), ArtVertical(ArtHex(0x30353E), ArtHex(0x1D2026), c - face, c + face));
    // Three units smaller than the disc before it, so that the lighter one stays visible as a
    // bevel.
    canvas.Fill(ZArtShape::Circle(c, c, face - 3 * k),
                ArtVertical(ArtHex(0x2A2E36), ArtHex(0x202329), c - face, c + face));
    // The light fades to nothing a little below the centre, so the rim shines on its upper part.
    canvas.Fill(ZArtShape::Ring(c, c, face - 0.75 * k, 0.75 * k),
                ArtVertical(ArtFade(kWhite, 0.16), ArtFade(kWhite, 0.0), c - face, c + face * 0.2));
}

// Draws the full ring whatever the value is. It uses the same radii as DrawKnobFace, so that it
// lies exactly on the track when the two images are placed over each other.
void DrawKnobArc(ZArtCanvas& canvas, const ZArtColor& accent)
{
    const double s = canvas.GetWidth(), c = s / 2, k = s / 224;
    const double ring = kRingRadius * s, half = kRingHalf * s;
    const ZArtShape band = ZArtShape::Ring(c, c, ring, half);
    canvas.Glow(band, 6 * k, accent, 0.28);
    // Brighter towards the outer edge, as if lit from outside the face.
    const ZArtColor inner = Darker(accent, 0.12), outer = Lighter(accent, 0.18);
    canvas.Fill(band,
                [=](double x, double y)
                {
                    // The place across the band, 0 at the inner edge and 1 at the outer: at a side
                    // of 224, radius 89 gives 0, 96 gives 0.5 and 103 gives 1. The clamp is for
                    // edge pixels whose centres lie just outside the band.
                    const double t = (std::sqrt((x - c) * (x - c) + (y - c) * (y - c)) - (ring - half)) / (2 * half);
                    return ArtMix(inner, outer, std::clamp(t, 0.0, 1.0));
                });
    canvas.Fill(ZArtShape::Ring(c, c, ring + half - 1.25 * k, 0.6 * k), ArtFade(kWhite, 0.22));
}

namespace
{
// The slider's pill: the whole width (the lit part maps the value onto every column), high in the image so that
// the value field below it on the right leaves it free.
ZArtShape SliderPill(double width) { return ZArtShape::Box(2, 9, width - 2, 19, 5); }
}  // namespace

// Shares SliderPill with DrawSliderBar, so that the lit bar covers the groove exactly. A change to
// the pill moves both.
void DrawSliderTrack(ZArtCanvas& canvas)
{
    const double w = canvas.GetWidth();
    const ZArtShape pill = SliderPill(w);
    // One pixel larger and drawn first, so that a dark edge remains around the pill.
    canvas.Fill(pill.Grow(1), ArtFade(kBlack, 0.45));
    canvas.Fill(pill, ArtVertical(ArtHex(0x16181D), ArtHex(0x262A31), 9, 19));
    // The pill's middle is at 14, so the clip keeps the light on the lower half of the outline, as
    // on the far lip of a groove.
    canvas.Fill(pill.Outline(0.6).Intersect(ZArtShape::Box(0, 14, w, 32, 0)), ArtFade(kWhite, 0.07));
    // The middle, for values that sit on either side of it.
    canvas.Fill(ZArtShape::Box(w / 2 - 1, 22, w / 2 + 1, 26, 1), kLine);
}

void DrawSliderBar(ZArtCanvas& canvas, const ZArtColor& accent)
{
    const double w = canvas.GetWidth();
    const ZArtShape pill = SliderPill(w);
    canvas.Glow(pill, 5, accent, 0.3);
    canvas.Fill(pill, ArtVertical(Lighter(accent, 0.2), Darker(accent, 0.1), 9, 19));
    // A thin gloss near the top, kept 2 pixels inside the pill's ends.
    canvas.Fill(ZArtShape::Box(4, 10.5, w - 4, 12, 1), ArtFade(kWhite, 0.25));
}

void DrawValueField(ZArtCanvas& canvas)
{
    const double w = canvas.GetWidth(), h = canvas.GetHeight();
    const ZArtShape box = ZArtShape::Box(1, 1, w - 1, h - 1, 7);
    canvas.Fill(box, ArtVertical(ArtHex(0x0C0E11), ArtHex(0x13161A), 0, h));
    canvas.Fill(box.Outline(0.5).Grow(-0.5).Union(box.Outline(0.5)), ArtHex(0x2A2E36), 0.9);
}

void DrawToolbarBox(ZArtCanvas& canvas)
{
    const double w = canvas.GetWidth(), h = canvas.GetHeight();
    // The inset of 2 leaves room in the image for the shadow, which is moved down by 2.
    const ZArtShape box = ZArtShape::Box(2, 2, w - 2, h - 2, 10);
    canvas.Glow(box.Moved(0, 2), 3, kBlack, 0.5);
    canvas.Fill(box, ArtVertical(ArtHex(0x14171B), ArtHex(0x1B1E23), 2, h - 2));
    canvas.Fill(box.Outline(0.6), kEdge);
}

namespace
{
// What a button shows: the icon colour and the surface it is drawn on (for icons that cut into themselves).
struct IconInk
{
    ZArtColor ink;
    ZArtColor surface;
};
using IconPainter = void (*)(ZArtCanvas&, double top, const IconInk&);

// One 64 x 64 state of a button at the top row.
void DrawButtonFrame(ZArtCanvas& canvas, double top, bool on, const ZArtColor& accent, IconPainter icon)
{
    // The 54-pixel box leaves 5 pixels on each side of the 64-pixel state for shadow and glow. The
    // accent has an effect in the on state alone.
    const ZArtShape box = ZArtShape::Box(5, top + 5, 59, top + 59, 12);
    canvas.Glow(box.Moved(0, 2), 3, kBlack, 0.55);
    if (on)
    {
        canvas.Glow(box, 4, accent, 0.25);
        canvas.Fill(box, ArtVertical(ArtMix(ArtHex(0x23272E), accent, 0.30), ArtMix(ArtHex(0x1B1E23), accent, 0.18),
                                     top + 5, top + 59));
        canvas.Fill(box.Outline(0.75), Lighter(accent, 0.1), 0.95);
        // The surface is close to the middle of the gradient above: 0.24 lies halfway between 0.30
        // and 0.18. If the gradient changes, this has to follow, or IconCopy shows a patch.
        icon(canvas, top, IconInk{Lighter(accent, 0.55), ArtMix(ArtHex(0x1F2227), accent, 0.24)});
    }
    else
    {
        canvas.Fill(box, ArtVertical(ArtHex(0x262A31), ArtHex(0x1C1F24), top + 5, top + 59));
        canvas.Fill(box.Outline(0.6), kEdge);
        canvas.Fill(box.Outline(0.5).Intersect(ZArtShape::Box(0, top, 64, top + 20, 0)), ArtFade(kWhite, 0.05));
        // Here too the surface is about the mean of the two gradient colours.
        icon(canvas, top, IconInk{kText, ArtHex(0x212429)});
    }
}

void IconText(ZArtCanvas& canvas, double top, const IconInk& ink, const ZString& text, const char* style, double px,
              double spacing)
{
    const auto font = LoadArtFont(style, px, spacing);
    // The rectangle includes its last row and column, so 0 to 63 is the full width. For the lower
    // state, with top at 64, it runs from 65 to 127.
    canvas.Text(*font, ZRect{0, int32_t(top) + 1, 63, int32_t(top) + 63}, text,
                ZTextFlags::Centre | ZTextFlags::VerticalCentre, ink.ink);
}

// The last argument is half the thickness: the default of 1.75 gives a stroke of 3.5 pixels.
ZArtShape Line(double x0, double y0, double x1, double y1, double half = 1.75)
{
    return ZArtShape::Segment(ZPointF{x0, y0}, ZPointF{x1, y1}, half);
}

void IconA(ZArtCanvas& c, double top, const IconInk& ink) { IconText(c, top, ink, "A", "Bold", 30, 0); }
void IconB(ZArtCanvas& c, double top, const IconInk& ink) { IconText(c, top, ink, "B", "Bold", 30, 0); }
void IconAuto(ZArtCanvas& c, double top, const IconInk& ink) { IconText(c, top, ink, "AUTO", "Bold", 15, 0.5); }
// The escape is the multiplication sign, written so that the source file's encoding does not
// matter.
void IconX2(ZArtCanvas& c, double top, const IconInk& ink) { IconText(c, top, ink, u"\u00D72", "Bold", 25, 0); }

void IconCopy(ZArtCanvas& c, double top, const IconInk& ink)
{
    const ZArtShape back = ZArtShape::Box(19, top + 19, 37, top + 37, 3.5);
    const ZArtShape front = ZArtShape::Box(27, top + 27, 45, top + 45, 3.5);
    c.Fill(back.Outline(1.6), ink.ink);
    // The sheets overlap from 27 to 37. Painting the front one in the surface colour, a stroke
    // wider than its outline, removes the back one's lines there; it has to come between the two
    // outlines.
    c.Fill(front.Grow(1.6), ink.surface);
    c.Fill(front.Outline(1.6), ink.ink);
}

void IconBypass(ZArtCanvas& c, double top, const IconInk& ink)
{
    // Angles start at the top, so 40 to 320 leaves a gap of 80 degrees there, and the upright
    // stroke stands in it.
    c.Fill(ZArtShape::Arc(32, top + 33.5, 12.5, 1.9, 40, 320), ink.ink);
    c.Fill(Line(32, top + 17, 32, top + 31, 1.9), ink.ink);
}

void IconLink(ZArtCanvas& c, double top, const IconInk& ink)
{
    // Outlining a thick segment gives a hollow link. Both are built level and symmetric about 32,
    // joined into one shape and then turned together by 45 degrees.
    const ZArtShape first = Line(19.5, top + 32, 29, top + 32, 6.5).Outline(1.6);
    const ZArtShape second = Line(35, top + 32, 44.5, top + 32, 6.5).Outline(1.6);
    c.Fill(first.Union(second).Rotated(-45, 32, top + 32), ink.ink);
}

// Both lock icons share the body and differ in the shackle, so switching does not make the body
// jump.
void DrawLock(ZArtCanvas& c, double top, const IconInk& ink, bool closed)
{
    const double lift = closed ? 0 : 5;
    const ZArtShape body = ZArtShape::Box(21, top + 30, 43, top + 47, 3.5);
    const ZArtShape keyhole = ZArtShape::Circle(32, top + 37, 2.6).Union(Line(32, top + 37, 32, top + 42, 1.1));
    c.Fill(body.Minus(keyhole), ink.ink);
    const double cy = top + 25 - lift;
    c.Fill(ZArtShape::Arc(32, cy, 7, 1.8, -90, 90), ink.ink);
    c.Fill(Line(25, cy, 25, top + 30, 1.8), ink.ink);
    // The legs stand at 32 - 7 and 32 + 7, the ends of the arc. Closed, the right one reaches the
    // body at top + 30; open, it stops at top + 22 and leaves a gap of 8, while the left one still
    // holds.
    c.Fill(Line(39, cy, 39, closed ? top + 30 : cy + 2, 1.8), ink.ink);
}
void IconLockOpen(ZArtCanvas& c, double top, const IconInk& ink) { DrawLock(c, top, ink, false); }
void IconLockClosed(ZArtCanvas& c, double top, const IconInk& ink) { DrawLock(c, top, ink, true); }

void IconPanic(ZArtCanvas& c, double top, const IconInk& ink)
{
    const ZArtShape triangle =
        ZArtShape::Polygon({ZPointF{32, top + 19}, ZPointF{46, top + 44}, ZPointF{18, top + 44}});
    c.Fill(triangle.Outline(1.7), ink.ink);
    c.Fill(Line(32, top + 28, 32, top + 35, 1.7), ink.ink);
    c.Fill(ZArtShape::Circle(32, top + 39.5, 1.9), ink.ink);
}

ZArtShape UndoShape(double top)
{
    // The arc's centre at 33.5 and radius of 9.5 put its ends at 24 and 43, where the two straight
    // strokes meet it.
    const ZArtShape path = Line(26, top + 24, 35, top + 24)
                               .Union(ZArtShape::Arc(35, top + 33.5, 9.5, 1.75, 0, 180))
                               .Union(Line(35, top + 43, 24, top + 43));
    const ZArtShape head = ZArtShape::Polygon({ZPointF{17, top + 24}, ZPointF{26, top + 17}, ZPointF{26, top + 31}});
    return path.Union(head.Grow(0.5));
}
void IconUndo(ZArtCanvas& c, double top, const IconInk& ink) { c.Fill(UndoShape(top), ink.ink); }
// Mirrored about the middle of the button, so the arrow's tip moves from 17 to 47.
void IconRedo(ZArtCanvas& c, double top, const IconInk& ink) { c.Fill(UndoShape(top).Mirrored(32), ink.ink); }

void IconSettings(ZArtCanvas& c, double top, const IconInk& ink)
{
    ZArtShape gear = ZArtShape::Circle(32, top + 32, 10);
    // A single tooth is drawn at the top and turned in steps of 45 degrees. It reaches down to 24
    // while the disc begins at 22, so that no gap opens between them.
    for (int32_t i = 0; i < 8; ++i)
        gear = gear.Union(ZArtShape::Box(28.5, top + 17, 35.5, top + 24, 1.5).Rotated(45.0 * i, 32, top + 32));
    c.Fill(gear.Minus(ZArtShape::Circle(32, top + 32, 4.5)), ink.ink);
}

void IconEco(ZArtCanvas& c, double top, const IconInk& ink)
{
    // Two circles of radius 17 with centres 20 apart share a pointed lens 14 wide, which becomes
    // the leaf. The stem below is placed for the leaf as already turned, so a new angle needs a
    // new stem.
    const ZArtShape leaf = ZArtShape::Circle(22, top + 30, 17).Intersect(ZArtShape::Circle(42, top + 30, 17));
    const ZArtShape vein = Line(32, top + 22, 32, top + 42, 1.0);
    c.Fill(leaf.Minus(vein).Rotated(40, 32, top + 30), ink.ink);
    c.Fill(Line(25.5, top + 38, 20, top + 45, 1.7), ink.ink);
}

void IconLimiter(ZArtCanvas& c, double top, const IconInk& ink)
{
    c.Fill(Line(17, top + 20, 47, top + 20, 1.6), ink.ink);
    // Levels held under the ceiling.
    const double heights[] = {12, 20, 20, 15, 20};
    for (int32_t i = 0; i < 5; ++i)
    {
        const double x = 20 + 6 * i;
        // The bars stand at 20, 26, 32, 38 and 44. The highest end at top + 25, 5 pixels under the
        // line at top + 20.
        c.Fill(Line(x, top + 45, x, top + 45 - heights[i], 1.7), ink.ink);
    }
}

// The count has to be 1, 3 or 5: any other number takes the table of five. Table rows are relative
// to the state, hence the added top.
void DrawPips(ZArtCanvas& c, double top, const IconInk& ink, int32_t count)
{
    const ZPointF one[] = {{32, 32}};
    const ZPointF three[] = {{21.5, 21.5}, {32, 32}, {42.5, 42.5}};
    const ZPointF five[] = {{21.5, 21.5}, {42.5, 21.5}, {32, 32}, {21.5, 42.5}, {42.5, 42.5}};
    const ZPointF* pips = count == 1 ? one : count == 3 ? three : five;
    for (int32_t i = 0; i < count; ++i)
        c.Fill(ZArtShape::Circle(pips[i].x, top + pips[i].y, 4), ink.ink);
}
void IconDiceOne(ZArtCanvas& c, double top, const IconInk& ink) { DrawPips(c, top, ink, 1); }
void IconDiceThree(ZArtCanvas& c, double top, const IconInk& ink) { DrawPips(c, top, ink, 3); }
void IconDiceFive(ZArtCanvas& c, double top, const IconInk& ink) { DrawPips(c, top, ink, 5); }

ZArtShape Chevron(double top) { return Line(36, top + 21, 26, top + 32, 2).Union(Line(26, top + 32, 36, top + 43, 2)); }
void IconBack(ZArtCanvas& c, double top, const IconInk& ink) { c.Fill(Chevron(top), ink.ink); }
// The chevron spans 26 to 36, so mirroring it about 31 keeps it in the same columns.
void IconForward(ZArtCanvas& c, double top, const IconInk& ink) { c.Fill(Chevron(top).Mirrored(31), ink.ink); }

struct ButtonLook
{
    // Compared as a whole and with case, so it has to equal the name in the image list.
    const char* name;
    const ZArtColor* accent;
    IconPainter off;
    IconPainter on;  // null: as off
};

// A button image needs a row here; without one DrawButtonImage returns false and
// ZProductArtwork::Draw throws. The order of the rows has no effect, as the names differ.
const ButtonLook kButtons[] = {
    {"ArrowBack", &kBlue, IconBack, nullptr},
    {"ArrowForward", &kBlue, IconForward, nullptr},
    {"DiceFive", &kBlue, IconDiceFive, nullptr},
    {"DiceOne", &kBlue, IconDiceOne, nullptr},
    {"DiceThree", &kBlue, IconDiceThree, nullptr},
    {"SwitchA", &kBlue, IconA, nullptr},
    {"SwitchAuto", &kGreen, IconAuto, nullptr},
    {"SwitchB", &kBlue, IconB, nullptr},
    {"SwitchBypass", &kOrange, IconBypass, nullptr},
    {"SwitchCopy", &kBlue, IconCopy, nullptr},
    {"SwitchEco", &kGreen, IconEco, nullptr},
    {"SwitchLimiter", &kOrange, IconLimiter, nullptr},
    {"SwitchLink", &kBlue, IconLink, nullptr},
    {"SwitchLock", &kBlue, IconLockOpen, IconLockClosed},
    {"SwitchPanic", &kOrange, IconPanic, nullptr},
    {"SwitchRedo", &kBlue, IconRedo, nullptr},
    {"SwitchSettings", &kBlue, IconSettings, nullptr},
    {"SwitchUndo", &kBlue, IconUndo, nullptr},
    {"SwitchX2", &kBlue, IconX2, nullptr},
};
}  // namespace

// Draws both states into one image, off from row 0 and on from row 64, so the canvas has to be 64
// by 128. For an unknown name it returns false and leaves the canvas untouched.
bool DrawButtonImage(ZArtCanvas& canvas, const char* name)
{
    for (const ButtonLook& look : kButtons)
        if (std::strcmp(look.name, name) == 0)
        {
            DrawButtonFrame(canvas, 0, false, *look.accent, look.off);
            DrawButtonFrame(canvas, 64, true, *look.accent, look.on != nullptr ? look.on : look.off);
            return true;
        }
    return false;
}

void DrawCrossHair(ZArtCanvas& canvas, const ZArtColor& accent)
{
    const double s = canvas.GetWidth(), c = s / 2;
    // The lines start 30 pixels from the centre, 10 outside the handle's outer radius of 17 + 3 =
    // 20.
    const double gap = 30;
    // Lines across the whole pad (the image is twice the pad's size), fading away from the handle.
    const ZArtPaint fading = [=](double x, double y)
    {
        // On either line the larger of the two distances is the one along it, so both fade alike:
        // opacity would be 0.75 at the centre, is 0.5 halfway and 0.25 at the edge.
        const double d = std::max(std::fabs(x - c), std::fabs(y - c)) / c;
        return ArtFade(accent, 0.75 - 0.5 * std::min(d, 1.0));
    };
    const ZArtShape lines = Line(c, 0, c, s, 1.1).Union(Line(0, c, s, c, 1.1)).Minus(ZArtShape::Circle(c, c, gap));
    canvas.Fill(lines, fading);
    const ZArtShape handle = ZArtShape::Ring(c, c, 17, 3);
    // The glow comes before the dark disc, which dims it inside the handle so that the ring and
    // the centre dot stand out.
    canvas.Glow(ZArtShape::Circle(c, c, 20), 16, accent, 0.35);
    canvas.Fill(ZArtShape::Circle(c, c, 17), ArtFade(kBlack, 0.35));
    canvas.Fill(handle, Lighter(accent, 0.1));
    canvas.Fill(ZArtShape::Circle(c, c, 6), Lighter(accent, 0.45));
}
