/*
 * Turns the plug-in's state into settings text and back: saving builds on BuildText, while file
 * and text loading meet in ApplyDocument, the one place that checks the root name.
 */
#include "library/plugin/presets/ZSettingsFile.h"

#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/io/streams/ZFileStream.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/plugin/ZAudioPlugin.h"

#include <string>

namespace
{
const ZString kRoot("settings");

// A document of another kind (a preset, a product definition) must not load as settings.
void ApplyDocument(ZAudioPlugin& plugin, ZXMLNode& document)
{
    // Tested before anything is applied, so a foreign document leaves the plug-in untouched.
    if (!document.IsNamed(kRoot))
        throw ZException(ZString(ZSettingsFile::kNotSettingsMessage));
    plugin.ApplyPreset(document);
}
}  // namespace

ZString ZSettingsFile::BuildText(ZAudioPlugin& plugin)
{
    ZXMLNode document(kRoot);
    plugin.SavePreset(document);
    return ZXMLDocument::SaveToBinaryText(document);
}

void ZSettingsFile::Save(ZAudioPlugin& plugin, const ZString& path)
{
    // The text first: a failing store leaves no file at all.
    const ZString text = BuildText(plugin);
    ZAtomicFileStream out(path);
    out.WriteLine(text);
    // Only this call puts the new file in place; leaving earlier through an exception keeps the
    // old one.
    out.Commit();
}

void ZSettingsFile::Load(ZAudioPlugin& plugin, const ZString& path)
{
    ZXMLNode document;
    ZXMLDocument::LoadFromFile(document, path);
    ApplyDocument(plugin, document);
}

void ZSettingsFile::ApplyText(ZAudioPlugin& plugin, const ZString& text)
{
    // Declared before source, so the bytes outlive the stream attached to them.
    const std::string bytes = text.ToUTF8String();
    ZMemoryStream source;
    source.AttachMemory(const_cast<char*>(bytes.data()), int64_t(bytes.size()));
    ZXMLNode document;
    ZXMLDocument::Load(document, source);
    ApplyDocument(plugin, document);
}
