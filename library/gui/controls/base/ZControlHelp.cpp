/*
 * Writes help texts into an XML node, the title and description as attributes and the usage lines
 * as appended children.
 */
#include "library/gui/controls/base/ZControlHelp.h"

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZXMLNode.h"

#include <cstring>

namespace
{
// Measures up to the terminating zero, so text must not be null.
ZString Text(const char* text) { return ZString(text, int32_t(std::strlen(text))); }
}  // namespace

void StoreHelpTitle(ZXMLNode& node, const char* title, const char* description)
{
    node.SetAttribute(ZXMLKey("controlname"), ZVariant(Text(title)));
    node.SetAttribute(ZXMLKey("control"), ZVariant(Text(description)));
}

void StoreHelpItems(ZXMLNode& node, std::initializer_list<const char*> lines)
{
    for (const char* line : lines)
        node.AppendChild(ZString("controlitem")).GetValue() = ZVariant(Text(line));
}
