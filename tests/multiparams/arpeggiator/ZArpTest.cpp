// The arpeggiator: its parameters, the step grid at 120 bpm and 48 kHz, the orders of the generator rows, the
// octave, velocity, length and probability matrices, channel mapping, hold, resets and the bounded queue of
// note-offs, the try-locked emission and the audio path.
#include "library/core/threads/ZLock.h"
#include "tests/multiparams/arpeggiator/ZArpTestSupport.h"
#include "tests/support/ZRealtimeProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
using arptest::ArpRig;
using arptest::SentNote;

// Returns at most the first count pitches. When fewer notes were sent the result is shorter, so a
// comparison with an expected list fails on its size instead of reading past the end.
std::vector<int32_t> ArpPitches(const std::vector<SentNote>& ons, size_t count)
{
    std::vector<int32_t> r;
    for (size_t i = 0; i < ons.size() && i < count; ++i)
        r.push_back(ons[i].note);
    return r;
}
}  // namespace

// Pins the state of an arpeggiator that has not been touched. The other tests set only what they
// need to differ and lean on these values for the rest, for instance on one octave, no shuffle and
// bank 1 with its default matrices, so a changed default can shift their expected notes too.
TEST(ZArp, FreshArpeggiatorHasThePartsDefaults)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    EXPECT_FALSE(arp.Enabled.GetState());
    EXPECT_EQ(arp.Steps.GetCurrentValue(), 8);
    EXPECT_EQ(arp.Rate.GetIndex(), 2);
    EXPECT_EQ(arp.Octaves.GetCurrentValue(), 1);
    EXPECT_DOUBLE_EQ(arp.NoteLength.GetCurrentValue(), 1.0);
    EXPECT_DOUBLE_EQ(arp.Shuffle.GetCurrentValue(), 0.0);
    EXPECT_EQ(arp.SequenceLength.GetCurrentValue(), 32);
    EXPECT_EQ(arp.Bank.GetCurrentValue(), 1);
    EXPECT_EQ(arp.Channel.GetValueText(), ZString("Off"));
    EXPECT_EQ(arp.Tempo.GetValueText(), ZString("Off"));
    EXPECT_EQ(arp.Tempo.NormalizedToText(0.0), ZString("Off"));
    // The stored value is changed only after both "Off" checks: GetValueText formats what the
    // parameter currently holds, while NormalizedToText formats the position it is handed.
    arp.Tempo.GetValue().Set(120);
    // The value object's "{0} bpm" as the formatter writes a double.
    EXPECT_EQ(arp.Tempo.GetValueText(), ZString("120.0000 bpm"));
    EXPECT_FALSE(arp.Hold.GetState());
    EXPECT_TRUE(arp.HasBank(1));
    EXPECT_FALSE(arp.HasBank(2));
    EXPECT_TRUE(arp.GetBank(1)->IsDefaultNoteMatrix());
    EXPECT_TRUE(arp.GetBank(1)->IsDefaultOctaveMatrix());
    // ResetRestartsTheRandomRow expects the same number after a reset, so a different starting
    // state has to be changed in both tests.
    EXPECT_EQ(arp.GetGeneratorState(), 235342u);
    EXPECT_EQ(arp.GetObjectName(), ZString("ARP"));
    // Registered under "Arpeggiator", Channel before Bank.
    EXPECT_GE(rig.plugin.FindParameterIndex(ZString("Arpeggiator - Enabled")), 0);
    EXPECT_LT(rig.plugin.FindParameterIndex(ZString("Arpeggiator - Channel")),
              rig.plugin.FindParameterIndex(ZString("Arpeggiator - Bank")));
    EXPECT_FALSE(arp.Bank.HasFlag(ZParameter::kFlagHostVisible));
    EXPECT_EQ(arp.Bank.GetNameLengthLimit(), 140300);
    EXPECT_EQ(arp.Channel.GetNameLengthLimit(), 140000);
}

