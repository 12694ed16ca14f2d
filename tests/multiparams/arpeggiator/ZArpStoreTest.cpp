// The arpeggiator's store: sparse attributes, the Rate default of a state without it, clamped integers, the
// matrices as byte blocks with their fall-backs, the banks, byte-for-byte round trips and corrupt states.
#include "library/core/containers/ZBuffer.h"
#include "library/io/xml/ZXMLNode.h"
#include "tests/multiparams/arpeggiator/ZArpTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using arptest::ArpRig;

// Saves the arpeggiator alone into a fresh "Arp" element.
void ArpSave(ZArp& arp, ZXMLNode& element)
{
    ZStoreContext context{ZStoreContext::kSaving, &element};
    arp.Store(context, true);
}

// Flags of 0, without kSaving, make the same Store call read from the element.
void ArpLoad(ZArp& arp, ZXMLNode& element)
{
    ZStoreContext context{0, &element};
    arp.Store(context, true);
}

// The length is passed explicitly, so zero bytes inside the state are kept and two chunks can be
// compared with ==.
std::string ArpChunk(ZAudioPluginAdapter& adapter)
{
    ZBuffer chunk;
    EXPECT_TRUE(adapter.SaveState(chunk));
    return std::string(reinterpret_cast<const char*>(chunk.GetData()), size_t(chunk.GetSize()));
}
}  // namespace

TEST(ZArpStore, DefaultArpeggiatorWritesNoArpElement)
{
    ArpRig rig;
    // Rate index 4 is the stored default; a fresh arpeggiator starts at 2.
    rig.Arp().Rate.GetValue().Set(4);
    ZXMLNode root(ZString("Test Gainsettings"));
    ZStoreContext save{ZStoreContext::kSaving, &root};
    rig.plugin.Store(save);
    EXPECT_EQ(root.FindSubItem(ZString("Arp")), nullptr);

    // One value moved off its default must bring back the element with that single attribute and
    // no children.
    rig.Arp().Steps.GetValue().Set(5);
    ZXMLNode again(ZString("Test Gainsettings"));
    ZStoreContext save2{ZStoreContext::kSaving, &again};
    rig.plugin.Store(save2);
    ZXMLNode* arp = again.FindSubItem(ZString("Arp"));
    ASSERT_NE(arp, nullptr);
    EXPECT_EQ(arp->GetAttributeCount(), 1);
    EXPECT_EQ(arp->GetChildCount(), 0);
}

TEST(ZArpStore, AttributesLoadClampedAndRateDefaultsToOneSixteenth)
{
    struct Case
    {
        const char* key;
        int32_t stored;
        int32_t expected;
    };
    // Each key gets one value below its range and one above, which must land on the nearest end:
    // Steps 0 becomes 1 and 40 becomes 32.
    const Case cases[] = {{"Rate", -3, 0},     {"Rate", 12, 9},          {"Steps", 0, 1},
                          {"Steps", 40, 32},   {"Octaves", 0, 1},        {"Octaves", 9, 5},
                          {"Bank", 0, 1},      {"Bank", 99, 64},         {"Channel", -4, 0},
                          {"Channel", 30, 16}, {"SequenceLength", 0, 1}, {"SequenceLength", 33, 32}};
    for (const Case& c : cases)
    {
        ArpRig rig;
        ZArp& arp = rig.Arp();
        ZXMLNode element(ZString("Arp"));
        element.SetAttribute(ZXMLKey(ZString(c.key)), ZVariant(c.stored));
        ArpLoad(arp, element);
        const std::string key = c.key;
        // A key not named in this chain falls through to SequenceLength, so a new key in the cases
        // needs its own branch here.
        const int32_t value = key == "Rate"      ? arp.Rate.GetIndex()
                              : key == "Steps"   ? arp.Steps.GetCurrentValue()
                              : key == "Octaves" ? arp.Octaves.GetCurrentValue()
                              : key == "Bank"    ? arp.Bank.GetCurrentValue()
                              : key == "Channel" ? arp.Channel.GetCurrentValue()
                                                 : arp.SequenceLength.GetCurrentValue();
        EXPECT_EQ(value, c.expected) << c.key << " " << c.stored;
        // These elements carry no Rate attribute, so loading must have set it to the stored
        // default.
        if (key != "Rate")
        {
            EXPECT_EQ(arp.Rate.GetIndex(), 4) << c.key;
        }
    }
}

