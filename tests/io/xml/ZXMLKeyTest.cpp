/*
 * Exercises XML names as keys, attribute lists and arrays, the copying of children and the two
 * iterators, through what a caller can observe afterwards. A key pairs a name with a hash that
 * ignores ASCII case, while attribute keys and element names hold names that outlive their
 * sources. Attributes are created one by one and handed to a list or array, and the tests follow
 * who must dispose of them after a release. The later tests build node trees and walk them with
 * Begin, then Next until it returns false. Helpers turn lists and walks into vectors of names, so
 * order is compared in one step.
 */
#include "library/io/xml/ZXMLKey.h"

#include "library/core/containers/ZBuffer.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/support/ZUtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
using testsupport::ToStd;

// Follows only the next links from the first entry, so the count, the last entry and the previous
// links need checks of their own.
std::vector<std::string> Names(const ZAttributeList& list)
{
    std::vector<std::string> names;
    for (const ZXMLAttribute* a = list.GetFirst(); a != nullptr; a = a->next)
        names.push_back(ToStd(a->key.GetName().ToString()));
    return names;
}

// Literal keys hash at compile time.
static_assert(ZXMLKey::HashOf("size") == 0xC052DEA7u);
// This is the value the runtime table below expects for both Edit and edit, so the compile-time
// hash folds case in the same way.
static_assert(ZXMLKey::HashOf("Edit") == 0xAE1E57A6u);
constexpr ZXMLKey kOffset("offset");
static_assert(kOffset.GetHash() == 0xA13C79EFu);
}

// ---- Keys ----

TEST(ZXMLKey, NameHashes)
{
    struct Case
    {
        const char16_t* name;
        uint32_t hash;
    };
    const Case cases[] = {
        {u"", 0u},
        {u"Edit", 0xAE1E57A6u},
        {u"edit", 0xAE1E57A6u},
        {u"size", 0xC052DEA7u},
        {u"Size", 0xC052DEA7u},
        {u"SIZE", 0xC052DEA7u},
        {u"offset", 0xA13C79EFu},
        {u"filestart", 0x398E1AA6u},
        {u"filesize", 0x217168D8u},
    };
    for (const Case& c : cases)
    {
        const ZString name(c.name);
        EXPECT_EQ(ZXMLKey(name).GetHash(), c.hash) << ToStd(name);
        EXPECT_EQ(ZXMLKey(ZShortString(name)).GetHash(), c.hash) << ToStd(name);
        // The same name borrowed as 8-bit text.
        const std::string narrow = ToStd(name);
        // The literal borrows the characters of narrow, which therefore has to stay alive and
        // unchanged until the last key of this round has been hashed.
        const ZString literal = ZString::Literal(narrow.c_str(), int32_t(narrow.size()));
        ASSERT_TRUE(literal.IsLiteral());
        EXPECT_EQ(ZXMLKey(literal).GetHash(), c.hash) << narrow;
        EXPECT_EQ(ZXMLKey(ZShortString(literal)).GetHash(), c.hash) << narrow;
    }
}

TEST(ZXMLKey, EightBitAndWideNamesHashAlike)
{
    // 0xE9 is é in Latin-1; only ASCII letters are lowered, so É differs.
    const ZString wide(u"caf\u00e9");
    // The byte 0xE9 is taken as the character U+00E9, so the 8-bit name and the wide one hash the
    // same character values.
    EXPECT_EQ(ZXMLKey(ZString::FromCString("caf\xe9")).GetHash(), ZXMLKey(wide).GetHash());
    EXPECT_NE(ZXMLKey(ZString(u"caf\u00c9")).GetHash(), ZXMLKey(wide).GetHash());
    // Going through a pointer variable tests a name whose length is not part of its type. The key
    // borrows the text, as IsLiteral confirms below.
    const char* pointer = "Filesize";
    const ZXMLKey borrowed(pointer);
    EXPECT_EQ(borrowed.GetHash(), 0x217168D8u);
    EXPECT_TRUE(borrowed.GetName().IsLiteral());
}