// A quarter note at 120 bpm lasts 24000 samples at 48 kHz, so a sixteenth lasts 6000 and the 48000
// frames have room for eight steps. The same performance is repeated with three block sizes, and
// the note-on frames of the later runs are compared with those of the first.
TEST(ZArp, StepsAtOneSixteenthAndOneHundredTwentyBpm)
{
    // Bank 1 at its defaults plays "up" on every step: 60 and 64 alternate every 6000 samples, each note-off
    // 5998 samples after its note-on, whatever the host's block size.
    std::vector<SentNote> first;
    // None of these sizes divides 6000 (512 leaves 368 over), so steps fall at changing offsets
    // inside a block. 4096 is also the largest block the rig prepares its adapter and buffers for.
    for (int32_t block : {512, 37, 4096})
    {
        ArpRig rig;
        rig.Arp().Rate.GetValue().Set(4);
        rig.Arp().Enabled.SetNormalized(1.0);
        rig.Play(120);
        rig.Note(0, 60, true);
        rig.Note(0, 64, true);
        rig.Run(48000, block);
        const std::vector<SentNote> ons = rig.NoteOns();
        ASSERT_GE(ons.size(), 7u) << block;
        for (size_t i = 1; i < ons.size(); ++i)
        {
            EXPECT_EQ(ons[i].frame - ons[i - 1].frame, 6000) << block << " " << i;
            EXPECT_EQ(ons[i].note, i % 2 == 0 ? 60 : 64);
            EXPECT_EQ(ons[i].velocity, 127);
        }
        // Looks forward from a note-on for the note-off of the same pitch exactly 5998 frames
        // later. Note-ons whose note-off would be due at frame 48000 or later are skipped because
        // the run ends first: one at 42000 is due at 47998 and is still checked.
        for (size_t i = 0; i + 1 < rig.adapter.sent.size(); ++i)
            if (rig.adapter.sent[i].IsOn() && rig.adapter.sent[i].frame + 5998 < 48000)
            {
                bool found = false;
                for (size_t j = i + 1; j < rig.adapter.sent.size() && !found; ++j)
                    found = !rig.adapter.sent[j].IsOn() && rig.adapter.sent[j].note == rig.adapter.sent[i].note &&
                            rig.adapter.sent[j].frame == rig.adapter.sent[i].frame + 5998;
                EXPECT_TRUE(found) << block << " " << i;
            }
        // The internal receivers hear the generated notes, not the held ones (Channel "Off").
        size_t heard = 0;
        // The low four bits of the status are the channel, so they are masked off before the
        // comparison. If the two held notes reached the receiver as well, this count would exceed
        // the number of generated note-ons.
        for (const SentNote& s : rig.receiver.notes)
            heard += (s.status & 0xF0) == 0x90 ? 1 : 0;
        EXPECT_EQ(heard, ons.size());
        if (first.empty())
            first = ons;
        else
        {
            ASSERT_EQ(ons.size(), first.size());
            for (size_t i = 0; i < ons.size(); ++i)
                EXPECT_EQ(ons[i].frame, first[i].frame);
        }
    }
}

TEST(ZArp, OversamplingMapsTheNoteOffsetsBackToTheHostsFrames)
{
    // The arpeggiator steps at the processing rate; its notes reach the host at host frames: a note every
    // 6000 frames on the host's grid (the host's position reaches the plug-in moved back by the reported
    // latency, as its audio is), each note-off 5998 .. 6000 frames after its note-on, for factors that divide
    // the step and ones that do not.
    for (int32_t index : {0, 2, 3, 6})
    {
        ArpRig rig;
        rig.plugin.GetOversamplingNormal().GetValue().Set(index);
        // The new oversampling index has to be followed by a processing setup. The factor asserted
        // below and the latency read after it both belong to the setup made here.
        rig.adapter.ApplyProcessingSetup(false);
        const int32_t factor = ZAudioPlugin::kFactors[index];
        ASSERT_EQ(rig.plugin.GetOversamplingFactor(), factor);
        const int64_t latency = rig.plugin.GetTotalLatency();
        rig.Arp().Rate.GetValue().Set(4);
        rig.Arp().Enabled.SetNormalized(1.0);
        rig.Play(120);
        rig.Note(0, 60, true);
        rig.Note(0, 64, true);
        rig.Run(48000, 512);
        const std::vector<SentNote> ons = rig.NoteOns();
        ASSERT_GE(ons.size(), 7u) << factor;
        for (size_t i = 1; i < ons.size(); ++i)
        {
            // Taking the latency off puts the note back on the host's grid: a note sent at latency
            // + 12002 has phase 2. The remainder keeps the sign of its dividend in C++, so a note
            // that came before the latency would show up as a negative phase and fail the first
            // check.
            const int64_t phase = (ons[i].frame - latency) % 6000;
            EXPECT_GE(phase, 0) << factor << " " << i;
            EXPECT_LE(phase, 4) << factor << " " << i;
            // The pitch is compared with the one before it, not with the parity of the index, so
            // the check holds whichever of the two notes the run begins with.
            EXPECT_EQ(ons[i].note, ons[i - 1].note == 60 ? 64 : 60) << factor << " " << i;
            // The distance between the first two notes is not held to exactly 6000; for the second
            // note the phase limits above have to do. From the third note on the spacing must be
            // exact.
            if (i >= 2)
            {
                EXPECT_EQ(ons[i].frame - ons[i - 1].frame, 6000) << factor << " " << i;
            }
        }
        for (size_t i = 0; i < rig.adapter.sent.size(); ++i)
        {
            const SentNote& on = rig.adapter.sent[i];
            // A note-off may come up to 6000 frames after its note-on, so note-ons too close to
            // the end of the run for that are left out.
            if (!on.IsOn() || on.frame + 6000 >= 48000)
                continue;
            bool found = false;
            for (size_t j = i + 1; j < rig.adapter.sent.size() && !found; ++j)
            {
                const SentNote& off = rig.adapter.sent[j];
                found =
                    !off.IsOn() && off.note == on.note && off.frame >= on.frame + 5998 && off.frame <= on.frame + 6000;
            }
            EXPECT_TRUE(found) << factor << " " << i;
        }
        // The run can stop in the middle of a note. An unmatched note-on is then accepted, but
        // only while the arpeggiator still has a note-off queued.
        EXPECT_TRUE(rig.Balanced() || rig.Arp().GetPendingCount() > 0);
    }
}

