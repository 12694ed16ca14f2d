/*
 * Tests a keyword table that maps a text to its index in a fixed name list, ignoring case, by
 * hashing the first few characters and then comparing names that share a slot. A template helper
 * searches a table for its own names in several spellings, checks near misses against a linear
 * scan, and recounts the slot loads to predict the prefix length. The tests run it on small local
 * lists and on the shared format lists, and pin chosen indexes by hand. A table builds itself on
 * its first search, so checks of the built state or the prefix depend on what was searched before
 * them.
 */
#include "library/core/strings/ZKeywordTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Checks one table: every keyword in several case forms and storages, and near misses.
template <int32_t N>
void ExpectFindsEveryKeyword(ZKeywordTable<N>& table)
{
    // Expecting exactly k also shows that no two names of a list are equal ignoring case: of two
    // such names, one search would return the other's index.
    for (int32_t k = 0; k < N; ++k)
    {
        // A null name marks a gap. It has to be skipped here because std::string cannot be built
        // from a null pointer.
        if (table.GetKeyword(k) == nullptr)
            continue;
        const std::string word = table.GetKeyword(k);
        // Both start as copies of word, so transform has room to write through begin().
        std::string upper = word, lower = word;
        // The parameter is unsigned char because toupper and tolower are undefined for negative
        // values, which a plain char may hold for bytes above 127.
        std::transform(word.begin(), word.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        std::transform(word.begin(), word.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        EXPECT_EQ(table.Find(table.GetKeywordString(k)), k) << word;
        EXPECT_EQ(table.Find(ZString::FromCString(word.c_str())), k) << word;
        EXPECT_EQ(table.Find(ZString::FromCString(upper.c_str())), k) << upper;
        EXPECT_EQ(table.Find(ZString::FromCString(lower.c_str())), k) << lower;
        // Near misses give what a linear scan of the list gives (-1 or another keyword).
        for (const std::string& miss :
             {word + "~", word.substr(std::min<size_t>(1, word.size())), word.substr(0, word.size() / 2)})
        {
            // The min() in the list above keeps substr in range for an empty keyword, where
            // substr(1) would throw. A shortened word can be another valid name: in {null, "a",
            // "b", "ab", "ba"}, "ab" without its first letter is "b", so 2 is expected, and its
            // first half is "a", so 1 is expected.
            const ZString text = ZString::FromCString(miss.c_str());
            int32_t expected = -1;
            for (int32_t j = 0; j < N && expected < 0; ++j)
                if (table.GetKeyword(j) != nullptr && CompareTextNoCase(text, table.GetKeyword(j)) == 0)
                    expected = j;
            EXPECT_EQ(table.Find(text), expected) << miss;
        }
    }
    // A table whose first characters leave at most two keywords in any bucket uses prefix 1.
    std::vector<int32_t> load(static_cast<size_t>(N), 0);
    // Counts how many names share a slot when one character is hashed. An empty name hashes zero
    // characters, hence the min() with its length.
    for (int32_t k = 0; k < N; ++k)
    {
        if (table.GetKeyword(k) == nullptr)
            continue;
        const int32_t n = std::min<int32_t>(1, int32_t(std::strlen(table.GetKeyword(k))));
        ++load[zkeyword_detail::Hash(table.GetKeyword(k), n) % uint32_t(N)];
    }
    if (*std::max_element(load.begin(), load.end()) < 3)
    {
        EXPECT_EQ(table.GetPrefix(), 1) << table.GetKeyword(0);
    }
    EXPECT_GE(table.GetPrefix(), 1);
}
}

TEST(ZKeywordTable, HashFoldsAsciiLettersAndReadsSignedBytes)
{
    // The hash starts at 1 and xors in each folded character times (5 + its position). For "ab"
    // that is 1 ^ 485 = 484, then 484 ^ 588 = 936. The byte 0xE9 counts as -23, so U+00E9 adds
    // -115 converted to unsigned, and U+01E9 gives the same because its low byte is equal.
    struct Case
    {
        std::u16string text;
        int32_t n;
        uint32_t hash;
    };
    const Case cases[] = {
        {u"", 0, 1},
        {u"a", 1, 1 ^ (97 * 5)},
        {u"A", 1, 1 ^ (97 * 5)},
        {u"ab", 2, (1 ^ (97 * 5)) ^ (98 * 6)},
        {u"ab", 1, 1 ^ (97 * 5)},
        {u"\u00e9", 1, 1u ^ uint32_t(-23 * 5)},
        {u"\u01e9", 1, 1u ^ uint32_t(-23 * 5)},  // only the low 8 bits count
    };
    for (const Case& c : cases)
        EXPECT_EQ(zkeyword_detail::Hash(ZString(c.text), c.n), c.hash) << c.n;
    // 8-bit and UTF-16 forms hash alike.
    EXPECT_EQ(zkeyword_detail::Hash("Caf\xe9 X", 6), zkeyword_detail::Hash(ZString(u"caf\u00e9 x"), 6));
    EXPECT_EQ(zkeyword_detail::Hash(ZString("Caf\xe9"), 4), zkeyword_detail::Hash(ZString(u"Caf\u00e9"), 4));
}

TEST(ZKeywordTable, FindsIgnoringCase)
{
    static constexpr const char* kNames[] = {"Left", "Center", "Right"};
    // With one hashed character "Left" gives 541 % 3 = 1, "Center" 494 % 3 = 2 and "Right" 571 % 3
    // = 1. No slot holds more than two names, so prefix 1 is enough. "Lefty" reaches the slot of
    // "Left" and must be turned down by comparing the whole text.
    static ZKeywordTable<3> table(kNames);
    EXPECT_FALSE(table.IsBuilt());
    struct Case
    {
        ZString text;
        int32_t index;
    };
    const Case cases[] = {
        {"left", 0}, {"LEFT", 0},  {"Left", 0},   {ZString(u"left"), 0}, {"Lefty", -1},
        {"", -1},    {"right", 2}, {"CENTER", 1}, {"Cent", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.Find(c.text), c.index) << c.text.ToUTF8String();
    EXPECT_TRUE(table.IsBuilt());
    // The second pass runs on the finished table: later searches must give the same answers and
    // leave the prefix as it was.
    const int32_t prefix = table.GetPrefix();
    for (const Case& c : cases)
        EXPECT_EQ(table.Find(c.text), c.index) << c.text.ToUTF8String();
    EXPECT_EQ(table.GetPrefix(), prefix);
}

TEST(ZKeywordTable, EmptyKeywordAndAccents)
{
    // A list whose first keyword is empty (the unit words of value texts have that shape).
    static constexpr const char* kUnits[] = {"",      "percents",  "volume", "panorama", "time",
                                             "phase", "frequency", "note",   "cents",    "noteandcents"};
    static ZKeywordTable<10> units(kUnits);
    // An empty text is a real match here because index 0 holds an empty name. In a list without
    // one it gives -1.
    EXPECT_EQ(units.Find(""), 0);
    EXPECT_EQ(units.Find("Percents"), 1);
    // The accented text equals the plain keyword; it is found when both share a chain.
    ZKeywordTable<10>& types = ZKeywords::FilterType();
    // The comparison ignores accents but the hash does not: U+00F6 enters as the byte 0xF6, not as
    // 'o'. The text may therefore land in another slot and be missed, so both results are
    // accepted.
    const int32_t accented = types.Find(ZString(u"N\u00f6tch"));
    EXPECT_TRUE(accented == 9 || accented == -1);
    // Accents past the hashed prefix do not matter.
    if (types.GetPrefix() <= 4)
    {
        // The accented letter is the fifth character, so a prefix of at most 4 hashes just "Notc",
        // as it does for the plain name. A longer prefix would take in the low byte of U+0125 and
        // could lead to another slot.
        EXPECT_EQ(types.Find(ZString(u"Notc\u0125")), 9);
    }
}

TEST(ZKeywordTable, LongPrefixesWhenFirstCharactersCollide)
{
    // The names differ in their sixth character alone, so each shorter prefix puts all six into
    // one slot and the table has to hash further.
    static constexpr const char* kNames[] = {"Mode 1", "Mode 2", "Mode 3", "Mode 4", "Mode 5", "Mode 6"};
    static ZKeywordTable<6> table(kNames);
    ExpectFindsEveryKeyword(table);
    EXPECT_GT(table.GetPrefix(), 1);
    EXPECT_EQ(table.Find("mode 7"), -1);
}

TEST(ZKeywordTable, SingleAndDuplicateHashKeywords)
{
    static constexpr const char* kOne[] = {"Only"};
    // With one slot each hash is 0 modulo 1, so "x" reaches "Only" too and the text comparison
    // alone rejects it.
    static ZKeywordTable<1> one(kOne);
    EXPECT_EQ(one.Find("ONLY"), 0);
    EXPECT_EQ(one.Find("x"), -1);
    static constexpr const char* kEmpty[] = {""};
    static ZKeywordTable<1> empty(kEmpty);
    EXPECT_EQ(empty.Find(""), 0);
    EXPECT_EQ(empty.Find("a"), -1);
}

TEST(ZKeywordTable, EveryListOfTheFormats)
{
    using namespace ZKeywords;
    ExpectFindsEveryKeyword(SmoothingType());
    ExpectFindsEveryKeyword(Trigger());
    ExpectFindsEveryKeyword(Domain());
    ExpectFindsEveryKeyword(GeneratorMode());
    ExpectFindsEveryKeyword(AdaptionAlgorithm());
    ExpectFindsEveryKeyword(ColorizeAlgorithm());
    ExpectFindsEveryKeyword(Smoothness());
    ExpectFindsEveryKeyword(TVOBy());
    ExpectFindsEveryKeyword(PitchDetectionMode());
    ExpectFindsEveryKeyword(DetectionMode());
    ExpectFindsEveryKeyword(HorizontalAlign());
    ExpectFindsEveryKeyword(VerticalAlign());
    ExpectFindsEveryKeyword(CheckState());
    ExpectFindsEveryKeyword(DynamicsMode());
    ExpectFindsEveryKeyword(DynamicsShape());
    ExpectFindsEveryKeyword(LimiterMode());
    ExpectFindsEveryKeyword(FollowerMode());
    ExpectFindsEveryKeyword(TransientMode());
    ExpectFindsEveryKeyword(AnalyzerChannelMode());
    ExpectFindsEveryKeyword(Inversion());
    ExpectFindsEveryKeyword(CaptionType());
    ExpectFindsEveryKeyword(ModulatorMode());
    ExpectFindsEveryKeyword(ImageFill());
    ExpectFindsEveryKeyword(MessageIcon());
    ExpectFindsEveryKeyword(RichTextColor());
    ExpectFindsEveryKeyword(ModalValue());
    ExpectFindsEveryKeyword(ModulatorAction());
    ExpectFindsEveryKeyword(ThreadPriority());
    ExpectFindsEveryKeyword(CrossoverMode());
    ExpectFindsEveryKeyword(FontStyle());
    ExpectFindsEveryKeyword(ElementOrientation());
    ExpectFindsEveryKeyword(DetectorSpeed());
    ExpectFindsEveryKeyword(CornerTarget());
    ExpectFindsEveryKeyword(ADSRTempoSync());
    ExpectFindsEveryKeyword(FilterType());
    ExpectFindsEveryKeyword(NoteControllerMode());
    ExpectFindsEveryKeyword(ElementShape());
    ExpectFindsEveryKeyword(Alignment());
    ExpectFindsEveryKeyword(EnvelopePointType());
    ExpectFindsEveryKeyword(ChannelMode());
    ExpectFindsEveryKeyword(StdIcon());
    ExpectFindsEveryKeyword(StdCursor());
    ExpectFindsEveryKeyword(Language());
    ExpectFindsEveryKeyword(Country());
    // Order is part of the stored formats.
    EXPECT_STREQ(Alignment().GetKeyword(1 + 4 * 2), "left,bottom");
    // The searches above compare a table with its own names and would not notice a reordered list.
    // These fixed indexes do: a name inserted before one of them shifts it.
    EXPECT_STREQ(FilterType().GetKeyword(2), "LowShelf");
    EXPECT_STREQ(ChannelMode().GetKeyword(12), "Ambisonics");
    EXPECT_STREQ(StdIcon().GetKeyword(137), "stepsequencer");
    EXPECT_STREQ(Language().GetKeyword(31), "English");
    EXPECT_STREQ(Language().GetKeyword(141), "Nynorsk");
    EXPECT_STREQ(Country().GetKeyword(240), "Zimbabwe");
    // This entry is a gap, which the helper skips, so it is checked directly.
    EXPECT_EQ(StdCursor().GetKeyword(14), nullptr);
}

TEST(ZKeywordTable, GapsInAListAreSkipped)
{
    // The cursor kinds: 14 and 15 have no name.
    static constexpr const char* kCursors[] = {"arrow",   "wait",   "cross",     "ibeam", "link", "no",
                                               "pen",     "eraser", "selection", "move",  "size", "arrowud",
                                               "arrowlr", "hollow", nullptr,     nullptr};
    static ZKeywordTable<16> cursors(kCursors);
    ExpectFindsEveryKeyword(cursors);
    // A gap reads as an empty string (see index 14 below), yet searching for an empty text must
    // not match it.
    EXPECT_EQ(cursors.Find(""), -1);
    EXPECT_EQ(cursors.Find("HOLLOW"), 13);
    EXPECT_TRUE(cursors.GetKeywordString(14).IsEmpty());
    // A gap at index 0, which every slot nobody took points at; and a list of gaps only.
    static constexpr const char* kFirstMissing[] = {nullptr, "a", "b", "ab", "ba"};
    // With one hashed character "a" and "ab" share slot 484 % 5 = 4, and "b" and "ba" share slot
    // 491 % 5 = 1. The miss "c" gives 494 % 5 = 4 as well, so it has to be rejected by comparison.
    static ZKeywordTable<5> firstMissing(kFirstMissing);
    ExpectFindsEveryKeyword(firstMissing);
    for (const char* miss : {"", "c", "abc", "aa"})
        EXPECT_EQ(firstMissing.Find(miss), -1) << miss;
    static constexpr const char* kNone[] = {nullptr, nullptr, nullptr};
    static ZKeywordTable<3> none(kNone);
    EXPECT_EQ(none.Find(""), -1);
    EXPECT_EQ(none.Find("a"), -1);
}

TEST(ZKeywordTable, FirstSearchOnTwoThreads)
{
    static constexpr const char* kNames[] = {"Idle", "Lowest", "Low", "Normal", "High", "Highest", "Critical"};
    // No search comes before the threads, so the table is still unbuilt when they start and either
    // one may trigger the build.
    static ZKeywordTable<7> table(kNames);
    // Find returns an index or -1, so a slot still at -2 would show that its thread stored
    // nothing.
    int32_t results[2] = {-2, -2};
    std::thread first([&] { results[0] = table.Find("highest"); });
    std::thread second([&] { results[1] = table.Find("LOW"); });
    // Both joins must come before the reads: they make the threads' writes visible and end the use
    // of the captured locals.
    first.join();
    second.join();
    EXPECT_EQ(results[0], 5);
    EXPECT_EQ(results[1], 2);
}

TEST(ZKeywordTable, TheIconAndStyleMetricNamesSpreadOverShortChains)
{
    // Tables of different sizes are different types, so a row reaches its table through plain
    // function pointers, to which the captureless lambdas convert.
    struct Case
    {
        const char* const* names;
        int32_t count;
        int32_t prefix;
        int32_t longestChain;
        int32_t (*find)(const ZString&);
        int32_t (*prefixOf)();
    };
    const Case cases[] = {
        {ZKeywords::StdIcon().GetNames(), 138, 8, 4, [](const ZString& t) { return ZKeywords::StdIcon().Find(t); },
         [] { return ZKeywords::StdIcon().GetPrefix(); }},
        {ZKeywords::StyleMetric().GetNames(), 50, 10, 3,
         [](const ZString& t) { return ZKeywords::StyleMetric().Find(t); },
         [] { return ZKeywords::StyleMetric().GetPrefix(); }},
    };
    for (const Case& c : cases)
    {
        // Unlike the helper, this loop has no null check, so the first count names must contain no
        // gap. Its searches also make sure the table is built before the prefix is read.
        for (int32_t k = 0; k < c.count; ++k)
            EXPECT_EQ(c.find(ZString::FromCString(c.names[k])), k) << c.names[k];
        EXPECT_EQ(c.prefixOf(), c.prefix) << c.names[0];
        // A chain holds the names of one home slot.
        std::vector<int32_t> load(size_t(c.count), 0);
        for (int32_t k = 0; k < c.count; ++k)
        {
            // The length is capped at the name's own, so names shorter than the prefix are hashed
            // whole.
            const int32_t n = std::min<int32_t>(c.prefix, int32_t(std::strlen(c.names[k])));
            ++load[zkeyword_detail::Hash(c.names[k], n) % uint32_t(c.count)];
        }
        EXPECT_LE(*std::max_element(load.begin(), load.end()), c.longestChain) << c.names[0];
    }
    ZKeywordTable<138>& icons = ZKeywords::StdIcon();
    struct Lookup
    {
        ZString text;
        int32_t index;
    };
    // Prefixes, extensions and a trailing space must all miss: "hel", "helpx" and "help " lie
    // close to "help" but are not equal to it.
    const Lookup lookups[] = {{"HELP", 30}, {"Help", 30},  {"help", 30}, {"help ", -1},          {"hel", -1},
                              {"", -1},     {"helpx", -1}, {"eye", 17},  {"stepsequencer", 137}, {"rotate-left", 18}};
    for (const Lookup& l : lookups)
        EXPECT_EQ(icons.Find(l.text), l.index) << l.text.ToUTF8String();
    EXPECT_EQ(ZKeywords::StyleMetric().Find("listboxitemcheckboxsize"), 9);
    EXPECT_STREQ(ZKeywords::StyleMetric().GetKeyword(49), "UnitColorizeTracker");
}
