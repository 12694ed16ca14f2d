#pragma once
// ZMultiParameter: one user-facing control that drives any number of target parameters through links.
// Its Value parameter is what the host automates; the rest is configuration stored by StoreSettings.
// Modes: Normal (glides at Speed), Switch and Trigger (transitions over Switch time), Banks (per-link
// bank values, interpolated, or weighted on an XY pad with the next multiparameter) and Meter (follows
// its first target instead of driving it).
//
// ZMultiParameterHost is the part of the plug-in object that owns the multiparameters: the list, the
// processing flags and the store steps. The plug-in object holds one and forwards to it.
//
// Threads: UpdateTargets runs on whichever thread changes the value; a re-entry guard keeps one run per
// multiparameter and an overlapping call returns at once. ProcessBlock, ProcessMeter and IsMoving run
// on the audio thread: no allocation, and the part lock is only tried there. Shared values are atomics.

#include "library/core/strings/ZString.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/multiparams/multiparameter/ZCountParameter.h"
#include "library/multiparams/parts/ZModulationPart.h"
#include "library/params/parameters/ZStandardParameters.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ZAudioPluginBase;
class ZMultiParameter;
class ZMultiParameterHost;
class ZValueModeExpression;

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
    // Quantised to the step count when it is 3 or more.
    double GetNormalized() const override;
    int32_t GetStepCount() const override { return stepCount_.load(std::memory_order_relaxed); }
    bool HasCustomName() const override { return true; }
    ZString NormalizedToText(double x) const override;
    double TextToNormalized(const ZString& text) const override;

    void SetStepCount(int32_t n) { stepCount_.store(n, std::memory_order_relaxed); }
    // Value and effective value together, clamped, both flagged changed; no propagation.
    void SetBoth(double v);
    ZMultiParameter& GetMultiParameter() const { return owner_; }

private:
    ZMultiParameter& owner_;
    std::atomic<int32_t> stepCount_{1};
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
    // The link store: the link's attributes, then in Banks and Meter mode "Interpolate", "ExtRes" and the
    // bank values as the element's byte value; other modes reset the banks.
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
    void OnValueChanged() { UpdateTargets(false, false); }
    double BankValue(ZParameterRange& link, int32_t lower, double fraction, int32_t nearest) const;
    double BankValueAt(ZParameterRange& link, double x) const;
    double FirstLinkValueAt(double x);
    // XY weights of n banks at (x, y) into w.
    static void XYWeights(int32_t n, double x, double y, double power, double* w);

    // ---- Motion (audio thread) ----
    bool IsMoving();
    void ProcessBlock(int32_t samples);
    void ProcessMeter();
    void Setup();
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
    std::atomic<double> SmoothedValue{0.5};

    ZSwitchParameter Enabled{true};
    ZSwitchParameter Visible{true};
    double DefaultValue = 0.5;
    double Origin = 0;

    std::atomic<int32_t> ValueMode{0};
    bool MinIsOff = false, MaxIsOff = false, OriginIsOff = false;
    ZString VMExpression, VMExpressionToValue;
    std::atomic<int32_t> ValueTextGuard{0}, TextValueGuard{0};

    std::atomic<int32_t> ModeValue{kNormal};
    bool Randomizer = false, ActLikeRandomizer = false, XYPad4Banks = false;
    double XYRatioPower = 3.0, BankValuePower = 1.0;
    std::atomic<bool> TransitionRunning{false};
    std::atomic<double> TransitionPosition{0};
    std::atomic<double> TransitionRate{0};
    double LastTriggerValue = 0;
    ZValueParameter Speed{0, 10, 0};
    ZValueParameter SwitchTime{0, 60, 0};
    ZCountParameter StepCount{1, 1000, 1, ZString("Off")};

    bool CyclicMode = false;
    std::atomic<int32_t> BankCount{4};
    std::vector<ZString> BankName, BankNameCheck;

    int32_t GetMode() const { return ModeValue.load(std::memory_order_relaxed); }
    void SetMode(int32_t mode) { ModeValue.store(mode, std::memory_order_relaxed); }

private:
    // The mouse steps and the Value step count from the flags.
    void UpdateValueSteps();
    void SetTargetsNormalTriggers(double l);
    void RefreshExpressionVariables(ZParameterRange& link);
    ZValueModeExpression& GetValueModeExpression();
    double BankSpan() const;
    ZString BankNameAt(int64_t position) const;
    ZString FirstParameterText(double x, double v);
    double FirstTargetTextToNormalized(const ZString& text, ZParameterRange*& link);
    double BankTextToValue(int32_t valueMode, const ZString& text, bool& found);

    ZMultiParameterHost* host_;
    int32_t index_;
    ZMultiParameterValue value_;
    std::unique_ptr<ZValueModeExpression> valueModeExpression_;  // created on first use, under the lock
    // Both text directions may run at once on different threads: they share the expression context.
    ZSpinFlag valueModeLock_;
    std::atomic<int32_t> updateGuard_{0};
    std::vector<int32_t> followers_;
    ZSpinFlag followersLock_;
};

class ZMultiParameterHost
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
    // Once per host block before processing: the moving and metering flags.
    void UpdateActiveFlag();
    // Once per processing sub-block (audio thread): meters, then the motion of every multiparameter.
    void ProcessSubBlock(int32_t samples);
    // Processing set-up: the flag, then Setup of every multiparameter.
    void Setup();
    // The "MultiParameters" element of the state: the settings step, then the links step, then (loading)
    // the follower lists, the expression dependencies and the targets. An empty element is removed.
    void Store(ZStoreContext& context);

    std::atomic<bool> SteppedAsContinuous{false};
    bool SameRowByDefault = false;
    std::atomic<bool> NeedProcessing{false};
    std::atomic<bool> Moving{false};
    std::atomic<bool> Metering{false};
    // Above 0 while an undo or redo step is applied: random triggers draw nothing.
    std::atomic<int32_t> UndoApplying{0};

private:
    ZAudioPluginBase* plugin_;
    std::vector<std::unique_ptr<ZMultiParameter>> list_;
};
