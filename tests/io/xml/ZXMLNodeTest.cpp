/*
 * Exercises an XML element tree and the pools its elements come from, through GoogleTest cases
 * that build small trees, act on them and check links, values, error messages and release order.
 * Tests share one sample tree and a helper that lists child names; failures are caught with Catch
 * and compared by message. A recurring theme is the per-element cache: HasAttribute, HasSubItem
 * and HasSubItemPath fill or empty it, the GetCached calls read it, and removals must clear it
 * wherever it points into what goes away. Later cases count owned objects, string shares and pool
 * pages to show that each part is released once. Elements under a root live in pools shared by the
 * whole process, so those checks compare before and after instead of expecting fixed totals.
 */
#include "library/io/xml/ZXMLNode.h"

#include "library/core/containers/ZBuffer.h"
#include "library/core/streams/ZMemoryStream.h"
#include "tests/io/ZIoTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using iotest::Catch;

namespace
{
using testsupport::ToStd;

// Follows the forward links from the first child, so comparing the result checks sibling order and
// the GetNext chain together. The backward links are not covered here; the MoveChild test walks
// those itself.
std::vector<std::string> ChildNames(const ZXMLNode& element)
{
    std::vector<std::string> names;
    for (const ZXMLNode* child = element.GetFirstChild(); child != nullptr; child = child->GetNext())
        names.push_back(ToStd(child->GetName()));
    return names;
}

// root { a { a1 { deep } } b x="1" }
void BuildSample(ZXMLNode& root)
{
    // Replaces whatever name the caller constructed the element with. A node made as "source" or
    // "other" is called "root" from here on, which later name checks and lookups such as
    // HasSubItem("root") depend on.
    root.SetName("root");
    // SubItem returns the child it found or created, so each chained call goes one level deeper.
    // "deep" ends up three levels below root, far enough to tell direct-child lookups from
    // searches through the whole subtree.
    root.SubItem("a").SubItem("a1").SubItem("deep").GetValue().SetText("bottom");
    root.SubItem("b").SetAttribute("x", ZVariant(int32_t(1)));
}

// Compared as whole strings, so a test that expects an emptied cache cannot pass because of some
// other exception.
const char* const kNoAttributeInCache =
    "There is no attribute in the cache. Previous call to HasAttribute probably did not succeed.";
const char* const kNoSubitemInCache =
    "There is no subitem in the cache. Previous call to HasSubItem probably did not succeed.";
}

// ---- Building ----

TEST(ZXMLNode, NewElementIsEmpty)
{
    ZXMLNode node;
    EXPECT_TRUE(node.GetName().IsEmpty());
    // An element without a value holds empty text, not a separate "no value" type. Clearing, a
    // zero-length SetValueBytes and moving the contents out are all expected to lead back to this
    // state.
    EXPECT_EQ(node.GetValue().GetType(), ZVariant::kText);
    EXPECT_TRUE(node.GetValue().IsEmpty());
    EXPECT_EQ(node.GetParent(), nullptr);
    EXPECT_EQ(node.GetChildCount(), 0);
    EXPECT_EQ(node.GetAttributeCount(), 0);
    EXPECT_EQ(node.GetFlags(), 0);
}

TEST(ZXMLNode, SubItemAppendsOnceAndLinksTheTree)
{
    ZXMLNode root("root");
    ZXMLNode& version = root.SubItem("Version");
    // SubItem looks for an existing child before it appends, and the look-up ignores case.
    // "version" therefore yields the very same element as "Version", and the count below is 2
    // after three calls.
    EXPECT_EQ(&root.SubItem("version"), &version);
    ZXMLNode& other = root.SubItem("Other");
    EXPECT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(version.GetParent(), &root);
    EXPECT_EQ(version.GetNext(), &other);
    EXPECT_EQ(other.GetPrevious(), &version);
    EXPECT_EQ(root.GetFirstChild(), &version);
    EXPECT_EQ(root.GetLastChild(), &other);
    EXPECT_EQ(version.GetValue().GetType(), ZVariant::kText);
    EXPECT_TRUE(version.GetValue().IsEmpty());
}

// Child names are matched more loosely than attribute names: accents are ignored as well as case.
// "Version" answers to "vérsion", but neither the shorter "Versio" nor the longer "Versions"
// matches, so a common prefix is not enough.
TEST(ZXMLNode, ChildNamesMatchIgnoringCaseAndAccents)
{
    struct Case
    {
        const char* stored;
        const char16_t* asked;
        bool found;
    };
    const Case cases[] = {
        {"Version", u"Version", true}, {"Version", u"VERSION", true}, {"Version", u"v\u00e9rsion", true},
        {"Caf\xe9", u"CAFE", true},    {"Version", u"Versio", false}, {"Version", u"Versions", false},
    };
    for (const Case& c : cases)
    {
        ZXMLNode root;
        root.AppendChild(ZString::FromCString(c.stored));
        const ZString asked(c.asked);
        // Both lookups have to give the same answer for a name; they differ in that HasSubItem
        // also records its result in the cache.
        EXPECT_EQ(root.FindSubItem(asked) != nullptr, c.found) << c.stored;
        EXPECT_EQ(root.HasSubItem(asked), c.found) << c.stored;
    }
}

// Attribute keys fold the letters A to Z and nothing else. Stored "été" is not found as "ÉTÉ": the
// T would match, but the accented letters keep their case. Code that moves a name between child
// and attribute lookups cannot expect the same matches.
TEST(ZXMLNode, AttributeNamesMatchIgnoringAsciiCaseOnly)
{
    struct Case
    {
        const char16_t* stored;
        const char16_t* asked;
        bool found;
    };
    const Case cases[] = {
        {u"Edit", u"Edit", true},
        {u"Edit", u"EDIT", true},
        {u"Edit", u"edit", true},
        {u"Edit", u"\u00c9dit", false},  // accents change the hash
        {u"\u00e9t\u00e9", u"\u00c9T\u00c9", false},  // non-ASCII letters keep their case
        {u"Edit", u"Edi", false},
    };
    for (const Case& c : cases)
    {
        ZXMLNode node;
        node.SetAttribute(ZXMLKey(ZString(c.stored)), ZVariant(int32_t(7)));
        EXPECT_EQ(node.HasAttribute(ZXMLKey(ZString(c.asked))), c.found) << ToStd(ZString(c.asked));
    }
}

// The reading lookup: the same matching as HasAttribute, through a const node, and the cache left alone.
TEST(ZXMLNode, FindAttributeReadsWithoutTouchingTheCache)
{
    ZXMLNode node;
    node.SetAttribute("Edit", ZVariant(int32_t(7)));
    node.SetAttribute("size", ZVariant(int32_t(2)));
    const ZXMLNode& reader = node;
    const ZVariant* found = reader.FindAttribute("EDIT");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ToInt32(), 7);
    EXPECT_EQ(reader.FindAttribute("Edi"), nullptr);
    // Puts the value 2 into the cache. The two FindAttribute calls that follow, one a hit and one
    // a miss, must not disturb it; a miss in HasAttribute would have emptied the cache instead.
    ASSERT_TRUE(node.HasAttribute("size"));
    EXPECT_NE(node.FindAttribute("Edit"), nullptr);
    EXPECT_EQ(node.FindAttribute("nothing"), nullptr);
    EXPECT_EQ(node.GetCachedAttribute().ToInt32(), 2) << "the cache still holds what HasAttribute found";
}

