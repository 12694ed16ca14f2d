#pragma once
// ZMultiParameter: one user-facing control that drives any number of target parameters through links.
// Its Value parameter is what the host automates; the rest is configuration stored by StoreSettings.
// Modes: Normal (glides at Speed), Switch and Trigger (transitions over Switch time), Banks (per-link
// bank values, interpolated, or weighted on an XY pad with the next multiparameter) and Meter (follows
// its first target instead of driving it).
//
// ZMultiParameterHost is the part of the plug-in object that owns the multiparameters: the list, the
// processing flags and the store steps. The plug-in object holds one and forwards to it; it registers the
// multiparameters' host parameters as a parameter provider of the plug-in (GetProviders(0)).
//
// Threads: UpdateTargets runs on whichever thread changes the value; a re-entry guard keeps one run per
// multiparameter and an overlapping call returns at once. ProcessBlock, ProcessMeter and IsMoving run
// on the audio thread: no allocation, and the part lock is only tried there. Shared values are atomics.

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/multiparams/multiparameter/ZCountParameter.h"
#include "library/multiparams/multiparameter/ZLinkedControls.h"
#include "library/multiparams/parts/ZModulationPart.h"
#include "library/multiparams/texts/ZCaptionListValue.h"
#include "library/params/host/ZAudioPluginBase.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

class ZMultiParameter;
class ZMultiParameterHost;
class ZValueModeExpression;

// The items of a choice control (check-boxes, switcher, selector) built for a multiparameter, and the
// integer value ("value") that binds the control's index to it. Owned by the editor; GUI thread.
struct ZMultiParameterChoice
{
    // A caption whose text is a rich-text document (a bank name that begins with '~').
    static constexpr int32_t kRichTextCaption = 25;

    ZMultiParameterChoice() : binding(index) {}

    std::vector<ZCaptionText> items;
    std::atomic<int32_t> index{0};
    int32_t defaultIndex = 0;
    ZCaptionListValue binding;
};

// The Value parameter's value object: its texts are the multiparameter's value texts.
class ZMultiParameterBoundValue : public ZBoundDouble
{
public:
    explicit ZMultiParameterBoundValue(ZMultiParameter& owner);

    ZString FormatValue() const override;
    ZString FormatPosition(double position) const override;
    double ParsePosition(const ZString& text) const override;
    // The typed value clamped into the range; false when it is within 1e-10 of the current one.
    bool ParseValue(const ZString& text) override;
    // By the unit of the current text: the tempo-sync editor for "ms" (texts longer than 3 characters), the
    // note and frequency editor (20 .. 20000 Hz) for "kHz" and for "Hz" above 19. Null otherwise or headless.
    ZParameterView* CreatePopupEditor(ZParameterView* parent) override;

private:
    ZMultiParameter& owner_;
};

// The Value parameter: value (host, editor) and effective value (what propagation follows).
class ZMultiParameterValue : public ZValueParameter
{
public:
    explicit ZMultiParameterValue(ZMultiParameter& owner);

    // Any thread: the effective value, then propagation on the calling thread.
    void SetEffectiveNormalized(double x) override;
    // Any thread: the value (no propagation); with Switch time 0 the transition position follows it.
    bool SetNormalized(double x) override;
    // Quantised to the value's step count when it is 3 or more.
    double GetNormalized() const override;
    // What the host and the editor see (any thread): 2 in Switch and Trigger; in Banks mode with a choice
    // editor the bank count (+1 when cyclic); otherwise 0 when stepping is switched off, else the Step count
    // value, 0 below 3.
    int32_t GetStepCount() const override;
    // A multiparameter with a Name shows it to the host instead of its row name.
    bool HasCustomName() const override;
    // The value text carries the unit ("35.0%"); the name is the host's parameter name, never its label.
    ZString GetCustomName(bool longForm) const override { return GetDisplayName(longForm); }
    // Long form: "Group -> Name" (or Name); short form: "Name (Group)" (or Name), empty for a Name that
    // begins with '*'. Empty without a Name.
    ZString GetDisplayName(bool longForm) const;
    ZString GetHelpText() const override;
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;

