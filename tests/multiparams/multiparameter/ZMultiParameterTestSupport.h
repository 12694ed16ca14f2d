#pragma once
// A plug-in with a row of plain 0 .. 1 targets and a multiparameter host over it.
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "library/params/host/ZAudioPluginBase.h"

#include <memory>
#include <vector>

namespace testsupport
{
class TargetPlugin : public ZAudioPluginBase
{
public:
    explicit TargetPlugin(int32_t targets) : ZAudioPluginBase("Test", "Reverb")
    {
        for (int32_t i = 0; i < targets; ++i)
        {
            auto p = std::make_unique<ZValueParameter>(0, 1, 0);
            p->SetNames(nullptr, ZString("T") + ZString::FromInteger(i), ZString(), ZString());
            AddParameter(p.get(), ZString("Mod"));
            params.push_back(std::move(p));
        }
        SetSampleRate(48000);
    }
    ~TargetPlugin() override { ClearParameters(); }
    void OnStateLoaded() override {}
    void OnStateLoadedGUI() override {}
    double Target(int32_t i) const { return params[size_t(i)]->GetNormalized(); }
    double Effective(int32_t i) const { return params[size_t(i)]->GetEffectiveNormalized(); }

    std::vector<std::unique_ptr<ZValueParameter>> params;
};

// Adds a link to target row with the given range mode and values.
inline ZParameterRange& AddLink(ZMultiParameter& mp, int32_t row, int32_t mode = 4, double value = 0, double range = 1,
                                double maxValue = 1)
{
    ZParameterRange& link = mp.AddLink();
    link.targetIndex = row;
    link.FullRange = mode;
    link.Value.GetValue().Set(value);
    link.Range.GetValue().Set(range);
    link.MaxValue.GetValue().Set(maxValue);
    return link;
}
}
