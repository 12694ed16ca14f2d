// The analyser's stored settings: what a fresh analyser writes, the absent values, the legacy keys, the names of
// the channel mode and the window, the curve slots, the comparison curve and the colour map.
#include "library/dsp/analysis/ZAnalyzer.h"

#include "library/core/ZException.h"
#include "library/io/xml/ZXMLNode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace analyzerstoretest
{
// Store serves both directions: the context's first field picks saving or loading, and the second
// points at the caller's node. The node is passed by address, so it has to be alive while Store
// runs.
ZStoreContext Saving(ZXMLNode& node) { return ZStoreContext{ZStoreContext::kSaving, &node}; }
ZStoreContext Loading(ZXMLNode& node) { return ZStoreContext{0, &node}; }

ZString Attribute(ZXMLNode& node, const char* key)
{
    const ZVariant* v = node.FindAttribute(ZXMLKey(ZString(key)));
    return v != nullptr ? v->ToString() : ZString("<none>");
}

TEST(ZAnalyzerStore, AFreshAnalyserHasItsConstructionValues)
{
    ZAnalyzer a;
    EXPECT_EQ(a.Source, 1);
    EXPECT_DOUBLE_EQ(a.Smoothness, 0.05);
    EXPECT_TRUE(a.RainbowEnabled);
    EXPECT_EQ(a.FFTSizePow, 12);
    EXPECT_EQ(a.DisplayOptions, 0xD9);
    EXPECT_FALSE(a.OffersInput);
    EXPECT_FALSE(a.OffersSideChain);
    EXPECT_TRUE(a.Accumulate[0]);
    EXPECT_FALSE(a.Accumulate[1] || a.Accumulate[2] || a.Accumulate[3]);
    EXPECT_EQ(a.ColorMap[0], 0u);
    EXPECT_TRUE(a.SlotStyles[0].Peaks && a.SlotStyles[0].ShowColorValues);
    EXPECT_EQ(a.SlotStyles[2].Color1, 0xFFBF0000u);
    // Only slot AP0 of source A is shown while one signal is analysed.
    a.SetSampleRate(48000, true);
    EXPECT_TRUE(a.IsChannelViewShown(0, 0));
    EXPECT_FALSE(a.IsChannelViewShown(1, 0));
    // The mode is a plain field, so ApplySettings follows the assignment before the views are
    // asked about again. The same query for source 1 was false above and is true after it.
    a.AnalyzerChannelMode = 3;
    a.ApplySettings(true);
    EXPECT_TRUE(a.IsChannelViewShown(1, 0));
}

// A fresh analyser saves its construction values where they differ from the absent ones, and loads back as
// itself; an element without keys loads the absent values.
TEST(ZAnalyzerStore, SavingAFreshAnalyserWritesWhatDiffersFromAbsent)
{
    ZAnalyzer a;
    // Without an offered input or side chain a load forces Source to 0, so the saving analyser and
    // both loading ones set this flag to let the stored or absent value through.
    a.OffersInput = true;
    ZXMLNode node(ZString("Analyzer"));
    a.Store(Saving(node));
    EXPECT_EQ(Attribute(node, "Smoothness").ToDouble(), 0.05);
    EXPECT_TRUE(Attribute(node, "RainbowEnabled").ToDouble() != 0.0);
    EXPECT_EQ(Attribute(node, "WindowType"), ZString("Hann"));
    EXPECT_EQ(Attribute(node, "AxisColor"), ZString("00000000"));
    EXPECT_EQ(Attribute(node, "Source").ToDouble(), 1.0);
    EXPECT_EQ(Attribute(node, "AnalyzerChannelMode"), ZString("<none>"));
    EXPECT_EQ(node.FindSubItem(ZString("Colors")), nullptr);
    EXPECT_EQ(node.FindSubItem(ZString("Zoom")), nullptr);
    EXPECT_EQ(node.FindSubItem(ZString("Sonogram")), nullptr);
    ASSERT_NE(node.FindSubItem(ZString("AP0")), nullptr);
    EXPECT_EQ(node.FindSubItem(ZString("AP1")), nullptr);
    ZAnalyzer b;
    b.OffersInput = true;
    b.Store(Loading(node));
    EXPECT_DOUBLE_EQ(b.Smoothness, 0.05);
    EXPECT_TRUE(b.RainbowEnabled);
    EXPECT_EQ(b.Source, 1);
    ZXMLNode empty(ZString("Analyzer"));
    ZAnalyzer c;
    c.OffersInput = true;
    c.Store(Loading(empty));
    // The absent values are not the construction values: Source reads 3 here but is built as 1,
    // and Smoothness reads 0.01 but is built as 0.05. That difference is why a fresh analyser has
    // to write both keys; dropping them would change its settings on the next load.
    EXPECT_EQ(c.Source, 3);
    EXPECT_DOUBLE_EQ(c.Smoothness, 0.01);
    EXPECT_FALSE(c.RainbowEnabled);
    EXPECT_TRUE(c.Accumulate[0]);
}

TEST(ZAnalyzerStore, LegacyKeysNamesAndTheForcedSource)
{
    ZXMLNode node(ZString("Analyzer"));
    node.SetAttribute(ZXMLKey("FFTSizePow"), ZVariant(13));
    // Where an old and a new key are both present, the old one wins. FFTSize 2048 is 2^11, so the
    // exponent becomes 11 and not the 13 given by FFTSizePow; likewise ShowComparison's false
    // beats ComparisonEnable's true. Overlap 4 is 2^2 and loads as 2.
    node.SetAttribute(ZXMLKey("FFTSize"), ZVariant(2048));
    node.SetAttribute(ZXMLKey("Overlap"), ZVariant(4));
    node.SetAttribute(ZXMLKey("ComparisonEnable"), ZVariant(true));
    node.SetAttribute(ZXMLKey("ShowComparison"), ZVariant(false));
    node.SetAttribute(ZXMLKey("WindowType"), ZVariant(ZString("hANN")));
    node.SetAttribute(ZXMLKey("AnalyzerChannelMode"), ZVariant(ZString("left AND right")));
    node.SetAttribute(ZXMLKey("Source"), ZVariant(4));
    ZAnalyzer a;
    // Starts from a window other than the expected one, so the 2 checked below can come only from
    // matching the name, which ignores case.
    a.WindowType = 5;
    a.Store(Loading(node));
    EXPECT_EQ(a.FFTSizePow, 11);
    EXPECT_EQ(a.OverlapPow, 2);
    EXPECT_FALSE(a.ComparisonEnable);
    EXPECT_EQ(a.WindowType, 2);
    EXPECT_EQ(a.AnalyzerChannelMode, 3);
    // Neither input nor side chain: the source is forced to 0.
    EXPECT_EQ(a.Source, 0);
    node.SetAttribute(ZXMLKey("WindowType"), ZVariant(ZString("Hanning")));
    node.SetAttribute(ZXMLKey("AnalyzerChannelMode"), ZVariant(ZString("")));
    // 3000 is no power of two; it lies between 2^11 and 2^12, and the exponent ends at 11.
    // FFTSizePow is still 13 in this node and is still overruled. The empty mode name gives 2, not
    // the 3 left in the analyser by the first load.
    node.SetAttribute(ZXMLKey("FFTSize"), ZVariant(3000));
    a.Store(Loading(node));
    EXPECT_EQ(a.WindowType, 2);
    EXPECT_EQ(a.AnalyzerChannelMode, 2);
    EXPECT_EQ(a.FFTSizePow, 11);
    ZXMLNode kaiser(ZString("Analyzer"));
    kaiser.SetAttribute(ZXMLKey("WindowType"), ZVariant(ZString("kaiser")));
    a.Store(Loading(kaiser));
    EXPECT_EQ(a.WindowType, 8);
}

// Slots: disabled defaults leave no element, a load with no slot on switches AP0 on; styles keep their defaults
// out of the element; colours read RRGGBB and RRGGBBAA.
TEST(ZAnalyzerStore, CurveSlotsAndTheirStyles)
{
    ZAnalyzer a;
    a.Accumulate[0] = false;
    a.Accumulate[2] = true;
    a.SlotStyles[2].LineWidth = 3;
    ZXMLNode node(ZString("Analyzer"));
    a.Store(Saving(node));
    ZXMLNode* ap0 = node.FindSubItem(ZString("AP0"));
    ASSERT_NE(ap0, nullptr);  // Peaks and ShowColorValues differ from the absent values
    EXPECT_EQ(ap0->FindAttribute(ZXMLKey("Color0")), nullptr);
    ZXMLNode* ap2 = node.FindSubItem(ZString("AP2"));
    ASSERT_NE(ap2, nullptr);
    EXPECT_EQ(Attribute(*ap2, "LineWidth").ToDouble(), 3.0);
    EXPECT_EQ(node.FindSubItem(ZString("AP1")), nullptr);
    ZAnalyzer b;
    b.Store(Loading(node));
    EXPECT_FALSE(b.Accumulate[0]);
    EXPECT_TRUE(b.Accumulate[2]);
    EXPECT_EQ(b.SlotStyles[2].LineWidth, 3);
    // AP0 was saved as off, so switching AP2 off as well leaves the node with no enabled slot.
    // That is the state in which the load turns AP0 on.
    ap2->SetAttribute(ZXMLKey("Enabled"), ZVariant(false));
    ap2->SetAttribute(ZXMLKey("Color0"), ZVariant(ZString("00FF00")));
    ap2->SetAttribute(ZXMLKey("Color1"), ZVariant(ZString("00FF0080")));
    b.Store(Loading(node));
    EXPECT_TRUE(b.Accumulate[0]);
    // Text puts alpha last, while the stored integer puts it in the top byte. "00FF00" has no
    // alpha and gets FF, giving 0xFF00FF00; in "00FF0080" the trailing 80 moves to the front,
    // giving 0x8000FF00.
    EXPECT_EQ(b.SlotStyles[2].Color0, 0xFF00FF00u);
    EXPECT_EQ(b.SlotStyles[2].Color1, 0x8000FF00u);
}

// The comparison curve: 4096 bytes saved, 2048 bytes stretched from 512 floats, fewer than 4 bytes ignored.
TEST(ZAnalyzerStore, TheComparisonCurveIsItsFloats)
{
    ZAnalyzer a;
    a.ComparisonEnable = true;
    for (int32_t i = 0; i < 1024; ++i)
        a.ComparisonCurve[i] = float(i) * 0.5f;
    ZXMLNode node(ZString("Analyzer"));
    a.Store(Saving(node));
    ZXMLNode* comparison = node.FindSubItem(ZString("Comparison"));
    ASSERT_NE(comparison, nullptr);
    std::vector<float> bytes(1024);
    EXPECT_EQ(comparison->GetValueBytes(bytes.data(), 8192, false, 1), 4096);
    ZAnalyzer b;
    b.Store(Loading(node));
    EXPECT_TRUE(b.ComparisonEnable);
    EXPECT_EQ(std::memcmp(b.ComparisonCurve, a.ComparisonCurve, 4096), 0);
    std::vector<float> half(512);
    // Each float equals its own index, so a stretched entry directly shows the position it was
    // read from.
    for (int32_t i = 0; i < 512; ++i)
        half[size_t(i)] = float(i);
    comparison->SetValueBytes(half.data(), 2048, false);
    b.Store(Loading(node));
    EXPECT_FLOAT_EQ(b.ComparisonCurve[0], 0.0f);
    EXPECT_FLOAT_EQ(b.ComparisonCurve[1023], 511.0f);
    // Entry i is read at position i * 511 / 1023, so both ends meet exactly. Entry 512 falls at
    // about 255.75, between two stored floats, and must be interpolated: picking the nearest one
    // would give 256 and miss the tolerance.
    EXPECT_NEAR(b.ComparisonCurve[512], 512.0f * 511.0f / 1023.0f, 1e-3f);
    const std::vector<float> before(b.ComparisonCurve, b.ComparisonCurve + 1024);
    // Three bytes do not make up one float, so the curve from the previous load has to survive
    // unchanged.
    comparison->SetValueBytes(half.data(), 3, false);
    b.Store(Loading(node));
    EXPECT_EQ(std::vector<float>(b.ComparisonCurve, b.ComparisonCurve + 1024), before);
}

TEST(ZAnalyzerStore, TheColourMapIsWrittenOnlyWhenItDiffers)
{
    ZAnalyzer a;
    // One changed entry is enough to write the element, and untouched entries go with it: Color0
    // appears as zeros.
    a.ColorMap[2] = 0xFF112233u;
    ZXMLNode node(ZString("Analyzer"));
    a.Store(Saving(node));
    ZXMLNode* colors = node.FindSubItem(ZString("Colors"));
    ASSERT_NE(colors, nullptr);
    EXPECT_EQ(Attribute(*colors, "Color2"), ZString("112233FF"));
    EXPECT_EQ(Attribute(*colors, "Color0"), ZString("00000000"));
    ZXMLNode partial(ZString("Analyzer"));
    partial.SubItem(ZString("Colors")).SetAttribute(ZXMLKey("Color2"), ZVariant(ZString("445566")));
    ZAnalyzer b;
    // A marker value that tells two cases apart: a Colors element lacking Color4 leaves the entry
    // as it was, whereas a node with no Colors element at all resets it to 0xFFFFFFFF.
    b.ColorMap[4] = 0xFF000001u;
    b.Store(Loading(partial));
    EXPECT_EQ(b.ColorMap[2], 0xFF445566u);
    EXPECT_EQ(b.ColorMap[4], 0xFF000001u);
    ZXMLNode none(ZString("Analyzer"));
    b.Store(Loading(none));
    EXPECT_EQ(b.ColorMap[4], 0xFFFFFFFFu);
}
}  // namespace analyzerstoretest