TEST(ZArpStore, FlagsLoadByTheirTruth)
{
    struct Case
    {
        bool present;
        int32_t value;
        bool ignoreVelocity;
    };
    // A missing flag loads as true, any nonzero number such as 7 counts as true, and only a stored
    // 0 gives false. AutoReset must follow the same rule.
    for (const Case c : {Case{false, 0, true}, Case{true, 1, true}, Case{true, 7, true}, Case{true, 0, false}})
    {
        ArpRig rig;
        ZXMLNode element(ZString("Arp"));
        if (c.present)
        {
            element.SetAttribute(ZXMLKey(ZString("IgnoreVelocity")), ZVariant(c.value));
            element.SetAttribute(ZXMLKey(ZString("AutoReset")), ZVariant(c.value));
        }
        ArpLoad(rig.Arp(), element);
        EXPECT_EQ(rig.Arp().IgnoreVelocity, c.ignoreVelocity);
        EXPECT_EQ(rig.Arp().AutoReset, c.ignoreVelocity);
    }
}

TEST(ZArpStore, EmptyOctaveColumnIsSavedAsOctaveZero)
{
    ArpRig rig;
    ZArpBank& bank = *rig.Arp().GetBank(1);
    // Clears the default cell of column 5, which leaves that column empty.
    bank.OctaveMatrix[ZArpBank::kDefaultOctaveRow * ZArpBank::kColumns + 5] = 0;
    // An extra cell in another column keeps the matrix different from the default after column 5
    // is filled again, so it is still written.
    bank.OctaveMatrix[0 * ZArpBank::kColumns + 7] = 1;
    ZXMLNode element(ZString("Arp"));
    ArpSave(rig.Arp(), element);
    // Saving changes the bank itself and not just what is written: the empty column has its
    // default cell set again.
    EXPECT_EQ(bank.OctaveMatrix[ZArpBank::kDefaultOctaveRow * ZArpBank::kColumns + 5], 1);
    ASSERT_NE(element.FindSubItem(ZString("OctaveMatrix")), nullptr);
    EXPECT_EQ(element.FindSubItem(ZString("Matrix")), nullptr);
}

TEST(ZArpStore, MatrixValuesOfOtherLengths)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    ZXMLNode element(ZString("Arp"));
    uint8_t bytes[800];
    std::fill(std::begin(bytes), std::end(bytes), uint8_t(1));
    // The four lengths test different rules. 32 bytes fill the start of the note matrix and the
    // rest reads 0. A level matrix is taken at exactly 128 bytes; at 127 or 129 it falls back to
    // its default.
    element.SubItem(ZString("Matrix")).SetValueBytes(bytes, 32, true);
    element.SubItem(ZString("VelocityMatrix")).SetValueBytes(bytes, 127, true);
    // Cleared only after the first two values are set, so the note matrix still expects 1 at index
    // 3 while the length matrix expects 0 there and differs from its default.
    bytes[3] = 0;
    element.SubItem(ZString("LengthMatrix")).SetValueBytes(bytes, 128, true);
    element.SubItem(ZString("ProbabilityMatrix")).SetValueBytes(bytes, 129, false);
    ArpLoad(arp, element);
    const ZArpBank& bank = *arp.GetBank(1);
    for (int32_t i = 0; i < 800; ++i)
        EXPECT_EQ(bank.Matrix[i], i < 32 ? 1 : 0) << i;
    EXPECT_TRUE(ZArpBank::IsDefaultLevelMatrix(bank.VelocityMatrix));
    EXPECT_FALSE(ZArpBank::IsDefaultLevelMatrix(bank.LengthMatrix));
    EXPECT_EQ(bank.LengthMatrix[3], 0);
    // The index is 72, a byte that was left at 1.
    EXPECT_EQ(bank.LengthMatrix[200 % 128], 1);
    EXPECT_TRUE(ZArpBank::IsDefaultLevelMatrix(bank.ProbabilityMatrix));
    EXPECT_TRUE(bank.IsDefaultOctaveMatrix());
}

