#pragma once
// Helpers of the skinned controls' tests: layout elements parsed from short texts, the product's own images in an
// editor's image set, the pinned Roboto face, and a control painted alone into a picture that a golden PNG holds.
#include "library/core/streams/ZMemoryStream.h"
#include "library/gui/draw/ZDrawerToZBitmap.h"
#include "library/gui/images/ZImageRegistry.h"
#include "library/gui/runtime/ZControl.h"
#include "library/gui/text/ZFont.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/gui/controls/base/ZValueControlTestSupport.h"
#include "tests/gui/text/ZTextTestSupport.h"
#include "tests/support/ZGoldenPicture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace skinlayout
{
// A layout of one or more elements; apostrophes stand for quotation marks.
inline void Parse(ZXMLNode& root, std::string text)
{
    for (char& c : text)
        if (c == '\'')
            c = '"';
    ZMemoryStream source;
    source.AttachMemory(text.data(), int64_t(text.size()));
    ZXMLDocument::Load(root, source);
}

// The index-th element inside the layout (the parsed root element).
inline const ZXMLNode& Element(const ZXMLNode& root, int32_t index = 0)
{
    const ZXMLNode* element = root.GetChildren().GetFirst();
    for (int32_t i = 0; i < index && element != nullptr; ++i)
        element = element->GetNext();
    EXPECT_NE(element, nullptr) << index;
    return element != nullptr ? *element : root;
}
inline const ZXMLNode& FirstElement(const ZXMLNode& root) { return Element(root, 0); }

// The editor's image set: every image of the product, by its file name.
inline ZImageRegistry& ProductImages()
{
    static ZImageRegistry* images = []
    {
        auto* registry = new ZImageRegistry;
        const auto text = [](const std::string& s) { return ZString(s.c_str(), int32_t(s.size())); };
        for (const auto& file :
             std::filesystem::directory_iterator(std::string(AUROVANE_SOURCE_ROOT) + "/product/images"))
        {
            if (file.path().extension() != ".zimg")
                continue;
            auto entry = std::make_unique<ZImageEntry>();
            ZImageRegistry::LoadEntry(*entry, text(file.path().string()), ZColorAdjustments());
            registry->Add(text(file.path().stem().string()), std::move(entry));
        }
        return registry;
    }();
    return *images;
}

// The font engine over the pinned Roboto for each test.
class SkinFontTest : public texttest::FontTest
{
};

// The control painted alone at (0, 0) over an opaque background.
inline ZBitmap PaintAlone(const ZControl& control, ZColor background = ZColor(0xFF1B1E24u))
{
    ZBitmap target(std::max(1, control.GetWidth()), std::max(1, control.GetHeight()));
    target.Fill(background);
    ZDrawerToZBitmap drawer(target);
    control.Paint(drawer, ZRect{0, 0, target.GetWidth() - 1, target.GetHeight() - 1});
    return target;
}

#ifdef AUROVANE_SKIN_GOLDEN_DIR  // the controls' tests (the binding tests compare no pictures)
// Compares with tests/gui/controls/skin/golden/name (AUROVANE_UPDATE_GOLDEN=1 writes it), scaled by scale.
inline void ExpectGolden(const ZBitmap& bitmap, const char* name, int32_t scale = 1)
{
    testsupport::ExpectGoldenPicture({bitmap.GetWidth(), bitmap.GetHeight(), texttest::BitmapWords(bitmap)}, scale,
                                     AUROVANE_SKIN_GOLDEN_DIR, name);
}
#endif

// A window in the offscreen window system for skinned controls, the font engine over the pinned Roboto, and the
// user's input (the value controls' fixture).
class SkinInputFixture : public valuetest::ValueControlFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(std::filesystem::exists(texttest::kPinnedRoboto)) << "run scripts/setup";
        texttest::ClearFontFolders();
        texttest::CopyPinnedRoboto(texttest::GlobalFontsFolder());
        ZFont::InitLibrary();
        valuetest::ValueControlFixture::SetUp();
    }
    void TearDown() override
    {
        valuetest::ValueControlFixture::TearDown();
        ZFont::DoneLibrary();
    }
    // A window of the size whose children the caller makes; open it with OpenWindow once they are placed.
    ZControl& NewWindow(int32_t widthPx = 400, int32_t heightPx = 300)
    {
        window_ = &MakeWindow(widthPx, heightPx);
        return *window_;
    }
    void OpenWindow(ZControl* focus = nullptr)
    {
        window_->UpdatePlacement();
        id_ = Open(*window_);
        if (focus != nullptr)
            focus->SetFocus();
    }
    ZControl* window_ = nullptr;
};

inline uint32_t PixelAt(const ZBitmap& bitmap, int32_t x, int32_t y) { return bitmap.PixelAt(x, y) | 0xFF000000u; }
}  // namespace skinlayout