    // The value's own step count (Step count, or 0 with stepping switched off): GetNormalized quantises by it.
    int32_t GetValueStepCount() const { return stepCount_.load(std::memory_order_relaxed); }
    void SetStepCount(int32_t n) { stepCount_.store(n, std::memory_order_relaxed); }
    // Value and effective value together, clamped, both flagged changed; no propagation.
    void SetBoth(double v);
    ZMultiParameter& GetMultiParameter() const { return owner_; }

private:
    ZMultiParameter& owner_;
    std::atomic<int32_t> stepCount_{1};
};

// Speed and Switch time: a change of the effective value (host, editor) re-evaluates whether the
// multiparameters need per-block processing, so a glide or a transition switched on by automation runs.
class ZMultiParameterTimeSetting : public ZValueParameter
{
public:
    ZMultiParameterTimeSetting(ZMultiParameter& owner, double maximum) : ZValueParameter(0, maximum, 0), owner_(owner)
    {
    }
    // Any thread; no allocation, no lock.
    void SetEffectiveNormalized(double x) override;

private:
    ZMultiParameter& owner_;
};

class ZMultiParameter : public ZModulationPart
{
public:
    enum Mode : int32_t
    {
        kNormal = 0,
        kSwitch = 1,
        kTrigger = 2,
        kBanks = 3,
        kMeter = 4,
    };
    static constexpr int32_t kMaxBanks = 128;
    static constexpr uint32_t kNoColor = 0x00808080;

    ZMultiParameter(ZMultiParameterHost* host, int32_t index);
    ~ZMultiParameter() override;

    // Every setting back to its default; deletes the links.
    void Reset();
    // Deletes every link under the part lock; without links it takes no lock and changes nothing.
    void ClearLinks() override;
    // Under the part lock: owner for every link, then the Value parameter's flag bits 0 and 1 from the
    // enabled links' targets (Trigger with Randomizer: immediate, not smoothed).
    void AttachLinks() override;
    std::unique_ptr<ZParameterRange> CreateLink() override;
    // The link store (ZMultiParameterLink::LoadStore).
    void LoadStoreLink(ZParameterRange& link, ZStoreContext& context) override;
    // The links, then after a load the resume steps.
    void LoadStoreLinksAndReset(ZStoreContext& context);
    // Settings as attributes of the element (both directions).
    void StoreSettings(ZStoreContext& context);
    bool HasContent() const;

    // ---- Propagation ----
    // Pushes the current value to every target; false when suspended, busy, metering or switched off.
    // fromAudio: the part lock is only tried (a busy list counts as busy).
    bool UpdateTargets(bool notify, bool force, bool fromAudio = false);
    // A host's automation lands here on the audio thread: there the part lock is only tried, and a push the busy
    // list refused goes out in a later block (RetryMissedUpdate).
    void OnValueChanged() { UpdateTargets(false, false, ZAudioPluginBase::IsAudioThread()); }
    // Audio thread: the push the part lock refused there, once more.
    void RetryMissedUpdate()
    {
        if (updateMissed_.exchange(false, std::memory_order_relaxed))
            UpdateTargets(false, false, true);
    }
    double BankValue(ZParameterRange& link, int32_t lower, double fraction, int32_t nearest) const;
    double BankValueAt(ZParameterRange& link, double x) const;
    double FirstLinkValueAt(double x);
    // XY weights of n banks at (x, y) into w.
    static void XYWeights(int32_t n, double x, double y, double power, double* w);

