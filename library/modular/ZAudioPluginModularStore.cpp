// The modular host's store: the bus output flags, the grid as "Plugins" with one "Plugin" per slot in row and
// bus order, then the base plug-in's keys. A damaged state loads what is valid: an element that names an
// unknown type, lacks a position or lies outside the grid is skipped and reported; the rest loads.

#include "library/core/ZException.h"
#include "library/core/ZRandomState.h"
#include "library/core/ZSystem.h"
#include "library/core/strings/ZFormatter.h"
#include "library/modular/ZAudioPluginModular.h"

#include <algorithm>

namespace
{
ZString Numbered(const char* key, int32_t index)
{
    ZString text(key);
    text += ZString::FromInteger(index);
    return text;
}

// Removes every occurrence of word (ASCII case ignored).
void RemoveAll(ZString& text, const ZString& word)
{
    for (int32_t at = text.FindNoCase(word, 0); at >= 0; at = text.FindNoCase(word, 0))
        text.ReplaceRange(at, word.Length(), ZString());
}
}  // namespace

void ZAudioPluginModular::StoreOutputEnabled(uint8_t& flag, ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (flag == 0)
            node.SetAttribute("Enabled", ZVariant(int32_t(0)));
        return;
    }
    const ZVariant* enabled = node.FindAttribute("Enabled");
    flag = enabled != nullptr ? uint8_t(enabled->ToInt32() != 0 ? 1 : 0) : 1;
}

void ZAudioPluginModular::Store(ZStoreContext& context)
{
    if (context.IsSaving())
        StoreGrid(context);
    else
    {
        // Modules built by the load draw their random defaults (values the state may not store) from a fixed
        // sequence: the same state loads, and sounds, the same every time.
        ZRandomState::ScopedSequence sequence(kLoadRandomSeed);
        ClearModulationForLoad(context);
        ZXMLNode* source = &context.Node();
        if (source->FindSubItem(ZString("Plugins")) == nullptr)
            if (ZXMLNode* band = source->FindSubItem(ZString("band0")))
                if (band->FindSubItem(ZString("Plugins")) != nullptr)
                    source = band;
        ZString failure;
        ZString failureTitle;
        try
        {
            DestroyGraph();
            LoadGrid(*source);
        }
        catch (const ZException& e)
        {
            ShowWarningMessage(e.GetMessage());
            DestroyGraph();
            failure = e.GetMessage();
            failureTitle = e.GetFirst();
        }
        // Instance names are unique after every load.
        for (size_t i = 0; i < slots_.size(); ++i)
            for (size_t k = i + 1; k < slots_.size(); ++k)
                if (slots_[k]->GetInstanceName() == slots_[i]->GetInstanceName())
                    slots_[k]->SetInstanceName(MakeUniqueModuleName(slots_[k]->GetType().GetDisplayName()));
        // The table names the old graph's parameters. The base store below builds it again once the
        // multiparameters' settings are in (a lean host, which skips that step, builds it here).
        if (IsInitialized())
        {
            ClearParameters();
            if (GetClassSettings().lean)
                RebuildParameterList(true);
        }
        RebuildGraph(true);
        if (!failure.IsEmpty())
            AppendPendingMessage(failure, failureTitle);
    }
    ZAudioPlugin::Store(context);
}

void ZAudioPluginModular::StoreGrid(ZStoreContext& context)
{
    // A rebuild on another thread rewrites the slots' masks.
    const ZLockGuard edit = ZLockGuard::Wait(rebuildLock_);
    ZXMLNode& element = context.Node();
    for (int32_t j = 0; j < busCount_; ++j)
    {
        ZXMLNode& output = element.SubItem(Numbered("Output", j));
        ZStoreContext outputContext = context.For(output);
        StoreOutputEnabled(outputEnabled_[size_t(j)], outputContext);
        if (output.GetAttributeCount() == 0 && output.GetChildCount() == 0)
            output.Delete();
    }
    ZXMLNode& plugins = element.SubItem(ZString("Plugins"));
    plugins.Clear();
    for (int32_t y = 0; y < kRows; ++y)
        for (int32_t x = 0; x < busCount_; ++x)
        {
            ZModuleSlot* slot = GetCell(x, y);
            if (slot == nullptr)
                continue;
            ZXMLNode& plugin = plugins.AppendChild(ZString("Plugin"));
            plugin.SetAttribute("X", ZVariant(x));
            plugin.SetAttribute("Y", ZVariant(y));
            ZStoreContext slotContext = context.For(plugin);
            slot->Store(slotContext);
        }
}

