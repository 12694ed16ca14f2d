// The product's editor built from its definition on the offscreen window system: every element of a built family
// becomes a control at its place, bound to its multiparameter; the builder's classification, errors, order and
// layout choice on small layouts; the picture of the whole editor.
#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/binding/ZParameterBinding.h"
#include "library/gui/controls/skin/ZSkinItemSwitch.h"
#include "library/gui/controls/skin/ZSkinKnob.h"
#include "library/gui/controls/skin/ZSkinOrderControl.h"
#include "library/gui/controls/skin/ZSkinXYPad.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/draw/ZDrawerWithOffset.h"
#include "library/gui/runtime/ZWindows.h"
#include "library/gui/shell/ZCustomEditorWindow.h"
#include "library/gui/shell/ZEditorBuilder.h"
#include "library/gui/shell/ZSkinPresetSelector.h"
#include "library/gui/window/ZOffscreenWindowSystem.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/plugin/config/ZPluginConfiguration.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/product/ZEditorLayoutTestSupport.h"
#include "tests/product/ZOffscreenEditorTest.h"
#include "tests/product/ZProductTestSupport.h"
#include "tests/support/ZGoldenPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
using editortest::ParseLayout;
using editortest::Text;

using CustomPluginEditorTest = editortest::OffscreenEditorTest;