TEST(ZXMLNode, SetAttributeKeepsTheStoredSpellingAndOrder)
{
    ZXMLNode node;
    node.SetAttribute("Edit", ZVariant(int32_t(1)));
    node.SetAttribute("size", ZVariant(int32_t(2)));
    // Matches the first attribute despite the different case, so it changes 1 to 3 in place. The
    // key stays spelled "Edit", the attribute stays ahead of "size", and the count stays at 2.
    node.SetAttribute("EDIT", ZVariant(int32_t(3)));
    ASSERT_EQ(node.GetAttributeCount(), 2);
    const ZXMLAttribute* first = node.GetAttributes().GetFirst();
    EXPECT_EQ(ToStd(first->key.GetName().ToString()), "Edit");
    // Pins the hash computed for this name to a literal, so any change to how keys are hashed
    // shows up here.
    EXPECT_EQ(first->key.GetHash(), 0xAE1E57A6u);
    EXPECT_EQ(first->value.ToInt32(), 3);
    EXPECT_EQ(ToStd(first->next->key.GetName().ToString()), "size");
}

TEST(ZXMLNode, SetAttributeFromItsOwnValueKeepsIt)
{
    ZXMLNode node;
    node.SetAttribute("name", ZVariant(ZString("long enough to live in a shared text block")));
    ASSERT_TRUE(node.HasAttribute("name"));
    // The value passed in is the one stored under the same name, so source and destination are one
    // object. An assignment that let go of the old text before reading the new one would lose it,
    // which is why the text is long enough to need a block of its own.
    node.SetAttribute("name", node.GetCachedAttribute());
    EXPECT_EQ(ToStd(node.GetAttributeText("name", "")), "long enough to live in a shared text block");
}

TEST(ZXMLNode, AttributeLookupsAndTheirErrors)
{
    ZXMLNode node;
    node.SetAttribute("name", ZVariant(ZString("Hall")));
    const uint8_t bytes[] = {'a', 'b', 'c'};
    ZVariant binary;
    binary.SetBinary(bytes, 3, false);
    node.SetAttribute("data", binary);

    EXPECT_EQ(ToStd(node.GetAttributeText("missing", "fallback")), "fallback");
    // Read as text, a binary value becomes "$" followed by its Base64 form: the bytes a, b, c give
    // "YWJj". WriteValueTo is tested with the same notation in the other direction.
    EXPECT_EQ(ToStd(node.GetAttributeText("data", "")), "$YWJj");
    EXPECT_EQ(ToStd(node.GetRequiredAttribute("NAME").ToString()), "Hall");

    // A missing required attribute is an exception that names the key as it was asked for. It
    // carries code 0, unlike the refused move in the TakeContents test, which carries
    // kErrorInvalidArgument.
    auto required = Catch([&] { node.GetRequiredAttribute("size"); });
    EXPECT_TRUE(required.thrown);
    EXPECT_EQ(required.message, "Could not find required attribute (size).");
    EXPECT_EQ(required.code, 0);

    EXPECT_EQ(Catch([&] { node.GetCachedAttribute(); }).message, kNoAttributeInCache);
    EXPECT_TRUE(node.HasAttribute("name"));
    EXPECT_EQ(ToStd(node.GetCachedAttribute().ToString()), "Hall");
    // A failed lookup empties the cache and does not leave the earlier hit in place. Otherwise a
    // caller that ignored the result would go on reading "Hall" as if it belonged to "nothing".
    EXPECT_FALSE(node.HasAttribute("nothing"));
    EXPECT_EQ(Catch([&] { node.GetCachedAttribute(); }).message, kNoAttributeInCache);

    // GetRequiredAttribute leaves the cache alone.
    ASSERT_TRUE(node.HasAttribute("data"));
    node.GetRequiredAttribute("name");
    EXPECT_EQ(ToStd(node.GetCachedAttribute().ToString()), "$YWJj");

    // Removal matches names like the lookups do, so "NAME" takes out "name", and asking for an
    // absent attribute is not an error. Of the two attributes only "data" is left.
    node.RemoveAttribute("NAME");
    node.RemoveAttribute("absent");
    EXPECT_EQ(node.GetAttributeCount(), 1);
}

TEST(ZXMLNode, ChildLookupsAndTheirErrors)
{
    ZXMLNode root("root");
    BuildSample(root);
    EXPECT_EQ(ToStd(root.GetRequiredSubItem("B").GetName()), "b");
    auto missing = Catch([&] { root.GetRequiredSubItem("zzz"); });
    EXPECT_EQ(missing.message, "Could not find required subitem (zzz).");
    EXPECT_EQ(Catch([&] { root.GetCachedSubItem(); }).message, kNoSubitemInCache);
    EXPECT_TRUE(root.HasSubItem("a"));
    EXPECT_EQ(ToStd(root.GetCachedSubItem().GetName()), "a");
    // HasSubItem looks at direct children and "deep" is three levels down, so this is a miss. Like
    // a missed attribute lookup it also drops the previously cached "a".
    EXPECT_FALSE(root.HasSubItem("deep"));
    EXPECT_EQ(Catch([&] { root.GetCachedSubItem(); }).message, kNoSubitemInCache);
}

// HasSubItemPath searches the subtree at any depth. On a hit, root, a and a1 each cache the same
// "deep" element, so an element can hold a pointer to something far below its own children. That
// is why a removal anywhere in the tree has to reach the caches of the ancestors.
TEST(ZXMLNode, HasSubItemPathCachesTheFoundElementAlongThePath)
{
    ZXMLNode root("root");
    BuildSample(root);
    ZXMLNode& a = *root.FindSubItem("a");
    ZXMLNode& a1 = *a.FindSubItem("a1");
    ASSERT_TRUE(root.HasSubItemPath("deep"));
    ZXMLNode& deep = root.GetCachedSubItem();
    EXPECT_EQ(ToStd(deep.GetValue().ToString()), "bottom");
    EXPECT_EQ(&a.GetCachedSubItem(), &deep);
    EXPECT_EQ(&a1.GetCachedSubItem(), &deep);
    EXPECT_FALSE(root.HasSubItemPath("nowhere"));
    EXPECT_TRUE(Catch([&] { root.GetCachedSubItem(); }).thrown);
}