TEST(ZXMLKey, SetReplacesNameAndHash)
{
    ZXMLKey key("size");
    key.Set(ZString("a name longer than twenty-three characters"));
    // Case folding has to reach the whole of a long name, not just the part that a short string
    // could hold.
    EXPECT_EQ(key.GetHash(), ZXMLKey::HashOf(ZString("A NAME LONGER THAN TWENTY-THREE CHARACTERS")));
    key.SetShort(ZShortString("offset"));
    EXPECT_EQ(key.GetHash(), 0xA13C79EFu);
    EXPECT_EQ(ToStd(key.GetName().ToString()), "offset");
    // A reset key equals a key with an empty name: the hash goes back to 0 along with the text, so
    // no stale hash can match.
    key.Reset();
    EXPECT_EQ(key.GetHash(), 0u);
    EXPECT_TRUE(key.GetName().IsEmpty());
}

// ---- Attribute lists ----

namespace
{
// Gives the attributes their positions as values, so {"c", "a", "b"} carries 0, 1 and 2 and a test
// can tell entries apart by value as well as by name. The list takes over the created attributes.
void Fill(ZAttributeList& list, std::initializer_list<const char*> names)
{
    int32_t i = 0;
    for (const char* name : names)
        list.Append(ZXMLAttribute::Create(ZXMLKey(ZString(name)), ZVariant(i++)));
}
}

// ---- Attribute keys ----

TEST(ZXMLAttributeKey, ActsAsTheKeyItHolds)
{
    const ZXMLAttributeKey empty;
    EXPECT_TRUE(empty.GetName().IsEmpty());
    EXPECT_EQ(empty.GetHash(), 0u);

    struct Case
    {
        const char* name;
    };
    const Case cases[] = {{"size"}, {"Edit"}, {"x"}, {"a-name-far-longer-than-any-kept-name-0123456789"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ZXMLKey plain{ZString::FromCString(c.name)};
        ZXMLAttributeKey fromKey(plain);
        ZXMLAttributeKey fromBytes;
        // The length is passed without the terminator, and the key must come out the same as the
        // one built from a ZXMLKey.
        fromBytes.SetLatin1(c.name, int32_t(std::string(c.name).size()));
        for (const ZXMLAttributeKey* key : {&fromKey, &fromBytes})
        {
            EXPECT_EQ(ToStd(key->GetName().ToString()), c.name);
            EXPECT_EQ(key->GetHash(), plain.GetHash());
            // A result of 0 means that the names match. An attribute key is accepted where a plain
            // key is expected.
            EXPECT_EQ(ZXMLNode::CompareKey(*key, plain), 0);
        }
    }
}

TEST(ZXMLAttributeKey, SpellingIsKeptAndCaseStillMatches)
{
    const ZXMLAttributeKey lower(ZXMLKey("gain"));
    const ZXMLAttributeKey upper(ZXMLKey("GAIN"));
    EXPECT_EQ(ToStd(lower.GetName().ToString()), "gain");
    EXPECT_EQ(ToStd(upper.GetName().ToString()), "GAIN");
    EXPECT_EQ(ZXMLNode::CompareKey(lower, upper), 0);
}

TEST(ZXMLAttributeKey, NamesAreCopiedNotBorrowed)
{
    // A key over a caller's buffer: the attribute key keeps its own copy.
    char buffer[] = "Mix";
    // The cast passes a plain pointer, so the temporary key borrows the buffer. That key is gone
    // after this statement and the buffer changes below, so only a copy made here can still read
    // Mix.
    ZXMLAttributeKey shortName(ZXMLKey(static_cast<const char*>(buffer)));
    std::string longText(60, 'q');
    ZXMLAttributeKey longName(ZXMLKey(static_cast<const char*>(longText.c_str())));
    buffer[0] = 'F';
    longText[0] = 'z';
    EXPECT_EQ(ToStd(shortName.GetName().ToString()), "Mix");
    EXPECT_EQ(ToStd(longName.GetName().ToString()), std::string(60, 'q'));
}

TEST(ZXMLAttributeKey, CopiesOutliveTheOriginal)
{
    // Short names and names too long to keep; the copies share the name and survive the original.
    for (const int length : {3, 23, 24, 200})
    {
        SCOPED_TRACE(length);
        const std::string name(size_t(length), 'k');
        auto* original = new ZXMLAttributeKey;
        original->SetLatin1(name.data(), length);
        ZXMLAttributeKey copy(*original);
        ZXMLAttributeKey assigned;
        assigned = *original;
        // Self-assignment must not let go of the name before taking it again, which would matter
        // most for a long name with its own record.
        assigned = assigned;
        delete original;
        EXPECT_EQ(ToStd(copy.GetName().ToString()), name);
        EXPECT_EQ(ToStd(assigned.GetName().ToString()), name);
        // Resetting one copy gives up only its own hold on the name; the other copy must still
        // read it.
        copy.Reset();
        EXPECT_TRUE(copy.GetName().IsEmpty());
        EXPECT_EQ(ToStd(assigned.GetName().ToString()), name);
    }
}

TEST(ZXMLAttributeKey, ManyNamesOnSeveralThreads)
{
    // More distinct names than the shared table keeps, set from four threads at once: every key
    // reads back its own name whether it was kept or given its own record.
    constexpr int kThreads = 4;
    constexpr int kNames = ZXMLAttributeKey::kMaxKept + 500;
    // The outer vector gets its full size before the threads start and is not resized later. Each
    // thread appends only to its own inner vector, so the test itself needs no lock.
    std::vector<std::vector<ZXMLAttributeKey>> keys(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [t, &keys]
            {
                for (int i = 0; i < kNames; ++i)
                {
                    // Each thread starts 131 names further on and moves in steps of 7: thread 0
                    // begins n0, n7 and thread 1 begins n131, n138. The threads thus ask for the
                    // same names at different times. The check below repeats this formula to know
                    // which name belongs at each index.
                    const std::string name = "n" + std::to_string((i * 7 + t * 131) % kNames);
                    ZXMLAttributeKey key;
                    key.SetLatin1(name.data(), int32_t(name.size()));
                    // The vector stores a copy and the local key dies at the end of the round, so
                    // the stored key must hold the name by itself.
                    keys[size_t(t)].push_back(key);
                }
            });
    }
    // The keys are read only after all threads have been joined, since nothing else orders the
    // writes before the reads.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
    {
        for (int i = 0; i < kNames; ++i)
        {
            const std::string name = "n" + std::to_string((i * 7 + t * 131) % kNames);
            ASSERT_EQ(ToStd(keys[size_t(t)][size_t(i)].GetName().ToString()), name);
            ASSERT_EQ(keys[size_t(t)][size_t(i)].GetHash(), ZXMLKey(ZString::FromCString(name.c_str())).GetHash());
        }
    }
}