    // ---- Motion (audio thread) ----
    bool IsMoving();
    // A gliding mode's value stands where it goes and no step is left (IsMoving's answer for those modes, and
    // SamplesToGlideEnd's INT32_MAX): the host's loops over every multiparameter ask it first.
    bool IsGlideAtRest() const
    {
        return std::fabs(SmoothedValue.load(std::memory_order_relaxed) - GetEffective()) < 1e-10 && glideTail_ <= 0;
    }
    // A switch or trigger with no transition running whose effective value stands on the side its position
    // shows: IsMoving would start nothing and answer false (asked first, inline, by the host's loop).
    bool IsSwitchAtRest() const
    {
        return !TransitionRunning.load(std::memory_order_relaxed) &&
               (GetEffective() < 0.5) != (TransitionPosition.load(std::memory_order_relaxed) >= 0.5);
    }
    void ProcessBlock(int32_t samples);
    // The samples until the glide toward the effective value arrives or ends its current step of kGlideStep
    // samples (at least 1), or INT32_MAX when none runs: the block is cut there, so that the glide moves on the
    // same samples whatever the host's block size.
    int32_t SamplesToGlideEnd() const;
    // After ProcessBlock: where the ramps of the held value's targets stand, as a processed piece moves them
    // (ZRampHorizon: toward the held value, across the `horizon` samples to the next turn of any glide, 0 when
    // none); before is the held value at the piece's start. Audio thread, awake and asleep alike.
    void FollowRamps(double before, int32_t n, int32_t horizon);
    // Where a glide that turns to a new target starts from, and how many samples a glide over distance takes.
    double GlideRestartValue(double smoothed) const;
    static int64_t GlideLength(double distance, double rate);
    static constexpr int64_t kGlideStep = 64;
    // True when it wrote the meter's value (one change counted on the host's rest counter).
    bool ProcessMeter();
    void Setup();
    // Audio thread: a glide in Normal or Banks mode ends at once on its target (no sound yet to glide from).
    void SettleGlide();
    // Audio thread, as sound comes after silence. Silent blocks leave the targets' ramps where they were (nothing
    // sounds); sound running all along would have moved them toward the held value piece by piece (FollowRamps).
    // HoldGlideWhereItStands puts the held value (and the targets) where those ramps stand, for the modules to
    // take their origins there (true: it moved); ReturnGlideToItsStep puts it back, where the targets read once per
    // piece stand.
    bool HoldGlideWhereItStands();
    void ReturnGlideToItsStep();
    void Resume()
    {
        Suspended.store(false, std::memory_order_relaxed);
        Setup();
    }
    // GUI thread: a random value (relative: within +-0.1), pushed at once.
    void Randomize(bool relative);
    // GUI thread: the editor's press of a Switch or Trigger button.
    void Press();

    // ---- Followers ----
    bool AddDependent(int32_t index);
    void RemoveDependent(int32_t index);
    void ClearFollowers();
    int32_t GetFollowerCount();
    // For every link with an expression: its mp<n> variables and its target (when that is a multiparameter's
    // Value) name multiparameters that must re-run this one after they change.
    void RegisterDependencies(bool add);

    // ---- Banks ----
    void ClearBanks();
    void ResizeBankNames();

    // ---- Access ----
    int32_t GetIndex() const { return index_; }
    ZMultiParameterHost* GetHost() const { return host_; }
    ZMultiParameterValue& GetValueParameter() { return value_; }
    const ZMultiParameterValue& GetValueParameter() const { return value_; }
    double GetEffective() const { return value_.GetEffectiveValue(); }
    bool SteppedAsContinuous() const;
    int32_t EffectiveStepCount() const;

    // ---- Value texts (by ValueMode; any thread, one conversion at a time per direction) ----
    // The text of normalised x; "Off" by MinIsOff, MaxIsOff, OriginIsOff; a nested call gives a percentage.
    ZString ValueToText(double x);
    // The normalised value of a typed text (not clamped in the percentage modes); a nested call gives 0.
    double TextToValue(const ZString& text);
    // Value mode "Expression": VMExpression filled for x, and VMExpressionToValue of a typed text.
    ZString FormatTemplate(double x);
    double EvaluateTextToValue(const ZString& text);
    static int32_t MatchScore(const ZString& a, const ZString& b);
    static int32_t LongestPrefixMatch(const ZString& a, int32_t start, const ZString& b, int32_t length);

