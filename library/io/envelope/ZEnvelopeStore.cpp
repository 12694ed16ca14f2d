// The envelope's XML form: ZEnvelope::Store, ZEnvelope::StorePoints and ZEnvelopePoint::Store.
#include "library/io/envelope/ZEnvelope.h"

#include "library/core/strings/ZKeywordTable.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZStoreFields.h"

#include <algorithm>
#include <cmath>

namespace
{
// The finer tolerance is for point fields and for finding coincident points, the coarser one for
// matching a preset's ends to the envelope's ranges.
constexpr double kStoreEqual = 1e-10;
constexpr double kPresetEqual = 1e-8;

// "ENVPRESET" codes of a line end: 0 MinY, 1 the middle, 2 MaxY; -1 for any other level.
int32_t LevelCode(const ZEnvelope& envelope, double y)
{
    // MinY is tested first, so an envelope whose MinY and MaxY coincide gives 0 for that level.
    if (std::fabs(y - envelope.MinY) < kPresetEqual)
        return 0;
    if (std::fabs(y - envelope.MaxY) < kPresetEqual)
        return 2;
    if (std::fabs(y - (envelope.MinY + envelope.MaxY) / 2) < kPresetEqual)
        return 1;
    return -1;
}

double CodeLevel(const ZEnvelope& envelope, int32_t code)
{
    // The reverse of LevelCode. Two bits can also hold 3, which reads as the middle.
    return code == 0 ? envelope.MinY : code == 2 ? envelope.MaxY : (envelope.MinY + envelope.MaxY) / 2;
}

// The compact code of a plain line from MinX to MaxX between two of the three levels, or -1.
int32_t PresetCode(const ZEnvelope& e)
{
    // The code has room for two levels and nothing else, so whatever loading a preset resets must
    // already be at its reset value here. Envelopes that store their own ranges are left out
    // because a preset node carries none.
    if ((e.GetFlags() & ZEnvelope::kStoreRanges) != 0 || e.GetPointCount() != 2 || e.DrawingMode || e.SnapToGridX ||
        e.SnapToGridY || e.OverrideUnitsX != 0 || e.OverrideUnitsY != 0)
        return -1;
    const ZEnvelopePoint& a = e.GetPoint(0);
    const ZEnvelopePoint& b = e.GetPoint(1);
    constexpr uint32_t kShape = ZEnvelopePoint::kProportional | ZEnvelopePoint::kIntegralCurvature;
    // Both bits of kShape have to be set on the start point; one of them alone is not enough.
    const bool plainStart = std::fabs(a.cx) < kStoreEqual && std::fabs(a.c) < kStoreEqual &&
                            std::fabs(a.SmoothX1) < kStoreEqual && std::fabs(a.SmoothX2) < kStoreEqual && a.Type == 1 &&
                            a.SmoothingType == 0 && (a.FlagsB & kShape) == kShape;
    const bool plainEnd = std::fabs(b.SmoothX1) < kStoreEqual && std::fabs(b.SmoothX2) < kStoreEqual &&
                          b.SmoothingType == 0 && (b.FlagsB & ZEnvelopePoint::kProportional) != 0;
    if (!plainStart || !plainEnd || !(std::fabs(a.x - e.MinX) < kPresetEqual) ||
        !(std::fabs(b.x - e.MaxX) < kPresetEqual))
        return -1;
    const int32_t start = LevelCode(e, a.y);
    const int32_t end = LevelCode(e, b.y);
    // The start level takes the two low bits, the end level the next two. A rise from MinY to MaxY
    // is 0 | 2 << 2 = 8, the fall back is 2, and a flat line in the middle is 1 | 1 << 2 = 5.
    return start < 0 || end < 0 ? -1 : start | (end << 2);
}

// Maps one axis from a stored range onto the current one; a stored range of no width leaves it.
double MapAxis(double v, double storedMin, double storedMax, double min, double max)
{
    const double width = storedMax - storedMin;
    // The negated test also catches a NaN width, and the second one an infinite width, so a
    // damaged range cannot spread into the points.
    if (!(std::fabs(width) > 0) || !std::isfinite(width))
        return v;
    // A stored range of 0 to 100 put onto 0 to 1 takes 25 to 25 * 1 / 100 + 0 = 0.25.
    return (v - storedMin) * (max - min) / width + min;
}
}