TEST(ZXMLElementName, NamesOfEveryLengthOutliveTheirSources)
{
    // Short (kept) and long (counted) names: an element's name stays its own when the element it was
    // copied from, the caller's buffer and the element itself being renamed to its own name all go.
    for (const int length : {1, 23, 24, 59, 60, 300})
    {
        SCOPED_TRACE(length);
        std::string text(size_t(length), 'e');
        ZXMLNode root(ZString::FromCString(text.c_str()));
        // A node from the pool has to go back through DeletePooled, which happens below while the
        // child is still in use.
        ZXMLNode* copy = ZXMLNode::NewPooled();
        copy->Assign(root);
        // The new name comes from the very node being renamed, so the old name must not be
        // released before the new one is held.
        root.SetName(root.GetName());
        EXPECT_EQ(ToStd(root.GetName()), text);
        ZXMLNode& child = root.AppendChild(ZString(static_cast<const char*>(text.c_str())));
        // Changing the buffer shows that the child copied its name, and renaming the root next
        // shows that the copy does not depend on the root.
        text[0] = 'x';
        root.SetName("other");
        EXPECT_EQ(ToStd(copy->GetName()), std::string(size_t(length), 'e'));
        EXPECT_EQ(ToStd(child.GetName()), std::string(size_t(length), 'e'));
        ZXMLNode::DeletePooled(copy);
        EXPECT_EQ(ToStd(child.GetName()), std::string(size_t(length), 'e'));
        EXPECT_EQ(ToStd(root.GetName()), "other");
    }
    EXPECT_TRUE(ZXMLNode().GetName().IsEmpty());
}