    // ---- Host and editor interface ----
    // Sets the Value parameter's name and short name to "Param " + (index + 1).
    void NameValueParameter();
    // Info as help text: from the first '<' on in the order editor modes, a "#name" text resource
    // expanded, line feeds as "<p>" unless it already holds tags.
    ZString GetHelpText() const;
    static bool IsChoiceEditorMode(int32_t mode) { return mode >= 9 && mode <= 15; }
    // False in Switch and Trigger and in Banks mode with a choice editor.
    bool IsContinuous() const;
    // Fills an empty choice's items and index once (GUI thread); an already filled choice is left as it is.
    // Returns the binding.
    ZCaptionListValue& BuildChoiceItems(ZMultiParameterChoice& choice);
    // The plug-in's parameter naming: the Value parameter with its version number, Enabled and Visible,
    // and with the host's settings flag the range proxies, Switch time, Speed and Step count.
    void AddParameters(ZAudioPluginBase& plugin);

    // ---- Preset values (GUI thread, under the plug-in's locks) ----
    // Writes the attribute "<Index + 1>" with the value's normalised position (quantised from 3 steps on,
    // 10 decimals), unless StorableInPresets (inPresets) or Storable is clear.
    void StorePresetValue(ZXMLNode& preset, bool inPresets);
    // Reads it back (DefaultValue when missing) and pushes it to the targets without smoothing; a
    // multiparameter locked by its PresetLockSource, or not storable, keeps its value. values, when not
    // empty, receives the loaded normalised value at Index.
    void LoadPresetValue(ZXMLNode& preset, std::span<double> values, bool inPresets);
    // The normalised position of the value, quantised to its step count from 3 on (0 for an empty range).
    double GetStoredPosition() const;
    bool IsRandomTrigger() const { return GetMode() == kTrigger && Randomizer; }

    // ---- Linked editor controls (GUI thread) ----
    // Adds a control that follows this multiparameter, until the returned handle goes (the control keeps it),
    // and brings it up to date. The first one connects the queued value-changed events of Enabled, Visible and
    // Value, so that nothing is queued while the editor is closed.
    ZControlAttachment AddLinkedControl(ZParameterView& control);
    // The controls that follow this multiparameter (views; the editor owns them).
    const std::vector<ZParameterView*>& GetLinkedControls() const { return LinkedControls; }
    // Enabled and shown state of every linked control and the selector's index.
    void UpdateLinkedControls();
    void OnControlStateChanged(ZParameterEventPayload*) { UpdateLinkedControls(); }
    // The selector's index becomes the value (banks or items) and is propagated.
    void OnSelectorChanged();
    // The editor closes: forgets the controls, the selector, the enabling multiparameter and the items.
    void ClearLinkedControls();
    // Fills an order control from Info ("caption#colour*number;..." then an optional help text from the
    // first '<'); true when Info is not empty.
    bool BuildOrderItems(ZOrderControl& control);
    // Group after its first '#', or the whole Group.
    ZString GroupKey() const;

    ZLinkedSelector* LinkedSelector = nullptr;
    std::vector<ZCaptionText> OwnedItems;  // the selector's items; their count is the number of choices
    ZMultiParameter* EnablingMultiParameter = nullptr;

    // A host change of a range proxy re-runs propagation.
    void OnRangeProxyChanged() override { OnValueChanged(); }

