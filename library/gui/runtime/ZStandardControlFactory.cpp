#include "library/gui/runtime/ZStandardControlFactory.h"

#include "library/gui/runtime/ZControl.h"

namespace
{
struct ZStandardControlHooks
{
    ZStandardControlFactory::MakeLabel label = nullptr;
    ZStandardControlFactory::MakeDialogButtonBar buttonBar = nullptr;
    ZStandardControlFactory::BuildFileSelectionPanel panel = nullptr;
};

ZStandardControlHooks& StandardControlHooks()
{
    static ZStandardControlHooks hooks;
    return hooks;
}
}  // namespace

void ZStandardControlFactory::Install(MakeLabel label, MakeDialogButtonBar buttonBar, BuildFileSelectionPanel panel)
{
    StandardControlHooks() = ZStandardControlHooks{label, buttonBar, panel};
}

ZControl* ZStandardControlFactory::Label(ZControl& parent, const ZString& name, const ZString& caption)
{
    if (StandardControlHooks().label != nullptr)
        return StandardControlHooks().label(parent, name, caption);
    auto* label = new ZControl(&parent, name);
    label->SetTitle(caption);
    return label;
}

ZControl* ZStandardControlFactory::DialogButtonBar(ZControl& parent, int32_t type)
{
    return StandardControlHooks().buttonBar != nullptr ? StandardControlHooks().buttonBar(parent, type) : nullptr;
}

void ZStandardControlFactory::FileSelectionPanel(ZControl& window, int32_t modeBits, const ZString& text,
                                                 void* settings, bool flag)
{
    if (StandardControlHooks().panel != nullptr)
        StandardControlHooks().panel(window, modeBits, text, settings, flag);
}