TEST(ZXMLNode, FindByAttributeAndValue)
{
    ZXMLNode root;
    ZXMLNode& first = root.AppendChild("item");
    first.SetAttribute("id", ZVariant(int32_t(1)));
    ZXMLNode& second = root.AppendChild("item");
    second.SetAttribute("id", ZVariant(int32_t(2)));
    second.GetValue().SetText("two");
    root.AppendChild("other").SetAttribute("id", ZVariant(int32_t(3)));

    // Values are compared across types, so the text "2" matches the number 2. The child name and
    // the attribute name are matched without regard to case.
    EXPECT_EQ(root.FindSubItemWithAttribute("ITEM", "ID", ZVariant(ZString("2"))), &second);
    // An attribute id of 3 does exist, but on a child called "other". Name and attribute have to
    // match on the same child.
    EXPECT_EQ(root.FindSubItemWithAttribute("item", "id", ZVariant(int32_t(3))), nullptr);
    // Each examined child keeps its lookup in its cache.
    EXPECT_EQ(first.GetCachedAttribute().ToInt32(), 1);

    EXPECT_EQ(&root.FindSubItemByAttribute("item", "id", ZVariant(int32_t(1))), &first);
    // No "item" has id 9, so this lookup appends one at the end and gives it the attribute. With
    // id 1, just above, the existing child is returned and nothing is added.
    ZXMLNode& created = root.FindSubItemByAttribute("item", "id", ZVariant(int32_t(9)));
    EXPECT_EQ(root.GetLastChild(), &created);
    EXPECT_EQ(created.GetRequiredAttribute("id").ToInt32(), 9);

    EXPECT_EQ(root.FindSubItemWithValue("item", "two"), &second);
    // Unlike names, text values are compared with case, so "Two" does not find "two".
    EXPECT_EQ(root.FindSubItemWithValue("item", "Two"), nullptr);
}

TEST(ZXMLNode, CountSubItemsRecursiveCountsDescendantsOnly)
{
    ZXMLNode root("x");
    EXPECT_EQ(root.CountSubItemsRecursive("x"), 0);
    root.AppendChild("x").AppendChild("X");
    root.AppendChild("y").AppendChild("x");
    // The three are the child x, the X inside it and the x under y. The root is itself called "x"
    // but does not count, as the 0 before any child was added shows.
    EXPECT_EQ(root.CountSubItemsRecursive("x"), 3);
    EXPECT_EQ(root.CountSubItemsRecursive("y"), 1);
}

TEST(ZXMLNode, RemovalsKeepTheListConsistent)
{
    ZXMLNode root;
    // The name "p" stands at the head, in the middle and at the tail, so removing it exercises
    // each way of unlinking, including updates of the first and last pointers.
    for (const char* name : {"p", "q", "p", "r", "p"})
        root.AppendChild(name);
    root.RemoveSubItems("P");
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"q", "r"}));
    root.GetFirstChild()->Delete();
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"r"}));
    EXPECT_EQ(root.GetFirstChild(), root.GetLastChild());
    root.AppendChild("s");
    root.ClearSubItems();
    EXPECT_EQ(root.GetChildCount(), 0);
    EXPECT_EQ(root.GetFirstChild(), nullptr);
    root.Delete();  // a root is not deleted through the pool
    EXPECT_EQ(root.GetChildCount(), 0);
}

TEST(ZXMLNode, ListRemoveWithKeepHandsTheElementOver)
{
    ZXMLNode root;
    ZXMLNode& child = root.AppendChild("c");
    root.AppendChild("d");
    // Passing true unlinks the child without releasing it, so the caller now owns it and has to
    // hand it to DeletePooled. Its next link is reset, but its parent pointer still names root; it
    // must not be taken as proof that the child is in the list.
    root.GetChildren().Remove(&child, true);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"d"}));
    EXPECT_EQ(child.GetParent(), &root);
    EXPECT_EQ(child.GetNext(), nullptr);
    ZXMLNode::DeletePooled(&child);
}

// ---- Caches after removal ----
// Removed entries go back to their pool; a stale cache would read a released slot (reported under
// AddressSanitizer) or, once reused, a different entry.

TEST(ZXMLNode, RemovingTheCachedAttributeClearsTheCache)
{
    ZXMLNode node;
    node.SetAttribute("gain", ZVariant(ZString("a text that needs its own block of memory")));
    node.SetAttribute("keep", ZVariant(int32_t(1)));
    ASSERT_TRUE(node.HasAttribute("gain"));
    node.RemoveAttribute("gain");
    EXPECT_EQ(Catch([&] { node.GetCachedAttribute().ToString(); }).message, kNoAttributeInCache);

    ASSERT_TRUE(node.HasAttribute("keep"));
    node.RemoveAttribute("gain");  // another attribute: the cache stays
    EXPECT_EQ(node.GetCachedAttribute().ToInt32(), 1);
    // With "gain" gone the first attribute is "keep", which is the cached one. Releasing the node
    // directly has to clear the cache just as removal by name does; false means the node is not
    // kept for the caller.
    node.ReleaseAttributeNode(node.GetAttributes().GetFirst(), false);
    EXPECT_TRUE(Catch([&] { node.GetCachedAttribute(); }).thrown);
}

// In each row "deep" stops being part of root's tree, by a different call and from a different
// level. The rows on the middle act on a or a1, not on root, so the clearing must travel upwards
// to root, whose cache is the one checked.
TEST(ZXMLNode, EveryChildRemovalClearsCachesPointingIntoIt)
{
    struct Case
    {
        const char* what;
        void (*remove)(ZXMLNode& root);
    };
    const Case cases[] = {
        {"Delete", [](ZXMLNode& root) { root.FindSubItem("a")->Delete(); }},
        {"RemoveSubItems", [](ZXMLNode& root) { root.RemoveSubItems("a"); }},
        {"ClearSubItems", [](ZXMLNode& root) { root.ClearSubItems(); }},
        {"DeleteChildren", [](ZXMLNode& root) { root.DeleteChildren(); }},
        {"Clear", [](ZXMLNode& root) { root.Clear(); }},
        {"Clear of the middle", [](ZXMLNode& root) { root.FindSubItem("a")->Clear(); }},
        {"Delete of the middle", [](ZXMLNode& root) { root.FindSubItem("a")->FindSubItem("a1")->Delete(); }},
        {"Assign over the middle", [](ZXMLNode& root) { root.FindSubItem("a")->Assign(ZXMLNode("fresh")); }},
        {"List remove", [](ZXMLNode& root) { root.GetChildren().Remove(root.FindSubItem("a"), false); }},
        {"DeleteChildList", [](ZXMLNode& root) { ZXMLNode::DeleteChildList(root.GetChildren(), false); }},
    };
    for (const Case& c : cases)
    {
        ZXMLNode root("root");
        BuildSample(root);
        ASSERT_TRUE(root.HasSubItemPath("deep"));
        c.remove(root);
        // Reads the value through the cached element and not merely the pointer. If the cache were
        // stale, the released slot would really be touched here.
        EXPECT_EQ(Catch([&] { root.GetCachedSubItem().GetValue().ToString(); }).message, kNoSubitemInCache) << c.what;
        // New elements reuse the released slots; the old cache must not find them.
        root.AppendChild("new").AppendChild("newer");
        EXPECT_TRUE(Catch([&] { root.GetCachedSubItem(); }).thrown) << c.what;
    }
}

TEST(ZXMLNode, RemovingAnotherChildKeepsTheCache)
{
    ZXMLNode root("root");
    BuildSample(root);
    ASSERT_TRUE(root.HasSubItemPath("deep"));
    // "b" is not on the way to "deep", so root's cache must survive. Clearing all caches on any
    // removal would be simpler but would break callers that look up one child and delete another.
    root.FindSubItem("b")->Delete();
    EXPECT_EQ(ToStd(root.GetCachedSubItem().GetName()), "deep");
    ASSERT_TRUE(root.HasSubItem("a"));
    // Root's cache now points at a itself and the removed a1 lies below it. What counts is whether
    // the cached element is inside the removed subtree, not whether the two are related.
    root.FindSubItem("a")->FindSubItem("a1")->Delete();
    EXPECT_EQ(ToStd(root.GetCachedSubItem().GetName()), "a");
}

