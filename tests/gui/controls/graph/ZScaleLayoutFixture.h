/*
 * Gives the axis tests a font, a bitmap and a drawer, with helpers that read a finished layout.
 * The base fixture is set up first and torn down last, so the font is selected and cleared while
 * the base is still in place.
 */
#pragma once
// The axis tests' fixture: a scale laid out with the pinned font, as the graph and meter views lay theirs out.

#include "library/gui/controls/graph/ZScale.h"
#include "library/gui/draw/ZBitmap.h"
#include "tests/gui/text/ZTextTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scaletest
{
inline std::string U8(const ZString& s) { return s.ToUTF8String(); }
inline std::string TextOf(const ZScaleLabel& label) { return U8(label.caption.GetText()); }

class ZScaleLayoutTest : public texttest::FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        SelectRoboto(font_, -11);
        // A fatal failure in SetUp makes gtest skip the test body, so no layout runs without a
        // font face.
        ASSERT_NE(font_.GetFace(), nullptr);
        drawer_.fonts = {&font_};
    }
    void TearDown() override
    {
        font_.Clear();
        FontTest::TearDown();
    }
    static std::vector<std::string> Texts(const ZScaleLayout& layout)
    {
        std::vector<std::string> texts;
        for (const ZScaleLabel& label : layout.labels)
            texts.push_back(TextOf(label));
        return texts;
    }
    static bool Contains(const std::vector<std::string>& texts, const std::string& text)
    {
        for (const std::string& t : texts)
            if (t == text)
                return true;
        return false;
    }
    // No two output labels overlap within the gap, apart from the two ends.
    static void ExpectNoOverlap(const ZScaleLayout& layout, bool horizontal, int32_t gap)
    {
        // Labels 0 and 1 are the two ends, which may overlap each other. Starting at 2 exempts
        // that pair only, since b still compares the others with both ends.
        for (size_t a = 2; a < layout.labels.size(); ++a)
            for (size_t b = 0; b < layout.labels.size(); ++b)
            {
                if (a == b)
                    continue;
                const ZRect& ra = layout.labels[a].rectangle;
                const ZRect& rb = layout.labels[b].rectangle;
                const int32_t lowA = horizontal ? ra.left : ra.top, highA = horizontal ? ra.right : ra.bottom;
                const int32_t lowB = horizontal ? rb.left : rb.top, highB = horizontal ? rb.right : rb.bottom;
                EXPECT_TRUE(highA + gap <= lowB || highB + gap <= lowA)
                    << TextOf(layout.labels[a]) << " overlaps " << TextOf(layout.labels[b]);
            }
    }

    ZFont font_;
    ZBitmap target_{400, 300};
    // Declared after target_, because members are built in this order and the drawer needs the
    // bitmap.
    texttest::StyledDrawer drawer_{target_};
};

}  // namespace scaletest
