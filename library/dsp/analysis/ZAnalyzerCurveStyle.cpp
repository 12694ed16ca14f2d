/*
 * Moves the analyser's curve settings, its comparison curve and its colour stops between memory
 * and one XML node. Each store function works in both directions: the context says whether to
 * write or read, so one list of keys serves both. Loaded colours pass through ReadColorText, and a
 * loaded curve of any length but 1024 goes through ResampleTo1024 into the caller's array.
 */
#include "library/dsp/analysis/ZAnalyzerCurveStyle.h"

#include "library/core/ZColor.h"
#include "library/core/ZException.h"
#include "library/core/containers/ZArray.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/dsp/common/ZStretch.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kStoredCurvePoints = 1024;

// A colour equal to absent is left out on saving and comes back as absent on loading, so both
// directions must be given the same absent value.
void StoreColor(const ZStoreContext& context, const ZXMLKey& key, uint32_t& color, uint32_t absent)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (color != absent)
            node.SetAttribute(key, ZVariant(ZColor(color).ToHexString()));
        return;
    }
    // GetCachedAttribute takes no key and relies on the HasAttribute call just before it, so no
    // other lookup may come between them.
    color = node.HasAttribute(key) ? ReadColorText(node.GetCachedAttribute().ToString()) : absent;
}
}  // namespace

uint32_t ReadColorText(const ZString& text) { return ZColor::FromHexString(text).GetARGB(); }

void ZAnalyzerCurveStyle::Store(const ZStoreContext& context)
{
    zstore::Float(context, ZXMLKey("Fill"), Fill, 1.0f);
    zstore::Float(context, ZXMLKey("Line"), Line, 1.0f);
    zstore::Int(context, ZXMLKey("LineWidth"), LineWidth, 1);
    zstore::Bool(context, ZXMLKey("Peaks"), Peaks, false);
    zstore::Bool(context, ZXMLKey("ShowColorValues"), ShowColorValues, false);
    zstore::Bool(context, ZXMLKey("ShowColorValuesFill"), ShowColorValuesFill, false);
    StoreColor(context, ZXMLKey("Color0"), Color0, DefaultColor0);
    StoreColor(context, ZXMLKey("Color1"), Color1, DefaultColor1);
}

// A count of zero or less leaves target untouched. Otherwise target needs room for 1024 floats,
// even when count is smaller.
void ResampleTo1024(float* source, int32_t count, float* target)
{
    if (count <= 0)
        return;
    if (source == target)
    {
        StretchSamples(target, count, kStoredCurvePoints);
        return;
    }
    // With 1024 values or more the stretch runs inside source, because target may be too small for
    // the input. The caller's source is overwritten.
    if (count > kStoredCurvePoints - 1)
    {
        StretchSamples(source, count, kStoredCurvePoints);
        std::memcpy(target, source, sizeof(float) * kStoredCurvePoints);
        return;
    }
    std::memcpy(target, source, sizeof(float) * size_t(count));
    StretchSamples(target, count, kStoredCurvePoints);
}

void StoreComparisonCurve(float* curve, const ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        node.SetValueBytes(curve, int64_t(sizeof(float)) * kStoredCurvePoints, false);
        return;
    }
    ZMemoryStream stream;
    node.WriteValueTo(stream, false);
    const int64_t size = stream.GetSize();
    if (size < 4)
        return;
    // Whole floats only: 4098 bytes give 1024 values and the last two bytes are ignored.
    const int64_t count = size / 4;
    // Read whole before anything changes: a damaged value leaves the curve as it was.
    if (count > (1 << 24))
        throw ZException(ZString("The stored comparison curve is too long."));
    ZFloatArray values;
    values.SetCountForOverwrite(int32_t(std::max<int64_t>(count, kStoredCurvePoints)));
    for (int64_t i = 0; i < count; ++i)
        if (stream.Read(values.Items() + i, 4) != 4)
            ThrowStreamReadError();
    if (count == kStoredCurvePoints)
        std::memcpy(curve, values.Items(), sizeof(float) * kStoredCurvePoints);
    else
        ResampleTo1024(values.Items(), int32_t(count), curve);
}

void StoreColorList(uint32_t* colors, const ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    for (int32_t i = 0; i < 5; ++i)
    {
        // The digit at index 5 is replaced on each pass, which works for single-digit indices
        // only.
        char name[8] = "Color0";
        name[5] = char('0' + i);
        const ZXMLKey key{ZString(name)};
        if (context.IsSaving())
            node.SetAttribute(key, ZVariant(ZColor(colors[i]).ToHexString()));
        else if (node.HasAttribute(key))
            colors[i] = ReadColorText(node.GetCachedAttribute().ToString());
    }
}
