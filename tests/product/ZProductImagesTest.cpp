// The product's image table, its embedded files and their once-per-process registration: every image loads
// through the drawing layer's registry at the table's size, and has the layout the definition's controls expect of
// it (square knob images, horizontal bars as wide as their tracks, two square button states stacked).
#include "product/ZProductImages.h"
#include "library/gui/images/ZImageRegistry.h"
#include "library/io/xml/ZXMLNode.h"
#include "product/ZProductDocuments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Registered;
std::vector<int64_t> RegisteredSizes;
void Record(const ZString& name, const uint8_t* bytes, int64_t size)
{
    EXPECT_GT(size, ZProductImages::kHeaderBytes);
    EXPECT_EQ(std::memcmp(bytes, "ZIMG", 4), 0);
    Registered.push_back(name.ToUTF8String());
    RegisteredSizes.push_back(size);
}

ZImageRegistry* Target = nullptr;
void IntoRegistry(const ZString& name, const uint8_t* bytes, int64_t size)
{
    Target->RegisterImage(name, bytes, int32_t(size));
}

uint32_t U32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

uint32_t Alpha(const ZBitmap& b, int32_t x, int32_t y) { return b.PixelAt(x, y) >> 24; }

// The product's images, decoded through a registry of their own.
class ProductImages : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        registry_ = new ZImageRegistry;
        Target = registry_;
        ZProductImages::RegisterImagesWith(IntoRegistry);
    }
    static void TearDownTestSuite()
    {
        delete registry_;
        registry_ = nullptr;
    }
    static ZBitmap& Image(const std::string& name)
    {
        ZImageEntry* entry = registry_->Find(ZString(name.c_str()));
        EXPECT_NE(entry, nullptr) << name;
        return ZImageRegistry::GetImage(*entry);
    }
    static ZImageRegistry* registry_;
};
ZImageRegistry* ProductImages::registry_ = nullptr;

std::string Text(const ZXMLNode& node, const char* key)
{
    return node.GetAttributeText(ZXMLKey(key), ZString()).ToUTF8String();
}
}  // namespace

TEST(ZProductImagesTest, FilesCarryTheTableValuesInTheirHeaders)
{
    for (int32_t i = 0; i < ZProductImages::kCount; ++i)
    {
        const ZProductImageInfo& image = ZProductImages::kImages[i];
        const uint8_t* h = ZProductImages::GetFile(i);
        const int64_t size = ZProductImages::GetFileSize(i);
        SCOPED_TRACE(image.name);
        ASSERT_GT(size, ZProductImages::kHeaderBytes);
        EXPECT_EQ(std::memcmp(h, "ZIMG", 4), 0);
        EXPECT_EQ(U32(h + 4), uint32_t(image.width));
        EXPECT_EQ(U32(h + 8), uint32_t(image.height));
        EXPECT_EQ(U32(h + 12), 0u);
        EXPECT_EQ(U32(h + 16), uint32_t(image.kind));
        EXPECT_EQ(U32(h + 20), image.kind == 0 ? uint32_t(size - ZProductImages::kHeaderBytes) : 0u);
        EXPECT_EQ(U32(h + 24), 0u);
        EXPECT_EQ(U32(h + 28), 0xFFFFFFFFu);
        EXPECT_EQ(U32(h + 32), 0xFFFFFFFFu);
    }
    EXPECT_EQ(ZProductImages::Find(ZString("plugin"))->kind, 1);
    EXPECT_EQ(ZProductImages::Find(ZString("Missing")), nullptr);
}

TEST(ZProductImagesTest, RegistersEveryImageInTableOrder)
{
    Registered.clear();
    RegisteredSizes.clear();
    ZProductImages::RegisterImagesWith(Record);
    ASSERT_EQ(Registered.size(), size_t(ZProductImages::kCount));
    for (int32_t i = 0; i < ZProductImages::kCount; ++i)
    {
        EXPECT_EQ(Registered[size_t(i)], ZProductImages::kImages[i].name);
        EXPECT_EQ(RegisteredSizes[size_t(i)], ZProductImages::GetFileSize(i));
    }
}

TEST(ZProductImagesTest, RegistersOncePerProcess)
{
    // Another test of this process may have registered already: then nothing more is registered.
    Registered.clear();
    ZProductImages::SetRegistrar(Record);
    ZProductImages::RegisterImages();
    ZProductImages::RegisterImages();
    ZProductImages::SetRegistrar(nullptr);
    EXPECT_TRUE(ZProductImages::AreRegistered());
    EXPECT_TRUE(Registered.empty() || Registered.size() == size_t(ZProductImages::kCount)) << Registered.size();
}

TEST_F(ProductImages, EveryImageDecodesAtItsTableSize)
{
    for (const ZProductImageInfo& info : ZProductImages::kImages)
    {
        const ZBitmap& b = Image(info.name);
        EXPECT_EQ(b.GetWidth(), info.width) << info.name;
        EXPECT_EQ(b.GetHeight(), info.height) << info.name;
        ASSERT_NE(b.GetPixels(), nullptr) << info.name;
    }
    // The background is a JPEG: opaque everywhere.
    const ZBitmap& background = Image("plugin");
    for (int32_t y = 0; y < background.GetHeight(); y += 7)
        for (int32_t x = 0; x < background.GetWidth(); x += 7)
            ASSERT_EQ(Alpha(background, x, y), 255u) << x << "," << y;
}

