#pragma once
// ZNoteGenerator: a part of a plug-in that takes the plug-in's incoming notes and plays notes of its own (the
// arpeggiator). The plug-in owns it (ZAudioPlugin::CreateArpeggiator makes it), routes incoming notes to its
// note input while it captures them, runs it once per processing sub-block after the modulation, resets it at
// every set-up, stores it in the "Arp" element and registers its parameters.

#include "library/io/xml/ZStoreContext.h"
#include "library/plugin/midi/ZMIDIProcessor.h"

#include <cstdint>

class ZAudioPluginBase;

class ZNoteGenerator
{
public:
    virtual ~ZNoteGenerator() = default;

    // Audio thread, no allocation. Whether incoming notes go to the note input now, and whether they also pass on
    // to the plug-in's own handling.
    virtual bool CapturesNotes() const = 0;
    virtual bool PassesNotesOn() const = 0;
    virtual ZMIDIProcessorBase& GetNoteInput() = 0;
    // One processing sub-block of n samples (audio thread, no allocation, no blocking lock).
    virtual void ProcessNotes(int32_t n) = 0;
    // The runtime state starts again; pending note-offs are sent first. Under the plug-in's locks.
    virtual void ResetNotes() = 0;
    // Loads or saves the settings in the context's element (the plug-in's store; may throw ZException).
    virtual void StoreNotes(ZStoreContext& context) = 0;
    // Registers the parameters in the plug-in's table with the given version floor. Control thread.
    virtual void AddNoteParameters(ZAudioPluginBase& plugin, int32_t floor) = 0;
};
