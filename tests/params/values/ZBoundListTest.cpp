/*
 * Exercises index-valued parameters whose values are shown as texts: a list over caller-supplied
 * names, the pitch detection modes, MIDI notes, and the markup and sorting of list rows. A list
 * test builds its names first, hands their pointers to the list, then moves between index, knob
 * position and text. The store test writes one node from one list and reads it into another, so
 * the text in the node is all that links them.
 */
#include "library/params/values/ZBoundList.h"

#include "tests/params/ZParamsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::Utf8;

namespace
{
// Owns the texts and exposes them as the pointer array a list takes. The pointers refer into
// texts, so a copy of this object would still point at the source's strings.
struct Names
{
    Names(int count)
    {
        for (int i = 0; i < count; ++i)
            texts.push_back("Item " + std::to_string(i));
        // Pointers are taken in a second pass, once texts has stopped growing: a reallocation
        // moves the strings, and a short string may keep its characters inside the object.
        for (const std::string& text : texts)
            pointers.push_back(text.c_str());
    }
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};
}

TEST(ZBoundList, PositionsSelectItems)
{
    Names names(39);
    ZBoundList list(names.pointers.data(), 39, 16);
    EXPECT_EQ(list.Get(), 16);
    EXPECT_TRUE(list.SetPosition(1.0));
    EXPECT_EQ(list.Get(), 38);
    // Position 1 is the last index, 38, not the count, so 0.5 gives 0.5 * 38 = 19 and 19 / 38
    // gives exactly 0.5 back.
    list.SetPosition(0.5);
    EXPECT_EQ(list.Get(), 19);
    EXPECT_EQ(list.GetPosition(), 0.5);
    EXPECT_EQ(Utf8(list.FormatPosition(0.0)), "Item 0");
}

TEST(ZBoundList, StoresTheItemNameAndKeepsTheIndexForAnUnknownName)
{
    Names names(5);
    ZBoundList list(names.pointers.data(), 5, 1);
    list.SetKey("Mode");
    ZXMLNode node("s");
    ZStoreContext save{ZStoreContext::kSaving, &node};
    list.LoadStore(save);
    // The index still equals the initial 1, which is the default, so nothing is written.
    EXPECT_EQ(node.GetAttributeCount(), 0);
    list.Set(3);
    list.LoadStore(save);
    EXPECT_EQ(Utf8(node.GetAttributeText(ZXMLKey("Mode"), "")), "Item 3");

    ZBoundList loaded(names.pointers.data(), 5, 1);
    loaded.SetKey("Mode");
    ZStoreContext load{0, &node};
    loaded.LoadStore(load);
    EXPECT_EQ(loaded.Get(), 3);
    node.SetAttribute(ZXMLKey("Mode"), ZVariant("No such item"));
    loaded.LoadStore(load);
    EXPECT_EQ(loaded.Get(), 3);
    EXPECT_TRUE(loaded.ParseValue("item 4"));
    EXPECT_EQ(loaded.Get(), 4);
}

TEST(ZBoundList, ClampsAndSteps)
{
    Names names(3);
    ZBoundList list(names.pointers.data(), 3, 0);
    list.Set(7);
    list.Clamp();
    EXPECT_EQ(list.Get(), 2);
    list.Set(-3);
    list.Clamp();
    EXPECT_EQ(list.Get(), 0);
    // Nine fine steps up from 0 end on 2, the last index.
    EXPECT_TRUE(list.StepFine(9));
    EXPECT_EQ(list.Get(), 2);
    ZBoundList empty;
    EXPECT_EQ(Utf8(empty.FormatValue()), "");
    EXPECT_EQ(empty.GetPosition(), 0);
    // With one item the last index is 0, so a plain index / last would divide zero by zero.
    ZBoundList single(names.pointers.data(), 1, 0);
    EXPECT_EQ(single.GetPosition(), 0);
    EXPECT_EQ(single.ParsePosition("Item 0"), 0);
}

TEST(ZPitchDetectionModeValue, NamesModesIgnoringCase)
{
    ZPitchDetectionModeValue mode;
    mode.SetText("spectrum");
    EXPECT_EQ(Utf8(mode.FormatValue()), "Spectrum");
    EXPECT_EQ(mode.ParsePosition("Loudest frequency"), 1.0);
    mode.SetText("unknown");
    EXPECT_EQ(mode.Get(), 0);
    EXPECT_EQ(mode.GetStepCount(), 3);
}

TEST(ZBoundMIDINote, NamesNotes)
{
    std::atomic<int32_t> note{200};
    ZBoundMIDINote value{ZValueBinding<int32_t>(note)};
    EXPECT_EQ(note.load(), 127);
    value.Set(-1);
    EXPECT_EQ(Utf8(value.FormatValue()), "Off");
    value.Set(60);
    EXPECT_EQ(Utf8(value.FormatValue()), "60 (C4)");
    // The range -1 to 127 holds 129 values, and step 0 is -1, so note 60 sits at step 61.
    EXPECT_EQ(value.GetStepCount(), 129);
    EXPECT_EQ(Utf8(value.GetStepCaption(0).text), "Off");
    EXPECT_EQ(Utf8(value.GetStepCaption(61).text), "60 (C4)");
}

TEST(ZLabelledRow, BoldRowWithoutIcon)
{
    const char* const icons[] = {"left", "right", "up", "down"};
    // Icon index -1 leaves the icon cell in place but empty, and the ampersand in the text is
    // escaped.
    EXPECT_EQ(Utf8(FormatLabelledRow("A & B", -1, true, icons)),
              "<tr padding=0 cellspaces=0 height=100%><td valign=center width=MaxStdIconSizeX fillalpha=50 "
              "padding=3><center></center></td><td valign=center><left><b>A &amp; B</td></tr>");
    EXPECT_NE(Utf8(FormatLabelledRow("x", 2, false, icons)).find("<img icon=up align=center valign=center>"),
              std::string::npos);
}

TEST(ZFileListItem, SortsInNaturalOrder)
{
    ZFileListItem item("take 2", "");
    // Digit runs compare as numbers: 2 comes before 10, though the character '2' sorts after '1'.
    EXPECT_LT(item.Compare("take 10"), 0);
    EXPECT_EQ(item.Compare("TAKE 2"), 0);
}
