#pragma once
// Settings files: the plug-in's preset state (its store with the root's Preset flag, root "settings") as one
// line of text, "$" and the base64 text of the compressed document, then CR LF. The same text without the line
// end is what "Copy settings" puts on the clipboard. A file is written whole or not at all (a new file beside the
// old one replaces it in one rename); a damaged file, or a document that is not a settings document, is refused
// with a ZException and leaves the plug-in as it was. Editor (UI) thread.

#include "library/core/strings/ZString.h"

class ZAudioPlugin;
class ZXMLNode;

namespace ZSettingsFile
{
// The file name extension (without the dot) and the file type's description in the file selection.
inline constexpr const char* kExtension = "settings";
inline constexpr const char* kTypeDescription = "Settings files";
// Refused documents.
inline constexpr const char* kNotSettingsMessage = "The file does not hold settings of this plug-in.";

// "$" and base64 of the plug-in's settings document (the clipboard form).
ZString BuildText(ZAudioPlugin& plugin);
// Writes the text as one line to path, replacing an existing file only once the whole line is on disk.
void Save(ZAudioPlugin& plugin, const ZString& path);
// Reads the file (the "$" line, XML text or ZBX, compressed or not) and applies it as a preset.
void Load(ZAudioPlugin& plugin, const ZString& path);
// Applies settings text (the clipboard form, or any form a settings file may hold).
void ApplyText(ZAudioPlugin& plugin, const ZString& text);
}  // namespace ZSettingsFile