// ---- Values ----

TEST(ZXMLNode, GetValueBytesModes)
{
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case
    {
        bool empty;
        int32_t mode;
        bool throws;
        int64_t result;
        uint8_t tail;  // the value of dest[10..15] afterwards (dest starts filled with 0xEE)
        uint8_t head;  // dest[0]
    };
    // An empty value returns 0 in each mode, but mode 0 leaves the destination untouched while 1
    // and 2 fill it with zeros. For ten bytes read into sixteen, mode 0 refuses the size
    // difference, mode 1 returns 10 and leaves the remaining six bytes at 0xEE, and mode 2 returns
    // 10 and sets those six to zero.
    const Case cases[] = {
        {true, 0, false, 0, 0xEE, 0xEE}, {true, 1, false, 0, 0, 0},      {true, 2, false, 0, 0, 0},
        {false, 0, true, 0, 0xEE, 1},    {false, 1, false, 10, 0xEE, 1}, {false, 2, false, 10, 0, 1},
    };
    for (const Case& c : cases)
    {
        ZXMLNode node;
        if (!c.empty)
            node.SetValueBytes(ten, 10, false);
        uint8_t dest[16];
        std::memset(dest, 0xEE, sizeof(dest));
        int64_t result = -1;
        auto thrown = Catch([&] { result = node.GetValueBytes(dest, 16, false, c.mode); });
        EXPECT_EQ(thrown.thrown, c.throws) << c.mode;
        if (c.throws)
        {
            EXPECT_EQ(thrown.message, "Value doesn't have correct format.");
            // A throwing row ends here, so the result, head and tail columns matter just for rows
            // that return.
            continue;
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(dest[0], c.head);
        EXPECT_EQ(dest[15], c.tail);
        if (c.result == 10)
        {
            EXPECT_EQ(std::memcmp(dest, ten, 10), 0);
        }
    }
}

TEST(ZXMLNode, GetValueBytesOfANumberDeliversZerosUnlessStrict)
{
    ZXMLNode node;
    node.GetValue().SetInt32(5);
    uint8_t dest[4] = {9, 9, 9, 9};
    // A number has no bytes to deliver. In mode 2 that counts as an empty value: the four 9s
    // become zeros and the result is 0. Mode 0 throws instead, with a different message from the
    // one for a size mismatch.
    EXPECT_EQ(node.GetValueBytes(dest, 4, false, 2), 0);
    EXPECT_EQ(dest[3], 0);
    EXPECT_EQ(Catch([&] { node.GetValueBytes(dest, 4, false, 0); }).message, "Not a buffer variant.");
}

TEST(ZXMLNode, CompressedValueRoundTrip)
{
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i % 7);
    ZXMLNode node;
    node.SetValueBytes(bytes.data(), int64_t(bytes.size()), true);
    EXPECT_TRUE(node.GetValue().IsCompressed());
    std::vector<uint8_t> back(bytes.size());
    // Mode 0 accepts no size difference, so this also checks that the unpacked length is exactly
    // 3000. The count returned is that of the original bytes, not of the compressed form.
    EXPECT_EQ(node.GetValueBytes(back.data(), int32_t(back.size()), false, 0), int64_t(bytes.size()));
    EXPECT_EQ(back, bytes);
    // Length zero resets the value to empty text; it does not store a binary value of no bytes.
    node.SetValueBytes(bytes.data(), 0, false);
    EXPECT_EQ(node.GetValue().GetType(), ZVariant::kText);
    EXPECT_TRUE(node.GetValue().IsEmpty());
}

TEST(ZXMLNode, WriteValueTo)
{
    ZXMLNode node;
    ZMemoryStream empty;
    // An empty value writes nothing and does not throw, although its type is text.
    node.WriteValueTo(empty, false);
    EXPECT_EQ(empty.GetSize(), 0);

    node.GetValue().SetText("$YWJj");
    ZMemoryStream target;
    target.Write("xx", 2);
    // Text in the "$" notation is decoded before it is written. The three bytes "abc" go after the
    // two already there, which gives size 5, and the stream is then moved back to its start, not
    // to where the value began.
    node.WriteValueTo(target, false);
    EXPECT_EQ(target.GetSize(), 5);
    EXPECT_EQ(target.GetPosition(), 0);

    // A stream that cannot seek back keeps what was written.
    iotest::PlainStream plain;
    EXPECT_FALSE(Catch([&] { node.WriteValueTo(plain, false); }).thrown);
    EXPECT_EQ(plain.written, "abc");

    node.GetValue().SetDouble(1.5);
    EXPECT_EQ(Catch([&] { node.WriteValueTo(plain, false); }).message, "Not a buffer variant.");
}

// ---- Copy, compare, clear, destroy ----

TEST(ZXMLNode, AssignMakesAnIndependentDeepCopyInItsOwnPlace)
{
    ZXMLNode source("source");
    BuildSample(source);
    source.GetValue().SetInt32(42);
    const uint8_t bytes[] = {1, 2, 3};
    ZVariant binary;
    binary.SetBinary(bytes, 3, false);
    source.SubItem("b").SetAttribute("blob", binary);

    ZXMLNode holder("holder");
    ZXMLNode& target = holder.AppendChild("target");
    // Gives the target an attribute, a child, flags and a following sibling of its own. Assign has
    // to drop the first three and keep the element's place in its parent's list.
    target.SetAttribute("old", ZVariant(int32_t(0)));
    target.AppendChild("old");
    target.SetFlags(3);
    holder.AppendChild("after");

    target.Assign(source);
    EXPECT_EQ(target.Compare(source), 0);
    EXPECT_EQ(ToStd(target.GetName()), "root");
    EXPECT_EQ(target.GetParent(), &holder);
    EXPECT_EQ(ToStd(target.GetNext()->GetName()), "after");
    EXPECT_EQ(target.GetFlags(), 0);
    EXPECT_EQ(target.FindSubItem("a")->GetParent(), &target);

    // Changing the copy leaves the source alone.
    target.SubItem("b").SetAttribute("x", ZVariant(int32_t(2)));
    const uint8_t other[] = {7, 7, 7};
    ZVariant changed;
    changed.SetBinary(other, 3, false);
    target.SubItem("b").SetAttribute("blob", changed);
    EXPECT_EQ(source.SubItem("b").GetRequiredAttribute("x").ToInt32(), 1);
    EXPECT_EQ(source.SubItem("b").GetRequiredAttribute("blob").GetBuffer()->GetData()[0], 1);
    EXPECT_NE(target.Compare(source), 0);
}