TEST_F(CustomPluginEditorTest, EveryBuiltElementOfTheDefinitionIsPlacedAndBoundToItsMultiParameter)
{
    ZCustomEditorWindow& window = Build(nullptr);
    // The elements of a number target whose family is built: 44 knobs (images over the toolbar boxes, the knobs and
    // the slider backgrounds), 5 switches (two links, three engine counts), the 2 XY pads, 32 value texts and the
    // mode menu; the others come with their controls. Beside them nine shell buttons, the lock and the preset
    // selector.
    const std::vector<ZCustomEditorWindow::Placement>& placements = window.GetPlacements();
    ASSERT_EQ(placements.size(), 95u);
    size_t index = 0;
    ZXMLNode& definition = *Plugin().GetDefinition();
    for (ZXMLNode* element = definition.GetFirstChild(); element != nullptr; element = element->GetNext())
    {
        const ZString type = element->GetAttributeText(ZXMLKey("type"), ZString());
        const ZString targetText = element->GetAttributeText(ZXMLKey("target"), ZString());
        if (element->IsNamed(Text("control")) && (ZEditorBuilder::IsNamedTarget(targetText) || type == Text("lock")))
        {
            if (targetText != Text("presets"))
            {
                EXPECT_NE(dynamic_cast<ZSkinItemSwitch*>(placements[index++].control), nullptr);
            }
            else
            {
                EXPECT_NE(dynamic_cast<ZSkinPresetSelector*>(placements[index++].control), nullptr);
            }
            continue;
        }
        if (!element->IsNamed(Text("control")) || !(type.IsEmpty() || type == Text("switch") || type == Text("xypad") ||
                                                    type == Text("units") || type == Text("menu")))
            continue;
        ASSERT_LT(index, placements.size());
        const ZCustomEditorWindow::Placement& p = placements[index++];
        const int32_t target = ZEditorBuilder::ParseTarget(targetText);
        SCOPED_TRACE(target);
        auto* control = dynamic_cast<ZValueControl*>(p.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(type.IsEmpty() || type == Text("switch"), dynamic_cast<ZSkinKnob*>(p.control) != nullptr);
        EXPECT_EQ(type == Text("switch"), dynamic_cast<ZSkinItemSwitch*>(p.control) != nullptr);
        EXPECT_EQ(type == Text("xypad"), dynamic_cast<ZSkinXYPad*>(p.control) != nullptr);
        EXPECT_EQ(control->GetParent(), &window);
        const ZString pos = element->GetAttributeText(ZXMLKey("pos"), ZString());
        EXPECT_EQ(ZString::FromInteger(p.left) + Text(",") + ZString::FromInteger(p.top), pos);
        // The control's extent is its own unless the element gives one.
        EXPECT_GT(p.right, p.left);
        EXPECT_GT(p.bottom, p.top);
        auto* binding = dynamic_cast<ZParameterBinding*>(control->GetBinding());
        ASSERT_NE(binding, nullptr);
        ZMultiParameter& mp = Plugin().GetProductMultiParameters().Get(target - 1);
        EXPECT_EQ(&binding->GetParameter(), &mp.GetValueParameter());
        EXPECT_EQ(control->GetHelp(), mp.GetHelpText());
        // Placed at the layout scale of the window (1024 wide for the 2048-pixel background).
        EXPECT_EQ(control->GetX(), int32_t(std::nearbyint(p.left * 0.5)));
        EXPECT_EQ(control->GetY(), int32_t(std::nearbyint(p.top * 0.5)));
        if (auto* knob = dynamic_cast<ZSkinKnob*>(p.control))
        {
            EXPECT_EQ(knob->GetScale(), (ZSkinScale{0.5, 0.5}));
        }
        if (auto* pad = dynamic_cast<ZSkinXYPad*>(p.control))
        {
            EXPECT_EQ(pad->GetScale(), (ZSkinScale{0.5, 0.5}));
            auto* y = dynamic_cast<ZParameterBinding*>(control->GetMaximumBinding());
            ASSERT_NE(y, nullptr);
            const int32_t target2 =
                ZEditorBuilder::ParseTarget(element->GetAttributeText(ZXMLKey("target2"), ZString()));
            EXPECT_EQ(&y->GetParameter(), &Plugin().GetProductMultiParameters().Get(target2 - 1).GetValueParameter());
        }
        bool linked = false;
        for (ZParameterView* view : mp.GetLinkedControls())
            linked = linked || view == binding;
        EXPECT_TRUE(linked);
    }
    EXPECT_EQ(index, placements.size());
}

TEST_F(CustomPluginEditorTest, AKnobFollowsItsMultiParameterAtTheNextTick)
{
    ZCustomEditorWindow& window = Build(nullptr);
    ZSkinKnob* knob = nullptr;
    for (const ZCustomEditorWindow::Placement& p : window.GetPlacements())
        if (p.control->GetName() == Text("17") && dynamic_cast<ZSkinKnob*>(p.control) != nullptr)
            knob = dynamic_cast<ZSkinKnob*>(p.control);
    ASSERT_NE(knob, nullptr);
    ZMultiParameter& mp = Plugin().GetProductMultiParameters().Get(16);
    mp.GetValueParameter().SetNormalized(0.75);
    mp.GetValueParameter().SetValueNotify(true, false, true);
    window.GetBindings().Poll();
    EXPECT_DOUBLE_EQ(knob->GetValueObject()->GetPosition(), mp.GetValueParameter().GetNormalized());
}

TEST_F(CustomPluginEditorTest, ElementsAreClassifiedByTypeAndTargetAndFailuresNameTheirControl)
{
    struct Case
    {
        const char* layout;
        const char* error;
    };
    const Case cases[] = {
        {"<p><control type='slider' pos='10,20'/></p>",
         "Error loading control  of type slider.\n\nError: Control at position 10,20 has no target."},
        {"<p><control target='0' image='BoxToolbar'/></p>",
         "Error loading control 0 of type .\n\nError: Control attached to multiparameter -1 by specifying '0' (mp "
         "count is 45)."},
        {"<p><control target='46' image='BoxToolbar'/></p>",
         "Error loading control 46 of type .\n\nError: Control attached to multiparameter 45 by specifying '46' (mp "
         "count is 45)."},
        // A type no family builds and a text on a number beyond the list make nothing, without error (the
        // analyser's errors: CustomPluginAnalyzerTest).
        {"<p><control type='foo' target='3'/><control type='text' target='99' size='40,10'/></p>", "no error"},
        {"<p Background='NoSuchImage'><control target='1'/></p>", "Main image is not available."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildError(c.layout), c.error) << c.layout;
}

TEST_F(CustomPluginEditorTest, PositionsReadEitherSeparatorAndSortIndexOrdersTheChildren)
{
    auto layout = ParseLayout("<p><control target='1' image='BoxToolbar' pos='10;20' sortindex='1'/>"
                              "<control target='2' image='BoxToolbar' size='30,40'/>"
                              "<control target='3' image='BoxToolbar' pos='5,6' sortindex='-1' static='1'/></p>");
    ZCustomEditorWindow& window = Build(layout.get());
    const auto& placements = window.GetPlacements();
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[0].left, 10);
    EXPECT_EQ(placements[0].top, 20);
    EXPECT_EQ(placements[1].left, 0);
    EXPECT_EQ(placements[1].top, 0);
    EXPECT_EQ(placements[1].right, 29);
    EXPECT_EQ(placements[1].bottom, 39);
    const std::vector<ZControl*>& children = window.GetChildren();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0]->GetName(), Text("3"));
    EXPECT_EQ(children[1]->GetName(), Text("2"));
    EXPECT_EQ(children[2]->GetName(), Text("1"));
    EXPECT_TRUE(children[0]->IsMouseTransparent());
    EXPECT_FALSE(children[1]->IsMouseTransparent());
}

