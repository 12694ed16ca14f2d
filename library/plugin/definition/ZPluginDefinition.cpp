/*
 * Keeps the per-preset-ID texts of both slots and owns the analysers and tuners shown by the
 * editor. Preset IDs are plain indexes into parallel arrays, while the feed tables are shared with
 * the audio thread and change under the feed lock.
 */
#include "library/plugin/definition/ZPluginDefinition.h"

#include "library/core/ZException.h"

ZPluginDefinition::ZPluginDefinition() : ZXMLNode(ZString("plugin")) { AddPresetID(ZString()); }

ZPluginDefinition::~ZPluginDefinition()
{
    ReleaseSourceObjects(tuners_);
    ReleaseSourceObjects(analyzers_);
}

void ZPluginDefinition::ReleaseSourceObjects(std::unique_ptr<ZEditorFeedObject> (&table)[kFeedSlots])
{
    for (int32_t i = kFeedSlots - 1; i >= 0; --i)
        table[i].reset();
}

void ZPluginDefinition::ReleaseFeedObjects()
{
    // Cleared before the deletions, so the audio thread stops trying the lock for objects about to
    // go.
    SetFeedPresent(false);
    ReleaseSourceObjects(analyzers_);
    ReleaseSourceObjects(tuners_);
}

int32_t ZPluginDefinition::GetInteger(const ZXMLKey& key, int32_t absent)
{
    return HasAttribute(key) ? GetCachedAttribute().ToInt32() : absent;
}

int32_t ZPluginDefinition::GetPresetFolders() { return GetInteger("presetfolders", 1); }

int32_t ZPluginDefinition::GetPublicMultiCount() { return GetInteger("publicmulti", 0); }

void ZPluginDefinition::AddPresetID(const ZString& name)
{
    // All five arrays grow together, so index k means the same preset ID in each. The
    // constructor's call makes index 0 the main one.
    presetIDNames_.Add(name);
    presetFoldersA_.Add(ZString());
    presetFoldersB_.Add(ZString());
    presetNamesA_.Add(ZString("INIT"));
    presetNamesB_.Add(ZString("INIT"));
}

int32_t ZPluginDefinition::GetPresetByID(const ZString& name) const
{
    for (int32_t k = 0; k < presetIDNames_.GetCount(); ++k)
        if (presetIDNames_[k].CompareRegion(0, name, 0, 2147483647) == 0)
            return k;
    // An unknown name throws, so callers never receive an invalid index.
    throw ZException(ZString("Unknown preset ID."));
}

void ZPluginDefinition::SetAnalyzer(int32_t source, std::unique_ptr<ZEditorFeedObject> analyzer)
{
    analyzers_[source] = std::move(analyzer);
}

void ZPluginDefinition::SetTuner(int32_t source, std::unique_ptr<ZEditorFeedObject> tuner)
{
    tuners_[source] = std::move(tuner);
}