TEST(ZXMLNode, AssignFromOwnDescendantOrAncestor)
{
    ZXMLNode root("root");
    BuildSample(root);
    ZXMLNode& a = *root.FindSubItem("a");
    // a is cleared and renamed first, so the copy of root holds a's emptied self.
    a.Assign(root);
    EXPECT_EQ(ChildNames(a), (std::vector<std::string>{"root", "b"}));
    EXPECT_EQ(a.GetFirstChild()->GetChildCount(), 0);
    EXPECT_EQ(ToStd(a.GetName()), "root");

    ZXMLNode other("other");
    BuildSample(other);
    // The element being copied lives inside the contents that Assign is about to discard, so it
    // must not be freed before it has been read. Afterwards other is a full copy of its former
    // child, with a1 and deep below it, and b is gone.
    other.Assign(*other.FindSubItem("a"));
    EXPECT_EQ(ToStd(other.GetName()), "a");
    EXPECT_EQ(ChildNames(other), (std::vector<std::string>{"a1"}));
    EXPECT_EQ(other.CountSubItemsRecursive("deep"), 1);
}

// Every element below top names its parent correctly.
void ExpectParentsLinked(const ZXMLNode& top)
{
    // Checks the direct children against top and then goes down from each of them. The parent of
    // top itself is not examined, so this works on any element as a starting point.
    for (const ZXMLNode* child = top.GetFirstChild(); child != nullptr; child = child->GetNext())
    {
        EXPECT_EQ(child->GetParent(), &top) << ToStd(child->GetName());
        ExpectParentsLinked(*child);
    }
}

TEST(ZXMLNode, TakeContentsRelinksWithoutCopying)
{
    ZXMLNode source("source");
    BuildSample(source);
    const uint8_t bytes[] = {1, 2, 3};
    source.SetValueBytes(bytes, 3, false);
    source.SetFlags(1);
    ZXMLNode expected;
    // The source is emptied by the move, so a deep copy taken beforehand serves as the reference
    // for the comparison.
    expected.Assign(source);
    // The addresses of the first child and of the value's buffer are kept so that the test can
    // prove the very same objects arrive in the target. Equal contents alone would also be the
    // outcome of a copy.
    ZXMLNode* const firstChild = source.GetFirstChild();
    const ZBuffer* const valueBuffer = source.GetValue().GetBuffer();
    ASSERT_FALSE(source.HasAttribute("nothing"));
    // Leaves the source caching a child that is about to change owner. Without clearing, the
    // source would go on pointing into the target's tree.
    ASSERT_TRUE(source.HasSubItem("b"));

    ZXMLNode holder("holder");
    ZXMLNode& target = holder.AppendChild("target");
    target.SetAttribute("old", ZVariant(int32_t(0)));
    target.AppendChild("old");
    target.SetFlags(3);
    holder.AppendChild("after");
    ASSERT_TRUE(target.HasAttribute("old"));
    ASSERT_TRUE(target.HasSubItem("old"));

    target.TakeContents(source);
    EXPECT_EQ(target.Compare(expected), 0);
    EXPECT_EQ(target.GetFirstChild(), firstChild);
    EXPECT_EQ(target.GetValue().GetBuffer(), valueBuffer);
    EXPECT_EQ(ToStd(target.GetName()), "root");
    // The target had flags 3 and the source 1, yet the result is 0. Flags are not part of what
    // moves, and the target's own low ones are dropped.
    EXPECT_EQ(target.GetFlags(), 0);
    EXPECT_EQ(target.GetParent(), &holder);
    EXPECT_EQ(ToStd(target.GetNext()->GetName()), "after");
    ExpectParentsLinked(holder);
    EXPECT_EQ(Catch([&] { target.GetCachedAttribute(); }).message, kNoAttributeInCache);
    EXPECT_EQ(Catch([&] { target.GetCachedSubItem(); }).message, kNoSubitemInCache);

    // The source keeps its name and flags and nothing else; its caches point nowhere.
    EXPECT_EQ(ToStd(source.GetName()), "root");
    EXPECT_EQ(source.GetFlags(), 1);
    EXPECT_EQ(source.GetChildCount(), 0);
    EXPECT_EQ(source.GetFirstChild(), nullptr);
    EXPECT_EQ(source.GetAttributeCount(), 0);
    EXPECT_TRUE(source.GetValue().IsText());
    EXPECT_TRUE(source.GetValue().IsEmpty());
    EXPECT_EQ(Catch([&] { source.GetCachedSubItem(); }).message, kNoSubitemInCache);
    // A child added to the source afterwards must not appear in the target; the two may not share
    // one child list.
    source.AppendChild("fresh");
    EXPECT_EQ(target.FindSubItem("fresh"), nullptr);
}

TEST(ZXMLNode, TakeContentsClearsAncestorCachesPointingIntoTheSource)
{
    ZXMLNode outer("outer");
    ZXMLNode& middle = outer.AppendChild("middle");
    ZXMLNode& source = middle.AppendChild("source");
    BuildSample(source);
    ASSERT_TRUE(outer.HasSubItemPath("deep"));
    // BuildSample renamed the source, hence "root". Middle caches the source element, which stays
    // in place and only loses its contents, so this cache must survive. Outer caches "deep", which
    // leaves the tree, so that one must be cleared.
    ASSERT_TRUE(middle.HasSubItem("root"));  // the source itself stays where it is

    ZXMLNode target;
    target.TakeContents(source);
    EXPECT_EQ(Catch([&] { outer.GetCachedSubItem(); }).message, kNoSubitemInCache);
    EXPECT_EQ(Catch([&] { source.GetCachedSubItem(); }).message, kNoSubitemInCache);
    EXPECT_EQ(&middle.GetCachedSubItem(), &source);
    EXPECT_EQ(target.CountSubItemsRecursive("deep"), 1);
    EXPECT_FALSE(outer.HasSubItemPath("deep"));
}

TEST(ZXMLNode, TakeContentsFromOwnDescendantOrAncestor)
{
    ZXMLNode other("other");
    BuildSample(other);
    // The source is a child that goes away with the target's old contents. What it holds has to be
    // detached before those are released, or a1 and deep would be freed along with it.
    other.TakeContents(*other.FindSubItem("a"));
    EXPECT_EQ(ToStd(other.GetName()), "a");
    EXPECT_EQ(ChildNames(other), (std::vector<std::string>{"a1"}));
    EXPECT_EQ(other.CountSubItemsRecursive("deep"), 1);
    ExpectParentsLinked(other);

    ZXMLNode root("root");
    BuildSample(root);
    ZXMLNode copy;
    copy.Assign(root);
    ZXMLNode& a1 = *root.FindSubItem("a")->FindSubItem("a1");
    // Moving root's contents into a1 would make a1 an ancestor of itself, since a1 hangs below
    // root's child a. The call has to refuse before it changes anything, which the comparison with
    // the earlier copy confirms.
    const auto thrown = Catch([&] { a1.TakeContents(root); });
    EXPECT_EQ(thrown.message, "Cannot move an XML element into its own subtree.");
    EXPECT_EQ(thrown.code, kErrorInvalidArgument);
    EXPECT_EQ(root.Compare(copy), 0);

    // Taking the contents from itself changes nothing. Emptying the target first, as for any other
    // source, would destroy the tree.
    root.TakeContents(root);
    EXPECT_EQ(root.Compare(copy), 0);
}

