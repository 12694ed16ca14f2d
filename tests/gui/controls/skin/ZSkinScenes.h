#pragma once
// The golden scenes of the skinned controls: the product's knobs and its other controls as the editor shows them,
// laid out on a sheet that paints through any drawer, so that the software drawer's picture (checked against the
// golden PNG) and the OpenGL drawer's come from one description.

#include "library/gui/controls/skin/ZSkinImage.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/controls/skin/ZSkinKnobButton.h"
#include "library/gui/controls/skin/ZSkinSlider.h"
#include "library/gui/controls/skin/ZSkinValueDisplay.h"
#include "library/gui/draw/ZDrawerWithOffset.h"
#include "tests/gui/controls/skin/ZSkinTestSupport.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace skintest
{
// The editor's panel colour, under every scene.
inline constexpr ZColor kPanel(0xFF1C2026u);

// Controls in rows over a background: each in its own cell (at least 1 x 1) with a gap around it, tops aligned,
// the rows one under the other. The sheet keeps the controls and their values alive.
class SkinSheet
{
public:
    static constexpr int32_t kGapPx = 8;

    explicit SkinSheet(ZColor background) : background_(background) {}

    void NewRow() { rows_.emplace_back(); }

    // The control, kept by the sheet, in a new cell at the end of the last row.
    template <class Control>
    Control& Add(std::unique_ptr<Control> control)
    {
        Control& added = *control;
        rows_.back().push_back(&added);
        Keep(std::move(control));
        return added;
    }

    template <class Object>
    Object& Keep(std::unique_ptr<Object> object)
    {
        Object& kept = *object;
        kept_.push_back(std::shared_ptr<Object>(std::move(object)));
        return kept;
    }

    ZPoint GetSize() const
    {
        ZPoint size{0, 0};
        for (const auto& row : rows_)
        {
            size.x = std::max(size.x, RowSize(row).x);
            size.y += RowSize(row).y;
        }
        return ZPoint{std::max(1, size.x), std::max(1, size.y)};
    }

    // The sheet with its top left corner at origin, inside the drawer's clip rectangle (which it keeps).
    void Paint(ZDrawer& drawer, ZPoint origin) const
    {
        const ZRect clip = drawer.GetClipRect();
        const ZPoint size = GetSize();
        drawer.FillRectangle(ZRect{origin.x, origin.y, origin.x + size.x - 1, origin.y + size.y - 1}, background_,
                             ZBlendMode::Copy);
        int32_t top = origin.y;
        for (const auto& row : rows_)
        {
            int32_t left = origin.x + kGapPx;
            for (const ZControl* control : row)
            {
                const ZPoint cell = CellSize(*control);
                const ZRect area =
                    IntersectRect(clip, ZRect{left, top + kGapPx, left + cell.x - 1, top + kGapPx + cell.y - 1});
                if (!area.IsEmpty())
                {
                    ZDrawerWithOffset at(drawer, ZPoint{left, top + kGapPx}, cell);
                    at.SetClipRect(ZRect{area.left - left, area.top - top - kGapPx, area.right - left,
                                         area.bottom - top - kGapPx});
                    control->Paint(at, ZRect{0, 0, cell.x - 1, cell.y - 1});
                    drawer.SetClipRect(clip);
                }
                left += cell.x + kGapPx;
            }
            top += RowSize(row).y;
        }
    }

    // The sheet as the software drawer paints it.
    ZBitmap PaintBySoftware() const
    {
        const ZPoint size = GetSize();
        ZBitmap bitmap;
        bitmap.SetSize(size.x, size.y);
        ZDrawerToZBitmap drawer(bitmap);
        Paint(drawer, ZPoint{0, 0});
        return bitmap;
    }

private:
    static ZPoint CellSize(const ZControl& control)
    {
        return ZPoint{std::max(1, control.GetWidth()), std::max(1, control.GetHeight())};
    }
    static ZPoint RowSize(const std::vector<const ZControl*>& row)
    {
        ZPoint size{kGapPx, 0};
        for (const ZControl* control : row)
        {
            size.x += CellSize(*control).x + kGapPx;
            size.y = std::max(size.y, CellSize(*control).y);
        }
        size.y += 2 * kGapPx;
        return size;
    }

    ZColor background_;
    std::vector<std::vector<const ZControl*>> rows_;
    std::vector<std::shared_ptr<void>> kept_;
};

// The control, bound to a value the sheet keeps (or with none for a picture), loaded from the element at the
// editor's scale (size and skin lengths times scale), in a new cell of the sheet.
template <class Control>
Control& AddScaled(SkinSheet& sheet, SkinImages& images, const std::string& element, double scale,
                   std::unique_ptr<ZBoundDouble> value = nullptr)
{
    std::unique_ptr<Control> control;
    if constexpr (std::is_same_v<Control, ZSkinImage>)
        control = std::make_unique<Control>(nullptr, Text("picture"));
    else
        control = std::make_unique<Control>(nullptr, Text("control"), &sheet.Keep(std::move(value)), false);
    ZXMLNode root;
    control->LoadFromXML(ParseElement(root, "<layout>" + element + "</layout>"), &images.registry);
    control->SetBounds(0, 0, RoundSkin(control->GetWidth() * scale), RoundSkin(control->GetHeight() * scale));
    if constexpr (requires { control->SetScale(ZSkinScale{}); })
        control->SetScale(ZSkinScale{scale, scale});
    return sheet.Add(std::move(control));
}

// The product's knobs at 0, 25, 50, 75 and 100 %: each row at the window's 1x (the images' half-size variants,
// skin scale 0.5) and 2x (their own size). Then the product's bar (a knob with a highlight) and a knob with a frame
// strip and a value text. Needs the font engine.
inline SkinSheet ProductKnobsSheet(SkinImages& images)
{
    SkinSheet sheet(kPanel);
    const char* const rows[] = {
        "<control image='BlueKnobBackgroundL' imagearc='BlueKnobArcL' baseangle='0'/>",
        "<control image='GreenKnobBackgroundM' imagearc='GreenKnobArcM' baseangle='0'/>",
        "<control image='OrangeKnobBackgroundL' imagearc='OrangeKnobArcL' baseangle='0' unitsinside='1' "
        "unitsinsidecolor='E8A860' fontheight='-44'/>",
        "<control image='BlueSliderBackgroundL' imagehighlight='BlueSliderHighlightL' height='32'/>",
    };
    for (const char* element : rows)
        for (const double scale : {0.5, 1.0})
        {
            sheet.NewRow();
            for (const double v : {0.0, 0.25, 0.5, 0.75, 1.0})
                AddScaled<ZSkinKnob>(sheet, images, element, scale, MakeValue(v));
        }
    return sheet;
}

// The product's value displays, bars, pictures and buttons at the editor's 1x (skin scale 0.5) and 2x. Needs the
// font engine.
inline SkinSheet ProductControlsSheet(SkinImages& images)
{
    SkinSheet sheet(kPanel);
    for (const double scale : {0.5, 1.0})
    {
        sheet.NewRow();
        for (const double v : {0.25, 0.81})
        {
            auto value = MakeValue(v);
            value->SetFormat(Text("{0.0} %"));
            value->SetRange(0, 100);
            value->SetPosition(v);
            AddScaled<ZSkinValueDisplay>(sheet, images,
                                         "<control type='units' image='ValueBackground' size='96,32' color='5C99D6' "
                                         "fontlayout='right' fontheight='-22' fontshift='-8,0' hl='1' hlround='4'/>",
                                         scale, std::move(value));
        }
        auto toolbar = MakeValue(0.5);
        toolbar->SetFormat(Text("{0.2}"));
        AddScaled<ZSkinValueDisplay>(sheet, images,
                                     "<control image='BoxToolbar' size='128,64' color='999999' fontheight='-22' "
                                     "corner='12,12'/>",
                                     scale, std::move(toolbar));
        for (const char* element :
             {"<control size='224,32' imagebg='BlueSliderBackgroundL' imagehighlight='BlueSliderHighlightL'/>",
              "<control size='288,32' imagebg='GreenSliderBackgroundXL' imagehighlight='GreenSliderHighlightXL' "
              "bgsmaller='8,0'/>"})
            AddScaled<ZSkinSlider>(sheet, images, element, scale, MakeValue(0.7, 0.2));

        sheet.NewRow();
        for (const char* element : {"<control image='SwitchA'/>", "<control image='DiceFive' alpha='128'/>",
                                    "<control image='ArrowForward' disabledalpha='80'/>"})
        {
            ZSkinImage& picture = AddScaled<ZSkinImage>(sheet, images, element, scale);
            if (std::string(element).find("disabled") != std::string::npos)
                picture.SetEnabled(false);
        }
        for (const double v : {0.0, 1.0})
            AddScaled<ZSkinKnobButton>(sheet, images, "<control image='SwitchBypass'/>", scale, MakeValue(v));
        for (const double v : {0.0, 1.0})
        {
            ZSkinKnobButton& button =
                AddScaled<ZSkinKnobButton>(sheet, images,
                                           "<control image='ValueBackground' height='32' unitsinside='1' "
                                           "color='C0C8D0' fontheight='-20'/>",
                                           1.0, MakeValue(v));
            ZImageRegistry::FindImage(button.GetOffImages(), Text("ValueBackground"), &images.registry,
                                      ZColorAdjustments(), ZString());
            ZImageRegistry::FindImage(button.GetOnImages(), Text("BoxToolbar"), &images.registry, ZColorAdjustments(),
                                      ZString());
            button.SetTexts(Text("Preset"), ZString());
            button.SetOnColor(ZColor(0xFF5C99D6u));
            button.SetCornerSize(8);
            button.SetBounds(0, 0, RoundSkin(192 * scale), RoundSkin(64 * scale));
            button.SetScale(ZSkinScale{scale, scale});
        }
    }
    return sheet;
}
}  // namespace skintest
