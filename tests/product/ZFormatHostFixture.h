#pragma once
// One instance of the product behind its VST 2 or VST 3 entry points, processing as a host runs it: the host's
// own changes of a value (from a control of its own, or automation handed over on its audio thread), the values it
// reads back, the calls the plug-in made to it (edits and notices) and the editor embedded in its window, for the
// tests of the editor inside a host.
#include <cstdint>
#include <memory>
#include <vector>

class CustomPlugin;

namespace formathost
{
// One call the plug-in made to its host: an edit of a row (or hostrender::kBypass), or a notice.
struct HostCall
{
    enum Kind
    {
        Begin,
        Perform,
        End,
        ParameterValuesChanged,  // VST 3 restart flag; VST 2 audioMasterUpdateDisplay
        LatencyChanged,  // VST 3 restart flag; VST 2 audioMasterIOChanged
    };
    Kind kind;
    int32_t row = 0;
    double value = 0.0;
};

enum class Format
{
    Vst2,
    Vst3
};

class FormatHost
{
public:
    virtual ~FormatHost() = default;
    virtual CustomPlugin& Plugin() = 0;
    // The value the host reads back for a row.
    virtual double HostValue(int32_t row) = 0;
    // A value the host sets from a control of its own, not a plug-in's edit (VST 3: its controller's copy, then
    // the next block).
    virtual void HostSets(int32_t row, double value) = 0;
    // A host change of a row, handed over on the host's audio thread between two blocks (VST 3: a point inside
    // the block).
    virtual void SetFromAudioThread(int32_t row, double value) = 0;
    // The editor embedded in the host's X window as the format's hosts do it: VST 2 effEditOpen, effEditIdle and
    // effEditClose; VST 3 the view attached with a frame whose run loop the host serves, then removed.
    virtual bool OpenEditor(uint64_t parentWindow) = 0;
    virtual void ServeEditor() = 0;
    virtual void CloseEditor() = 0;
    // What the editor holds registered on the host's run loop: VST 3 timers and descriptors (VST 2 has none).
    virtual int32_t GetRunLoopRegistrations() { return 0; }
    std::vector<HostCall> calls;
};

// At 48 kHz in blocks of 256, started. One VST 2 host at a time records its calls.
std::unique_ptr<FormatHost> MakeFormatHost(Format format);
}  // namespace formathost
