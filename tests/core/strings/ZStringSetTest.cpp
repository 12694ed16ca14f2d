#include "library/core/strings/ZStringSet.h"

#include "library/core/ZException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
ZString Copied(size_t length, char fill) { return ZString::FromCString(std::string(length, fill).c_str()); }
}

TEST(ZStringSet, LiteralHandsOutItsOwnText)
{
    static const char kName[] = "Cutoff";
    ZStringSet set;
    EXPECT_EQ(set.Store(ZString(kName)), kName);
    EXPECT_EQ(set.GetPageCount(), 0);
}

TEST(ZStringSet, StoresEightBitCopies)
{
    struct Case
    {
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"Gain", "Gain"},
        {u"", ""},
        {u"Caf\u00e9", "Caf\xe9"},
        {u"\u0100\u20ac", "A\xac"},  // folded to its base letter, else the low byte
        {u"Deepverb 1 - Late reflections 2 - Damping - High \u00ff",
         "Deepverb 1 - Late reflections 2 - Damping - High \xff"},
        {u"Deepverb 1 - Late reflections 2 - Damping - High \u0100",
         "Deepverb 1 - Late reflections 2 - Damping - High A"},
    };
    ZStringSet set;
    for (const Case& c : cases)
        EXPECT_STREQ(set.Store(ZString(c.text)), c.bytes.c_str());
}

TEST(ZStringSet, AddressesStayValidAcrossPages)
{
    ZStringSet set;
    std::vector<std::pair<const char*, std::string>> stored;
    for (int i = 0; i < 3000; ++i)
    {
        const std::string text = "parameter " + std::to_string(i);
        stored.emplace_back(set.Store(ZString::FromCString(text.c_str())), text);
    }
    EXPECT_GT(set.GetPageCount(), 4);
    for (const auto& [address, text] : stored)
        EXPECT_STREQ(address, text.c_str());
}

TEST(ZStringSet, PageLimits)
{
    ZStringSet fresh;
    fresh.Store(Copied(8191, 'a'));
    EXPECT_EQ(fresh.GetPageCount(), 1);
    EXPECT_EQ(fresh.GetUsed(), 8192);  // the whole page with its zero byte
    fresh.Store(Copied(1, 'b'));
    EXPECT_EQ(fresh.GetPageCount(), 2);

    ZStringSet used;
    used.Store(Copied(1, 'b'));
    const char* big = used.Store(Copied(8191, 'a'));
    EXPECT_EQ(used.GetPageCount(), 2);
    EXPECT_EQ(std::strlen(big), 8191u);

    ZStringSet tooLong;
    tooLong.Store(Copied(3, 'c'));
    try
    {
        tooLong.Store(Copied(8192, 'a'));
        FAIL() << "no exception";
    }
    catch (const ZException& e)
    {
        EXPECT_EQ(e.GetMessage().ToUTF8String(), "ZStringSet failure");
    }
    EXPECT_EQ(tooLong.GetPageCount(), 1);
    EXPECT_EQ(tooLong.GetUsed(), 4);
}

// Only the text stored last gives its room back, once: earlier texts and literals stay where they are.
TEST(ZStringSet, UnstoreGivesBackOnlyTheLastText)
{
    ZStringSet set;
    EXPECT_TRUE(set.IsEmpty());
    const char* first = set.Store(ZString::FromCString("first"));
    const char* second = set.Store(ZString::FromCString("second"));
    EXPECT_EQ(set.GetLengthIfLast(second), 6);
    EXPECT_EQ(set.GetLengthIfLast(first), -1);
    set.Unstore(first);
    EXPECT_EQ(set.GetUsed(), 13);
    set.Unstore(second);
    EXPECT_EQ(set.GetUsed(), 6);
    set.Unstore(second);
    EXPECT_EQ(set.GetUsed(), 6);
    set.Unstore(set.Store(ZString("literal")));
    EXPECT_EQ(set.GetUsed(), 6);
    EXPECT_STREQ(first, "first");
    EXPECT_FALSE(set.IsEmpty());
    set.Unstore(first);  // no longer the last
    EXPECT_FALSE(set.IsEmpty());
    // The room given back is the next text's.
    EXPECT_EQ(set.Store(ZString::FromCString("third")), second);

    const char* bytes = set.StoreBytes("bytes and more", 5);
    EXPECT_STREQ(bytes, "bytes");
    EXPECT_EQ(set.GetLengthIfLast(bytes), 5);

    ZStringSet alone;
    alone.Unstore(alone.Store(ZString::FromCString("only")));
    EXPECT_TRUE(alone.IsEmpty());
    EXPECT_EQ(alone.GetPageCount(), 1);
}

TEST(ZStringSet, StoreWithDashStoresTheJoinedText)
{
    // Each kind of text on either side (literal, inline, shared, accented, empty, already ending in "- "), against
    // the joined text stored whole.
    const std::vector<ZString> texts = {
        ZString("Deepverb 1"),
        ZString(),
        ZString(u"Caf\u00e9 \u0100\u20ac"),
        ZString("Modular 1 - "),
        ZString("Early reflections 2 - Modulation -"),
        ZString::FromCString("Early 0 Channel 1 Tap 63 Time"),
        Copied(90, 'x'),
        Copied(130, 'y'),
        ZString::FromCString("Caf\xe9"),
        ZString("ab"),
        ZString(u"\u00e9t\u0100"),
    };
    ZStringSet joined;
    ZStringSet whole;
    for (const ZString& first : texts)
        for (const ZString& second : texts)
        {
            const std::string expected = whole.Store(ZString::AppendWithDash(first, second));
            EXPECT_EQ(joined.StoreWithDash(first, second), expected);
            const char* eightBit = whole.Store(second);
            EXPECT_EQ(joined.StoreWithDash(first, eightBit), expected);
            // The prefix narrowed once gives the same texts.
            const ZStringSetPrefix prefix(first);
            EXPECT_EQ(joined.StoreWithDash(prefix, second), expected);
            EXPECT_EQ(joined.StoreWithDash(prefix, eightBit), expected);
            // A kept compact text (literal, inline or shared as its source) joins alike.
            const ZTinyString tiny(second);
            EXPECT_EQ(joined.StoreWithDash(first, tiny), expected);
            EXPECT_EQ(joined.StoreWithDash(prefix, tiny), expected);
        }
    // Without a prefix a literal compact text is handed out as it is.
    static const char kName[] = "Tap 12 Time";
    const ZTinyString lasting = ZTinyString::FromLastingText(kName, int32_t(std::strlen(kName)));
    EXPECT_EQ(joined.StoreWithDash(ZString(), lasting), kName);
    EXPECT_EQ(joined.StoreWithDash(ZStringSetPrefix(ZString()), lasting), kName);
    for (const ZString& first : texts)
        EXPECT_EQ(joined.StoreWithDash(ZStringSetPrefix(first), static_cast<const char*>(nullptr)),
                  std::string(whole.Store(first)));
    ZStringSet tooLong;
    EXPECT_THROW(tooLong.StoreWithDash(Copied(5000, 'a'), Copied(3190, 'b')), ZException);
    EXPECT_EQ(std::string(tooLong.StoreWithDash(Copied(5000, 'a'), Copied(3188, 'b')) + 4999, 5), "a - b");
}