TEST_F(CustomPluginEditorTest, TheStoredLayoutIndexSelectsTheLayoutModuloItsCount)
{
    // GUICount 2: index 5 selects GUI1, a root without such a child builds from itself.
    auto layout = ParseLayout("<p GUICount='2'><GUI0><control target='1' image='BoxToolbar'/></GUI0>"
                              "<GUI1><control target='2' image='BoxToolbar'/><control target='3' image='BoxToolbar'/>"
                              "</GUI1></p>");
    EXPECT_EQ(&ZCustomEditorWindow::SelectLayout(*layout, 5), layout->FindSubItem(Text("GUI1")));
    EXPECT_EQ(&ZCustomEditorWindow::SelectLayout(*layout, 0), layout->FindSubItem(Text("GUI0")));
    auto plain = ParseLayout("<p><control target='1' image='BoxToolbar'/></p>");
    EXPECT_EQ(&ZCustomEditorWindow::SelectLayout(*plain, 3), plain.get());
}

// The standard pad stands in for the skinned family's here: the builder's part is the same.
using CustomPluginEditorPadTest = CustomPluginEditorTest;

TEST_F(CustomPluginEditorPadTest, AnXYPadEditsItsTwoMultiParameters)
{
    auto layout = ParseLayout("<p><control target='12' target2='13' type='xypad' image='CrossPinkL' handlesize='2' "
                              "size='384,384' pos='576,256'/></p>");
    ZCustomEditorWindow& window = Build(layout.get());
    ASSERT_EQ(window.GetPlacements().size(), 1u);
    auto* pad = dynamic_cast<ZSkinXYPad*>(window.GetPlacements()[0].control);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(window.GetPlacements()[0].right, 576 + 383);
    ZMultiParameterHost& mps = Plugin().GetProductMultiParameters();
    auto* x = dynamic_cast<ZParameterBinding*>(pad->GetBinding());
    auto* y = dynamic_cast<ZParameterBinding*>(pad->GetMaximumBinding());
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(&x->GetParameter(), &mps.Get(11).GetValueParameter());
    EXPECT_EQ(&y->GetParameter(), &mps.Get(12).GetValueParameter());
    // Home in the lower-right half sets X alone; Y's binding sends nothing.
    pad->SetNormalizedValue(0.0, false);
    EXPECT_DOUBLE_EQ(mps.Get(11).GetValueParameter().GetNormalized(), 0.0);
    pad->SetNormalizedValue(1.0, true);
    EXPECT_DOUBLE_EQ(mps.Get(12).GetValueParameter().GetNormalized(), 1.0);
    EXPECT_DOUBLE_EQ(mps.Get(11).GetValueParameter().GetNormalized(), 0.0);
}