// One routine serves both directions, and its order matters: the default type depends on c, and
// whether SmoothX2 is stored depends on FlagsB, so each has to be read before the part that uses
// it.
void ZEnvelopePoint::Store(const ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    zstore::Double(context, "x", x, 0.0);
    zstore::Double(context, "y", y, 0.0);
    zstore::Double(context, "c", c, 0.0);
    zstore::Double(context, "cx", cx, 0.0);
    if (context.IsLoading())
    {
        // Clamped before defaultType is derived, and only on loading, so saving leaves the live
        // point as it is.
        c = std::clamp(c, -1.0, 1.0);
        cx = std::clamp(cx, -1.0, 1.0);
    }
    // Type is written only when it differs from what c suggests. A point with c = 0.5 and Type 2
    // stores no Type and gets 2 back from c; with Type 1 the keyword is written.
    const int32_t defaultType = std::fabs(c) < kStoreEqual ? 1 : 2;
    ZKeywordTable<13>& types = ZKeywords::EnvelopePointType();
    if (context.IsSaving())
    {
        // The range test guards the keyword lookup; a type outside the table is not written and
        // comes back as the default.
        if (Type != defaultType && Type >= 0 && Type < types.GetCount())
            node.SetAttribute("Type", ZVariant(types.GetKeywordString(Type)));
        node.SetAttribute("FlagsB", ZVariant(int32_t(FlagsB & 0xFF)));
        if (SmoothingType != 0 && SmoothingType >= 0 && SmoothingType < 2)
            node.SetAttribute("SmoothingType", ZVariant(ZKeywords::SmoothingType().GetKeywordString(SmoothingType)));
    }
    else
    {
        if (const ZVariant* type = node.FindAttribute("Type"))
        {
            // A keyword that the table does not know becomes type 1, whatever c says.
            const int32_t found = types.Find(type->ToString());
            Type = found >= 0 ? found : 1;
        }
        else
        {
            Type = defaultType;
        }
        // The names are tried in turn and the first one present decides. The two older names lack
        // bits that are then added: Flags gets kIntegralCurvature, fixed gets the locked sides and
        // the proportional bit. Only the low eight bits are taken, as on saving.
        if (const ZVariant* flags = node.FindAttribute("FlagsB"))
            FlagsB = uint32_t(flags->ToInt32()) & 0xFF;
        else if (const ZVariant* legacy = node.FindAttribute("Flags"))
            FlagsB = (uint32_t(legacy->ToInt32()) & 0xFF) | kIntegralCurvature;
        else if (const ZVariant* fixed = node.FindAttribute("fixed"))
            FlagsB = (uint32_t(fixed->ToInt32()) & 0xFF) | kLockSides | kProportional;
        else
            FlagsB = kLockSides | kProportional;
        const ZVariant* smoothing = node.FindAttribute("SmoothingType");
        const int32_t found = smoothing != nullptr ? ZKeywords::SmoothingType().Find(smoothing->ToString()) : -1;
        SmoothingType = found >= 0 ? found : 0;
    }
    zstore::Double(context, "SmoothX1", SmoothX1, 0.0);
    // With locked sides SmoothX2 is not written, and loading copies it from SmoothX1.
    if ((FlagsB & kLockSides) == 0)
        zstore::Double(context, "SmoothX2", SmoothX2, 0.0);
    else if (context.IsLoading())
        SmoothX2 = SmoothX1;
}

void ZEnvelope::StorePoints(const ZStoreContext& context, const ZString& name, bool clear)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        // Writes one child node for each point, in array order.
        for (int32_t i = 0; i < GetPointCount(); ++i)
            GetPoint(i).Store(context.For(node.AppendChild(name)));
        return;
    }
    // Read whole before anything changes.
    ZPointerArray<ZEnvelopePoint, 8> loaded;
    // The array holds plain pointers, so the points read so far are cleared by hand when a child
    // throws. points_ is still untouched then, and the envelope keeps its old points.
    try
    {
        for (ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
        {
            if (!child->GetName().EqualsNoCase(name))
                continue;
            ZEnvelopePoint* point = loaded.Add(new ZEnvelopePoint(0, 0, 0));
            point->Store(context.For(*child));
        }
    }
    catch (...)
    {
        loaded.Clear(false, true);
        throw;
    }
    // Without clear, the loaded points are appended to the present ones.
    if (clear)
        ClearPoints();
    // Only the pointers are handed over; from here on the points belong to points_.
    for (ZEnvelopePoint* point : loaded)
        points_.Add(point);
}

