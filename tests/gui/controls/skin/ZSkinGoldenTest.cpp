#include "library/gui/controls/skin/ZSkinImage.h"
#include "library/gui/controls/skin/ZSkinKnobButton.h"
#include "library/gui/controls/skin/ZSkinSlider.h"
#include "library/gui/controls/skin/ZSkinValueDisplay.h"
#include "tests/gui/controls/skin/ZSkinTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

using namespace skintest;

namespace
{
constexpr ZColor kPanel(0xFF1C2026u);

// The control loaded from the element at the editor's scale (size and skin lengths times scale).
template <class Control>
ZBitmap Paint(Control& control, const char* element, double scale, SkinImages& images)
{
    ZXMLNode root;
    control.LoadFromXML(ParseElement(root, std::string("<layout>") + element + "</layout>"), &images.registry);
    control.SetBounds(0, 0, RoundSkin(control.GetWidth() * scale), RoundSkin(control.GetHeight() * scale));
    if constexpr (requires { control.SetScale(ZSkinScale{}); })
        control.SetScale(ZSkinScale{scale, scale});
    return PaintAlone(control, kPanel);
}
}  // namespace

using ZSkinGoldenTest = texttest::FontTest;

// The product's value displays, bars, pictures and buttons at the editor's 1x (skin scale 0.5) and 2x.
TEST_F(ZSkinGoldenTest, TheProductsControlsMatchTheirGoldenPicture)
{
    SkinImages images;
    std::vector<ZBitmap> rows;
    for (const double scale : {0.5, 1.0})
    {
        std::vector<ZBitmap> cells;
        for (const double v : {0.25, 0.81})
        {
            auto value = MakeValue(v);
            value->SetFormat(Text("{0.0} %"));
            value->SetRange(0, 100);
            value->SetPosition(v);
            ZSkinValueDisplay display(nullptr, Text("value"), value.get(), false);
            cells.push_back(Paint(display,
                                  "<control type='units' image='ValueBackground' size='96,32' color='5C99D6' "
                                  "fontlayout='right' fontheight='-22' fontshift='-8,0' hl='1' hlround='4'/>",
                                  scale, images));
        }
        auto value = MakeValue(0.5);
        value->SetFormat(Text("{0.2}"));
        ZSkinValueDisplay toolbar(nullptr, Text("toolbar"), value.get(), false);
        cells.push_back(Paint(toolbar,
                              "<control image='BoxToolbar' size='128,64' color='999999' fontheight='-22' "
                              "corner='12,12'/>",
                              scale, images));
        for (const char* element :
             {"<control size='224,32' imagebg='BlueSliderBackgroundL' imagehighlight='BlueSliderHighlightL'/>",
              "<control size='288,32' imagebg='GreenSliderBackgroundXL' imagehighlight='GreenSliderHighlightXL' "
              "bgsmaller='8,0'/>"})
        {
            auto bar = MakeValue(0.7, 0.2);
            ZSkinSlider slider(nullptr, Text("slider"), bar.get(), false);
            cells.push_back(Paint(slider, element, scale, images));
        }
        rows.push_back(SideBySide(cells, kPanel));

        cells.clear();
        for (const char* element : {"<control image='SwitchA'/>", "<control image='DiceFive' alpha='128'/>",
                                    "<control image='ArrowForward' disabledalpha='80'/>"})
        {
            ZSkinImage picture(nullptr, Text("picture"));
            if (std::string(element).find("disabled") != std::string::npos)
                picture.SetEnabled(false);
            cells.push_back(Paint(picture, element, scale, images));
        }
        for (const double v : {0.0, 1.0})
        {
            auto state = MakeValue(v);
            ZSkinKnobButton button(nullptr, Text("button"), state.get(), false);
            cells.push_back(Paint(button, "<control image='SwitchBypass'/>", scale, images));
        }
        for (const double v : {0.0, 1.0})
        {
            auto state = MakeValue(v);
            ZSkinKnobButton button(nullptr, Text("button"), state.get(), false);
            ZXMLNode root;
            button.LoadFromXML(ParseElement(root, "<layout><control image='ValueBackground' height='32' "
                                                  "unitsinside='1' color='C0C8D0' fontheight='-20'/></layout>"),
                               &images.registry);
            ZImageRegistry::FindImage(button.GetOffImages(), Text("ValueBackground"), &images.registry,
                                      ZColorAdjustments(), ZString());
            ZImageRegistry::FindImage(button.GetOnImages(), Text("BoxToolbar"), &images.registry, ZColorAdjustments(),
                                      ZString());
            button.SetTexts(Text("Preset"), ZString());
            button.SetOnColor(ZColor(0xFF5C99D6u));
            button.SetCornerSize(8);
            button.SetBounds(0, 0, RoundSkin(192 * scale), RoundSkin(64 * scale));
            button.SetScale(ZSkinScale{scale, scale});
            cells.push_back(PaintAlone(button, kPanel));
        }
        rows.push_back(SideBySide(cells, kPanel));
    }
    testsupport::ExpectGoldenPicture(PictureOf(Stack(rows, kPanel)), 1, AUROVANE_SKIN_GOLDEN_DIR,
                                     "product_controls.png");
}