TEST_F(CustomPluginEditorPadTest, AnXYPadsSecondTargetMustBeAMultiParameter)
{
    EXPECT_EQ(BuildError("<p><control target='12' target2='0' type='xypad'/></p>"),
              "Error loading control 12 of type xypad.\n\nError: XY pad attached to multiparameter -1 by specifying "
              "'0' (mp count is 45).");
}

TEST_F(CustomPluginEditorTest, AnOrderElementIsBuiltFromTheLayoutWithItsSwitches)
{
    auto layout = ParseLayout("<p><control target='14' type='order' size='600,80' pos='200,400' items='A;B;C' "
                              "enableparams='2,4;6' ShowHelp='0'/></p>");
    ZCustomEditorWindow& window = Build(layout.get());
    ASSERT_EQ(window.GetPlacements().size(), 1u);
    auto* order = dynamic_cast<ZSkinOrderControl*>(window.GetPlacements()[0].control);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(window.GetPlacements()[0].right, 200 + 599);
    EXPECT_EQ(order->GetScale(), (ZSkinScale{0.5, 0.5}));
    ZMultiParameterHost& mps = Plugin().GetProductMultiParameters();
    auto* binding = dynamic_cast<ZParameterBinding*>(order->GetBinding());
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(&binding->GetParameter(), &mps.Get(13).GetValueParameter());
    // A reordering is the multiparameter's value.
    order->SetNormalizedValue(5 / ZOrderState::kIndexRange, false);
    EXPECT_NEAR(mps.Get(13).GetValueParameter().GetNormalized(), 5 / ZOrderState::kIndexRange, 1e-15);
    // The second item's switch is multiparameter 4: off below 0.5.
    mps.Get(3).GetValueParameter().SetNormalized(0);
    order->UpdateFromParameter();  // (2, 1, 0): item 1 at position 1
    EXPECT_FALSE(order->IsItemEnabled(1));
    EXPECT_TRUE(order->SetItemEnabled(1, true));
    EXPECT_GE(mps.Get(3).GetValueParameter().GetNormalized(), 0.5);
}

