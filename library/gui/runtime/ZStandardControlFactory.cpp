#include "library/gui/runtime/ZStandardControlFactory.h"

#include "library/gui/runtime/ZControl.h"

namespace
{
ZStandardControlFactory::Hooks& StandardControlHooks()
{
    static ZStandardControlFactory::Hooks hooks;
    return hooks;
}
}  // namespace

void ZStandardControlFactory::Install(const Hooks& hooks) { StandardControlHooks() = hooks; }

ZStandardControlFactory::Hooks ZStandardControlFactory::GetHooks() { return StandardControlHooks(); }

ZControl* ZStandardControlFactory::Label(ZControl& parent, const ZString& name, const ZString& caption)
{
    if (StandardControlHooks().makeLabel != nullptr)
        return StandardControlHooks().makeLabel(parent, name, caption);
    auto* label = new ZControl(&parent, name);
    label->SetTitle(caption);
    return label;
}

ZControl* ZStandardControlFactory::DialogButtonBar(ZControl& parent, int32_t type)
{
    return StandardControlHooks().makeDialogButtonBar != nullptr
               ? StandardControlHooks().makeDialogButtonBar(parent, type)
               : nullptr;
}

void ZStandardControlFactory::FileSelectionPanel(ZControl& window, const ZFileSelectionOptions& options)
{
    if (StandardControlHooks().buildFileSelectionPanel != nullptr)
        StandardControlHooks().buildFileSelectionPanel(window, options);
}
