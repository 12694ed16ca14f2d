#pragma once
// Skinned controls in a window of the offscreen window system, bound to the multiparameters of a plug-in whose
// host calls are recorded: the fixture of the skinned controls' binding tests.
#include "library/gui/binding/ZParameterBinding.h"
#include "library/multiparams/multiparameter/ZMultiParameter.h"
#include "tests/gui/controls/skin/ZSkinLayoutTestSupport.h"
#include "tests/multiparams/multiparameter/ZMultiParameterTestSupport.h"
#include "tests/params/ZParamsTestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace skinbinding
{
// A plug-in whose host table holds four multiparameters.
class SkinEditorPlugin : public testsupport::TargetPlugin
{
public:
    static constexpr int32_t kCount = 4;
    SkinEditorPlugin() : TargetPlugin(0), host(this) { host.CreateMultiParameters(kCount); }
    ~SkinEditorPlugin() override { ClearParameters(); }
    void NameParameters() override { host.RegisterParameters(*this); }
    ZMultiParameterHost host;
};

class SkinBindingFixture : public skinlayout::SkinInputFixture
{
protected:
    void SetUp() override
    {
        skinlayout::SkinInputFixture::SetUp();
        plugin_.RebuildParameterList(false);
        for (int32_t i = 0; i < SkinEditorPlugin::kCount; ++i)
            rows_[i] = plugin_.IndexOfParameter(&plugin_.host.Get(i).GetValueParameter());
        bindings_ = std::make_unique<ZBindingSet>(*root_);
    }
    void TearDown() override
    {
        windows_.clear();
        bindings_.reset();
        for (int32_t i = 0; i < SkinEditorPlugin::kCount; ++i)
            plugin_.host.Get(i).ClearLinkedControls();
        skinlayout::SkinInputFixture::TearDown();
    }
    // The host calls of one edit of a row: begin, the performs, end.
    std::vector<std::string> Edit(int32_t row, int32_t performs = 1)
    {
        std::vector<std::string> calls{"begin " + std::to_string(row)};
        for (int32_t i = 0; i < performs; ++i)
            calls.push_back("set " + std::to_string(row));
        calls.push_back("end " + std::to_string(row));
        return calls;
    }
    ZMultiParameter& Mp(int32_t i) { return plugin_.host.Get(i); }
    double Value(int32_t i) { return plugin_.host.Get(i).GetValueParameter().GetNormalized(); }

    SkinEditorPlugin plugin_;
    testsupport::RecordingAdapter adapter_{plugin_};
    std::unique_ptr<ZBindingSet> bindings_;
    int32_t rows_[SkinEditorPlugin::kCount] = {-1, -1, -1, -1};
};
}  // namespace skinbinding
