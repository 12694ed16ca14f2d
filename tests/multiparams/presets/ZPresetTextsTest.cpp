/*
 * Runs two text helpers over tables of input and expected output. One returns a new name with its
 * letter case tidied, the other rewrites its argument in place, so that test needs a named copy.
 */
#include "library/multiparams/presets/ZPresetTexts.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZPresetTexts, NormalizePresetName)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // Capitals throughout are lowered, but a name that already mixes cases keeps its later
    // capitals, as in "big HALL". Just the first character is raised, so "-- DARK" ends as "--
    // dark".
    const Case cases[] = {
        {"MY PRESET", "My preset"},
        {"my preset", "My preset"},
        {"my Preset", "My Preset"},
        {"   ", ""},
        {"80S MIX", "80s mix"},
        {"80s mix", "80s mix"},
        {"  big HALL ", "Big HALL"},
        {"X", "X"},
        {"a", "A"},
        {"-- DARK", "-- dark"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizePresetName(ZString::FromCString(c.in)).ToUTF8String(), c.out) << c.in;
}

TEST(ZPresetTexts, RichTextToPlainText)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // An escaped "&lt;b&gt;" must survive as the text "<b>", so entities may not be decoded before
    // tags are removed.
    const Case cases[] = {
        {"one<BR>two<br/>three<br />four", "one\ntwo\nthree\nfour"},
        {"<b>bold</b> and <i>it</i>", "bold and it"},
        {"a &lt;b&gt; c", "a <b> c"},
        {"x &amp; y&nbsp;z&NBSP;w", "x & y z w"},
        {"stray > here", "stray  here"},
        {"open <tag without end", "open <tag without end"},
        {"line&#10;feed", "line\nfeed"},
    };
    for (const Case& c : cases)
    {
        ZString text = ZString::FromCString(c.in);
        RichTextToPlainText(text);
        EXPECT_EQ(text.ToUTF8String(), c.out) << c.in;
    }
}
