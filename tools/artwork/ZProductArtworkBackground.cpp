// The editor background ("plugin", 2048 x 1024, shown at half size on a 1x screen): the top bar, three panels
// (reverb, pads and post processing, character) and every caption. Control captions are placed by the controls of
// the product definition and named after the default state's multiparameters, so they follow the layout.

#include "library/gui/text/ZFont.h"
#include "tools/artwork/ZArtPalette.h"
#include "tools/artwork/ZProductArtwork.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace artpalette;

namespace
{
// The size is fixed here and not read from the image list, because the coordinates below are
// written for it. A new size in the list alone does not change the drawing.
constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1024;
constexpr ZTextFlags kLeft = ZTextFlags::VerticalCentre, kCentre = ZTextFlags::Centre | ZTextFlags::VerticalCentre,
                     kRight = ZTextFlags::Right | ZTextFlags::VerticalCentre;

// The attributes of a control element that the captions depend on. An attribute that is absent
// leaves an empty string, and DrawBackground tells knobs from sliders by whether arc or bar is
// filled.
struct Control
{
    // The 1-based parameter number, or 0 when the attribute is absent or does not start with a
    // number.
    int32_t target = 0;
    std::string targetText;
    int32_t x = 0;
    int32_t y = 0;
    std::string image;
    std::string arc;
    std::string bar;
};

// True when both numbers were read. A value that does not parse leaves its variable as it was, so
// the caller's defaults stay: "40" alone sets a and keeps b.
bool ReadPair(const ZXMLNode& node, const char* key, int32_t& a, int32_t& b)
{
    const std::string text = node.GetAttributeText(ZXMLKey(key), ZString()).ToUTF8String();
    return std::sscanf(text.c_str(), "%d,%d", &a, &b) == 2;
}

// Takes the direct children named "control", in document order; deeper elements are not visited.
std::vector<Control> ReadControls(const ZXMLNode& definition)
{
    std::vector<Control> out;
    for (const ZXMLNode* c = definition.GetFirstChild(); c != nullptr; c = c->GetNext())
    {
        if (c->GetName() != ZString("control"))
            continue;
        Control control;
        control.targetText = c->GetAttributeText(ZXMLKey("target"), ZString()).ToUTF8String();
        control.target = std::atoi(control.targetText.c_str());
        ReadPair(*c, "pos", control.x, control.y);
        control.image = c->GetAttributeText(ZXMLKey("image"), ZString()).ToUTF8String();
        control.arc = c->GetAttributeText(ZXMLKey("imagearc"), ZString()).ToUTF8String();
        control.bar = c->GetAttributeText(ZXMLKey("imagehighlight"), ZString()).ToUTF8String();
        out.push_back(control);
    }
    return out;
}

// The first control with this target and exactly this image name, or null. The pointer goes into
// the vector, so it holds as long as the vector is not changed.
const Control* Find(const std::vector<Control>& controls, int32_t target, const char* image)
{
    for (const Control& c : controls)
        if (c.target == target && c.image == image)
            return &c;
    return nullptr;
}

// The name has to be in the image list, since the index found is used unchecked.
const ZProductImageInfo& Spec(const std::string& name)
{
    return ZProductArtwork::kImages[ZProductArtwork::IndexOf(name.c_str())];
}

// Changes a to z and nothing else. The bytes of longer UTF-8 characters lie outside that range and
// pass through whole.
std::string Upper(std::string text)
{
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 32);
    return text;
}

// The background's building blocks on top of the canvas. It keeps a reference, so the canvas has
// to outlive it, and each call paints over what is already there.
class Painter
{
public:
    explicit Painter(ZArtCanvas& canvas) : canvas_(canvas) {}