    ZString Name, Group, Info;
    int32_t GUIEditorMode = 0;
    int32_t GUIPanelType = 0;
    bool GUISameRow = false, GUISeparateCollapse = false, GUICollapsed = false;
    bool GUIResizable = true, GUIResizableY = false, GUIShowName = true;
    bool GUIAllowSteppedContinous = false, GUIFineControl = false, GUIAdvanced = false;
    bool PresetLockState = false, GUIRandomizable = true, MachineLearningEnable = true, HideOnBypass = false;
    bool GUIFuncDisabled = false, Storable = true, StorableInPresets = true, ControlsMPs = false;
    bool GenerateDoc = true;
    const bool* PresetLockSource = nullptr;
    uint32_t GUIColor = kNoColor, GUIGroupColor = kNoColor;
    int32_t GUISelectedTab = 0;
    // The motion state that the host's loops read for every multiparameter every block, together in the object
    // (which is kilobytes long): the mode, the glide below and the transition.
    std::atomic<int32_t> ModeValue{kNormal};
    std::atomic<bool> TransitionRunning{false};
    std::atomic<double> SmoothedValue{0.5};
    // Samples left of a glide's last step once its value holds the target (the step's ramps run to its end).
    int64_t glideTail_ = 0;
    std::atomic<double> TransitionPosition{0};
    std::atomic<double> TransitionRate{0};
    // The running glide (audio thread): it left glideFrom_ for glideTarget_ glideElapsed_ samples ago, and wrote
    // glideLast_ last. Its value is worked out from the sample count, not summed step by step, so that the same
    // glide gives the same values however the blocks cut it.
    double glideFrom_ = 0, glideTarget_ = 0, glideLast_ = -1;
    int64_t glideElapsed_ = 0;
    // Where the glide stands after glideElapsed_ samples (the value held for targets runs up to a step ahead).
    double glideLinear_ = 0;
    // The running glide's value after `elapsed` samples of its total, at rate per sample.
    double GlideValueAt(int64_t elapsed, int64_t total, double rate) const
    {
        const double t = glideTarget_;
        return elapsed >= total ? t : glideFrom_ + std::copysign(double(elapsed) * rate, t - glideFrom_);
    }
    // The value held before HoldGlideWhereItStands (NaN: none held).
    double heldAhead_ = std::numeric_limits<double>::quiet_NaN();
    // FollowRamps: where the targets' ramps stand, and the held value they last moved toward (NaN: none yet).
    double rampAt_ = 0;
    double rampHeld_ = std::numeric_limits<double>::quiet_NaN();

    ZSwitchParameter Enabled{true};
    ZSwitchParameter Visible{true};
    double DefaultValue = 0.5;
    double Origin = 0;

    std::atomic<int32_t> ValueMode{0};
    bool MinIsOff = false, MaxIsOff = false, OriginIsOff = false;
    ZString VMExpression, VMExpressionToValue;
    std::atomic<int32_t> ValueTextGuard{0}, TextValueGuard{0};

    bool Randomizer = false, ActLikeRandomizer = false, XYPad4Banks = false;
    double XYRatioPower = 3.0, BankValuePower = 1.0;
    double LastTriggerValue = 0;
    ZMultiParameterTimeSetting Speed{*this, 10};
    ZMultiParameterTimeSetting SwitchTime{*this, 60};
    ZCountParameter StepCount{1, 1000, 1, ZString("Off")};

    bool CyclicMode = false;
    std::atomic<int32_t> BankCount{4};
    std::vector<ZString> BankName, BankNameCheck;

    int32_t GetMode() const { return ModeValue.load(std::memory_order_relaxed); }
    void SetMode(int32_t mode);
    // After a write of the motion state (smoothed value, glide, transition) from outside the audio thread's
    // walk: the host's cached "all at rest" answer no longer holds.
    void NoteMotionChange();

private:
    // Views of the editor's controls that follow this multiparameter; AddLinkedControl's handles remove them.
    std::vector<ZParameterView*> LinkedControls;
    // The mouse steps and the Value step count from the flags.
    void UpdateValueSteps();
    void SetTargetsNormalTriggers(double l);
    void RefreshExpressionVariables(ZParameterRange& link);
    ZValueModeExpression& GetValueModeExpression();
    double BankSpan() const;
    ZString BankNameAt(int64_t position) const;
    ZString FirstParameterText(double x, double v);
    double FirstTargetTextToNormalized(const ZString& text, ZParameterRange*& link);
    // TextToValue's steps: the value mode's reading of the text, then the step a stepped value typed as one of
    // its steps' texts stands for.
    double TextToValueByMode(const ZString& text);
    double TypedStep(const ZString& text, double value);
    double BankTextToValue(int32_t valueMode, const ZString& text, bool& found);
    // A bank name, or "N% A, M% B" of two neighbouring banks, as a normalised value; false for other texts.
    bool BankNameTextToValue(const ZString& text, double& value);

    ZMultiParameterHost* host_;
    int32_t index_;
    ZMultiParameterValue value_;
    std::unique_ptr<ZValueModeExpression> valueModeExpression_;  // created on first use, under the lock
    // Both text directions may run at once on different threads: they share the expression context.
    ZSpinFlag valueModeLock_;
    std::atomic<int32_t> updateGuard_{0};
    std::atomic<bool> updateMissed_{false};  // a push from the audio thread found the part lock taken
    std::vector<int32_t> followers_;
    ZSpinFlag followersLock_;
    bool controlEventsConnected_ = false;
};

