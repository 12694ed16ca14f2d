#pragma once
// Helpers of the skinned control tests: layout elements parsed from text, the product's 37 images read from the
// source tree into an editor image set, images of known pixels, a control painted alone into a bitmap, and the
// value objects the controls show.

#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/images/ZImageRegistry.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"
#include "tests/gui/controls/ZControlsTestSupport.h"
#include "tests/support/ZGoldenPicture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace skintest
{
// The background the tests paint on.
inline constexpr ZColor kBack(0xFF101418u);

// The controls' tests' own, so that files batched together name one function.
using controls_test::Text;

// The first element of a layout text whose apostrophes stand for quotation marks; the root keeps the tree.
inline const ZXMLNode& ParseElement(ZXMLNode& root, std::string text)
{
    for (char& c : text)
        if (c == '\'')
            c = '"';
    ZMemoryStream source;
    source.AttachMemory(text.data(), int64_t(text.size()));
    ZXMLDocument::Load(root, source);
    const ZXMLNode* layout = root.GetFirstChild();
    EXPECT_NE(layout, nullptr) << text;
    const ZXMLNode* first = layout != nullptr ? layout->GetFirstChild() : nullptr;
    return first != nullptr ? *first : *layout;
}

// The editor's image set: the product's images as the product embeds them (the ZIMG files of product/images), and
// images of known pixels added by the tests.
class SkinImages
{
public:
    SkinImages()
    {
        for (const char* name : kProductImages)
        {
            const std::string path = std::string(AUROVANE_SOURCE_ROOT) + "/product/images/" + name + ".zimg";
            std::ifstream in(path, std::ios::binary);
            EXPECT_TRUE(in.good()) << path;
            files_.push_back(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
            registry.RegisterImage(Text(name), files_.back().data(), int32_t(files_.back().size()));
        }
    }
    SkinImages(const SkinImages&) = delete;
    SkinImages& operator=(const SkinImages&) = delete;

    // An image of the size whose pixel (x, y) is colorAt(x, y), registered under the name.
    void Add(const char* name, int32_t widthPx, int32_t heightPx,
             const std::function<ZColor(int32_t, int32_t)>& colorAt)
    {
        auto entry = std::make_unique<ZImageEntry>();
        entry->loaded = true;
        entry->bitmap.SetSize(widthPx, heightPx);
        for (int32_t y = 0; y < heightPx; ++y)
            for (int32_t x = 0; x < widthPx; ++x)
                entry->bitmap.PixelAt(x, y) = colorAt(x, y).GetARGB();
        registry.Add(Text(name), std::move(entry));
    }
    void AddFilled(const char* name, int32_t widthPx, int32_t heightPx, ZColor color)
    {
        Add(name, widthPx, heightPx, [color](int32_t, int32_t) { return color; });
    }

    ZImageRegistry registry;

    static constexpr const char* kProductImages[] = {"ArrowBack",
                                                     "ArrowForward",
                                                     "BlueKnobArcL",
                                                     "BlueKnobArcM",
                                                     "BlueKnobBackgroundL",
                                                     "BlueKnobBackgroundM",
                                                     "BlueSliderBackgroundL",
                                                     "BlueSliderHighlightL",
                                                     "BoxToolbar",
                                                     "CrossPinkL",
                                                     "DiceFive",
                                                     "DiceOne",
                                                     "DiceThree",
                                                     "GreenKnobArcM",
                                                     "GreenKnobBackgroundM",
                                                     "GreenSliderBackgroundXL",
                                                     "GreenSliderHighlightXL",
                                                     "OrangeKnobArcL",
                                                     "OrangeKnobBackgroundL",
                                                     "OrangeSliderBackgroundL",
                                                     "OrangeSliderHighlightL",
                                                     "plugin",
                                                     "SwitchA",
                                                     "SwitchAuto",
                                                     "SwitchB",
                                                     "SwitchBypass",
                                                     "SwitchCopy",
                                                     "SwitchEco",
                                                     "SwitchLimiter",
                                                     "SwitchLink",
                                                     "SwitchLock",
                                                     "SwitchPanic",
                                                     "SwitchRedo",
                                                     "SwitchSettings",
                                                     "SwitchUndo",
                                                     "SwitchX2",
                                                     "ValueBackground"};

private:
    std::vector<std::vector<uint8_t>> files_;
};

// The control painted alone over the background: a bitmap of its size (at least 1 x 1), its origin the control's.
template <class Control>
ZBitmap PaintAlone(const Control& control, ZColor background)
{
    ZBitmap bitmap;
    bitmap.SetSize(std::max(1, control.GetWidth()), std::max(1, control.GetHeight()));
    bitmap.Fill(background);
    ZDrawerToZBitmap drawer(bitmap);
    control.Paint(drawer, ZRect{0, 0, bitmap.GetWidth() - 1, bitmap.GetHeight() - 1});
    return bitmap;
}

// A value 0 .. 1 (default 0 unless given) at a position.
inline std::unique_ptr<ZBoundDouble> MakeValue(double position, double defaultValue = 0)
{
    auto value = std::make_unique<ZBoundDouble>();
    value->SetDefault(defaultValue);
    value->SetPosition(position);
    return value;
}

inline testsupport::TestPicture PictureOf(const ZBitmap& bitmap)
{
    testsupport::TestPicture picture;
    picture.width = bitmap.GetWidth();
    picture.height = bitmap.GetHeight();
    picture.pixels.assign(bitmap.GetPixels(), bitmap.GetPixels() + size_t(bitmap.GetWidth()) * bitmap.GetHeight());
    return picture;
}

// An opaque colour blitted over the background at an opacity, as the drawer blends it.
inline uint32_t BlendedOverBack(ZColor color, uint8_t alpha)
{
    ZBitmap b;
    b.SetSize(1, 1);
    b.Fill(kBack);
    ZBitmap source;
    source.SetSize(1, 1);
    source.Fill(color);
    ZDrawerToZBitmap drawer(b);
    ZRect r{0, 0, 0, 0};
    drawer.BitBlt(r, source, ZPoint{0, 0}, alpha, ZBlendMode::AlphaBlend);
    return b.PixelAt(0, 0);
}
}  // namespace skintest