// Switches on one generator row at a time across every column and compares the pitches it sends.
// Rows 22 and 23 both go up and then down: 22 turns without repeating the end notes (65, 64 ...
// 62, 60, 62), while 23 plays them twice (65, 65 ... 60, 60). Rows 12, 0 and 14 stay on a single
// pitch.
TEST(ZArp, GeneratorRowsWalkInTheirOrders)
{
    struct Case
    {
        int32_t row;
        std::vector<int32_t> notes;
    };
    // Held 60, 62, 64, 65 (X = 4, sequence length 32).
    const Case cases[] = {
        {18, {60, 62, 64, 65, 60, 62}},
        {19, {60, 64, 62, 65, 60, 64}},
        {20, {65, 64, 62, 60, 65, 64}},
        {21, {65, 62, 64, 60, 65, 62}},
        {22, {60, 62, 64, 65, 64, 62, 60, 62}},
        {23, {60, 62, 64, 65, 65, 64, 62, 60, 60, 62}},
        {24, {60, 62, 64, 65, 60, 62}},
        {12, {60, 60, 60}},
        {0, {72, 72, 72}},
        {14, {64, 64, 64}},
    };
    for (const Case& c : cases)
    {
        ArpRig rig;
        ZArp& arp = rig.Arp();
        arp.Rate.GetValue().Set(4);
        arp.Steps.GetValue().Set(32);
        arptest::SetRow(*arp.GetBank(1), c.row);
        arp.Enabled.SetNormalized(1.0);
        for (uint8_t n : {60, 62, 64, 65})
            rig.Note(0, n, true);
        // Play is not called here, so the transport is stopped but still carries the rig's tempo
        // of 120, which keeps a step at 6000 frames. The run has room for as many steps as there
        // are expected notes, and the extra 100 frames keep the last one clear of the end.
        rig.Run(6000 * int64_t(c.notes.size()) + 100, 256);
        // Only the order of the pitches is compared, not their frames. Notes sent together in one
        // step and notes sent in successive steps look the same to this check.
        EXPECT_EQ(ArpPitches(rig.NoteOns(), c.notes.size()), c.notes) << c.row;
    }
}

// Two held notes over three octaves would make a walk of six notes: 60, 64, 72, 76, 84, 88. A
// sequence length of 5 cuts it before 88, and asking for seven notes shows that it starts again at
// 60.
TEST(ZArp, SequenceLengthLimitsTheWalk)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    arp.Rate.GetValue().Set(4);
    arp.Octaves.GetValue().Set(3);
    arp.SequenceLength.GetValue().Set(5);
    arp.Enabled.SetNormalized(1.0);
    rig.Note(0, 60, true);
    rig.Note(0, 64, true);
    rig.Run(6000 * 7 + 100, 512);
    EXPECT_EQ(ArpPitches(rig.NoteOns(), 7), (std::vector<int32_t>{60, 64, 72, 76, 84, 60, 64}));
}