void ZAudioPluginModular::LoadGrid(ZXMLNode& source)
{
    ZXMLNode* plugins = source.FindSubItem(ZString("Plugins"));
    const bool foreignStrip =
        source.GetName().EqualsNoCase(ZString("ZKitstripsettings")) && !GetName().EqualsNoCase(ZString("ZKitstrip"));
    if (plugins == nullptr || foreignStrip)
    {
        ShowWarningMessage(ZString("Modular with incorrect settings."));
        std::fill(outputEnabled_.begin(), outputEnabled_.end(), uint8_t(1));
        ImportSingleModule(source);
        return;
    }
    for (int32_t i = 0; i < busCount_; ++i)
    {
        uint8_t flag = 1;
        if (ZXMLNode* output = source.FindSubItem(Numbered("Output", i)))
        {
            ZStoreContext outputContext{0, output};
            StoreOutputEnabled(flag, outputContext);
        }
        outputEnabled_[size_t(i)] = flag;
    }
    for (ZXMLNode* element = plugins->GetFirstChild(); element != nullptr; element = element->GetNext())
    {
        if (!element->GetName().EqualsNoCase(ZString("Plugin")))
            continue;
        // The module's rows are named by its load, once; a load that did not name them (it failed or stores no
        // list) leaves them to be built after it.
        ZModuleSlot* added = nullptr;
        try
        {
            const int32_t x = element->GetRequiredAttribute("X").ToInt32();
            const int32_t y = element->GetRequiredAttribute("Y").ToInt32();
            const ZString typeId = element->GetRequiredAttribute("Name").ToString();
            const ZModuleType* type = FindModuleType(typeId);
            if (type == nullptr || type->GetFactory() == nullptr)
            {
                ShowWarningMessage(ZString("Module not found: ") + typeId);
                continue;
            }
            if (x < 0 || x >= busCount_ || y < 0 || y >= kRows)
            {
                ZFormatter f("Module {0} at ({1}, {2}) lies outside the grid and was skipped.");
                f.AppendString(typeId);
                f.AppendInteger(x);
                f.AppendInteger(y);
                AppendPendingMessage(f.GetText(), ZString());
                continue;
            }
            added = &AddModule(x, y, *type, false, true);
            ZStoreContext slotContext{0, element};
            added->Store(slotContext);
            added->GetModule().BuildDeferredRows();
        }
        catch (const ZException& e)
        {
            if (added != nullptr)
                added->GetModule().BuildDeferredRows();
            // One damaged element: report it and load the others.
            AppendPendingMessage(e.GetMessage(), e.GetFirst());
        }
    }
}

void ZAudioPluginModular::ImportSingleModule(ZXMLNode& source)
{
    ZString root = XMLRootOf(source).GetName();
    if (!root.IsEmpty() && root[0] == u'Z')
        root = root.Mid(1, root.Length() - 1);
    const ZString name = GetName();
    const ZString own = name.IsEmpty() ? ZString() : name.Mid(1, name.Length() - 1);
    if (root.IsEmpty() || root.EqualsNoCase(own))
        return;
    RemoveAll(root, ZString("MultiBand"));
    RemoveAll(root, ZString("settings"));
    if (root.Length() > 2 && root.Right(2).EqualsNoCase(ZString("MB")))
        root = root.Left(root.Length() - 2);
    if (const ZString* imported = imports_.Find(root))
        root = *imported;
    const ZModuleType* type = FindModuleType(root);
    if (type == nullptr || type->GetFactory() == nullptr)
        return;
    ZModuleSlot& slot = AddModule(0, 1, *type, false);
    ZStoreContext moduleContext{0, &source};
    slot.GetModule().StoreDispatch(moduleContext);
    if (type->GetInputPins() == 2)
        slot.inputIndex[1] = busCount_ - 1;
}