TEST(ZAttributeList, CopyAssignAndClearKeepOrder)
{
    ZAttributeList source;
    Fill(source, {"c", "a", "b"});
    ZAttributeList copy(source);
    EXPECT_EQ(Names(copy), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_NE(copy.GetFirst(), source.GetFirst());
    // Fill numbered the values from 0, so b, the third entry, carries 2 in the copy too.
    EXPECT_EQ(copy.GetLast()->value.ToInt32(), 2);

    ZAttributeList target;
    Fill(target, {"x", "y"});
    target.Assign(source);
    EXPECT_EQ(Names(target), (std::vector<std::string>{"c", "a", "b"}));
    // Assigning a list to itself must not clear it first, or the entries would be lost before they
    // could be copied.
    target.Assign(target);
    EXPECT_EQ(target.GetCount(), 3);

    struct Aux : ZXMLAttachedObject
    {
        explicit Aux(bool& gone) : gone_(gone) {}
        ~Aux() override { gone_ = true; }
        // The destructor writes through this reference, so the object has to be destroyed while
        // the flag is still in scope. Clear sees to that below.
        bool& gone_;
    };
    bool gone = false;
    target.GetAttachment() = {ZXMLAttachment::kOwned, new Aux(gone)};
    target.Clear();
    EXPECT_TRUE(gone);
    EXPECT_EQ(target.GetCount(), 0);
    EXPECT_EQ(target.GetFirst(), nullptr);
    EXPECT_EQ(target.GetLast(), nullptr);
    EXPECT_EQ(target.GetAttachment().mode, 0);
}

TEST(ZAttributeList, FindUnlinkAndMove)
{
    ZAttributeList list;
    Fill(list, {"one", "Two", "three"});
    ZXMLAttribute* two = list.Find(ZXMLKey("TWO"));
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(list.Find(ZXMLKey("four")), nullptr);

    // With true the attribute is only unlinked: it remains valid, its links are null, and the
    // caller has to dispose of it. With false, as used further down, the test keeps nothing to
    // dispose of.
    ZXMLNode::ReleaseAttributeNode(list, two, true);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(two->next, nullptr);
    EXPECT_EQ(two->previous, nullptr);
    ZXMLAttribute::Dispose(two);

    ZAttributeList other;
    Fill(other, {"four", "five"});
    list.MoveAllFrom(other);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"one", "three", "four", "five"}));
    EXPECT_EQ(other.GetCount(), 0);
    // Reaches the entry three from both ends: back twice from five and forward once from one. This
    // proves that the links across the join of the two lists are right in both directions.
    EXPECT_EQ(list.GetLast()->previous->previous, list.GetFirst()->next);

    ZXMLNode::ReleaseAttributeNode(list, list.GetFirst(), false);
    ZXMLNode::ReleaseAttributeNode(list, list.GetLast(), false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"three", "four"}));
}

TEST(ZAttributeList, ReleaseAttributeListUnlinkOnlyHandsEntriesBack)
{
    ZAttributeList list;
    Fill(list, {"a", "b"});
    // Both pointers are taken first, because the emptied list no longer leads to its former
    // entries.
    ZXMLAttribute* a = list.GetFirst();
    ZXMLAttribute* b = list.GetLast();
    ZXMLNode::ReleaseAttributeList(list, true);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(b->previous, nullptr);
    // Releasing an attribute empties its key and value but leaves the object itself, so Dispose is
    // still needed for it.
    ZXMLNode::ReleaseAttribute(*a);
    EXPECT_TRUE(a->key.GetName().IsEmpty());
    EXPECT_TRUE(a->value.IsEmpty());
    ZXMLAttribute::Dispose(a);
    ZXMLAttribute::Dispose(b);
}

TEST(ZAttributeList, NodeAdoptsAReadersAttributes)
{
    ZAttributeList collected;
    Fill(collected, {"x", "y"});
    ZXMLNode node;
    node.SetAttribute("w", ZVariant(int32_t(9)));
    // The adopted attributes go after those the node already has, and the source list is left
    // empty, so the entries have a single owner.
    node.AdoptAttributes(collected);
    EXPECT_EQ(Names(node.GetAttributes()), (std::vector<std::string>{"w", "x", "y"}));
    EXPECT_EQ(collected.GetCount(), 0);
    EXPECT_TRUE(node.HasAttribute("Y"));
}