TEST(ZArp, OctavesAndTheOctaveMatrix)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    arp.Rate.GetValue().Set(4);
    arp.Octaves.GetValue().Set(2);
    arp.Enabled.SetNormalized(1.0);
    rig.Note(0, 60, true);
    rig.Run(6000 * 3 + 100, 512);
    EXPECT_EQ(ArpPitches(rig.NoteOns(), 3), (std::vector<int32_t>{60, 72, 60}));

    // Row 0 (+2 octaves) too: each note sounds again 24 semitones up; above 127 nothing sounds.
    ArpRig high;
    ZArp& h = high.Arp();
    h.Rate.GetValue().Set(4);
    // The matrix is stored row after row, so its first kColumns entries are row 0. Filling just
    // these adds the upper note on every column and leaves the other rows at their defaults.
    std::fill(h.GetBank(1)->OctaveMatrix, h.GetBank(1)->OctaveMatrix + ZArpBank::kColumns, uint8_t(1));
    h.Enabled.SetNormalized(1.0);
    high.Note(0, 100, true);
    high.Run(6000 * 2 + 100, 512);
    // Within a step the raised note is sent before the plain one: 100 + 24 = 124, then 100.
    EXPECT_EQ(ArpPitches(high.NoteOns(), 4), (std::vector<int32_t>{124, 100, 124, 100}));
    const size_t before = high.NoteOns().size();
    // The old key is released and the new one pressed at the same offset, before the next run. 110
    // + 24 = 134 lies above the MIDI range, so only 110 itself may appear among the note-ons sent
    // after this point.
    high.Note(0, 100, false);
    high.Note(0, 110, true);
    high.Run(6000 * 2, 512);
    const auto ons = high.NoteOns();
    ASSERT_GT(ons.size(), before);
    for (size_t i = before; i < ons.size(); ++i)
        EXPECT_EQ(ons[i].note, 110);
}

// Full shuffle of 2.0 moves an odd step back by half a step, and 1.0 by a third. With 1.0 the
// second note comes at 6000 + 2000 = 8000 and the third is back on the grid at 12000, so the delay
// does not add up from step to step.
TEST(ZArp, ShuffleDelaysOddSteps)
{
    struct Case
    {
        double shuffle;
        int64_t late;
    };
    for (const Case c : {Case{0.0, 0}, Case{1.0, 2000}, Case{2.0, 3000}})
    {
        ArpRig rig;
        rig.Arp().Rate.GetValue().Set(4);
        rig.Arp().Shuffle.GetValue().Set(c.shuffle);
        rig.Arp().Enabled.SetNormalized(1.0);
        rig.Play(120);
        rig.Note(0, 60, true);
        rig.Run(48000, 512);
        const auto ons = rig.NoteOns();
        ASSERT_GE(ons.size(), 6u);
        // Frames are measured from the first note, so the check concerns the spacing and not where
        // the sequence began.
        const int64_t start = ons[0].frame;
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(ons[i].frame - start, int64_t(i) * 6000 + (i % 2 == 1 ? c.late : 0)) << c.shuffle << " " << i;
    }
}

TEST(ZArp, EmptyLevelColumns)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    arp.Rate.GetValue().Set(4);
    ZArpBank& bank = *arp.GetBank(1);
    std::fill(std::begin(bank.VelocityMatrix), std::end(bank.VelocityMatrix), uint8_t(0));
    std::fill(std::begin(bank.LengthMatrix), std::end(bank.LengthMatrix), uint8_t(0));
    std::fill(std::begin(bank.ProbabilityMatrix), std::end(bank.ProbabilityMatrix), uint8_t(0));
    arp.Enabled.SetNormalized(1.0);
    rig.Note(0, 60, true);
    // This is 200 steps, so one in five makes about 40 notes. The limits below are wide enough to
    // tell that rate from silence and from a note on every step.
    rig.Run(6000 * 200, 1024);
    const auto ons = rig.NoteOns();
    // One note in five sounds (seeded, so the count is exact for this run), at velocity 0 and one sample long.
    EXPECT_GT(ons.size(), 20u);
    EXPECT_LT(ons.size(), 70u);
    // A message with status 0x90 and velocity 0 counts as a note-on here because IsOn looks at the
    // status alone. With one key held the very next message must be the note-off, one frame later;
    // the last message is skipped as it has no successor.
    for (size_t i = 0; i < rig.adapter.sent.size(); ++i)
    {
        const SentNote& s = rig.adapter.sent[i];
        if (s.IsOn() && i + 1 < rig.adapter.sent.size())
        {
            EXPECT_EQ(s.velocity, 0);
            EXPECT_EQ(rig.adapter.sent[i + 1].frame, s.frame + 1);
        }
    }
}