TEST(ZArpStore, BanksInUseAreRecreated)
{
    ArpRig a;
    ZArp& arp = a.Arp();
    // Bank 3 has content, while bank 64 merely exists. Both must be saved, the latter as an
    // element without children.
    arp.EnsureBank(3).Matrix[5] = 1;
    arp.EnsureBank(64);
    arp.Bank.GetValue().Set(3);
    ZXMLNode element(ZString("Arp"));
    ArpSave(arp, element);
    EXPECT_NE(element.FindSubItem(ZString("Bank3")), nullptr);
    ASSERT_NE(element.FindSubItem(ZString("Bank64")), nullptr);
    EXPECT_EQ(element.FindSubItem(ZString("Bank64"))->GetChildCount(), 0);

    ArpRig b;
    ZArp& other = b.Arp();
    // These banks exist only in the target. Loading must remove them, so the result is the saved
    // set and not a mix of both.
    other.EnsureBank(2);
    other.EnsureBank(5);
    ArpLoad(other, element);
    for (int32_t k = 1; k <= ZArp::kBankCount; ++k)
        EXPECT_EQ(other.HasBank(k), k == 1 || k == 3 || k == 64) << k;
    EXPECT_EQ(other.GetBank(3)->Matrix[5], 1);
    // EnsureBank makes bank 2 anew here, and it must start with the default notes.
    EXPECT_TRUE(other.EnsureBank(2).IsDefaultNoteMatrix());
}

TEST(ZArpStore, StateRoundTripsByteForByteAndCorruptStatesLeaveItIntact)
{
    ArpRig a;
    ZArp& arp = a.Arp();
    // Moves parameters, plain flags, the first bank and an extra bank, so the round trip covers
    // each kind of stored data.
    arp.Enabled.SetNormalized(1.0);
    arp.Steps.GetValue().Set(13);
    arp.Rate.GetValue().Set(7);
    arp.Octaves.GetValue().Set(3);
    arp.NoteLength.GetValue().Set(0.37);
    arp.Shuffle.GetValue().Set(1.5);
    arp.SequenceLength.GetValue().Set(9);
    arp.Channel.GetValue().Set(6);
    arp.Tempo.GetValue().Set(97.5);
    arp.Hold.SetNormalized(1.0);
    arp.Monophonic = true;
    arp.IgnoreVelocity = false;
    arp.NoteLength8 = true;
    arp.AutoReset = false;
    arptest::SetRow(*arp.GetBank(1), 22);
    arp.EnsureBank(17).VelocityMatrix[40] = 1;
    const std::string chunk = ArpChunk(a.adapter);

    ArpRig b;
    ASSERT_TRUE(b.adapter.LoadState(reinterpret_cast<const uint8_t*>(chunk.data()), int64_t(chunk.size())));
    ZArp& loaded = b.Arp();
    EXPECT_TRUE(loaded.Enabled.GetState());
    EXPECT_EQ(loaded.Steps.GetCurrentValue(), 13);
    EXPECT_EQ(loaded.Rate.GetIndex(), 7);
    EXPECT_NEAR(loaded.Tempo.GetCurrentValue(), 97.5, 1e-12);
    EXPECT_NEAR(loaded.Shuffle.GetCurrentValue(), 1.5, 1e-12);
    EXPECT_FALSE(loaded.AutoReset);
    EXPECT_TRUE(loaded.HasBank(17));
    // Equal bytes also cover the values not checked one by one above.
    EXPECT_EQ(ArpChunk(b.adapter), chunk);

    // Half the state and its first seven bytes must both be refused with an error text. They are
    // loaded into the rig that already holds a good state.
    for (size_t cut : {chunk.size() / 2, size_t(7)})
    {
        EXPECT_FALSE(b.adapter.LoadState(reinterpret_cast<const uint8_t*>(chunk.data()), int64_t(cut)));
        EXPECT_FALSE(b.adapter.GetLastErrorText().IsEmpty());
    }
    const uint8_t garbage[] = {'<', 'x', 'm', 'l', 0, 1, 2};
    EXPECT_FALSE(b.adapter.LoadState(garbage, int64_t(sizeof(garbage))));
    // After three refused loads the earlier state must still be there, first by two samples of it
    // and then by its full bytes.
    EXPECT_EQ(loaded.Steps.GetCurrentValue(), 13);
    EXPECT_TRUE(loaded.HasBank(17));
    EXPECT_EQ(ArpChunk(b.adapter), chunk);
}