void ZEnvelope::Store(const ZStoreContext& context, bool validate)
{
    // Held to the end, so nobody who takes the lock sees the envelope between clearing and
    // refilling.
    const ZLockGuard guard = ZLockGuard::Wait(GetLock());
    ZXMLNode& node = context.Node();
    bool assignable = (GetFlags() & kAssignable) != 0;
    // Comes before the preset branch, so a node in the compact form carries the flag too.
    zstore::Bool(context, "Assignable", assignable, true);
    if (context.IsLoading())
        SetFlags(assignable ? GetFlags() | kAssignable : GetFlags() & ~kAssignable);

    bool line = false;
    if (context.IsSaving())
    {
        const int32_t code = PresetCode(*this);
        if (code >= 0)
        {
            // The compact form replaces everything below: no points, ranges or units are written.
            node.SetAttribute("ENVPRESET", ZVariant(code));
            return;
        }
    }
    else if (const ZVariant* preset = node.FindAttribute("ENVPRESET"))
    {
        const int32_t v = preset->ToInt32();
        ClearPoints();
        AdvanceChangeCounter();
        // The levels are taken from this envelope's current MinY and MaxY. Code 8 gives 8 & 3 = 0
        // for the start and 8 >> 2 = 2 for the end, a rise over the full range whatever the range
        // is.
        SetLine(CodeLevel(*this, v & 3), CodeLevel(*this, (v >> 2) & 3));
        // These fields are not in the node, so they return to the values PresetCode demanded when
        // it allowed the compact form.
        OverrideUnitsX = OverrideUnitsY = 0;
        SnapToGridX = SnapToGridY = DrawingMode = false;
        line = true;
    }

    if (!line)
    {
        zstore::Bool(context, "DrawingMode", DrawingMode, false);
        zstore::Bool(context, "SnapToGridX", SnapToGridX, false);
        zstore::Bool(context, "SnapToGridY", SnapToGridY, false);
        zstore::Int(context, "OverrideUnitsX", OverrideUnitsX, 0);
        zstore::Int(context, "OverrideUnitsY", OverrideUnitsY, 0);
        const bool ranges = (GetFlags() & kStoreRanges) != 0;
        if (ranges)
        {
            zstore::Double(context, "MinX", MinX, 0.0);
            zstore::Double(context, "MinY", MinY, 0.0);
            zstore::Double(context, "MaxX", MaxX, 1.0);
            zstore::Double(context, "MaxY", MaxY, 1.0);
        }
        StorePoints(context, ZString("Point"), true);
        // Saving ends here; what follows changes the envelope and belongs to loading alone.
        if (context.IsSaving())
            return;
        if (!ranges && IsPresetTree(node))
        {
            // A preset drawn on other ranges lands on this envelope's.
            double storedMinX = MinX, storedMaxX = MaxX, storedMinY = MinY, storedMaxY = MaxY;
            // The current range is the default, so an axis without stored limits maps onto itself.
            zstore::Double(context, "MinX", storedMinX, MinX);
            zstore::Double(context, "MaxX", storedMaxX, MaxX);
            zstore::Double(context, "MinY", storedMinY, MinY);
            zstore::Double(context, "MaxY", storedMaxY, MaxY);
            for (int32_t i = 0; i < GetPointCount(); ++i)
            {
                ZEnvelopePoint& p = GetPoint(i);
                p.x = MapAxis(p.x, storedMinX, storedMaxX, MinX, MaxX);
                p.y = MapAxis(p.y, storedMinY, storedMaxY, MinY, MaxY);
            }
        }
    }

    if (validate)
    {
        // Validate runs before the snapshot, so the snapshot holds the validated points.
        Validate();
        TakeSnapshot();
        AdvanceChangeCounter();
    }
    // Merges points that lie on one another, except where points are exposed as parameters.
    if ((GetFlags() & kExposedAsParameters) == 0)
    {
        constexpr uint32_t kFixed = ZEnvelopePoint::kFixedX | ZEnvelopePoint::kFixedY;
        for (int32_t i = 0; i + 1 < GetPointCount(); ++i)
        {
            const ZEnvelopePoint& p = GetPoint(i);
            // Compares with the point that is kept, not with the one removed last, so a chain of
            // tiny steps does not collapse: at steps of 0.8e-10 the second point goes, while the
            // third is 1.6e-10 away and stays. Points with different fixed flags are both kept. i
            // stands still while points are removed, since the next one moves into the same place.
            while (i + 1 < GetPointCount())
            {
                const ZEnvelopePoint& q = GetPoint(i + 1);
                if (!(std::fabs(q.x - p.x) <= kStoreEqual && std::fabs(q.y - p.y) <= kStoreEqual &&
                      (q.FlagsB & kFixed) == (p.FlagsB & kFixed)))
                    break;
                RemoveAt(i + 1, false, true);
            }
        }
    }
    // Runs even without validate, and covers the removals above.
    AdvanceChangeCounter();
}