TEST(ZXMLNode, CompareRules)
{
    struct Case
    {
        const char* what;
        void (*shape)(ZXMLNode& a, ZXMLNode& b);
        bool equal;
    };
    // Each row starts from two equal elements called "n" and shapes them differently. Letter case
    // in names and the order of attributes do not matter; the order of children does, and a
    // difference at any depth makes the whole comparison unequal.
    const Case cases[] = {
        {"identical", [](ZXMLNode&, ZXMLNode&) {}, true},
        {"names differ in case",
         [](ZXMLNode& a, ZXMLNode& b)
         {
             a.SetName("Preset");
             b.SetName("PRESET");
         },
         true},
        {"attributes in another order",
         [](ZXMLNode& a, ZXMLNode& b)
         {
             a.SetAttribute("p", ZVariant(int32_t(1)));
             a.SetAttribute("q", ZVariant(int32_t(2)));
             b.SetAttribute("q", ZVariant(int32_t(2)));
             b.SetAttribute("p", ZVariant(int32_t(1)));
         },
         true},
        {"children in another order",
         [](ZXMLNode& a, ZXMLNode& b)
         {
             a.AppendChild("x");
             a.AppendChild("y");
             b.AppendChild("y");
             b.AppendChild("x");
         },
         false},
        {"attribute values differ",
         [](ZXMLNode& a, ZXMLNode& b)
         {
             a.SetAttribute("p", ZVariant(int32_t(1)));
             b.SetAttribute("p", ZVariant(int32_t(2)));
         },
         false},
        {"attribute names differ",
         [](ZXMLNode& a, ZXMLNode& b)
         {
             // Count and value agree here, so the difference is found only if the attributes are
             // paired by name.
             a.SetAttribute("p", ZVariant(int32_t(1)));
             b.SetAttribute("r", ZVariant(int32_t(1)));
         },
         false},
        {"values across types",
         [](ZXMLNode& a, ZXMLNode& b)
         {
             // The number 5 and the text "5" count as equal: values are compared by content across
             // types, as in the lookup by attribute value.
             a.GetValue().SetInt32(5);
             b.GetValue().SetText("5");
         },
         true},
        {"deep child values differ",
         [](ZXMLNode& a, ZXMLNode& b)
         {
             a.SubItem("x").SubItem("y").GetValue().SetText("1");
             b.SubItem("x").SubItem("y").GetValue().SetText("2");
         },
         false},
        {"child counts differ", [](ZXMLNode& a, ZXMLNode&) { a.AppendChild("x"); }, false},
    };
    for (const Case& c : cases)
    {
        ZXMLNode a("n");
        ZXMLNode b("n");
        c.shape(a, b);
        EXPECT_EQ(a.Compare(b) == 0, c.equal) << c.what;
    }
}

TEST(ZXMLNode, MergeAttributesOverwritesAppendsAndCopiesChildren)
{
    ZXMLNode target("t");
    target.SetAttribute("a", ZVariant(int32_t(1)));
    target.AppendChild("mine");
    target.GetValue().SetText("kept");
    ZXMLNode other("o");
    // "A" meets the target's "a" and overwrites its 1 with 5, while "b" has no counterpart and is
    // appended. Children are not matched by name; they are copied in after the existing ones.
    other.SetAttribute("A", ZVariant(int32_t(5)));
    other.SetAttribute("b", ZVariant(int32_t(6)));
    other.AppendChild("theirs").AppendChild("inner");
    other.GetValue().SetText("ignored");

    target.MergeAttributes(other);
    EXPECT_EQ(target.GetRequiredAttribute("a").ToInt32(), 5);
    EXPECT_EQ(target.GetRequiredAttribute("b").ToInt32(), 6);
    EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"mine", "theirs"}));
    EXPECT_EQ(target.CountSubItemsRecursive("inner"), 1);
    EXPECT_EQ(ToStd(target.GetName()), "t");
    EXPECT_EQ(ToStd(target.GetValue().ToString()), "kept");
    EXPECT_EQ(other.GetChildCount(), 1);

    // The list being read is also the one that grows. The copying has to stop at the child that
    // was last when it began, otherwise it would keep copying its own additions; two children
    // become four.
    target.MergeAttributes(target);  // merging with itself duplicates the children once
    EXPECT_EQ(target.GetChildCount(), 4);
}

TEST(ZXMLNode, ClearKeepsNameParentAndPlace)
{
    ZXMLNode root("root");
    root.AppendChild("first");
    ZXMLNode& middle = root.AppendChild("middle");
    root.AppendChild("last");
    middle.SetAttribute("x", ZVariant(int32_t(1)));
    middle.AppendChild("inner");
    middle.GetValue().SetText("v");
    middle.SetFlags(0xFF);
    ASSERT_TRUE(middle.HasAttribute("x"));
    ASSERT_TRUE(middle.HasSubItem("inner"));

    middle.Clear();
    EXPECT_EQ(ToStd(middle.GetName()), "middle");
    EXPECT_EQ(middle.GetParent(), &root);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"first", "middle", "last"}));
    EXPECT_EQ(middle.GetAttributeCount(), 0);
    EXPECT_EQ(middle.GetChildCount(), 0);
    EXPECT_TRUE(middle.GetValue().IsEmpty());
    // From 0xFF to 0xFC: Clear resets the two lowest flag bits and leaves the others as they were.
    EXPECT_EQ(middle.GetFlags(), 0xFC);
    EXPECT_TRUE(Catch([&] { middle.GetCachedAttribute(); }).thrown);
    EXPECT_TRUE(Catch([&] { middle.GetCachedSubItem(); }).thrown);
}

namespace
{
struct CountedAttachment : ZXMLAttachedObject
{
    explicit CountedAttachment(int& deletions) : deletions_(deletions) {}
    ~CountedAttachment() override { ++deletions_; }
    int& deletions_;
};
}

TEST(ZXMLNode, DestroyDeletesOwnedAttachmentsOnly)
{
    // The attachments hold a reference to this counter and write to it as they are destroyed, so
    // it is declared ahead of them and outlives them.
    int deletions = 0;
    CountedAttachment notOwned(deletions);
    {
        ZXMLNode root("root");
        ZXMLNode& child = root.AppendChild("child");
        child.GetAttachment() = {ZXMLAttachment::kOwned, new CountedAttachment(deletions)};
        root.GetChildListAttachment() = {ZXMLAttachment::kOwned, new CountedAttachment(deletions)};
        child.GetAttributeListAttachment() = {ZXMLAttachment::kOwned, new CountedAttachment(deletions)};
        // Any mode other than kOwned would do the same job here: the object is on the stack, so
        // the tree must not delete it.
        root.GetAttachment() = {1, &notOwned};
        root.Clear();  // Clear keeps the attachment slots
        EXPECT_EQ(deletions, 2);  // the child's own two went with it
    }
    // The third deletion is the object on root's child list, which outlived Clear and goes with
    // root. notOwned is still alive at this point and adds nothing.
    EXPECT_EQ(deletions, 3);

    ZXMLNode root("root");
    root.AppendChild("x");
    root.GetChildListAttachment() = {ZXMLAttachment::kOwned, new CountedAttachment(deletions)};
    // DeleteChildren also releases the object attached to the child list, where Clear left it. The
    // slot must be emptied too, because root is destroyed later and would otherwise delete the
    // object a second time.
    root.DeleteChildren();
    EXPECT_EQ(deletions, 4);
    EXPECT_EQ(root.GetChildListAttachment().object, nullptr);
}