// A multiparameter's link as it is stored: the settings of every link, then its banks.
class ZMultiParameterLink
{
public:
    // The link's attributes; then in Banks and Meter mode "Interpolate", "ExtRes" and the bank values (the
    // owner's BankCount of them, doubles, or floats without "ExtRes") as the element's byte value; other modes
    // reset the banks to 0.5 with interpolation on, in both directions.
    static void LoadStore(ZParameterRange& link, ZStoreContext& context, const ZMultiParameter& owner);
};

class ZMultiParameterHost : public ZParameterProvider
{
public:
    explicit ZMultiParameterHost(ZAudioPluginBase* plugin) : plugin_(plugin) {}
    ZMultiParameterHost(const ZMultiParameterHost&) = delete;
    ZMultiParameterHost& operator=(const ZMultiParameterHost&) = delete;

    // During parameter definition: count multiparameters with their indices.
    void CreateMultiParameters(int32_t count);
    int32_t GetCount() const { return int32_t(list_.size()); }
    ZMultiParameter& Get(int32_t index) { return *list_[size_t(index)]; }
    ZMultiParameter* Find(int32_t index)
    {
        return index >= 0 && index < GetCount() ? list_[size_t(index)].get() : nullptr;
    }
    ZAudioPluginBase* GetPlugin() const { return plugin_; }
    double GetSampleRate() const;

    // Whether any multiparameter with a link needs per-block processing.
    void UpdateMultiParameterFlag();
    // Once per host block before processing: the moving and metering flags. While the rest counter stands where
    // the last walk found every multiparameter at rest, the flags are that walk's without walking again.
    void UpdateActiveFlag();
    // Once per processing sub-block (audio thread): the moving and metering flags again, pushes the part lock
    // refused earlier, meters, then the motion of every multiparameter.
    void ProcessSubBlock(int32_t samples);
    // One step of Store: 0 the settings, 1 the links; a ZException ends the step quietly.
    void StoreStep(ZStoreContext& context, int32_t step);
    // While multiparameters glide: the samples until the first glide arrives (INT32_MAX when none runs, and at
    // once while the cached rest holds).
    int32_t SamplesToNextTurn() const;
    // A multiparameter's push from the audio thread found its part lock taken.
    void NoteMissedUpdate() { missedUpdates_.store(true, std::memory_order_relaxed); }
    // Raised after every write that can end a multiparameter's rest (effective values count themselves; modes,
    // motion state, the processing flag and loads call NoteRestChange): while it stands where the last walk
    // found every multiparameter at rest, the per-block walks are skipped.
    void NoteRestChange() { restChanges_.fetch_add(1, std::memory_order_release); }
    // A mode changed or the list grew: the meters' list is built again.
    void NoteModeChange()
    {
        modeChanges_.fetch_add(1, std::memory_order_release);
        NoteRestChange();
    }
    std::atomic<uint32_t>& GetRestCounter() { return restChanges_; }
    // Whether the last walk's "all at rest" answer still holds (tests).
    bool IsRestCached() const { return RestCached(restChanges_.load(std::memory_order_acquire)); }
    // Processing set-up: the flag, then Setup of every multiparameter.
    void Setup();
    // Not while processing: the next sub-block ends every glide on its target first (the plug-in's first block
    // after the host's set-up or a load).
    void RequestSettle() { settlePending_.store(true, std::memory_order_relaxed); }
    // Audio thread, as sound comes after silence: HoldGlideWhereItStands of every multiparameter (true: one
    // moved), then ReturnGlideToItsStep of those.
    bool HoldGlidesWhereTheyStand();
    void ReturnGlidesToTheirSteps();
    // The "MultiParameters" element of the state: the settings step, then the links step, then (loading)
    // the follower lists, the expression dependencies and the targets. An empty element is removed.
    void Store(ZStoreContext& context);
    // The two steps apart, in the places the plug-in's store gives them: the settings before the parameter
    // list is rebuilt, the links (with the follow-up and the removal of an empty element) after it.
    void StoreSettings(ZStoreContext& context);
    void StoreLinks(ZStoreContext& context);
    // The plug-in's parameter naming (GUI thread, parameter lock held): AddParameters of every multiparameter.
    void RegisterParameters(ZAudioPluginBase& plugin) override;
    // The product's "publicmulti": the Value parameters of the first count multiparameters are host
    // parameters, the others are not (call before the parameter table is built).
    void SetPublicCount(int32_t count);
    // The range proxies of every multiparameter as their flags and the "ACM" option ask; true when any were
    // created or deleted. Deleted proxies may still sit in the plug-in's parameter table: the plug-in clears
    // the table first (or rebuilds it before the next host call) when this can delete.
    bool UpdateRangeParameters();
    // ReleaseUnusedRangeParameters of every multiparameter.
    void ReleaseUnusedRangeParameters();
    // After the editor is built: every "Title enable button" (editor mode 17) enables its unnamed neighbours
    // and the neighbours of its group key, walking both ways until another group starts.
    void LinkEnablingGroups();
    // Editor callbacks: UpdateLinkedControls of every multiparameter.
    void UpdateAllLinkedControls();

