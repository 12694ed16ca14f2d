/*
 * Feeds keys and a transport into the plug-in and collects what comes out at two places. Note
 * queues a message for the coming block; Run then fills in the transport, notes the block's first
 * frame and processes the audio. During that call the arpeggiator's MIDI reaches the adapter's
 * list, and the notes heard inside the plug-in reach the receiver's. The frame counter carries on
 * from one Run to the next, so recorded frames are absolute over the life of a rig.
 */
#pragma once
// A plug-in with an arpeggiator behind an adapter that records the MIDI it sends (with absolute frames) and a
// receiver listening to the plug-in's notes, driven block by block at 48 kHz with a chosen transport.
#include "library/multiparams/arpeggiator/ZArp.h"
#include "tests/plugin/ZPluginTestSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace arptest
{
// Both recorders fill this by position, so the order of the fields matters. The receiver has no
// frame or velocity to give and leaves them 0.
struct SentNote
{
    int64_t frame = 0;
    uint8_t status = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;
    bool IsOn() const { return (status & 0xF0) == 0x90; }
};

class ArpPlugin : public testsupport::GainPlugin
{
public:
    ArpPlugin() { GetClassSettings().arpeggiator = true; }
    std::unique_ptr<ZNoteGenerator> CreateArpeggiator() override { return std::make_unique<ZArp>(*this); }
    // The cast holds because CreateArpeggiator above makes nothing but a ZArp.
    ZArp& Arp() { return static_cast<ZArp&>(*GetArpeggiator()); }
};

class RecordingAdapter : public ZAudioPluginAdapter
{
public:
    explicit RecordingAdapter(ZAudioPlugin& plugin) : ZAudioPluginAdapter(plugin) { sent.reserve(1 << 16); }
    void BeginEdit(int32_t) override {}
    int32_t SetParameterAutomated(int32_t, double) override { return 1; }
    void EndEdit(int32_t) override {}
    void GenerateMIDIEvent(int32_t offset, const uint8_t bytes[4]) override
    {
        // Drops messages once the reserved space is full, because growing the list would allocate
        // on the audio path. A test that sends more than 65536 messages needs a larger reserve.
        if (sent.size() < sent.capacity())
            sent.push_back({blockStart + offset, bytes[0], bytes[1], bytes[2]});
    }
    // Run sets this before each block: an offset of 368 in the block starting at 5632 is recorded
    // as frame 6000.
    int64_t blockStart = 0;
    std::vector<SentNote> sent;
};

// Counts the notes that reach the plug-in's receivers.
class Receiver : public ZMIDIProcessorBase
{
public:
    Receiver() { notes.reserve(1 << 16); }
    void ProcessNote(ZMIDINoteMessage& message) override
    {
        // Any kind other than a note-on is recorded as a note-off.
        if (notes.size() < notes.capacity())
            notes.push_back({0, uint8_t((message.kind == ZMIDINoteMessage::kNoteOn ? 0x90 : 0x80) | message.channel),
                             message.note, 0});
    }
    std::vector<SentNote> notes;
};

struct ArpRig
{
    // The rate, channel counts and block size must be known before the processing setup is
    // applied.
    explicit ArpRig(double rate = 48000) : adapter(plugin)
    {
        plugin.Initialize();
        adapter.SetHostChannelCounts(2, 2);
        adapter.SetSampleRate(rate);
        adapter.SetMaxBlockSize(4096);
        adapter.ApplyProcessingSetup(false);
        plugin.GetMIDIProcessor().AddListener(&receiver);
        in.assign(2, std::vector<float>(4096, 0.0f));
        out.assign(2, std::vector<float>(4096, 0.0f));
        // Input that keeps the plug-in awake.
        for (auto& c : in)
            for (size_t i = 0; i < c.size(); ++i)
                c[i] = (i & 1) != 0 ? 0.01f : -0.01f;
    }
    ~ArpRig() { plugin.GetMIDIProcessor().RemoveListener(&receiver); }

    ZArp& Arp() { return plugin.Arp(); }

    // The host plays from frame 0 at the tempo (position in quarter notes at each block start).
    void Play(double bpm)
    {
        playing = true;
        tempo = bpm;
    }
    void Note(int32_t offset, uint8_t note, bool on, uint8_t channel = 0, uint8_t velocity = 100)
    {
        // The offset counts from the start of the next block processed, so notes are queued before
        // the Run that should play them.
        const uint8_t bytes[4] = {uint8_t((on ? 0x90 : 0x80) | channel), note, velocity, 0};
        plugin.ScheduleMIDIEvent(offset, bytes);
    }
    // Runs total frames in blocks of the given size.
    void Run(int64_t total, int32_t block)
    {
        float* ip[2] = {in[0].data(), in[1].data()};
        float* op[2] = {out[0].data(), out[1].data()};
        for (int64_t done = 0; done < total; done += block)
        {
            // The last block may be shorter: 6100 frames in blocks of 512 make eleven full blocks
            // and one of 468.
            const int32_t n = int32_t(std::min<int64_t>(block, total - done));
            ZPluginTransport& t = adapter.GetTransport();
            t = ZPluginTransport();
            t.tempo = tempo;
            if (playing)
            {
                t.flags = ZPluginTransport::kPlaying;
                // At 120 bpm, frame 24000 gives 24000 * 120 / 2880000 = 1.0, one quarter note.
                t.position = double(frame) * tempo / (60.0 * 48000.0);
                t.samplePosition = frame;
            }
            adapter.blockStart = frame;
            adapter.ProcessAudio(ip, op, n);
            frame += n;
        }
    }
    std::vector<SentNote> NoteOns() const
    {
        std::vector<SentNote> r;
        for (const SentNote& s : adapter.sent)
            if (s.IsOn())
                r.push_back(s);
        return r;
    }
    // Every note-on has its note-off sent (per channel and pitch, counted).
    bool Balanced() const
    {
        // Sums note-ons and note-offs; only the totals are compared, not their order.
        int32_t open[16][128] = {};
        for (const SentNote& s : adapter.sent)
            open[s.status & 15][s.note] += s.IsOn() ? 1 : -1;
        for (auto& row : open)
            for (int32_t v : row)
                if (v != 0)
                    return false;
        return true;
    }

    // Declared before the adapter, which keeps a reference to it, so it is built first and
    // destroyed last.
    ArpPlugin plugin;
    RecordingAdapter adapter;
    Receiver receiver;
    std::vector<std::vector<float>> in;
    std::vector<std::vector<float>> out;
    int64_t frame = 0;
    bool playing = false;
    double tempo = 120;
};

// Clears the whole matrix first, so the given row is the only one left active, on every column.
inline void SetRow(ZArpBank& bank, int32_t row)
{
    std::fill(std::begin(bank.Matrix), std::end(bank.Matrix), uint8_t(0));
    std::fill(bank.Matrix + row * ZArpBank::kColumns, bank.Matrix + (row + 1) * ZArpBank::kColumns, uint8_t(1));
}
}  // namespace arptest