// What each control of the definition reads from its images: a knob's face and arc are square and of one size
// (one frame: the arc shows the value); a bar lit over a track ("imagehighlight") is as large as the track and
// wider than high (a horizontal bar); an explicit "height" divides the image into whole frames; a switch or
// button image without one holds two square states; an XY pad has its handle image.
TEST_F(ProductImages, EveryControlOfTheDefinitionFindsItsLayout)
{
    ZXMLNode definition;
    ZProductDocuments::LoadDefinition(definition);
    int32_t knobs = 0, bars = 0, switches = 0, pads = 0;
    for (ZXMLNode* c = definition.GetFirstChild(); c != nullptr; c = c->GetNext())
    {
        const std::string image = Text(*c, "image"), arc = Text(*c, "imagearc"), bar = Text(*c, "imagehighlight");
        const std::string type = Text(*c, "type"), height = Text(*c, "height");
        if (image.empty())
            continue;
        SCOPED_TRACE(image);
        const ZBitmap& b = Image(image);
        if (type == "xypad")
        {
            ++pads;
            EXPECT_GE(b.GetWidth(), 2 * 384) << "the cross-hair spans the pad from any point";
        }
        else if (!arc.empty())
        {
            ++knobs;
            const ZBitmap& a = Image(arc);
            EXPECT_EQ(b.GetWidth(), b.GetHeight());
            EXPECT_EQ(a.GetWidth(), b.GetWidth());
            EXPECT_EQ(a.GetHeight(), b.GetHeight());
        }
        else if (!height.empty())
        {
            const int32_t frame = std::stoi(height);
            EXPECT_EQ(b.GetHeight() % frame, 0);
            EXPECT_EQ(b.GetHeight() / frame, 1);
            if (!bar.empty())
            {
                ++bars;
                const ZBitmap& lit = Image(bar);
                EXPECT_EQ(lit.GetWidth(), b.GetWidth());
                EXPECT_EQ(lit.GetHeight(), b.GetHeight());
                EXPECT_GT(lit.GetWidth(), lit.GetHeight());
            }
        }
        else
        {
            ++switches;
            EXPECT_EQ(b.GetHeight(), 2 * b.GetWidth());
        }
    }
    EXPECT_EQ(knobs, 12);
    EXPECT_EQ(bars, 12);
    EXPECT_EQ(switches, 15);
    EXPECT_EQ(pads, 2);
}

// The arc lights the whole ring whatever angles the knob passes, and nothing inside it where the value text is;
// the face under it is opaque there.
TEST_F(ProductImages, KnobArcsCoverTheirRingAtEveryAngle)
{
    for (const char* name : {"BlueKnobArcL", "BlueKnobArcM", "GreenKnobArcM", "OrangeKnobArcL"})
    {
        SCOPED_TRACE(name);
        const ZBitmap& arc = Image(name);
        const double c = arc.GetWidth() / 2.0, ring = arc.GetWidth() * 96.0 / 224;
        for (int32_t degrees = 0; degrees < 360; degrees += 5)
        {
            const double a = degrees * std::numbers::pi / 180;
            const int32_t x = int32_t(c + ring * std::sin(a)), y = int32_t(c - ring * std::cos(a));
            EXPECT_EQ(Alpha(arc, x, y), 255u) << degrees;
        }
        EXPECT_EQ(Alpha(arc, int32_t(c), int32_t(c)), 0u);
        EXPECT_EQ(Alpha(arc, int32_t(c + ring * 0.7), int32_t(c)), 0u);
        std::string face = name;
        face.replace(face.find("Arc"), 3, "Background");
        EXPECT_EQ(Alpha(Image(face), int32_t(c), int32_t(c)), 255u);
    }
}

// A bar lit from any value to any other shows its colour in every column it spans, and the two states of every
// button differ.
TEST_F(ProductImages, SliderBarsLightEveryColumnAndButtonStatesDiffer)
{
    for (const char* name : {"BlueSliderHighlightL", "OrangeSliderHighlightL", "GreenSliderHighlightXL"})
    {
        const ZBitmap& bar = Image(name);
        for (int32_t x = 6; x < bar.GetWidth() - 6; ++x)
            ASSERT_EQ(Alpha(bar, x, 14), 255u) << name << " column " << x;
    }
    for (const ZProductImageInfo& info : ZProductImages::kImages)
    {
        if (info.height != 2 * info.width)
            continue;
        const ZBitmap& b = Image(info.name);
        int32_t differing = 0;
        for (int32_t y = 0; y < info.width; ++y)
            for (int32_t x = 0; x < info.width; ++x)
                differing += b.PixelAt(x, y) != b.PixelAt(x, y + info.width);
        EXPECT_GT(differing, info.width * info.width / 4) << info.name;
    }
}
