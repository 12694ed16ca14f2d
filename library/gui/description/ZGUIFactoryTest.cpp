// The registry of the GUI description: every element and value-type name found by hash and bisection whatever
// its letter case, buckets kept in order by the insertion rule, value objects built by type, and descriptions
// loaded through it.
#include "library/gui/description/ZGUIFactory.h"
#include "library/core/ZException.h"
#include "library/gui/runtime/ZControl.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/params/values/ZBoundValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
ZString Text(const std::string& s) { return ZString::FromCString(s.c_str()); }

bool IsSorted(const ZGUIFactory::Bucket& bucket)
{
    for (size_t i = 1; i < bucket.size(); ++i)
        if (bucket[i - 1]->GetName().CompareRegion(0, bucket[i]->GetName(), 0, 100) > 0)
            return false;
    return true;
}

TEST(ZGUIFactoryTest, NamesHashToTheirBucketsIgnoringCase)
{
    EXPECT_EQ(ZGUIFactory::HashName(ZString("abc")), 0x1D66339Du);
    EXPECT_EQ(ZGUIFactory::ElementBucketOf(0x1D66339Du), 27);
    EXPECT_EQ(ZGUIFactory::ValueTypeBucketOf(0x1D66339Du), 3);
    EXPECT_EQ(ZGUIFactory::HashName(ZString("grid")), ZGUIFactory::HashName(ZString("Grid")));
    EXPECT_EQ(ZGUIFactory::ElementBucketOf(ZGUIFactory::HashName(ZString("grid"))), 17);
    EXPECT_EQ(ZGUIFactory::HashName(ZString()), 0u);
}

TEST(ZGUIFactoryTest, EveryNameFindsItsEntryAndTheBucketsStayShortAndSorted)
{
    const ZGUIFactory& factory = ZGUIFactory::Get();
    EXPECT_EQ(factory.GetElementCount(), 47);
    EXPECT_EQ(factory.GetValueTypeCount(), 30);
    int32_t count = 0;
    const char* const* elements = GetGUIElementNames(count);
    ASSERT_EQ(count, 47);
    for (int32_t i = 0; i < count; ++i)
    {
        const ZGUIElementCreator* entry = factory.FindElementByName(Text(elements[i]));
        ASSERT_NE(entry, nullptr) << elements[i];
        EXPECT_EQ(entry->GetName(), Text(elements[i]));
        EXPECT_EQ(factory.FindValueTypeByName(Text(elements[i])), nullptr) << elements[i];
    }
    const char* const* types = GetGUIValueTypeNames(count);
    ASSERT_EQ(count, 30);
    for (int32_t i = 0; i < count; ++i)
    {
        ASSERT_NE(factory.FindValueTypeByName(Text(types[i])), nullptr) << types[i];
        EXPECT_EQ(factory.FindValueTypeByName(Text(types[i]))->GetName(), Text(types[i]));
    }
    size_t longestElements = 0, longestTypes = 0;
    for (int32_t b = 0; b < ZGUIFactory::kElementBuckets; ++b)
    {
        EXPECT_TRUE(IsSorted(factory.GetElementBucket(b)));
        longestElements = std::max(longestElements, factory.GetElementBucket(b).size());
    }
    for (int32_t b = 0; b < ZGUIFactory::kValueTypeBuckets; ++b)
    {
        EXPECT_TRUE(IsSorted(factory.GetValueTypeBucket(b)));
        longestTypes = std::max(longestTypes, factory.GetValueTypeBucket(b).size());
    }
    EXPECT_LE(longestElements, 4u);
    EXPECT_LE(longestTypes, 7u);
}

TEST(ZGUIFactoryTest, LetterCaseNeverMattersAndNearNamesFindNothing)
{
    const ZGUIFactory& factory = ZGUIFactory::Get();
    const ZGUIElementCreator* knob = factory.FindElementByName(ZString("knob"));
    ASSERT_NE(knob, nullptr);
    for (const char* name : {"KNOB", "Knob", "kNoB"})
        EXPECT_EQ(factory.FindElementByName(Text(name)), knob) << name;
    for (const char* name : {"knobs", "kno", "", "value", "item"})
        EXPECT_EQ(factory.FindElementByName(Text(name)), nullptr) << name;
    EXPECT_EQ(factory.FindValueTypeByName(ZString("FrequencyLog")),
              factory.FindValueTypeByName(ZString("frequencylog")));
}

