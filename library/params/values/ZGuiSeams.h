#pragma once
// What the value and parameter classes ask of the editor, as small interfaces: the GUI runtime's
// controls, captions and popup editors implement them in the layers above. Nothing here draws.

#include "library/core/strings/ZString.h"

#include <cstdint>
#include <memory>
#include <utility>

class ZBoundValue;

// What the model sees of a control that shows a parameter or edits a value: the editor's binding between a
// control and its parameter implements it (the control itself is the GUI's ZParameterControl).
class ZParameterView
{
public:
    virtual ~ZParameterView() = default;
    // Enables or disables the control (repaints; moves the focus away when disabling). GUI thread.
    virtual void SetEnabled(bool enabled) = 0;
    // Shows or hides the control; returns the control's relayout result. GUI thread.
    virtual int32_t SetVisible(bool visible) = 0;
    // The on/off state of a switch-like control, written without repainting (panel headers).
    virtual void SetOnState(bool on) = 0;
    // The enabled bit of the control's flags, written without repainting (panel headers).
    virtual void SetEnabledBit(bool enabled) = 0;
};

// The model's link to a control that shows it: a parameter's control, a multiparameter's linked controls. The
// control keeps the handle as a member, so that the model forgets the control when the control dies; the model
// outlives its controls (an editor closes before its plug-in goes). Move-only. GUI thread.
class [[nodiscard]] ZControlAttachment
{
public:
    // Makes the model forget the control; never throws.
    using DetachFunction = void (*)(void* model, ZParameterView& control) noexcept;

    ZControlAttachment() = default;
    ZControlAttachment(void* model, ZParameterView& control, DetachFunction detach) noexcept
        : model_(model), control_(&control), detach_(detach)
    {
    }
    ZControlAttachment(ZControlAttachment&& other) noexcept
        : model_(std::exchange(other.model_, nullptr)), control_(std::exchange(other.control_, nullptr)),
          detach_(std::exchange(other.detach_, nullptr))
    {
    }
    ZControlAttachment& operator=(ZControlAttachment&& other) noexcept
    {
        if (this != &other)
        {
            Detach();
            model_ = std::exchange(other.model_, nullptr);
            control_ = std::exchange(other.control_, nullptr);
            detach_ = std::exchange(other.detach_, nullptr);
        }
        return *this;
    }
    ZControlAttachment(const ZControlAttachment&) = delete;
    ZControlAttachment& operator=(const ZControlAttachment&) = delete;
    ~ZControlAttachment() { Detach(); }

    // Detaches now (again: nothing).
    void Detach() noexcept
    {
        if (detach_ != nullptr)
            detach_(model_, *control_);
        model_ = nullptr;
        control_ = nullptr;
        detach_ = nullptr;
    }
    bool IsAttached() const { return detach_ != nullptr; }

private:
    void* model_ = nullptr;
    ZParameterView* control_ = nullptr;
    DetachFunction detach_ = nullptr;
};

// What a menu or list caption is made from below the GUI: a text and the caption type the drawing layer gives
// it (24 for the captions of bound values). The drawing layer turns it into its caption handle, ZCaption.
struct ZCaptionText
{
    static constexpr int32_t kBoundValueType = 24;

    ZString text;
    int32_t type = kBoundValueType;
};

// Which characters an edit control accepts while a value is typed. Three shared filters.
class ZEditFilter
{
public:
    enum Kind : int32_t
    {
        kInteger = 0,  // '-' and digits
        kDecimal = 1,  // '+', ',', '-', '.' and digits
        kUnrestricted = 2,
    };

    static const ZEditFilter& Integer();
    static const ZEditFilter& Decimal();
    static const ZEditFilter& Unrestricted();

    bool IsCharAllowed(char16_t c) const;
    Kind GetKind() const { return kind_; }

private:
    explicit constexpr ZEditFilter(Kind kind) : kind_(kind) {}
    Kind kind_;
};

// Creates the popup editors that some values offer (the graph editors implement it). GUI thread. Each returns
// a new control made a child of parent, which owns it (it goes with parent), or null for none.
class ZPopupEditorFactory
{
public:
    virtual ~ZPopupEditorFactory() = default;
    // The tempo-sync editor ("Sync", "Tap") for a time value, under parent.
    virtual ZParameterView* CreateTempoSyncEditor(ZParameterView* parent, ZBoundValue& value) = 0;
    // The note-to-frequency editor for a frequency range.
    virtual ZParameterView* CreateNoteFrequencyEditor(ZParameterView* parent, ZBoundValue& value, double minimumHz,
                                                      double maximumHz) = 0;
    // The piano editor of a MIDI note value.
    virtual ZParameterView* CreatePianoEditor(ZParameterView* parent, ZBoundValue& value) = 0;
};

// Asks the user to name a preset ("Information", "Enter the name of the new preset"); the presets
// subsystem implements it. True when confirmed (name and info then hold the answer). GUI thread.
class ZPresetNameDialog
{
public:
    virtual ~ZPresetNameDialog() = default;
    virtual bool AskPresetName(ZString& name, ZString& info, ZParameterView* parent) = 0;
};

// The dialog StorePreset uses; null (headless) means no name can be confirmed.
void SetPresetNameDialog(ZPresetNameDialog* dialog);
ZPresetNameDialog* GetPresetNameDialog();

// The global GUI option that swaps the meaning of modified and plain clicks.
void SetSwapModifiedClicks(bool swap);
bool GetSwapModifiedClicks();

// The factory the values use; null (the default, and in headless builds) means no popup editors.
// Set once by the editor layers at start-up.
void SetPopupEditorFactory(ZPopupEditorFactory* factory);
ZPopupEditorFactory* GetPopupEditorFactory();

// The graph items a module's core keeps for its editor (an equaliser's band graph, its response curves, their axes
// and colour). The editor layer that knows both the GUI and the module makes them; the core owns them, knowing only
// this, and they go with it. Without a factory (headless builds, before the editor layers installed theirs) a core
// has none. GUI thread.
class ZModelGraphItems
{
public:
    enum class Kind : int32_t
    {
        DynamicEqualizer,  // model: the ZDynamicEqualizer
    };
    using Factory = std::unique_ptr<ZModelGraphItems> (*)(Kind kind, void* model);
    static Factory factory;

    virtual ~ZModelGraphItems() = default;
    // Repaints wherever the items are shown.
    virtual void Invalidate() = 0;
    // The colour the curves draw in, 0xAARRGGBB (alpha 0: the style's colour).
    virtual void SetColor(uint32_t color) = 0;
};
