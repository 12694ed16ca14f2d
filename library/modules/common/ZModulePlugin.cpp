/*
 * Builds value objects for module parameters, gives modules their names, passes audio through
 * unchanged and ties sub-plug-ins to the module that owns them. A band host sets a sub-plug-in's
 * lean flag and host pointer before storing it. That pointer refers back to the owner, so a
 * sub-plug-in must not outlive its host.
 */
#include "library/modules/common/ZModulePlugin.h"

#include <cstring>

namespace ZModuleValues
{
namespace
{
template <class T>
std::unique_ptr<T> UnitOf(double value)
{
    auto v = std::make_unique<T>(ZValueBinding<double>(value), 0.0, 1.0);
    v->SetSteps(0.00025, 0.0025);
    return v;
}
}  // namespace

std::unique_ptr<ZBoundDouble> Unit(double value) { return UnitOf<ZBoundDouble>(value); }
std::unique_ptr<ZBoundPercent> UnitPercent(double value) { return UnitOf<ZBoundPercent>(value); }
std::unique_ptr<ZBoundTime> UnitTime(double value) { return UnitOf<ZBoundTime>(value); }
std::unique_ptr<ZBoundGain> UnitGain(double value) { return UnitOf<ZBoundGain>(value); }
std::unique_ptr<ZBoundRatio> UnitRatio(double value) { return UnitOf<ZBoundRatio>(value); }

std::unique_ptr<ZBoundDouble> Decibel()
{
    auto v = ZBoundDouble::ZBoundDoubleDecibel(ZValueBinding<double>(0.0), -24.0, 24.0);
    // The same fractions of the range as the unit values use, scaled by the 48 dB span: a changed
    // range needs a changed factor here.
    v->SetSteps(48.0 * 0.00025, 48.0 * 0.0025);
    return v;
}

std::unique_ptr<ZBoundPanorama> Panorama()
{
    auto v = std::make_unique<ZBoundPanorama>(ZValueBinding<double>(0.0), -1.0, 1.0);
    v->SetSteps(0.0005, 0.005);
    return v;
}

std::unique_ptr<ZStereoWidthValue> StereoWidth()
{
    return std::make_unique<ZStereoWidthValue>(ZValueBinding<double>(0.0), -1.0, 2.0);
}
}  // namespace ZModuleValues

ZModulePlugin::ZModulePlugin(ZModule& module, const ZString& name, const ZString& category)
    : ZAudioPlugin(name, category), module_(module)
{
    SetIdentity(name, category);
}

void ZModulePlugin::SetIdentity(const ZString& name, const ZString& category)
{
    SetNameAndCategory(name, category);
    category_ = category;
}

bool ZModulePlugin::IsHostedBy(const char* name) const
{
    const ZAudioPluginBase* host = GetHostPlugin();
    return host != nullptr && host->GetModuleName().EqualsNoCase(ZString(name));
}

void ZModulePlugin::ProcessBasicPlugin(float* const* inputs, float* const* outputs, int32_t n)
{
    const int32_t channels = GetChannelCount();
    for (int32_t c = 0; c < channels; ++c)
    {
        float* y = outputs[c];
        const float* x = inputs != nullptr ? inputs[c] : nullptr;
        // A channel processed in place already holds its output, and a null output has nowhere to
        // write.
        if (y == nullptr || x == y)
            continue;
        // memmove, unlike memcpy, allows the two buffers to overlap.
        if (x != nullptr)
            std::memmove(y, x, sizeof(float) * size_t(n));
        else
            std::memset(y, 0, sizeof(float) * size_t(n));
    }
}

void ZModulePlugin::NameMembers(ZParameter* const* members, const ZModuleParameterName* names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const ZString name(names[i].name);
        const ZString key(names[i].key);
        const ZString help = ZString("<name>") + name + ZString("</name>");
        ZParameter* p = members[i];
        // The first cast that succeeds decides, so the order matters for a class that fits two
        // kinds. A null member fails every cast and is skipped, and a parameter of none of these
        // kinds stays unnamed.
        if (auto* panel = dynamic_cast<ZPanelParameter*>(p))
            panel->InitPanel(this, name, key, help, false);
        else if (auto* list = dynamic_cast<ZListParameter*>(p))
            list->InitChoice(this, name, key, help, list->GetIndex());
        else if (auto* sw = dynamic_cast<ZSwitchParameter*>(p))
            sw->InitSwitch(this, name, key, help, sw->GetDefaultState(), 0, false);
        else if (auto* value = dynamic_cast<ZValueParameter*>(p))
            value->InitReal(this, name, key, help);
    }
}

ZModuleBandHost::~ZModuleBandHost()
{
    // Both are emptied while this object is still a whole band host, since the sub-plug-ins point
    // back to it.
    extra_.reset();
    bands_.Clear();
}

void ZModuleBandHost::AppendBand(std::unique_ptr<ZModulePlugin> band)
{
    band->GetClassSettings().lean = true;
    band->SetHostPlugin(this);
    // The array owns the band from here on; band is null afterwards.
    bands_.Add(band.release());
}

void ZModuleBandHost::SetExtraPlugin(std::unique_ptr<ZModulePlugin> plugin)
{
    if (plugin)
    {
        plugin->GetClassSettings().lean = true;
        plugin->SetHostPlugin(this);
    }
    // A null plugin reaches this line too and simply removes the current one.
    extra_ = std::move(plugin);
}