    // The text in the style, shrunk in whole pixels until it fits the rectangle's width.
    void Text(const std::string& text, const ZRect& rect, ZTextFlags flags, const char* style, double px,
              double spacing, const ZArtColor& color)
    {
        const ZString t(text.c_str());
        for (double size = px;; size -= 1)
        {
            const auto font = LoadArtFont(style, size, spacing);
            // Rectangles include their right edge, hence the + 1: 688 to 1359 is 672 pixels. The
            // size stops falling at 60 percent of the wish, so the loop ends even for a text that
            // never fits: from 21 it goes down to 12, and the text is drawn at 12 however wide it
            // is.
            if (font->GetTextWidth(t) <= rect.right - rect.left + 1 || size <= px * 0.6)
            {
                canvas_.Text(*font, rect, t, flags, color);
                return;
            }
        }
    }
    // A control's name under it, or a panel's title.
    void Label(const std::string& text, const ZRect& rect, ZTextFlags flags)
    {
        Text(text, rect, flags, "Medium", 21, 0.2, kText);
    }
    void Caption(const std::string& text, const ZRect& rect, ZTextFlags flags)
    {
        Text(Upper(text), rect, flags, "Medium", 16, 1.6, kTextDim);
    }
    // A title centred on x.
    void TitleCentred(const std::string& text, int32_t x, int32_t y, const ZArtColor& accent)
    {
        const auto font = LoadArtFont("Bold", 19, 3.0);
        // Measured with the font Title uses, plus the 16 pixels that its bar and gap take, so that
        // bar and text are centred together. A text 84 wide gives 100, and the title starts at x -
        // 50. A change to Title's font or indent has to be made here too.
        const int32_t width = font->GetTextWidth(ZString(Upper(text).c_str())) + 16;
        Title(text, x - width / 2, y, accent);
    }
    void Title(const std::string& text, int32_t x, int32_t y, const ZArtColor& accent)
    {
        canvas_.Fill(ZArtShape::Box(x, y + 6, x + 4, y + 26, 2), accent);
        Text(Upper(text), ZRect{x + 16, y, x + 600, y + 32}, kLeft, "Bold", 19, 3.0, kTextStrong);
    }
    void Panel(double left, double top, double right, double bottom)
    {
        const ZArtShape box = ZArtShape::Box(left, top, right, bottom, 16);
        // The shadow goes first and 4 pixels lower, so that the panel covers its middle and it
        // shows mainly below.
        canvas_.Glow(box.Moved(0, 4), 12, kBlack, 0.45);
        canvas_.Fill(box, ArtVertical(ArtHex(0x1A1D23), ArtHex(0x16181D), top, bottom));
        canvas_.Fill(box.Outline(0.75), kPanelEdge);
        // Clipped to the top 40 pixels, so the faint light catches the upper edge and its corners.
        canvas_.Fill(box.Outline(0.75).Intersect(ZArtShape::Box(left, top, right, top + 40, 0)),
                     ArtFade(kWhite, 0.035));
    }
    void Rule(double left, double right, double y)
    {
        canvas_.Fill(ZArtShape::Box(left, y - 1, right, y + 1, 1), ArtHex(0x22262D));
    }
    // A value well, as behind the preset name.
    void Well(double left, double top, double right, double bottom, double radius)
    {
        const ZArtShape box = ZArtShape::Box(left, top, right, bottom, radius);
        canvas_.Fill(box, ArtVertical(ArtHex(0x0D0F12), ArtHex(0x121418), top, bottom));
        canvas_.Fill(box.Outline(0.6), kEdge);
    }
    // The XY pad's field: a grid of eight by eight, stronger through the middle.
    void Pad(double left, double top, double size, const ZArtColor& accent)
    {
        const ZArtShape box = ZArtShape::Box(left, top, left + size, top + size, 12);
        canvas_.Fill(box, ArtHex(0x0E1014));
        canvas_.Fill(box,
                     ArtRadial(ArtFade(accent, 0.07), ArtFade(accent, 0), left + size / 2, top + size / 2, size * 0.7));
        // Seven lines each way make eight cells, with none on the border. At a size of 384 they
        // are 48 apart, and the fourth, at 192, is the stronger one.
        for (int32_t i = 1; i < 8; ++i)
        {
            const double p = size * i / 8;
            const ZArtColor line = i == 4 ? ArtHex(0x262A32) : ArtHex(0x1A1D22);
            canvas_.Fill(ZArtShape::Box(left + p - 1, top + 2, left + p + 1, top + size - 2, 0), line);
            canvas_.Fill(ZArtShape::Box(left + 2, top + p - 1, left + size - 2, top + p + 1, 0), line);
        }
        // Drawn after the grid, so that the border stays unbroken.
        canvas_.Fill(box.Outline(0.75), kEdge);
    }

private:
    ZArtCanvas& canvas_;
};
}  // namespace

