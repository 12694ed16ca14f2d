#include "library/gui/description/ZBoundChoice.h"

#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

namespace
{
constexpr ZXMLKey kKeyId("id");
constexpr ZXMLKey kKeyDefault("default");
constexpr ZXMLKey kKeyValue("value");
}  // namespace

ZKeywordTable<kControlTypeCount>& ControlTypeKeywords()
{
    static ZKeywordTable<kControlTypeCount> table(kControlTypeNames);
    return table;
}

ZBoundChoice::ZBoundChoice(const ZChoiceList& list, int32_t fallback)
    : ZBoundList(list.names, list.count, fallback, ZValueBinding<int32_t>(0)), find_(list.find), fallback_(fallback)
{
}

int32_t ZBoundChoice::IndexOf(const ZString& text) const
{
    if (text.IsEmpty())
        return fallback_;
    const int32_t index = find_(text);
    return index < 0 ? fallback_ : index;
}

void ZBoundChoice::LoadDescription(ZXMLNode& node)
{
    if (const ZVariant* attribute = node.FindAttribute(kKeyId))
        LoadId(attribute->ToString());
    const ZVariant* described = node.FindAttribute(kKeyDefault);
    if (described != nullptr)
    {
        SetDefault(IndexOf(described->ToString()));
        Set(GetDefault());
    }
    if (const ZVariant* attribute = node.FindAttribute(kKeyValue))
    {
        Set(IndexOf(attribute->ToString()));
        if (described == nullptr)
            SetDefault(Get());
    }
    Clamp();
}

bool ZBoundChoice::ParseValue(const ZString& text)
{
    const int32_t index = IndexOf(text);
    const bool changed = index != Get();
    Set(index);
    Clamp();
    return changed;
}
