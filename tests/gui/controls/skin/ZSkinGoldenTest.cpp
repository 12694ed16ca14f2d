#include "tests/gui/controls/skin/ZSkinScenes.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

using namespace skintest;

using ZSkinGoldenTest = texttest::FontTest;

// The product's value displays, bars, pictures and buttons at the editor's 1x (skin scale 0.5) and 2x.
TEST_F(ZSkinGoldenTest, TheProductsControlsMatchTheirGoldenPicture)
{
    SkinImages images;
    testsupport::ExpectGoldenPicture(PictureOf(ProductControlsSheet(images).PaintBySoftware()), 1,
                                     AUROVANE_SKIN_GOLDEN_DIR, "product_controls.png");
}