// The parameter counts channels from 1 and the status byte from 0, so channel 5 sends 0x94 and
// 0x84. The key is played on the third channel (status 0x92), which none of the cases sends on, so
// 0x92 at the receiver can only be the input passing through. That happens for a chosen channel
// and not for "Off".
TEST(ZArp, ChannelMapping)
{
    struct Case
    {
        int32_t channel;
        uint8_t on;
        uint8_t off;
        bool passes;
    };
    for (const Case c : {Case{0, 0x90, 0x80, false}, Case{1, 0x90, 0x80, true}, Case{5, 0x94, 0x84, true}})
    {
        ArpRig rig;
        rig.Arp().Rate.GetValue().Set(4);
        rig.Arp().Channel.GetValue().Set(c.channel);
        rig.Arp().Enabled.SetNormalized(1.0);
        rig.Note(0, 60, true, 2);
        rig.Run(20000, 512);
        bool sawOn = false;
        bool sawOff = false;
        for (const SentNote& s : rig.adapter.sent)
        {
            sawOn = sawOn || s.status == c.on;
            sawOff = sawOff || s.status == c.off;
        }
        EXPECT_TRUE(sawOn && sawOff) << c.channel;
        bool inputHeard = false;
        for (const SentNote& s : rig.receiver.notes)
            inputHeard = inputHeard || s.status == 0x92;
        EXPECT_EQ(inputHeard, c.passes) << c.channel;
    }
}

// With Hold on, a press adds the key and its release changes nothing, while a second press of the
// same key takes it out again. The 13000 frames contain the steps at 0, 6000 and 12000, enough to
// show that the arpeggio goes on after the release at frame 10.
TEST(ZArp, HoldTogglesNotes)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    arp.Rate.GetValue().Set(4);
    arp.Hold.SetNormalized(1.0);
    arp.Enabled.SetNormalized(1.0);
    rig.Note(0, 60, true);
    rig.Note(10, 60, false);
    rig.Run(13000, 512);
    EXPECT_EQ(arp.GetHeldCount(60), 1);
    EXPECT_GE(rig.NoteOns().size(), 2u);
    rig.Note(0, 60, true);
    rig.Run(512, 512);
    EXPECT_EQ(arp.GetHeldCount(60), 0);
    // Counted after the block that took the key out. The following 24000 frames are four steps
    // long, so no new note may appear, and the last note-off has time to go out before the balance
    // is checked.
    const size_t count = rig.NoteOns().size();
    rig.Run(24000, 512);
    EXPECT_EQ(rig.NoteOns().size(), count);
    EXPECT_TRUE(rig.Balanced());
}

// Controller 64 is the sustain pedal in MIDI. The offsets 0, 1 and 2 matter: the pedal goes down
// after the press and before the release, so the key stays counted until the pedal comes up in the
// next block.
TEST(ZArp, SustainPedalKeepsReleasedNotes)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    arp.Enabled.SetNormalized(1.0);
    const uint8_t down[4] = {0xB0, 64, 127, 0};
    const uint8_t up[4] = {0xB0, 64, 0, 0};
    rig.Note(0, 60, true);
    rig.plugin.ScheduleMIDIEvent(1, down);
    rig.Note(2, 60, false);
    rig.Run(512, 512);
    EXPECT_EQ(arp.GetHeldCount(60), 1);
    rig.plugin.ScheduleMIDIEvent(0, up);
    rig.Run(512, 512);
    EXPECT_EQ(arp.GetHeldCount(60), 0);
}

