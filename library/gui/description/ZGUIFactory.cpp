#include "library/gui/description/ZGUIFactory.h"

#include "library/gui/description/ZGUIValueTypes.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <algorithm>

namespace
{
const char* const kElementNames[] = {"grid",          "top",
                                     "left",          "right",
                                     "bottom",        "corner",
                                     "vertical",      "horizontal",
                                     "overlay",       "occupyborder",
                                     "control",       "panel",
                                     "display",       "editor",
                                     "container",     "static",
                                     "label",         "multilinestatic",
                                     "button",        "repeaterbutton",
                                     "checkbox",      "comboedit",
                                     "edit",          "multilineedit",
                                     "tabset",        "listbox",
                                     "treecontrol",   "menubar",
                                     "progressbar",   "scrollbar",
                                     "tracker",       "vtracker",
                                     "rotator",       "knob",
                                     "valuebutton",   "zoomer",
                                     "splitter",      "switcher",
                                     "selector",      "directorytree",
                                     "coloreditor",   "colorselectbutton",
                                     "filelistbox",   "fileselector",
                                     "grapheditor",   "signalgeneratoreditor",
                                     "vector2deditor"};

const char* g_valueTypeNames[30] = {};

const char* const kLayoutControlTypeNames[] = {"knob",   "switch", "menu",  "slider", "xypad", "order",  "image",
                                               "needle", "meter",  "units", "text",   "set",   "button", "presets"};

int32_t LayoutControlTypeIndex(const ZString& name)
{
    for (int32_t i = 0; i < int32_t(std::size(kLayoutControlTypeNames)); ++i)
    {
        const char* type = kLayoutControlTypeNames[i];
        const ZString literal = ZString::Literal(type, int32_t(std::char_traits<char>::length(type)));
        if (literal.CompareRegion(0, name, 0, std::max(literal.Length(), name.Length()) + 1) == 0)
            return i;
    }
    return -1;
}

class ZValueTypeCreator final : public ZGUIValueCreator
{
public:
    explicit ZValueTypeCreator(const ZGUIValueType& type)
        : ZGUIValueCreator(ZString::Literal(type.name, int32_t(std::char_traits<char>::length(type.name)))),
          create_(type.create)
    {
    }
    std::unique_ptr<ZBoundValue> Create(ZXMLNode& node) const override
    {
        std::unique_ptr<ZBoundValue> value = create_();
        value->LoadDescription(node);
        return value;
    }

private:
    std::unique_ptr<ZBoundValue> (*create_)();
};

// Over the whole of both names: A to Z equal to a to z, accented letters as their base letter.
int32_t CompareNames(const ZString& a, const ZString& b)
{
    return a.CompareRegion(0, b, 0, std::max(a.Length(), b.Length()) + 1);
}

ZString LiteralName(const char* name) { return ZString::Literal(name, int32_t(std::char_traits<char>::length(name))); }
}  // namespace

const char* const* GetGUIElementNames(int32_t& count)
{
    count = int32_t(std::size(kElementNames));
    return kElementNames;
}

const char* const* GetLayoutControlTypeNames(int32_t& count)
{
    count = int32_t(std::size(kLayoutControlTypeNames));
    return kLayoutControlTypeNames;
}

const char* const* GetGUIValueTypeNames(int32_t& count)
{
    const std::span<const ZGUIValueType> types = GetGUIValueTypes();
    count = int32_t(types.size());
    for (size_t i = 0; i < types.size() && i < std::size(g_valueTypeNames); ++i)
        g_valueTypeNames[i] = types[i].name;
    return g_valueTypeNames;
}

void ZGUIElementCreator::Create(ZControl& parent, const ZXMLNode& node, ZLayout* layout) const
{
    if (builder_ != nullptr)
        builder_(parent, node, layout);
}

ZGUIFactory& ZGUIFactory::Get()
{
    static ZGUIFactory& factory = []() -> ZGUIFactory&
    {
        static ZGUIFactory registry;
        // From now on descriptions find their elements here.
        ZControlElementRegistry::Get().SetLookup(
            [](const ZString& name) -> ZControlElementRegistry::Creator
            {
                const ZGUIElementCreator* entry = Get().FindElementByName(name);
                return entry != nullptr ? entry->GetBuilder() : nullptr;
            });
        return registry;
    }();
    return factory;
}

ZGUIFactory::ZGUIFactory(bool registerNames)
{
    if (!registerNames)
        return;
    try
    {
        RegisterNames();
    }
    catch (...)
    {
        // No half-filled registry survives.
        Clear();
        throw;
    }
}

ZGUIFactory::~ZGUIFactory() { Clear(); }

void ZGUIFactory::Clear() noexcept
{
    for (Bucket& bucket : elements_)
    {
        for (ZGUICreator* entry : bucket)
            delete entry;
        bucket.clear();
        bucket.shrink_to_fit();
    }
    for (Bucket& bucket : valueTypes_)
    {
        for (ZGUICreator* entry : bucket)
            delete entry;
        bucket.clear();
        bucket.shrink_to_fit();
    }
    elementCount_ = 0;
    valueTypeCount_ = 0;
}