TEST(ZAttributeArray, ClearDestroysOrDetaches)
{
    ZAttributeArray array;
    ZXMLAttribute* kept = ZXMLAttribute::Create(ZXMLKey("kept"), ZVariant(int32_t(1)));
    array.Add(kept);
    // These flags detach the entries without destroying them, which is why kept is still valid and
    // is disposed of by hand on the next lines.
    array.Clear(true, false);
    EXPECT_EQ(array.GetCount(), 0);
    ZXMLAttribute::Dispose(kept);

    array.Add(ZXMLAttribute::Create(ZXMLKey("gone"), ZVariant(ZString("a text long enough for a heap block"))));
    // A null entry is allowed, and the destroying form of Clear has to pass over it.
    array.Add(nullptr);
    array.Clear(false, true);
    EXPECT_EQ(array.GetCount(), 0);
    array.Add(ZXMLAttribute::Create(ZXMLKey("left"), ZVariant(int32_t(3))));
    EXPECT_EQ(array[0]->value.ToInt32(), 3);
    // the destructor releases the rest
}

// ---- Copying children ----

TEST(ZXMLNode, CopyChildrenKeepsOrderAndCopiesBinaryValues)
{
    ZXMLNode source("source");
    ZXMLNode& child = source.AppendChild("child");
    child.SetAttribute("z", ZVariant(int32_t(1)));
    child.SetAttribute("a", ZVariant(int32_t(2)));
    const uint8_t bytes[] = {1, 2, 3};
    child.SetValueBytes(bytes, 3, false);
    child.AppendChild("grandchild");
    source.AppendChild("second");
    ASSERT_TRUE(child.HasAttribute("z"));

    ZXMLNode parent("parent");
    ZXMLNode target("target");
    target.AppendChild("existing");
    // The copies are appended behind the existing child, giving 1 + 2 = 3, and the last argument
    // becomes the parent of the target itself.
    ZXMLNode::CopyChildren(target, source, &parent);
    EXPECT_EQ(target.GetParent(), &parent);
    ASSERT_EQ(target.GetChildCount(), 3);
    ZXMLNode& copy = *target.GetFirstChild()->GetNext();
    EXPECT_EQ(Names(copy.GetAttributes()), (std::vector<std::string>{"z", "a"}));
    EXPECT_EQ(copy.GetParent(), &target);
    EXPECT_EQ(copy.GetFirstChild()->GetParent(), &copy);
    EXPECT_TRUE(copy.GetValue().IsBinary());
    EXPECT_THROW(copy.GetCachedAttribute(), ZException);

    uint8_t changed[] = {9, 9, 9};
    // Overwriting the bytes of the copy must leave the 1 in the source, which shows that the two
    // do not share a buffer.
    copy.SetValueBytes(changed, 3, false);
    uint8_t back[3] = {};
    source.FindSubItem("child")->GetValueBytes(back, 3, false, 0);
    EXPECT_EQ(back[0], 1);

    // Copying a tree into itself ends after the children it had.
    ZXMLNode::CopyChildren(source, source, nullptr);
    // The source had two children when the call began, so exactly two copies are added and the
    // total is 4.
    EXPECT_EQ(source.GetChildCount(), 4);
}

// ---- Iterators ----

namespace
{
std::vector<std::string> Visit(ZXMLNode& element, const ZString& name, bool prefix)
{
    std::vector<std::string> names;
    ZXMLSubItemIterator it;
    it.Begin(element, name);
    while (prefix ? it.NextWithPrefix() : it.Next())
        names.push_back(ToStd(it.GetCurrent()->GetName()));
    // Once a walk has ended there is no current element, so a caller must not use it after Next
    // has returned false.
    EXPECT_EQ(it.GetCurrent(), nullptr);
    return names;
}
}