TEST_F(CustomPluginEditorTest, AnOrdersSwitchesMustMatchItsItemsAndBeMultiParameters)
{
    const struct
    {
        const char* layout;
        const char* error;
    } cases[] = {
        {"<p><control target='14' type='order' size='600,80' items='A;B;C' enableparams='2;4'/></p>",
         "Error loading control 14 of type order.\n\nError: Order has incorrect number of enableparams."},
        {"<p><control target='14' type='order' size='600,80' items='A;B' enableparams='2;46'/></p>",
         "Error loading control 14 of type order.\n\nError: Control attached to multiparameter 45 (mp count is 45)."},
        {"<p><control target='14' type='order' size='600,80' items='A'/></p>",
         "Error loading control 14 of type order.\n\nError: Unusable number of items for order control."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildError(c.layout), c.error) << c.layout;
}

TEST_F(CustomPluginEditorTest, ClosingTheEditorLeavesNoControlLinkedToAMultiParameter)
{
    Build(nullptr);
    windows_.clear();
    ZMultiParameterHost& mps = Plugin().GetProductMultiParameters();
    for (int32_t i = 0; i < mps.GetCount(); ++i)
        EXPECT_TRUE(mps.Get(i).GetLinkedControls().empty()) << i;
}

// The whole editor as a window shows it, after a tick.
void ExpectEditorPicture(ZCustomEditorWindow& window, ZOffscreenWindowSystem& system, ZWindows& root, const char* name)
{
    ASSERT_TRUE(window.OpenNativeWindow(true));
    window.ShowContents();
    system.AdvanceClock(root.GetIntervalMs());
    ZBitmap shot;
    window.TakeWindowScreenshot(shot);
    ASSERT_EQ(shot.GetWidth(), 1024);
    ASSERT_EQ(shot.GetHeight(), 512);
    testsupport::TestPicture picture;
    picture.width = shot.GetWidth();
    picture.height = shot.GetHeight();
    picture.pixels.assign(shot.GetPixels(), shot.GetPixels() + size_t(shot.GetWidth()) * shot.GetHeight());
    testsupport::ExpectGoldenPicture(picture, 1, AUROVANE_PRODUCT_GOLDEN_DIR, name);
    window.CloseNativeWindow();
}

// A drawer that filters its stretched blits as OpenGL does (the software drawer below it takes nearest pixels).
class FilteringDrawer final : public ZDrawerWithOffset
{
public:
    using ZDrawerWithOffset::ZDrawerWithOffset;
    bool FiltersStretchedBlits() const override { return true; }
};

// Shown at half its size through a filtering drawer, the 2048-pixel background is decoded at half size: the whole
// image is never decoded (8 MB less, and its texture 8 MB less), and the picture is the whole one averaged; the
// software drawer still draws from the whole image.
TEST_F(CustomPluginEditorTest, AFilteringDrawerShowsTheBackgroundDecodedAtHalfSize)
{
    ZCustomEditorWindow& window = Build(nullptr);
    ASSERT_EQ(window.GetWidth(), 1024);
    ZImageEntry& entry = *window.GetBackground().GetEntry(window.GetBackground().GetCount() - 1);
    ASSERT_EQ(entry.bitmap.GetWidth(), 2048);
    // Earlier tests of this process may have decoded the image: back to its header only.
    entry.bitmap.SetSizeWithoutPixels(2048, 1024);
    entry.loaded = false;

    ZBitmap filtered(1024, 512);
    ZDrawerToZBitmap filteredTarget(filtered);
    FilteringDrawer filtering(filteredTarget);
    window.Paint(filtering, ZRect{0, 0, 1023, 511});
    EXPECT_FALSE(entry.loaded);
    EXPECT_EQ(entry.bitmap.GetPixels(), nullptr);

    ZBitmap nearest(1024, 512);
    ZDrawerToZBitmap software(nearest);
    window.Paint(software, ZRect{0, 0, 1023, 511});
    EXPECT_TRUE(entry.loaded);
    ZBitmap averaged;
    averaged.HalveFrom(entry.bitmap);
    int32_t worst = 0, nearestWorst = 0;
    for (int32_t y = 0; y < 512; ++y)
        for (int32_t x = 0; x < 1024; ++x)
            for (int32_t shift = 0; shift < 24; shift += 8)
            {
                const auto channel = [&](const ZBitmap& b) { return int32_t(b.PixelAt(x, y) >> shift & 0xFF); };
                worst = std::max(worst, std::abs(channel(filtered) - channel(averaged)));
                nearestWorst = std::max(nearestWorst, std::abs(channel(nearest) - channel(averaged)));
            }
    EXPECT_LE(worst, 3);
    // The software picture is the nearest pixels', unchanged: far from the average at the background's edges.
    EXPECT_GT(nearestWorst, 16);
}

TEST_F(CustomPluginEditorTest, TheEditorShowsItsBackgroundAndEveryBuiltControl)
{
    ExpectEditorPicture(Build(nullptr), *system_, *root_, "editor_default.png");
}

TEST_F(CustomPluginEditorTest, TheEditorShowsEveryPublicControlAwayFromItsDefault)
{
    // Each public control a third of its range from its default (wrapping at the top).
    const int32_t count = Plugin().GetPublicMultiCount();
    ZMultiParameterHost& mps = Plugin().GetProductMultiParameters();
    for (int32_t i = 0; i < count; ++i)
    {
        ZMultiParameterValue& value = mps.Get(i).GetValueParameter();
        value.SetNormalized(std::fmod(value.GetDefaultNormalized() + 0.35, 1.0));
        value.SetValueNotify(true, false, true);
    }
    ExpectEditorPicture(Build(nullptr), *system_, *root_, "editor_changed.png");
}
}  // namespace