    // Preset values of the first count multiparameters (all with a negative count).
    void StorePresetValues(ZXMLNode& preset, int32_t count);
    void LoadPresetValues(ZXMLNode& preset, int32_t count, std::span<double> values);
    // Stored values (settings-only loads, comparison slots) into the first values.size() multiparameters
    // (with onlyStorable: those with Storable): clamped, set, resumed, then announced and pushed (twice over
    // the list when twice is set), skipping random triggers and multiparameters that control others.
    void ApplyStoredValues(std::span<const double> values, bool onlyStorable, bool twice);

    // Multiparameters marked advanced are shown.
    std::atomic<bool> ShowAdvanced{false};

    // Multiparameters below this index keep their numbers (version -1 in a module, -2 otherwise); 0 by
    // default, the largest int32 in plug-ins defined from a product or module definition.
    int32_t NumberingLimit = 0;
    // Version number 30 for the Value parameters above the limit (else 0), and 30 for the first settings.
    bool NumberMultiParameters = false;
    // Registers each multiparameter's range proxies, Switch time, Speed and Step count as well.
    bool ExposeSettingsAsParameters = false;
    std::atomic<bool> SteppedAsContinuous{false};
    bool SameRowByDefault = false;
    std::atomic<bool> NeedProcessing{false};
    std::atomic<bool> Moving{false};
    std::atomic<bool> Metering{false};
    // Some meter-mode multiparameter has a link: it follows a parameter (a module's meter, perhaps).
    std::atomic<bool> FollowsParameters{false};
    // Above 0 while an undo or redo step is applied: random triggers draw nothing.
    std::atomic<int32_t> UndoApplying{0};

private:
    bool RestCached(uint32_t changes) const
    {
        return restKnown_.load(std::memory_order_relaxed) && restAt_.load(std::memory_order_relaxed) == changes;
    }
    // The walk of ProcessSubBlock over the meters: the cached list while no mode changed, else every one.
    void ProcessMeters();

    std::atomic<uint32_t> restChanges_{0};
    std::atomic<uint32_t> modeChanges_{0};
    // Audio thread (atomic for readers elsewhere): the count at which every multiparameter stood at rest, and
    // the metering flag found then.
    std::atomic<uint32_t> restAt_{0};
    std::atomic<bool> restKnown_{false};
    std::atomic<bool> restMetering_{false};
    // The meter-mode multiparameters' indices (capacity reserved for the whole list) as of metersAt_.
    std::vector<int32_t> meters_;
    uint32_t metersAt_ = 0;
    bool metersKnown_ = false;
    std::atomic<bool> missedUpdates_{false};  // some multiparameter's updateMissed_ is set
    std::atomic<bool> settlePending_{false};  // RequestSettle
    ZAudioPluginBase* plugin_;
    std::vector<std::unique_ptr<ZMultiParameter>> list_;
};
