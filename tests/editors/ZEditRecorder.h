#pragma once
// The gestures and value changes of parameters in the order an editor sends them: what a graph test checks of an
// edit whether or not the parameters are host rows.
#include "library/core/threads/ZEvent.h"
#include "library/params/parameters/ZParameter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace editorstest
{
// Records the gestures and value changes of parameters in order ("begin T", "change L", "end T", ...).
class EditRecorder : public ZWatchList
{
public:
    ~EditRecorder() override { NotifyDestroyed(); }
    void Watch(ZParameter& parameter, const char* name)
    {
        names_.push_back({&parameter, name});
        parameter.GetGestureEvent().Connect(this, &EditRecorder::OnGesture);
        parameter.GetValueChangedEvent().Connect(this, &EditRecorder::OnChanged);
    }
    void OnGesture(ZParameterGesturePayload* payload)
    {
        const auto* gesture = reinterpret_cast<const ZGestureRecord*>(uintptr_t(payload->words[1]));
        calls.push_back(std::string(gesture->kind == ZGestureRecord::kBegin ? "begin " : "end ") +
                        NameOf(payload->sender));
    }
    void OnChanged(ZParameterEventPayload* payload)
    {
        const std::string call = "change " + NameOf(payload->sender);
        if (calls.empty() || calls.back() != call)
            calls.push_back(call);
    }
    std::vector<std::string> calls;

private:
    std::string NameOf(const void* sender) const
    {
        for (const auto& [parameter, name] : names_)
            if (parameter == sender)
                return name;
        return "?";
    }
    std::vector<std::pair<const ZParameter*, std::string>> names_;
};
}  // namespace editorstest
