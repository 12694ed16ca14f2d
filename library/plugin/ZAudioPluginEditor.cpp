// The plug-in's editor life cycle: building the contents once, giving them a native window, recording the editor
// open or closed, sizing the window from the stored editor size, and destroying the contents. The contents are the
// editor layers' (ZPluginEditorContents); everything here runs on the host's GUI thread.
#include "library/core/ZException.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/plugin/definition/ZPluginDefinition.h"

#include <cmath>

bool ZAudioPlugin::CreateEditor()
{
    if (editorContents_ != nullptr)
        return true;
    return ZContainExceptions(
        "ZAudioPlugin::CreateEditor",
        [&]
        {
            if (!LoadColors())
                return false;
            const ZString name = GetName();
            editorContents_ = CreateGUI(name);
            if (editorContents_ == nullptr)
                return false;
            PrepareEditorContents();
            ResizeEditor(true);
            return true;
        },
        editorContents_ != nullptr);
}

void ZAudioPlugin::PrepareEditorContents()
{
    const ZLockGuard guard = ZLockGuard::Wait(editorLock_);
    if (editorContents_ != nullptr)
        editorContents_->PrepareContents();
}

void ZAudioPlugin::OpenEditorWindow(bool asApplicationWindow)
{
    if (editorContents_ != nullptr)
        editorContents_->OpenNativeWindow(asApplicationWindow);
}

void ZAudioPlugin::SetEditorOpen(bool open)
{
    editorOpen_.store(open, std::memory_order_release);
    if (!open && editorContents_ != nullptr && editorContents_->HasNativeWindow())
        editorContents_->CloseNativeWindow();
}

void ZAudioPlugin::SetEditorVisible(bool visible)
{
    if (editorContents_ == nullptr)
        return;
    if (visible)
        editorContents_->ShowContents();
    else
        editorContents_->HideContents();
}

void ZAudioPlugin::ResizeEditor(bool keepAtLeastCurrent)
{
    if (editorContents_ == nullptr || editorWidth_ <= 0 || editorHeight_ <= 0)
        return;
    const double scale = editorContents_->GetScale();
    int32_t width = int32_t(std::lround(double(editorWidth_) * scale));
    int32_t height = int32_t(std::lround(double(editorHeight_) * scale));
    if (keepAtLeastCurrent)
    {
        width = std::max(width, editorContents_->GetWidth());
        height = std::max(height, editorContents_->GetHeight());
    }
    int32_t areaWidth = 0, areaHeight = 0;
    editorContents_->GetPrimaryWorkArea(areaWidth, areaHeight);
    if (areaWidth > 0)
        width = std::min(width, areaWidth);
    if (areaHeight > 0)
        height = std::min(height, areaHeight);
    editorContents_->SetWindowSize(width, height);
}

void ZAudioPlugin::DestroyPluginWindow()
{
    const ZLockGuard guard = ZLockGuard::Wait(editorLock_);
    if (editorContents_ == nullptr)
        return;
    ZContainExceptions("ZAudioPlugin::DestroyEditorContents", [&] { DestroyEditorContents(); });
    editorOpen_.store(false, std::memory_order_release);
    editorContents_.reset();
}

bool ZAudioPlugin::IsEditorOpen() const
{
    // Hosts ask on every idle call; a plug-in nobody hosts is its own top and needs no cast.
    if (GetHostPlugin() == nullptr)
        return editorOpen_.load(std::memory_order_acquire);
    const ZAudioPluginBase* top = this;
    while (top->GetHostPlugin() != nullptr)
        top = top->GetHostPlugin();
    const auto* plugin = dynamic_cast<const ZAudioPlugin*>(top);
    return plugin != nullptr && plugin->editorOpen_.load(std::memory_order_acquire);
}

void ZAudioPlugin::ProcessUpdateIfEditorOpen()
{
    if (editorContents_ != nullptr && editorOpen_.load(std::memory_order_acquire))
    {
        UpdateEditorAnalysis();
        ProcessUpdate();
    }
}

void ZAudioPlugin::PrepareEditorAnalysis(bool force)
{
    ZPluginDefinition* definition = definition_.get();
    if (definition == nullptr || !(force || definition->IsFeedPresent()) || hostSampleRate_ < 1)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(definition->GetFeedLock());
    definition->ForEachFeedObject([&](ZEditorFeedObject& object) { object.Prepare(hostSampleRate_); });
}

void ZAudioPlugin::UpdateEditorAnalysis()
{
    ZPluginDefinition* definition = definition_.get();
    if (definition != nullptr && definition->IsFeedPresent())
        definition->ForEachFeedObject([](ZEditorFeedObject& object) { object.UpdateViews(); });
}

// ---- Parameter menu ----

void ZAudioPlugin::BuildParameterMenu(int32_t index, std::vector<ZParameterMenuEntry>& entries) const
{
    entries.push_back(ZParameterMenuEntry{
        ZString("Default value"), ZString("Resets the parameter to its default value."), 116, kParameterMenuDefault});
    if (index >= 0 && index < GetParameterCount())
        if (const ZParameter* parameter = GetParameter(index);
            parameter != nullptr && parameter->GetHelpText().IsEmpty())
            return;
    entries.push_back(ZParameterMenuEntry{ZString("Help"), ZString("Displays information about the parameter."), 30,
                                          kParameterMenuHelp});
}

void ZAudioPlugin::ExecuteParameterMenuCommand(int32_t index, int32_t command, int32_t /*unused*/)
{
    ZParameter* parameter = index >= 0 && index < GetParameterCount() ? GetParameter(index) : nullptr;
    if (command == kParameterMenuHelp)
    {
        ShowParameterHelp(parameter != nullptr ? parameter->GetHelpText() : ZString("0"));
        return;
    }
    if (command != kParameterMenuDefault || parameter == nullptr)
        return;
    // As an edit of the editor's control: the value, then the applied value (ramped while audio runs), which
    // the host hears of.
    const double value = parameter->GetDefaultNormalized();
    parameter->SetNormalized(value);
    SetParameterFromGUI(index, value);
}