TEST(ZXMLSubItemIterator, WholeNamesAndPrefixes)
{
    ZXMLNode root;
    for (const char* name :
         {"preset", "folder", "Preset", "res", "PRESET", "presets", "resource", "Resources", "resource1", "pr\xe9set"})
        root.AppendChild(name);
    // Whole-name matching leaves out presets but accepts other cases and é for e, which is looser
    // than the key hash, where only ASCII letters are folded. The matches come in child order.
    EXPECT_EQ(Visit(root, "preset", false), (std::vector<std::string>{"preset", "Preset", "PRESET", "pr\u00e9set"}));
    EXPECT_EQ(Visit(root, "resource", true), (std::vector<std::string>{"resource", "Resources", "resource1"}));
    EXPECT_EQ(Visit(root, "nothing", false), std::vector<std::string>{});

    ZXMLNode empty;
    EXPECT_EQ(Visit(empty, "preset", false), std::vector<std::string>{});
    // An iterator that was never begun has nothing to visit and reports the end at once.
    ZXMLSubItemIterator never;
    EXPECT_FALSE(never.Next());
}

TEST(ZXMLSubItemIterator, CurrentMayBeChangedBetweenSteps)
{
    ZXMLNode root;
    root.AppendChild("p");
    root.AppendChild("q");
    root.AppendChild("p");
    ZXMLSubItemIterator it;
    it.Begin(root, "p");
    int32_t visited = 0;
    while (it.Next())
    {
        it.GetCurrent()->SetAttribute("seen", ZVariant(true));
        // The new child goes below the current element, not beside it, so the walk over the
        // children of root still visits two elements. The recursive count then finds one added
        // child under each.
        it.GetCurrent()->AppendChild("added");
        ++visited;
    }
    EXPECT_EQ(visited, 2);
    EXPECT_EQ(root.CountSubItemsRecursive("added"), 2);
}

TEST(ZXMLTreeIterator, PreOrder)
{
    struct Case
    {
        const char* what;
        void (*build)(ZXMLNode& root);
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"single element", [](ZXMLNode&) {}, {"root"}},
        {"a with b, then c",
         [](ZXMLNode& root)
         {
             root.AppendChild("a").AppendChild("b");
             root.AppendChild("c");
         },
         {"root", "a", "b", "c"}},
        {"deep then shallow",
         [](ZXMLNode& root)
         {
             // After a11 the walk has to climb to a1 to find a2, and after a2 to a to find b.
             // Children come before the next sibling.
             ZXMLNode& a = root.AppendChild("a");
             a.AppendChild("a1").AppendChild("a11");
             a.AppendChild("a2");
             root.AppendChild("b").AppendChild("b1");
         },
         {"root", "a", "a1", "a11", "a2", "b", "b1"}},
    };
    for (const Case& c : cases)
    {
        ZXMLNode root("root");
        c.build(root);
        ZXMLTreeIterator it;
        it.Begin(root);
        std::vector<std::string> visited;
        while (it.Next())
            visited.push_back(ToStd(it.GetCurrent()->GetName()));
        EXPECT_EQ(visited, c.expected) << c.what;
        EXPECT_EQ(it.GetCurrent(), nullptr);
        // Asking again after the end stays at the end and does not start over.
        EXPECT_FALSE(it.Next());
    }
}

TEST(ZXMLTreeIterator, BeginRestartsAndClearReleasesTheAuxiliary)
{
    ZXMLNode root("root");
    root.AppendChild("a").AppendChild("b");
    ZXMLTreeIterator it;
    it.Begin(root);
    it.Next();
    it.Next();
    // The restart drops the position reached so far. The walk then covers only this subtree: after
    // b it climbs no higher than a, so root is not visited.
    it.Begin(*root.GetFirstChild());
    std::vector<std::string> visited;
    while (it.Next())
        visited.push_back(ToStd(it.GetCurrent()->GetName()));
    EXPECT_EQ(visited, (std::vector<std::string>{"a", "b"}));

    struct Aux : ZXMLAttachedObject
    {
        explicit Aux(bool& gone) : gone_(gone) {}
        ~Aux() override { gone_ = true; }
        bool& gone_;
    };
    bool gone = false;
    it.GetAuxiliary() = {ZXMLAttachment::kOwned, new Aux(gone)};
    // Clear destroys the owned auxiliary object and also forgets the start element, so a further
    // Next returns false.
    it.Clear();
    EXPECT_TRUE(gone);
    EXPECT_FALSE(it.Next());
}