// Paints from back to front: ground, top bar, panels, then rules, titles and captions. Panels are
// filled areas, so whatever belongs on one has to come after it.
void ZProductArtwork::DrawBackground(ZBitmap& bitmap) const
{
    ZArtCanvas canvas(kWidth, kHeight);
    Painter p(canvas);
    const std::vector<Control> controls = ReadControls(definition_);

    canvas.Fill(ZArtShape::Box(0, 0, kWidth, kHeight, 0), ArtVertical(ArtHex(0x14161B), ArtHex(0x0F1115), 0, kHeight));
    // The top bar.
    canvas.Fill(ZArtShape::Box(0, 0, kWidth, 176, 0), ArtVertical(ArtHex(0x1B1E24), ArtHex(0x16181D), 0, 176));
    canvas.Fill(ZArtShape::Box(0, 175, kWidth, 177, 0), ArtHex(0x0A0B0E));
    canvas.Fill(ZArtShape::Box(0, 177, kWidth, 178, 0), ArtFade(kWhite, 0.03));

    // The name, above the preset field.
    p.Text("AUROVANE", ZRect{688, 14, 1359, 62}, kCentre, "Light", 40, 12, kTextStrong);
    p.Text("TALLOWBY", ZRect{688, 58, 1359, 82}, kCentre, "Medium", 14, 4, kTextDim);
    // The arrow is looked up with target 0, that is, with no parameter. The well starts 76 to its
    // right, 12 past the 64 pixels of the button; without the arrow there is no well.
    if (const Control* prev = Find(controls, 0, "ArrowBack"))
        p.Well(prev->x + 76, prev->y + 2, prev->x + 592, prev->y + 62, 12);

    // The toolbar's values are named above their boxes, beside the link buttons.
    for (const Control& c : controls)
        if (c.image == "BoxToolbar")
        {
            // Both rectangles are 112 pixels wide. For targets 1 and 4 it starts at the control's
            // x, for the others 16 further right.
            const bool leftOfLink = c.target == 1 || c.target == 4;
            const ZRect r = leftOfLink ? ZRect{c.x, 16, c.x + 111, 80} : ZRect{c.x + 16, 16, c.x + 127, 80};
            p.Caption(GetParameterName(c.target).ToUTF8String(), r, kCentre);
        }
    if (const Control* dice = Find(controls, 8, "DiceOne"))
        p.Caption("Engines", ZRect{dice->x, 16, dice->x + 223, 80}, kCentre);

    // The panels.
    p.Panel(8, 186, 504, 1016);
    p.Panel(520, 186, 1528, 1016);
    p.Panel(1544, 186, 2040, 1016);
    p.Title("Reverb", 24, 196, kBlue);
    p.Title("Character", 1560, 196, kOrange);
    p.Rule(24, 488, 718);
    p.Rule(1560, 2024, 600);
    p.Rule(536, 1512, 700);
    p.Title("Post", 552, 708, kGreen);

    for (const Control& c : controls)
    {
        const std::string name = c.target > 0 ? GetParameterName(c.target).ToUTF8String() : std::string();
        if (!c.arc.empty())
        {
            // The label's place depends on the knob image's width. At 160 it runs from x - 16 to x
            // + 175, so a name may stick out 16 pixels on either side before Text shrinks it.
            const int32_t size = Spec(c.image).width;
            p.Label(name, ZRect{c.x - 16, c.y + size - 2, c.x + size + 15, c.y + size + 28}, kCentre);
        }
        else if (!c.bar.empty())
            p.Label(name, ZRect{c.x + 4, c.y + 24, c.x + 108, c.y + 56}, kLeft);
    }

    // The pads, their titles, and the mode menu between them.
    for (const int32_t target : {12, 14})
        for (const Control& c : controls)
            if (c.target == target && c.image.find("Cross") != std::string::npos)
            {
                // The pad takes its corner from the cross-hair control, but its size of 384 is
                // fixed here. The title's height of 214 is fixed as well, so it follows the
                // control sideways and not up or down.
                p.Pad(c.x, c.y, 384, kPink);
                const bool first = target == 12;
                p.TitleCentred(first ? "Pad 1" : "Pad 2", c.x + 192, 214, kPink);
                p.Caption("X  /  Y", ZRect{c.x, c.y + 392, c.x + 184, c.y + 424}, kRight);
            }
    p.Caption("Mode", ZRect{968, 206, 1032, 254}, kRight);
    canvas.Fill(ZArtShape::Box(1040, 250, 1168, 252, 1), ArtFade(kPink, 0.5));

    // The drawing reaches the caller's bitmap here, so it has to stay the last step.
    canvas.ToBitmap(bitmap);
}