TEST(ZGUIFactoryTest, ValueElementsBecomeValueObjectsOfTheirType)
{
    const ZGUIFactory& factory = ZGUIFactory::Get();
    for (const char* type : {"int", "int32", "INT"})
    {
        ZXMLNode node(ZString("value"));
        node.SetAttribute(ZXMLKey("type"), ZVariant(Text(type)));
        node.SetAttribute(ZXMLKey("max"), ZVariant(ZString("50")));
        node.SetAttribute(ZXMLKey("value"), ZVariant(ZString("7")));
        const std::unique_ptr<ZBoundValue> value = factory.FindValueType(node);
        const auto* integer = dynamic_cast<const ZBoundInt*>(value.get());
        ASSERT_NE(integer, nullptr) << type;
        EXPECT_EQ(integer->Get(), 7);
        EXPECT_EQ(integer->GetMaximum(), 50);
    }
    ZXMLNode unknown(ZString("value"));
    unknown.SetAttribute(ZXMLKey("type"), ZVariant(ZString("quaternion")));
    EXPECT_EQ(factory.FindValueType(unknown), nullptr);

    ZXMLNode untyped(ZString("value"));
    try
    {
        factory.FindValueType(untyped);
        FAIL();
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage(), ZString("Could not find required attribute (type)."));
    }
}

// A creator under a name of our own, to fill one bucket in a chosen order.
class ZNamed final : public ZGUIElementCreator
{
public:
    explicit ZNamed(const std::string& name) : ZGUIElementCreator(Text(name)) {}
};

TEST(ZGUIFactoryTest, InsertionKeepsABucketSortedInAnyOrderAndAppendsALastNameBeyondSeven)
{
    const std::vector<std::string> orders[] = {
        {"m", "c", "x", "a", "q", "b", "z", "e", "k", "d", "y", "A1", "w"},
        {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
        {"j", "i", "h", "g", "f", "e", "d", "c", "b", "a"},
    };
    for (const auto& order : orders)
    {
        ZGUIFactory::Bucket bucket;
        std::vector<std::unique_ptr<ZNamed>> owned;
        for (const std::string& name : order)
        {
            owned.push_back(std::make_unique<ZNamed>(name));
            bucket.reserve(bucket.size() + 1);
            const int32_t at = ZGUIFactory::Insert(bucket, owned.back().get());
            EXPECT_EQ(bucket[size_t(at)], owned.back().get());
            EXPECT_TRUE(IsSorted(bucket)) << name;
        }
        EXPECT_EQ(bucket.size(), order.size());
    }
    // Eight entries, then one that sorts last: it lands at index 8.
    ZGUIFactory::Bucket bucket;
    std::vector<std::unique_ptr<ZNamed>> owned;
    for (const char* name : {"b", "c", "d", "e", "f", "g", "h", "i", "zz"})
    {
        owned.push_back(std::make_unique<ZNamed>(name));
        bucket.reserve(bucket.size() + 1);
        ZGUIFactory::Insert(bucket, owned.back().get());
    }
    EXPECT_EQ(bucket.back()->GetName(), ZString("zz"));
    EXPECT_EQ(ZGUIFactory::FindInsertPosition(bucket, 3, 2, *owned[0], true), -1);
    EXPECT_EQ(ZGUIFactory::FindInsertPosition(bucket, 4, 4, *owned[0], true), 0);
}

// Builds a marker child so that the test sees which builder ran.
void BuildMarker(ZControl& parent, const ZXMLNode& element, ZLayout*)
{
    new ZControl(&parent, element.GetAttributeText(ZXMLKey("name"), ZString("marker")));
}

TEST(ZGUIFactoryTest, DescriptionsBuildThroughTheRegistryAndSkipWhatHasNoBuilder)
{
    ZGUIFactory& factory = ZGUIFactory::Get();
    EXPECT_NE(factory.FindElementByName(ZString("grid"))->GetBuilder(), nullptr);
    EXPECT_EQ(factory.FindElementByName(ZString("knob"))->GetBuilder(), nullptr);
    EXPECT_FALSE(factory.SetElementBuilder(ZString("knobs"), &BuildMarker));

    ZXMLNode description(ZString("control"));
    ZXMLNode& knob = description.AppendChild(ZString("KNOB"));
    knob.SetAttribute(ZXMLKey("name"), ZVariant(ZString("dial")));
    description.AppendChild(ZString("item"));  // read by controls themselves: skipped here
    {
        ZControl root(nullptr, ZString("root"));
        root.LoadFromXML(description);
        EXPECT_TRUE(root.GetChildren().empty());
    }
    ASSERT_TRUE(factory.SetElementBuilder(ZString("knob"), &BuildMarker));
    {
        ZControl root(nullptr, ZString("root"));
        root.LoadFromXML(description);
        ASSERT_EQ(root.GetChildren().size(), 1u);
        EXPECT_EQ(root.GetChildren()[0]->GetName(), ZString("dial"));
    }
    factory.SetElementBuilder(ZString("knob"), nullptr);
}
}  // namespace