void ZGUIFactory::RegisterNames()
{
    for (const char* name : kElementNames)
    {
        auto entry = std::make_unique<ZGUIElementCreator>(LiteralName(name));
        // The runtime builds the layouts and the plain control from the start.
        entry->SetBuilder(ZControlElementRegistry::Get().FindOwn(entry->GetName()));
        AddElement(std::move(entry));
    }
    for (const ZGUIValueType& type : GetGUIValueTypes())
        AddValueType(std::make_unique<ZValueTypeCreator>(type));
}

void ZGUIFactory::AddElement(std::unique_ptr<ZGUIElementCreator> entry)
{
    Bucket& bucket = elements_[ElementBucketOf(HashName(entry->GetName()))];
    bucket.reserve(bucket.size() + 1);
    Insert(bucket, entry.release());
    ++elementCount_;
}

void ZGUIFactory::AddValueType(std::unique_ptr<ZGUIValueCreator> entry)
{
    Bucket& bucket = valueTypes_[ValueTypeBucketOf(HashName(entry->GetName()))];
    bucket.reserve(bucket.size() + 1);
    Insert(bucket, entry.release());
    ++valueTypeCount_;
}

uint32_t ZGUIFactory::HashName(const ZString& name)
{
    uint32_t h = 0;
    for (int32_t i = 0; i < name.Length(); ++i)
    {
        uint32_t c = name[i];
        if (c >= u'A' && c <= u'Z')
            c += 32;
        h += c;
        h *= 1025;
        h ^= h >> 6;
    }
    return h * 9;
}

int32_t ZGUIFactory::Insert(Bucket& bucket, ZGUICreator* entry)
{
    const auto n = int32_t(bucket.size());
    int32_t position = n;
    if (n > 7)
    {
        // A name that sorts last is appended without a search.
        if (CompareNames(bucket[size_t(n - 1)]->GetName(), entry->GetName()) > 0)
            position = FindInsertPosition(bucket, 0, n - 1, *entry, true);
    }
    else
    {
        for (int32_t i = 0; i < n; ++i)
            if (CompareNames(bucket[size_t(i)]->GetName(), entry->GetName()) >= 0)
            {
                position = i;
                break;
            }
    }
    // The storage was reserved before: inserting cannot fail and lose the entry.
    bucket.insert(bucket.begin() + position, entry);
    return position;
}

int32_t ZGUIFactory::FindInsertPosition(const Bucket& bucket, int32_t low, int32_t high, const ZGUICreator& entry,
                                        bool preferUpper)
{
    if (high < low)
        return -1;
    if (high == low)
        return 0;
    const ZString& name = entry.GetName();
    if (CompareNames(bucket[size_t(low)]->GetName(), name) >= 0)
        return low;
    if (CompareNames(bucket[size_t(high)]->GetName(), name) <= 0)
        return high;
    for (;;)
    {
        if (high == low + 1)
            return preferUpper ? high : low;
        const int32_t mid = low + (high - low) / 2;
        const int32_t order = CompareNames(bucket[size_t(mid)]->GetName(), name);
        if (order == 0)
            return mid;
        if (order < 0)
            low = mid;
        else
            high = mid;
    }
}

ZGUICreator* ZGUIFactory::Search(const Bucket& bucket, const ZString& key)
{
    int32_t low = 0;
    int32_t high = int32_t(bucket.size()) - 1;
    while (low <= high)
    {
        const int32_t mid = low + (high - low) / 2;
        const int32_t order = CompareNames(bucket[size_t(mid)]->GetName(), key);
        if (order == 0)
            return bucket[size_t(mid)];
        if (order < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return nullptr;
}

ZGUIElementCreator* ZGUIFactory::FindElementByName(const ZString& name) const
{
    return static_cast<ZGUIElementCreator*>(Search(elements_[ElementBucketOf(HashName(name))], name));
}

ZGUIElementCreator* ZGUIFactory::FindElement(const ZXMLNode& node) const { return FindElementByName(node.GetName()); }

ZGUIValueCreator* ZGUIFactory::FindValueTypeByName(const ZString& name) const
{
    return static_cast<ZGUIValueCreator*>(Search(valueTypes_[ValueTypeBucketOf(HashName(name))], name));
}

std::unique_ptr<ZBoundValue> ZGUIFactory::FindValueType(ZXMLNode& node) const
{
    const ZString type = node.GetRequiredAttribute(ZXMLKey("type")).ToString();
    const ZGUIValueCreator* creator = FindValueTypeByName(type);
    return creator != nullptr ? creator->Create(node) : nullptr;
}

bool ZGUIFactory::SetElementBuilder(const ZString& name, ZGUIElementCreator::Builder builder)
{
    ZGUIElementCreator* entry = FindElementByName(name);
    if (entry == nullptr)
        return false;
    entry->SetBuilder(builder);
    return true;
}

bool ZGUIFactory::SetLayoutControlType(const ZString& name, const ZLayoutControlType& type)
{
    static_assert(std::size(kLayoutControlTypeNames) == kLayoutControlTypes);
    const int32_t index = LayoutControlTypeIndex(name);
    if (index < 0)
        return false;
    layoutTypes_[index] = type;
    return true;
}

const ZLayoutControlType* ZGUIFactory::FindLayoutControlType(const ZString& name) const
{
    const int32_t index = LayoutControlTypeIndex(name);
    return index >= 0 && layoutTypes_[index].create != nullptr ? &layoutTypes_[index] : nullptr;
}
