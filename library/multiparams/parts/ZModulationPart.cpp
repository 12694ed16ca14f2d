#include "library/multiparams/parts/ZModulationPart.h"

#include "library/params/host/ZAudioPluginBase.h"

void ZModulationPart::ClearLinks()
{
    ZLockGuard guard(partLock_);
    links_.clear();
}

void ZModulationPart::AttachLinks()
{
    ZLockGuard guard(partLock_);
    for (auto& link : links_)
        link->owner = owner_;
}

void ZModulationPart::ResolveTargets()
{
    ZLockGuard guard(partLock_);
    for (auto& link : links_)
        link->ResolveTarget();
}

ZParameterRange& ZModulationPart::AddLink()
{
    links_.push_back(CreateLink());
    return *links_.back();
}

void ZModulationPart::LoadStoreList(ZStoreContext& context, const ZString& childName, bool clearFirst)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        for (auto& link : links_)
        {
            ZStoreContext child = context.For(node.AppendChild(childName));
            LoadStoreLink(*link, child);
        }
        return;
    }
    if (clearFirst)
        links_.clear();
    for (ZXMLNode* child = node.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        if (!child->GetName().EqualsNoCase(childName))
            continue;
        auto link = CreateLink();
        ZStoreContext childContext = context.For(*child);
        LoadStoreLink(*link, childContext);
        links_.push_back(std::move(link));
    }
}

void ZModulationPart::LoadStoreLinks(ZStoreContext& context)
{
    if (context.IsSaving())
    {
        LoadStoreList(context, ZString("Parameter"), false);
        return;
    }
    ZLockGuard guard(partLock_);
    links_.clear();
    try
    {
        LoadStoreList(context, ZString("Parameter"), false);
    }
    catch (...)
    {
        AttachLinks();
        throw;
    }
    AttachLinks();
}

void ZParamLock::ClearLinks()
{
    ZModulationPart::ClearLinks();
    Enabled = false;
    Suspended.store(false, std::memory_order_relaxed);
}

void ZParamLock::CaptureLockedValues()
{
    captured_ = Enabled;
    if (!Enabled)
        return;
    if (depth_ == 0)
    {
        ZLockGuard guard(partLock_);
        for (auto& link : links_)
        {
            ZParameter* target = link->GetTarget();
            double v = target != nullptr ? target->GetNormalized() : 0.0;
            v = v < 0 ? 0 : (v > 1 ? 1 : v);
            link->Value.GetValue().Set(v);
        }
    }
    ++depth_;
}

void ZParamLock::RestoreLockedValues()
{
    if (!captured_)
        return;
    if (depth_ == 1)
    {
        ZLockGuard guard(partLock_);
        for (auto& link : links_)
            if (link->ParameterEnabled.load(std::memory_order_relaxed))
                link->SetTarget(link->Value.GetCurrentValue());
    }
    if (depth_ > 0)
        --depth_;
}

void ZParamLock::LoadStoreParameters(ZStoreContext& context) { LoadStoreLinks(context); }

void ZParamLock::Store(ZStoreContext& context)
{
    ZXMLNode& state = context.Node();
    ZXMLNode& element = state.SubItem(ZString("ParamLock"));
    ZStoreContext child = context.For(element);
    if (context.IsSaving())
    {
        if (Enabled)
            element.SetAttribute("Enabled", ZVariant(true));
    }
    else
        Enabled = element.HasAttribute("Enabled") && element.GetCachedAttribute().ToBool();
    LoadStoreParameters(child);
    if (context.IsLoading())
        Suspended.store(false, std::memory_order_relaxed);
    if (element.GetAttributeCount() == 0 && element.GetChildCount() == 0)
        element.Delete();
}