TEST(ZArp, AllNotesOffReleasesTheHeldNotes)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    arp.Enabled.SetNormalized(1.0);
    rig.Note(0, 60, true);
    rig.Note(0, 64, true);
    rig.Run(512, 512);
    ASSERT_EQ(arp.GetHeldCount(60), 1);
    // Controller 123 is All Notes Off. A single message must clear both keys, and the long run
    // after it proves that no further step plays while the note-offs still owed are sent.
    const uint8_t allOff[4] = {0xB0, 123, 0, 0};
    rig.plugin.ScheduleMIDIEvent(0, allOff);
    rig.Run(512, 512);
    EXPECT_EQ(arp.GetHeldCount(60), 0);
    EXPECT_EQ(arp.GetHeldCount(64), 0);
    const size_t count = rig.NoteOns().size();
    rig.Run(48000, 512);
    EXPECT_EQ(rig.NoteOns().size(), count);
    EXPECT_TRUE(rig.Balanced());
}

TEST(ZArp, ResetAndDisableSendTheOwedNoteOffs)
{
    for (bool disable : {false, true})
    {
        ArpRig rig;
        ZArp& arp = rig.Arp();
        arp.Rate.GetValue().Set(4);
        arp.Enabled.SetNormalized(1.0);
        rig.Note(0, 60, true);
        rig.Run(1024, 512);
        // After 1024 frames the first note, almost a full step long, is still sounding, so exactly
        // one note-off is queued. Without this the checks after the reset or the disabling could
        // pass with nothing to send.
        ASSERT_EQ(arp.GetPendingCount(), 1);
        if (disable)
        {
            // Disabling takes effect while a block is processed, hence the extra run. In the other
            // case the processing setup has to send the note-offs by itself, with no block
            // following it.
            arp.Enabled.SetNormalized(0.0);
            rig.Run(512, 512);
        }
        else
            rig.adapter.ApplyProcessingSetup(false);
        EXPECT_EQ(arp.GetPendingCount(), 0) << disable;
        EXPECT_TRUE(rig.Balanced()) << disable;
        // The receivers heard the note-off too.
        int32_t open = 0;
        for (const SentNote& s : rig.receiver.notes)
            open += (s.status & 0xF0) == 0x90 ? 1 : -1;
        EXPECT_EQ(open, 0) << disable;
    }
}

// Row 17 draws its notes at random, so playing the same keys again after a reset must give the
// same eight pitches. That holds only if the generator state returns to its starting value.
TEST(ZArp, ResetRestartsTheRandomRow)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    arp.Rate.GetValue().Set(4);
    arptest::SetRow(*arp.GetBank(1), 17);
    arp.Octaves.GetValue().Set(3);
    arp.Enabled.SetNormalized(1.0);
    for (uint8_t n : {60, 62, 64, 65})
        rig.Note(0, n, true);
    rig.Run(6000 * 8, 512);
    const auto first = ArpPitches(rig.NoteOns(), 8);
    // Cleared before the reset, so the list afterwards holds only what the reset and the second
    // run send. Note-offs sent by the reset do no harm, because NoteOns leaves them out.
    rig.adapter.sent.clear();
    rig.adapter.ApplyProcessingSetup(false);
    EXPECT_EQ(arp.GetGeneratorState(), 235342u);
    for (uint8_t n : {60, 62, 64, 65})
        rig.Note(0, n, true);
    rig.Run(6000 * 8, 512);
    EXPECT_EQ(ArpPitches(rig.NoteOns(), 8), first);
}

// Fills the queue on purpose: 128 keys, five octaves, the octave matrix switched on everywhere,
// long notes and very short steps make note-offs pile up faster than they fall due. A note-on that
// finds no room for its note-off must not be sent at all, which is why the balance still comes out
// even at the end.
TEST(ZArp, FullQueueDropsNoteOnsNeverNoteOffs)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    arp.Rate.GetValue().Set(9);
    arp.Tempo.GetValue().Set(3200);
    arp.NoteLength8 = true;
    arp.Octaves.GetValue().Set(5);
    ZArpBank& bank = *arp.GetBank(1);
    arptest::SetRow(bank, 24);
    std::fill(std::begin(bank.OctaveMatrix), std::end(bank.OctaveMatrix), uint8_t(1));
    arp.Enabled.SetNormalized(1.0);
    for (int32_t n = 0; n < 128; ++n)
        rig.Note(0, uint8_t(n), true);
    rig.Run(2048, 256);
    EXPECT_LE(arp.GetPendingCount(), ZArp::kPendingCapacity);
    // Shows that the queue really came close to its capacity. Without this lower bound the limit
    // above would also pass with an almost empty queue.
    EXPECT_GT(arp.GetPendingCount(), ZArp::kPendingCapacity - 700);
    arp.Enabled.SetNormalized(0.0);
    rig.Run(256, 256);
    EXPECT_EQ(arp.GetPendingCount(), 0);
    EXPECT_TRUE(rig.Balanced());
}