namespace
{
// Records its name on destruction, so the log shows the order of release as well as the count. A
// missing entry means a leak and a repeated one a double release.
struct NamedAttachment : ZXMLAttachedObject
{
    NamedAttachment(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~NamedAttachment() override { log_.push_back(name_); }
    std::vector<std::string>& log_;
    std::string name_;
};

// An element whose three attachment slots own objects named after it, with parts held on the heap
// as well as inline ones: every one of them must be released exactly once (the leak checker of the
// sanitizer builds sees the heap parts).
ZXMLNode& AppendFullElement(ZXMLNode& parent, const char* name, std::vector<std::string>& log)
{
    ZXMLNode& element = parent.AppendChild(ZString::FromCString(name));
    element.GetAttachment() = {ZXMLAttachment::kOwned, new NamedAttachment(log, name)};
    element.GetAttributeListAttachment() = {ZXMLAttachment::kOwned,
                                            new NamedAttachment(log, std::string(name) + ".attributes")};
    element.GetChildListAttachment() = {ZXMLAttachment::kOwned,
                                        new NamedAttachment(log, std::string(name) + ".children")};
    element.SetAttribute(ZXMLKey("short"), ZVariant(int32_t(1)));
    element.SetAttribute(ZXMLKey(ZString("a key longer than any inline name")),
                         ZVariant(ZString("a value longer than the inline text of an attribute")));
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    element.SetValueBytes(bytes, int64_t(sizeof(bytes)), false);
    return element;
}
}

TEST(ZXMLNode, FreeingATreeReleasesEveryPartOnceParentFirst)
{
    struct Case
    {
        const char* what;
        bool throughDelete;  // the subtree removed from its parent rather than the root destroyed
    };
    for (const Case& c : {Case{"root destroyed", false}, Case{"subtree deleted", true}})
    {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        {
            ZXMLNode root("root");
            ZXMLNode& a = AppendFullElement(root, "a", log);
            AppendFullElement(a, "b", log);
            ZXMLNode& c2 = AppendFullElement(a, "c", log);
            // Has no attachments and so leaves no trace in the log. It is here for its long name
            // and text, which are held outside the element and have to be released as well.
            c2.AppendChild(ZString("an element name longer than a short name"))
                .GetValue()
                .SetText(ZString("an element text longer than the inline text of a value"));
            AppendFullElement(root, "d", log);
            if (c.throughDelete)
            {
                a.Delete();
                const std::vector<std::string> expected = {
                    "a", "a.attributes", "c",          "c.attributes", "c.children",
                    "b", "b.attributes", "b.children", "a.children"};
                EXPECT_EQ(log, expected);
                EXPECT_EQ(root.GetChildCount(), 1);
                // Emptied so that the final check sees just what root's own destruction adds, the
                // three entries of d.
                log.clear();
            }
        }
        // Later siblings first, each element's own objects before its children's, its child list's last.
        const std::vector<std::string> expected =
            c.throughDelete ? std::vector<std::string>{"d", "d.attributes", "d.children"}
                            : std::vector<std::string>{"d",          "d.attributes", "d.children", "a", "a.attributes",
                                                       "c",          "c.attributes", "c.children", "b", "b.attributes",
                                                       "b.children", "a.children"};
        EXPECT_EQ(log, expected);
    }
}

TEST(ZXMLNode, FreeingATreeReleasesValuesOfEveryKindWhereverTheirSlotsLie)
{
    // A string block the tree's texts share: once the tree is gone it has its one owner again.
    const ZString heapText = ZString::FromCString(
        "a text longer than the inline text of a string, so that it is held in a block of its own");
    // Starting from a single owner makes the share count a leak detector: each attribute that
    // holds this text adds an owner, and a return to 1 shows that they have all let go.
    ASSERT_EQ(heapText.ShareCount(), 1);
    const ZXMLKey longKey(ZString("an attribute name longer than any name the tree keeps"));
    const uint8_t bytes[] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    auto fill = [&](ZXMLNode& element)
    {
        element.SetAttribute("i8", ZVariant(int8_t(-3)));
        element.SetAttribute("i16", ZVariant(int16_t(-300)));
        element.SetAttribute("i32", ZVariant(int32_t(70000)));
        element.SetAttribute("i64", ZVariant(int64_t(1) << 40));
        element.SetAttribute("f", ZVariant(1.5f));
        element.SetAttribute("d", ZVariant(2.25));
        element.SetAttribute("inline", ZVariant(ZString("short text")));
        element.SetAttribute("heap", ZVariant(heapText));
        ZVariant binary;
        binary.SetBinary(bytes, int64_t(sizeof(bytes)), false);
        element.SetAttribute("binary", binary);
        element.SetAttribute(longKey, ZVariant(int32_t(5)));
    };
    for (const bool throughDelete : {false, true})
    {
        SCOPED_TRACE(throughDelete ? "subtree deleted" : "root destroyed");
        {
            ZXMLNode root("root");
            ZXMLNode& top = root.AppendChild("top");
            for (int i = 0; i < 40; ++i)
                fill(top.AppendChild("e"));
            ZXMLNode& first = *top.GetFirstChild();
            ZXMLNode& second = *first.GetNext();
            ZXMLNode& third = *second.GetNext();
            // Values changed after they were made: a number becomes a shared text, a shared text a number,
            // a text a binary value, a binary value a number.
            ASSERT_TRUE(first.HasAttribute("i32"));
            first.GetCachedAttribute().SetText(heapText);
            ASSERT_TRUE(first.HasAttribute("heap"));
            first.GetCachedAttribute().SetDouble(1.0);
            ASSERT_TRUE(first.HasAttribute("inline"));
            first.GetCachedAttribute().SetBinary(bytes, int64_t(sizeof(bytes)), true);
            ASSERT_TRUE(first.HasAttribute("binary"));
            first.GetCachedAttribute().SetInt8(1);
            // Slots out of their order: an attribute removed and made again, one moved to another element,
            // an element's contents moved under a later one, an element taken out and deleted on its own.
            second.RemoveAttribute(ZXMLKey("f"));
            second.SetAttribute("f", ZVariant(heapText));
            // With "f" re-added at the end, the first attribute is "i8". Passing true below
            // unlinks the node and keeps it, so it can be appended to another element, which then
            // owns it.
            ZXMLAttribute* moved = second.GetAttributes().GetFirst();
            second.ReleaseAttributeNode(moved, true);
            top.GetLastChild()->AppendAttribute(moved);
            top.GetLastChild()->AppendChild("holder").TakeContents(third);
            // The 39th of the forty elements, as the last one has just received the holder. Once
            // removed with true it belongs to the test and must go back through DeletePooled, as
            // top no longer frees it.
            ZXMLNode* alone = top.GetLastChild()->GetPrevious();
            top.GetChildren().Remove(alone, true);
            ZXMLNode::DeletePooled(alone);
            // Forty elements and heapText itself make 41 owners. Turning "i32" into this text adds
            // one, making "heap" a number takes one away, the new "f" adds one and the element
            // deleted on its own takes one, which leaves 41.
            EXPECT_GT(heapText.ShareCount(), 40);
            if (throughDelete)
            {
                // Checked while root is still alive, so the shares must be given back by the
                // deletion itself and not only when the whole tree ends.
                top.Delete();
                EXPECT_EQ(heapText.ShareCount(), 1);
                EXPECT_EQ(root.GetChildCount(), 0);
            }
        }
        EXPECT_EQ(heapText.ShareCount(), 1);
    }
}

TEST(ZXMLNode, DestroyLeavesAnEmptyElement)
{
    ZXMLNode root("root");
    BuildSample(root);
    root.SetAttribute("x", ZVariant(int32_t(1)));
    // Goes further than Clear, which keeps the name: the element is left as if newly made and can
    // be filled again.
    root.Destroy();
    EXPECT_TRUE(root.GetName().IsEmpty());
    EXPECT_EQ(root.GetChildCount(), 0);
    EXPECT_EQ(root.GetAttributeCount(), 0);
    BuildSample(root);  // usable again
    EXPECT_EQ(root.GetChildCount(), 2);
}

TEST(ZXMLNode, CompareKey)
{
    EXPECT_EQ(ZXMLNode::CompareKey(ZXMLKey("Edit"), ZXMLKey("EDIT")), 0);
    EXPECT_NE(ZXMLNode::CompareKey(ZXMLKey("Edit"), ZXMLKey("Edits")), 0);
    // Equal hashes with different names are told apart by the names.
    EXPECT_NE(ZXMLNode::CompareKey(ZXMLKey(0x1234u, "one"), ZXMLKey(0x1234u, "two")), 0);
}

// ---- Pools ----

TEST(ZXMLNodePool, ReusesTheLastReleasedSlotFirst)
{
    ZObjectPool pool(40);
    // A request for 40 bytes occupies a 48-byte slot, and two slots taken in a row from a new pool
    // lie exactly that far apart.
    EXPECT_EQ(pool.GetSlotBytes(), 48u);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 48);
    pool.Release(a);
    pool.Release(b);
    // The slot released last is handed out first, so b comes back before a. Any pointer kept to a
    // released slot will therefore soon refer to a different object.
    EXPECT_EQ(pool.Allocate(), b);
    EXPECT_EQ(pool.Allocate(), a);
    EXPECT_EQ(pool.GetPageCount(), 1);
}

