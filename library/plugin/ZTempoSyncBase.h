#pragma once
// The base of everything that can run in step with the host's tempo (a modulator's rate, a signal generator's
// note length): the "Synchronization" panel header with its on/off switch, and the length the derived class
// computes in beats of the host tempo.

#include "library/core/threads/ZEvent.h"
#include "library/core/threads/ZWatchList.h"
#include "library/params/parameters/ZStandardParameters.h"

class ZAudioPluginRoot;

class ZTempoSyncBase : public ZWatchList
{
public:
    ZTempoSyncBase() = default;
    ~ZTempoSyncBase() override = default;

    // Recomputes the sync length from the derived class's note value and factors.
    virtual void UpdateLength() = 0;
    // One of the derived class's values, or 0 while its option is off.
    virtual double GetSyncValue() const = 0;

    // Defines the panel switch as a parameter of plugin: "Synchronization" [+ " " + suffix], key "sync" + suffix,
    // short name "Sync", colour 0xFF4F6C7F, off. Control thread, before the plug-in builds its parameter list.
    void DefinePanel(ZAudioPluginRoot* plugin);

    void SetSuffix(const ZString& suffix) { suffix_ = suffix; }
    const ZString& GetSuffix() const { return suffix_; }
    double GetSyncLength() const { return syncLength_; }
    ZPanelParameter& GetPanel() { return panel_; }
    const ZPanelParameter& GetPanel() const { return panel_; }
    ZEvent24& GetChangeEvent() { return changeEvent_; }

protected:
    double syncLength_ = -1.0;

private:
    // The panel header; its short name is set here.
    class Panel : public ZPanelParameter
    {
    public:
        void SetShortText(const ZString& text) { shortName_ = ZTinyString(text); }
    };

    Panel panel_;
    ZString suffix_;
    ZEvent24 changeEvent_;
};
