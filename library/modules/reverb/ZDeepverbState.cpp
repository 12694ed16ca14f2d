// The reverb module's editor state and status: the early generators' taps in the stored state and in panel
// presets, the status line of every late generator, the tap visibility of the taps graphs.

#include "library/core/strings/ZFormatter.h"
#include "library/modules/reverb/ZDeepverbPlugin.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kBlobBytes = 8 * ZEarlyReflections::kTapCount;

void PutDouble(uint8_t* at, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    for (int32_t i = 0; i < 8; ++i)
        at[i] = uint8_t(bits >> (8 * i));
}

double GetDouble(const uint8_t* at)
{
    uint64_t bits = 0;
    for (int32_t i = 0; i < 8; ++i)
        bits |= uint64_t(at[i]) << (8 * i);
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

ZString ChildName(const char* pattern, int32_t channel)
{
    ZFormatter f{ZString(pattern)};
    f.AppendInteger(channel);
    return f.GetText();
}
}  // namespace

ZString ZDeepverbPlugin::StatusMarkup(const ZString& errorText)
{
    if (errorText.IsEmpty())
        return ZString("Status: <cgreen>Ok");
    ZFormatter f{ZString("Status: <cred>{0}")};
    f.AppendString(errorText);
    return f.GetText();
}

void ZDeepverbPlugin::ProcessUpdate()
{
    ReleaseRetiredTrees();
    for (ZReverbEqSection& s : eq)
        s.displayRefresh.store(false, std::memory_order_relaxed);
    // Cleared before the texts are read: a build finishing meanwhile sets it again.
    if (statusDirty_.exchange(false, std::memory_order_acq_rel))
        BuildStatusTexts();
}

void ZDeepverbPlugin::BuildStatusTexts()
{
    for (ZLateReflections& l : late)
        if (l.statusView != nullptr)
            l.statusView->SetStatusMarkup(StatusMarkup(l.GetErrorText()));
}

void ZDeepverbPlugin::Store(ZStoreContext& context)
{
    ZAudioPlugin::Store(context);
    ZXMLNode& node = context.Node();
    for (int32_t i = 0; i < kEarlyCount; ++i)
    {
        const ZString name = ZString("ERTaps") + ZString::FromInteger(i);
        ZXMLNode* child = context.IsSaving() ? &node.SubItem(name) : node.FindSubItem(name);
        if (child != nullptr)
        {
            ZStoreContext taps = context.For(*child);
            StoreTaps(early[size_t(i)], taps);
        }
    }
    // Each equaliser with its analyser, then the dynamics meters. The analyser and the meters belong to the
    // editor layers: without them the elements stay empty, and a state without them loads all the same.
    auto child = [&](const char* name) -> ZXMLNode*
    { return context.IsSaving() ? &node.SubItem(ZString(name)) : node.FindSubItem(ZString(name)); };
    const char* names[2][2] = {{"Eq", "Analyzer"}, {"EqMS", "AnalyzerMS"}};
    for (int32_t i = 0; i < 2; ++i)
    {
        ZReverbEqSection& section = eq[size_t(i)];
        if (ZXMLNode* element = child(names[i][0]))
            section.StoreState(context.For(*element));
        if (ZXMLNode* element = child(names[i][1]); element != nullptr && section.analysis != nullptr)
            section.analysis->Store(context.For(*element));
    }
    if (ZXMLNode* element = child("DynamicMeters2"); element != nullptr && dynamics.display != nullptr)
        dynamics.display->Store(context.For(*element));
}

void ZDeepverbPlugin::StoreTaps(ZEarlyReflections& generator, ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    for (int32_t c = 0; c < 2; ++c)
    {
        const ZString timeName = ChildName("c{0}Time", c);
        const ZString levelName = ChildName("c{0}Level", c);
        if (context.IsSaving())
        {
            uint8_t times[kBlobBytes];
            uint8_t levels[kBlobBytes];
            for (int32_t i = 0; i < ZEarlyReflections::kTapCount; ++i)
            {
                PutDouble(times + 8 * i, generator.TapTime(c, i).GetCurrentValue());
                PutDouble(levels + 8 * i, generator.TapLevel(c, i).GetCurrentValue());
            }
            node.SubItem(timeName).SetValueBytes(times, kBlobBytes, false);
            node.SubItem(levelName).SetValueBytes(levels, kBlobBytes, false);
            continue;
        }
        // A missing, short or damaged blob keeps that blob's values; the rest of the state still loads.
        for (int32_t which = 0; which < 2; ++which)
        {
            ZXMLNode* child = node.FindSubItem(which == 0 ? timeName : levelName);
            if (child == nullptr)
                continue;
            uint8_t bytes[kBlobBytes];
            if (child->GetValueBytes(bytes, kBlobBytes, false, 1) < kBlobBytes)
                continue;
            // A number that is not finite damages the whole blob, which then keeps its values too. Finite ones are
            // held to the tap's range: a time beyond the generator's length would grow its lines without bound.
            bool finite = true;
            for (int32_t i = 0; i < ZEarlyReflections::kTapCount; ++i)
                finite = finite && std::isfinite(GetDouble(bytes + 8 * i));
            if (!finite)
                continue;
            for (int32_t i = 0; i < ZEarlyReflections::kTapCount; ++i)
            {
                ZValueParameter& p = which == 0 ? static_cast<ZValueParameter&>(generator.TapTime(c, i))
                                                : static_cast<ZValueParameter&>(generator.TapLevel(c, i));
                p.GetValue().Set(GetDouble(bytes + 8 * i));
                p.GetValue().Clamp();
                p.CommitEffective();
            }
        }
    }
}

bool ZDeepverbPlugin::StoreParts(ZParameter* part, ZStoreContext& context)
{
    const bool result = ZAudioPlugin::StoreParts(part, context);
    for (ZEarlyReflections& e : early)
        if (part == &e.early)
        {
            StoreTaps(e, context);
            return true;
        }
    return result;
}

void ZDeepverbPlugin::SetupGUI()
{
    ZAudioPlugin::SetupGUI();
    UpdateTapVisibility();
}

void ZDeepverbPlugin::UpdateTapVisibility()
{
    for (ZEarlyReflections& e : early)
    {
        const double x = std::ceil(e.complexity.GetEffectiveValue());
        int32_t count = (x >= double(INT_MIN) && x <= double(INT_MAX)) ? int32_t(x) : INT_MIN;
        count = std::min(count, ZEarlyReflections::kTapCount);
        const bool mono = e.monophonic.GetState();
        for (int32_t i = 0; i < ZEarlyReflections::kTapCount; ++i)
        {
            e.tapVisible[size_t(i)].store(i < count ? 1 : 0, std::memory_order_relaxed);
            e.tapVisible[size_t(ZEarlyReflections::kTapCount + i)].store(i < count && !mono ? 1 : 0,
                                                                         std::memory_order_relaxed);
        }
        if (e.graphView != nullptr)
        {
            e.graphView->SetTimeSpan(0.0, e.length.GetEffectiveValue());
            e.graphView->Invalidate();
        }
    }
}