// Runs one step normally, then calls Process while another thread holds the block lock. Nothing
// may be sent and the step position must not move, so that the step is played late and not lost
// once the lock is free.
TEST(ZArp, ABusyLockHoldsTheStepForTheNextBlock)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    arp.Rate.GetValue().Set(4);
    arp.Enabled.SetNormalized(1.0);
    rig.Note(0, 60, true);
    rig.Note(0, 64, true);
    rig.Run(512, 512);
    const size_t before = rig.adapter.sent.size();
    const double next = arp.GetNextStepTime();
    const int32_t index = arp.GetStepIndex();

    ZLock& lock = rig.plugin.GetBlockLock();
    // Stage 0 means not started, 1 that the lock is held, 2 that it may be released. Both waiting
    // loops are bounded, so a missed hand-over ends in a failed check and not in an endless wait.
    std::atomic<int32_t> stage{0};
    std::thread holder(
        [&]
        {
            lock.Lock(kLockWait | kLockExclusive);
            stage.store(1);
            for (int32_t i = 0; i < 200000000 && stage.load() != 2; ++i)
                std::this_thread::yield();
            lock.Unlock(kLockExclusive);
        });
    for (int32_t i = 0; i < 200000000 && stage.load() != 1; ++i)
        std::this_thread::yield();
    ASSERT_EQ(stage.load(), 1);
    // Far enough for the next step: nothing of it goes out while the lock is taken elsewhere.
    arp.Process(12000);
    EXPECT_EQ(rig.adapter.sent.size(), before);
    EXPECT_EQ(arp.GetNextStepTime(), next);
    EXPECT_EQ(arp.GetStepIndex(), index);
    stage.store(2);
    holder.join();
    // The lock is free again, so the step held back comes out now. A note-off may be sent ahead of
    // it, so the search below skips to the first note-on. It must be 64, the note after the 60 of
    // the first block; 60 would mean that a step was skipped or repeated.
    arp.Process(512);
    ASSERT_GT(rig.adapter.sent.size(), before);
    size_t firstOn = before;
    while (firstOn < rig.adapter.sent.size() && !rig.adapter.sent[firstOn].IsOn())
        ++firstOn;
    ASSERT_LT(firstOn, rig.adapter.sent.size());
    EXPECT_EQ(rig.adapter.sent[firstOn].note, 64);
    EXPECT_NE(arp.GetStepIndex(), index);
}

// Measures 40 blocks under a heavy load. Selecting bank 7, editing it, pressing the keys and
// running one block with them come first, so that only steady playing and the change to bank 12
// fall inside the measured part.
TEST(ZArp, FastestRateOnTheAudioPathAllocatesNothing)
{
    ArpRig rig;
    ZArp& arp = rig.Arp();
    arp.Rate.GetValue().Set(9);
    arp.Tempo.GetValue().Set(3200);
    arp.Octaves.GetValue().Set(5);
    arp.Bank.GetValue().Set(7);
    arp.Enabled.SetNormalized(1.0);
    rig.Run(512, 512);
    ZArpBank& bank = *arp.GetBank(7);
    // Switches on every generator row, but in column 3 only, so one step of the pattern carries
    // the whole load.
    for (int32_t row = 0; row < ZArpBank::kNoteRows; ++row)
        bank.Matrix[row * ZArpBank::kColumns + 3] = 1;
    std::fill(std::begin(bank.OctaveMatrix), std::end(bank.OctaveMatrix), uint8_t(1));
    for (int32_t n = 20; n < 100; n += 3)
        rig.Note(0, uint8_t(n), true);
    rig.Run(512, 512);
    const auto counts = testsupport::CountRealtimeViolations(
        [&]
        {
            // Nothing in this loop may allocate on the test's side either: Run uses arrays on the
            // stack, and both recorders write into memory reserved beforehand. NoteOns builds a
            // vector and is therefore called only after the measurement.
            for (int32_t k = 0; k < 40; ++k)
            {
                if (k == 20)
                    arp.Bank.GetValue().Set(12);  // a bank first selected on the audio thread
                rig.Run(512, 512);
            }
        });
    EXPECT_TRUE(counts.Clean()) << counts;
    EXPECT_GT(rig.NoteOns().size(), 100u);
    EXPECT_TRUE(arp.HasBank(12));
}
