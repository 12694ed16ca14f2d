#pragma once
// A plug-in as the render host drives it, whatever its format: identity, parameters with their texts, set-up,
// block processing with MIDI in and out, latency, tail and state. The VST 2 implementation loads a module
// through its exported entry as a DAW does; other formats add their own implementation behind this interface.
//
// One thread drives an instance, except that Process may run on an audio thread of the host's beside the editor's
// calls on its GUI thread, as in a DAW (the editor mode playing through the open editor); nothing else here is
// for concurrent use.

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A rate as the host's messages name it: "44100 Hz".
inline std::string RateText(double sampleRate) { return std::to_string(std::llround(sampleRate)) + " Hz"; }

struct ZHostedMidiEvent
{
    int32_t offset = 0;  // frame in the block
    uint8_t bytes[4] = {0, 0, 0, 0};
};

class ZHostedPlugin
{
public:
    virtual ~ZHostedPlugin() = default;

    virtual std::string GetFormat() const = 0;
    virtual std::string GetName() = 0;
    virtual std::string GetVendor() = 0;
    // The four-character id, printable characters only.
    virtual std::string GetUniqueId() = 0;
    // "reverb", "effect", "instrument", ... or "unknown".
    virtual std::string GetCategory() = 0;
    virtual int32_t GetInputCount() = 0;
    virtual int32_t GetOutputCount() = 0;

    virtual int32_t GetParameterCount() = 0;
    virtual std::string GetParameterName(int32_t index) = 0;
    virtual std::string GetParameterDisplay(int32_t index) = 0;
    virtual std::string GetParameterLabel(int32_t index) = 0;
    virtual float GetParameter(int32_t index) = 0;
    virtual void SetParameter(int32_t index, float value) = 0;
    // Whether the format carries parameter changes at frames inside a block (VST 3). Without, a host cuts its
    // block where a change falls and sets the value before the piece that starts there.
    virtual bool TakesParameterOffsets() const { return false; }
    // Automation for the next Process: the parameter steps from `from` to `to` at a frame of the block. Only
    // called when TakesParameterOffsets.
    virtual void QueueParameterStep(int32_t, int32_t, float, float) {}
    // On the host's GUI thread: a value its automation has handed the processing (SetParameter or a step in a
    // block), told to the side of the plug-in that shows it, as a DAW keeps a VST 3 controller in step. Formats
    // with one object for both (VST 2, AAX) need nothing.
    virtual void ShowAutomatedValue(int32_t, float) {}
    // The normalised value of a text as the plug-in shows its values ("2.5 s", "-6 dB", "Room"); false when the
    // text names none. This implementation asks the plug-in's own texts: the value whose text matches (letter case
    // and blanks aside), else the one whose number lies nearest among the texts with the same unit. Formats whose
    // plug-ins read texts themselves ask them first.
    virtual bool ParameterFromText(int32_t index, const std::string& text, float& normalised);

    // Rate and longest block, then processing starts (offline tells the plug-in it renders faster than real time).
    virtual void Start(double sampleRate, int32_t maxBlock, bool offline) = 0;
    virtual void Stop() = 0;
    // n frames of GetInputCount() inputs and GetOutputCount() outputs; the events belong to this block.
    virtual void Process(float* const* inputs, float* const* outputs, int32_t n,
                         const std::vector<ZHostedMidiEvent>& events) = 0;
    // The MIDI the plug-in sent during the last Process.
    virtual const std::vector<ZHostedMidiEvent>& GetMidiOutput() const = 0;

    virtual int32_t GetLatency() = 0;
    // The tail the plug-in reports in frames: kTailNotReported, kTailNone, kTailEndless or a frame count.
    static constexpr int64_t kTailNotReported = 0;
    static constexpr int64_t kTailNone = -1;
    static constexpr int64_t kTailEndless = -2;
    virtual int64_t GetTailFrames() = 0;

    // The plug-in's state as its format carries it (empty when it has none); SetState answers whether it took it.
    virtual std::vector<uint8_t> GetState() = 0;
    virtual bool SetState(const std::vector<uint8_t>& state) = 0;

    // ---- Programs, as a DAW's program list shows them (formats without programs offer none) ----
    virtual int32_t GetProgramCount() { return 0; }
    virtual std::string GetProgramName(int32_t /*index*/) { return std::string(); }
    // Chooses a program as the host's list does (VST 2 effSetProgram; VST 3 the program change parameter through
    // the controller and the next block); false when the format or the index offers none.
    virtual bool SetProgram(int32_t /*index*/) { return false; }

    // ---- The editor, as a DAW shows it (the host's GUI thread; formats without one answer false) ----
    // The size the plug-in reports before its editor opens.
    virtual bool GetEditorSize(int32_t& /*width*/, int32_t& /*height*/) { return false; }
    // Embeds the editor in the host's X window.
    virtual bool OpenEditor(uint64_t /*parentWindow*/) { return false; }
    // One round of the host's loop for the editor, waiting up to maxWaitMs (VST 2: effEditIdle; VST 3: the run
    // loop the plug-in registered its handlers on).
    virtual void ServeEditor(int32_t maxWaitMs) { (void)maxWaitMs; }
    virtual void CloseEditor() {}
    // A key the host hands the editor: true when the editor used it.
    virtual bool SendEditorKey(int32_t /*character*/, int32_t /*vstVirtualKey*/) { return false; }
    // The host parameter a host's parameter finder gets at a point of the editor: -1 for none, -2 when the format
    // offers no finder (VST 3's IParameterFinder on the view).
    virtual int32_t FindEditorParameter(int32_t /*x*/, int32_t /*y*/) { return -2; }
    // What resizes the host's window that holds the editor, as a DAW's window follows the plug-in's request.
    void SetEditorWindowResizer(std::function<void(int32_t width, int32_t height)> resizer)
    {
        resizer_ = std::move(resizer);
    }
    // The size the plug-in asked its host window to take (0 x 0 when it never asked).
    virtual void GetRequestedEditorSize(int32_t& width, int32_t& height)
    {
        width = 0;
        height = 0;
    }
    // The edits the editor sent to the host since the last call: 'b' begin, 'p' perform (with the value), 'e' end,
    // and 'l' a latency change the plug-in reported (with the latency the host then reads).
    struct Edit
    {
        char kind;
        int32_t index;
        double value;
    };
    std::vector<Edit> TakeEdits()
    {
        std::vector<Edit> taken;
        taken.swap(edits_);
        return taken;
    }

protected:
    void ResizeEditorWindow(int32_t width, int32_t height)
    {
        if (resizer_ && width > 0 && height > 0)
            resizer_(width, height);
    }

    std::vector<Edit> edits_;

private:
    std::function<void(int32_t, int32_t)> resizer_;
};

// Loads the plug-in: an AAX module ("aax:" and the path), a VST 3 bundle (a path ending in ".vst3") or a VST 2
// shared object. Throws ZException with
// the reason when it cannot.
std::unique_ptr<ZHostedPlugin> OpenHostedPlugin(const std::string& path);
