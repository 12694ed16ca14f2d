#pragma once
// Text conversions of the preset manager: a uniform capitalisation for the name of a replaced preset, and
// plain text from a preset's rich-text name or description for the confirmation dialogs. Any thread.

#include "library/core/strings/ZString.h"

// Trimmed; the first letter upper case; the rest lower case unless the first letter or digit after the
// first character is a lower-case letter (then the text keeps its case). Only ASCII letters change.
ZString NormalizePresetName(const ZString& text);

// Line-break tags become line feeds, other tags and stray '>' go, then the XML entities and "&nbsp;" are
// decoded. An unclosed '<' and what follows it stay.
void RichTextToPlainText(ZString& text);