TEST(ZXMLNodePool, CarvesWholeSlotsAfterTheReserveThenTakesANewPage)
{
    const size_t slot = 4096;
    ZObjectPool pool(slot);
    // The number of slots a page yields: whole slots that fit, less the reserved ones. Taking
    // exactly this many must stay on one page, and one more must open the second.
    const size_t perPage = ZObjectPool::kPageBytes / slot - ZObjectPool::kReservedSlots;
    std::vector<void*> slots;
    for (size_t i = 0; i < perPage; ++i)
        slots.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetPageCount(), 1);
    slots.push_back(pool.Allocate());
    EXPECT_EQ(pool.GetPageCount(), 2);
    for (void* s : slots)
        pool.Release(s);
}

TEST(ZXMLNodePool, TreesComeFromTheSharedPools)
{
    // The pool serves the whole process and earlier tests may have left pages and free slots in
    // it, so the checks are relative to this count.
    const int32_t pagesBefore = ZXMLNodePool::Instance().GetPageCount();
    {
        ZXMLNode root;
        for (int i = 0; i < 5000; ++i)
            root.AppendChild("n").SetAttribute("i", ZVariant(int32_t(i)));
        EXPECT_GE(ZXMLNodePool::Instance().GetPageCount(), pagesBefore);
        EXPECT_GE(ZAttributeNodePool::Instance().GetPageCount(), 1);
    }
    // Read after the tree is gone. If the 5000 released elements return to the pool, building as
    // many again needs no further page; a growing count would mean slots were lost.
    const int32_t pagesAfter = ZXMLNodePool::Instance().GetPageCount();
    {
        // Released elements are reused: the same tree again needs no new page.
        ZXMLNode root;
        for (int i = 0; i < 5000; ++i)
            root.AppendChild("n");
    }
    EXPECT_EQ(ZXMLNodePool::Instance().GetPageCount(), pagesAfter);
}

namespace
{
// Built before the pools (they start on first use) and destroyed at exit after anything built later.
ZXMLNode g_exitTree("exit");

class ExitReporter : public ZXMLAttachedObject
{
public:
    // Runs while the child process is exiting, when no test can report a result any more. It
    // writes to stderr because that is the stream a GoogleTest death test matches its pattern
    // against.
    ~ExitReporter() override { std::fputs("static tree released\n", stderr); }
};
}

TEST(ZXMLNodePool, AStaticTreeIsReleasedCleanlyAtExit)
{
    // In this style the child process runs the test program afresh up to this statement, so static
    // construction and the order of destruction at exit are those of a real run. The tree in the
    // parent process stays empty.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 100; ++i)
                g_exitTree.AppendChild("child").SetAttribute("i", ZVariant(int32_t(i)));
            ZXMLAttachment& slot = g_exitTree.GetLastChild()->GetAttachment();
            slot.object = new ExitReporter;
            slot.mode = ZXMLAttachment::kOwned;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "static tree released");
}

TEST(ZXMLNode, MoveChildPutsTheChildAtTheTargetPositionOfTheShortenedList)
{
    struct Case
    {
        int count, from, to;
        std::vector<std::string> expected;
    };
    // The child is taken out first and "to" counts positions in the list that remains. For {5, 3,
    // 4}, removing c3 leaves c0 c1 c2 c4, and position 4 is then the end. For {4, 1, 2}, removing
    // c1 leaves c0 c2 c3, and c1 goes in before c3. Targets outside the list are moved to the
    // nearest end.
    const Case cases[] = {
        {3, 0, 5, {"c1", "c2", "c0"}},  // beyond the end: last
        {3, 2, -4, {"c2", "c0", "c1"}},  // at or below 0: first
        {5, 3, 4, {"c0", "c1", "c2", "c4", "c3"}},
        {5, 4, 1, {"c0", "c4", "c1", "c2", "c3"}},
        {4, 1, 2, {"c0", "c2", "c1", "c3"}},
        {3, 1, 1, {"c0", "c1", "c2"}},  // equal positions
        {1, 0, 3, {"c0"}},  // a single child
    };
    for (const Case& c : cases)
    {
        ZXMLNode root;
        for (int i = 0; i < c.count; ++i)
            root.AppendChild(ZString(("c" + std::to_string(i)).c_str()));
        root.MoveChild(c.from, c.to);
        EXPECT_EQ(ChildNames(root), c.expected) << c.from << " -> " << c.to;
        // The links agree both ways and the count stays.
        std::vector<std::string> backwards;
        // Walks from the last child and inserts each name at the front, which gives the forward
        // order again. A wrong previous or last pointer shows up here even when the forward walk
        // looks right.
        for (const ZXMLNode* child = root.GetLastChild(); child != nullptr; child = child->GetPrevious())
            backwards.insert(backwards.begin(), ToStd(child->GetName()));
        EXPECT_EQ(backwards, c.expected);
        EXPECT_EQ(root.GetChildCount(), c.count);
    }
}
