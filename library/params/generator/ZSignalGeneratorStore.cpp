/*
 * Saves a generator's settings to an XML node and reads them back, with one body of code for both
 * directions: helpers ask the context whether it is saving and then write or read the same field.
 * Many values equal to their default are left out, so a load first resets the generator and treats
 * a missing key as that default. The mode is read first and selects either the shape section or
 * the harmonics section. A load runs under a backup of the state it overwrites, reads into the
 * pending settings, and copies them to the active ones under the lock.
 */
#include "library/core/ZException.h"
#include "library/core/streams/ZMemoryStream.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/dsp/generator/ZShapeCatalogue.h"
#include "library/io/audiofile/ZFLACCodec.h"
#include "library/params/generator/ZSignalGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
// These names are the stored words, and their index is the numeric value: kModeHarmonics is
// compared with the index found, and DetectionMode indexes the table below. Reordering or renaming
// either table changes what stored states mean.
constexpr const char* kGeneratorModeNames[2] = {"Normal", "Harmonics"};
constexpr const char* kGeneratorDetectionNames[3] = {"Quick", "Accurate by detection", "Accurate by pitch"};
constexpr int32_t kStoredCycle = ZSignalGenerator::kCycle;
constexpr int32_t kMaxStoredStepType = ZShapeCatalogue::kStepCurveCount - 1;

ZKeywordTable<2>& GeneratorModeTable()
{
    // Built on the first call and shared by later ones; the language makes that first construction
    // thread safe.
    static ZKeywordTable<2> table(kGeneratorModeNames);
    return table;
}

ZKeywordTable<3>& GeneratorDetectionTable()
{
    static ZKeywordTable<3> table(kGeneratorDetectionNames);
    return table;
}

// The key is the prefix followed by the number, so "Harmonic" and 2 give "Harmonic2".
ZString GeneratorKeyOf(const char* prefix, int32_t index) { return ZString(prefix) + ZString::FromInteger(index); }

// Text as a decimal integer: an optional '-', then digits up to the first other character.
int64_t GeneratorParseDecimal(const ZString& text)
{
    // "-12x" gives -12, and "abc", with no digit at its start, gives 0.
    int32_t i = 0;
    bool negative = false;
    if (i < text.Length() && text.At(i) == u'-')
    {
        negative = true;
        ++i;
    }
    int64_t value = 0;
    // Once the value reaches 2^40 further digits are skipped. It cannot overflow, and it is still
    // far outside int32_t, so the clamp in StoreStepValues lands on the limit.
    for (; i < text.Length() && text.At(i) >= u'0' && text.At(i) <= u'9'; ++i)
        if (value < (int64_t(1) << 40))
            value = value * 10 + int64_t(text.At(i) - u'0');
    return negative ? -value : value;
}

// A bool attribute: numbers against 0, "true" and "false" in any case, other text as a decimal integer.
bool GeneratorToBool(const ZVariant& value)
{
    if (value.GetType() == ZVariant::kText)
    {
        const ZString text = value.ToString();
        if (text.EqualsNoCase(ZString("true")))
            return true;
        if (text.EqualsNoCase(ZString("false")))
            return false;
    }
    return value.ToBool();
}

// A value equal to `absent` is not written, and a missing key reads as `absent`; the two halves
// agree because one call serves both directions with the same default.
void GeneratorStoreBool(const ZStoreContext& context, const ZXMLKey& key, bool& field, bool absent)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (field != absent)
            node.SetAttribute(key, ZVariant(field));
        return;
    }
    const ZVariant* attribute = node.FindAttribute(key);
    field = attribute != nullptr ? GeneratorToBool(*attribute) : absent;
}

void GeneratorStoreInt(const ZStoreContext& context, const ZXMLKey& key, int32_t& field, int32_t absent)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (field != absent)
            node.SetAttribute(key, ZVariant(field));
        return;
    }
    // No range is enforced here; StoreNormal clamps the step count itself after this call.
    const ZVariant* attribute = node.FindAttribute(key);
    field = attribute != nullptr ? attribute->ToInt32() : absent;
}

// Saving writes when the value differs from `absent` by 1e-10 or more (always with `always`); loading keeps the
// field when the key is absent and `keep` is set, else takes `absent`. Not-finite stored numbers read as absent.
void GeneratorStoreDouble(const ZStoreContext& context, const ZXMLKey& key, double& field, double absent,
                          bool always = false, bool keep = false)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        if (always || std::fabs(field - absent) >= 1e-10)
            node.SetAttribute(key, ZVariant(field));
        return;
    }
    if (const ZVariant* attribute = node.FindAttribute(key))
    {
        const double stored = attribute->ToDouble();
        field = std::isfinite(stored) ? stored : (keep ? field : absent);
    }
    else if (!keep)
        field = absent;
}

// The stored text of entry `key`: the child element's required "value", else the attribute; false when neither.
bool GeneratorReadIndexedText(ZXMLNode& node, const ZString& key, ZString& text)
{
    // The child element wins when both forms are present.
    if (ZXMLNode* child = node.FindSubItem(key))
    {
        text = child->GetRequiredAttribute(ZXMLKey("value")).ToString();
        return true;
    }
    const ZXMLKey attribute(key);
    if (const ZVariant* attributeValue = node.FindAttribute(attribute))
    {
        text = attributeValue->ToString();
        return true;
    }
    return false;
}

// Drops a section that ended up holding nothing. The reference must not be used afterwards, so
// both callers make this their last use of the element.
void GeneratorRemoveWhenEmpty(ZXMLNode& element)
{
    if (element.GetAttributeCount() == 0 && element.GetChildCount() == 0)
        element.Delete();
}

// Decides whether saving may leave the curve out, so its points must match what
// SetDefaultSignalEnvelope builds when the element is missing on load.
bool IsDefaultSignalEnvelopeShape(ZEnvelope& envelope)
{
    static constexpr double kPoints[4][2] = {{0, 0}, {0.25, 1}, {0.75, -1}, {1, 0}};
    const ZLockGuard guard = ZLockGuard::Wait(envelope.GetLock());
    if (envelope.GetPointCount() != 4)
        return false;
    for (int32_t i = 0; i < 4; ++i)
    {
        const ZEnvelopePoint& point = envelope.GetPoint(i);
        // The negated form also rejects NaN coordinates.
        if (!(std::fabs(point.x - kPoints[i][0]) < 1e-10) || !(std::fabs(point.y - kPoints[i][1]) < 1e-10))
            return false;
    }
    return true;
}

// The decoded cycle as the centre of each quantisation step of its stream's depth, chosen so that the writer's
// truncation gives the same step again: a state saved, loaded and saved again is the same bytes.
void TakeDecodedCycle(float* cycle, const float* decoded, int32_t bitDepth)
{
    // Depths other than 16 and 24 leave the scale at 0, which means the samples are copied as
    // decoded, with non-finite ones set to 0.
    const double scale = bitDepth == 16 ? 32765.0 : bitDepth == 24 ? 8388605.0 : 0.0;
    const double levels = bitDepth == 16 ? 32767.0 : 8388607.0;
    for (int32_t n = 0; n < kStoredCycle; ++n)
    {
        if (scale == 0.0 || !std::isfinite(decoded[n]))
        {
            cycle[n] = std::isfinite(decoded[n]) ? decoded[n] : 0.0f;
            continue;
        }
        // Recovers the whole step number. At 16 bits a decoded 0.5 gives q = 16384; the value kept
        // becomes 16384.5 / 32765, about 0.500061, and truncating its product with 32765 returns
        // 16384.
        const double q = std::nearbyint(double(decoded[n]) * (2147483647.0 / 2147483648.0) * (levels + 1.0));
        // Zero has no sign to choose a side, and the formula below would turn silence into a small
        // negative offset.
        if (q == 0.0)
        {
            cycle[n] = 0.0f;
            continue;
        }
        float x = float((q + (q > 0 ? 0.5 : -0.5)) / scale);
        // Rounding to float can push the value into a neighbouring step, above all at 24 bits,
        // where floats just below 1 are about half a step apart. Each pass moves x by one
        // representable float towards step q; 2 and -2 only give the direction.
        for (int step = 0; step < 4 && double(int64_t(double(x) * scale)) != q; ++step)
            x = std::nextafter(x, double(int64_t(double(x) * scale)) < q ? 2.0f : -2.0f);
        cycle[n] = x;
    }
}

// A copy of one curve (points and ranges) to put back after a failed load.
struct GeneratorEnvelopeCopy
{
    ZEnvelope copy;
    void Take(ZEnvelope& source)
    {
        const ZLockGuard guard = ZLockGuard::Wait(source.GetLock());
        copy.CopyPoints(source);
        copy.MinX = source.MinX;
        copy.MaxX = source.MaxX;
        copy.MinY = source.MinY;
        copy.MaxY = source.MaxY;
    }
    void Restore(ZEnvelope& target)
    {
        const ZLockGuard guard = ZLockGuard::Wait(target.GetLock());
        target.CopyPoints(copy);
        target.MinX = copy.MinX;
        target.MaxX = copy.MaxX;
        target.MinY = copy.MinY;
        target.MaxY = copy.MaxY;
        // Comes after points and ranges are in place, so the snapshot and the new count both stand
        // for the restored curve.
        target.TakeSnapshot();
        target.AdvanceChangeCounter();
    }
};
}  // namespace

// Everything a load writes, so that a load that fails leaves the generator as it was.
class ZSignalGenerator::StateBackup
{
public:
    // Copies the fields at construction, before LoadState touches them. A field newly added to the
    // load must be added here and in Restore too, or a failed load leaves it changed.
    explicit StateBackup(ZSignalGenerator& g) : g_(g)
    {
        mode_ = g.Mode;
        normalize_ = g.Normalize;
        invert_ = g.Invert;
        interpolateShape_ = g.InterpolateShapeChanges;
        // Called without g, so this setting does not belong to one generator object; a failed load
        // still has to put it back.
        showHighlight_ = GetShowHighlightPosition();
        interpolate10_ = g.Interpolate10;
        assignable_ = g.Assignable;
        activeShape_ = g.ActiveShape;
        // Active and pending are kept apart, since they may differ when the load begins and a load
        // overwrites both.
        pendingShape_ = g.PendingShape;
        activeHarmonics_ = g.ActiveHarmonics;
        pendingHarmonics_ = g.PendingHarmonics;
        const ZShapeModel& m = g.ShapeModel;
        customAvailable_ = m.CustomSampleAvailable;
        // The size is taken from the backup's array, here and in Restore, so its length must equal
        // that of the model's.
        std::memcpy(custom_, m.CustomSample, sizeof(custom_));
        stepCount_ = m.StepItemCount;
        std::memcpy(stepTypes_, m.StepTypes, sizeof(stepTypes_));
        stepBaseLowest_ = m.StepBaseLowest;
        stepQuantization_ = m.StepQuantization;
        fundamental_ = m.Fundamental;
        transformEnable_ = m.TransformEnable;
        amplitudeEnable_ = m.AmplitudeTransformEnable;
        envelope_.Take(g.ShapeModel.Envelope);
        transform_.Take(g.ShapeModel.Transform);
        amplitude_.Take(g.ShapeModel.AmplitudeTransform);
        harmonicCount_ = g.HarmonicCount;
        seed_ = g.Seed;
        samplePosition_ = g.SamplePosition;
        sampleAveraging_ = g.SampleAveraging;
        detectionMode_ = g.DetectionMode;
        sampleFilePath_ = g.SampleFilePath;
        sampleAvailable_ = g.SampleAvailable;
        std::memcpy(sampleMagnitudes_, g.SampleMagnitudes, sizeof(sampleMagnitudes_));
        std::memcpy(samplePhases_, g.SamplePhases, sizeof(samplePhases_));
        presetId_ = g.CurrentPresetID;
        presetName_ = g.CurrentPresetName;
    }

    void Restore()
    {
        ZSignalGenerator& g = g_;
        g.Mode = mode_;
        g.Normalize = normalize_;
        g.Invert = invert_;
        g.InterpolateShapeChanges = interpolateShape_;
        SetShowHighlightPosition(showHighlight_);
        g.Interpolate10 = interpolate10_;
        g.Assignable = assignable_;
        g.PendingShape = pendingShape_;
        g.PendingHarmonics = pendingHarmonics_;
        {
            // The active settings are put back under the lock, the same one the load holds when it
            // copies pending to active.
            ZLockGuard guard = ZLockGuard::ZLockGuardOptional(g.LockRef, kLockWait | kLockExclusive);
            g.ActiveShape = activeShape_;
            g.ActiveHarmonics = activeHarmonics_;
        }
        ZShapeModel& m = g.ShapeModel;
        m.CustomSampleAvailable = customAvailable_;
        std::memcpy(m.CustomSample, custom_, sizeof(custom_));
        m.StepItemCount = stepCount_;
        std::memcpy(m.StepTypes, stepTypes_, sizeof(stepTypes_));
        m.StepBaseLowest = stepBaseLowest_;
        m.StepQuantization = stepQuantization_;
        m.Fundamental = fundamental_;
        m.TransformEnable = transformEnable_;
        m.AmplitudeTransformEnable = amplitudeEnable_;
        envelope_.Restore(m.Envelope);
        transform_.Restore(m.Transform);
        amplitude_.Restore(m.AmplitudeTransform);
        g.HarmonicCount = harmonicCount_;
        g.Seed = seed_;
        g.SamplePosition = samplePosition_;
        g.SampleAveraging = sampleAveraging_;
        g.DetectionMode = detectionMode_;
        g.SampleFilePath = sampleFilePath_;
        g.SampleAvailable = sampleAvailable_;
        std::memcpy(g.SampleMagnitudes, sampleMagnitudes_, sizeof(sampleMagnitudes_));
        std::memcpy(g.SamplePhases, samplePhases_, sizeof(samplePhases_));
        g.CurrentPresetID = presetId_;
        g.CurrentPresetName = presetName_;
    }

private:
    // A reference, not a copy: the backup must not outlive the generator.
    ZSignalGenerator& g_;
    int32_t mode_;
    bool normalize_, invert_, interpolateShape_, showHighlight_, interpolate10_, assignable_;
    ZShapeSettings activeShape_, pendingShape_;
    ZHarmonicSettings activeHarmonics_, pendingHarmonics_;
    bool customAvailable_;
    float custom_[kStoredCycle];
    int32_t stepCount_;
    int32_t stepTypes_[ZShapeSettings::kMaxSteps];
    bool stepBaseLowest_;
    int32_t stepQuantization_;
    double fundamental_;
    bool transformEnable_, amplitudeEnable_;
    GeneratorEnvelopeCopy envelope_, transform_, amplitude_;
    int32_t harmonicCount_;
    uint64_t seed_;
    double samplePosition_, sampleAveraging_;
    int32_t detectionMode_;
    ZString sampleFilePath_;
    bool sampleAvailable_;
    float sampleMagnitudes_[kHarmonics];
    float samplePhases_[kHarmonics];
    ZString presetId_, presetName_;
};

// With prefix "Item", first 0 and default 1.0, the values 1 and 0.5 write only "Item1"; on
// loading, "Item0" is missing and becomes 1 again.
void StoreIndexedDoubles(const ZStoreContext& context, double* values, int32_t count, const char* prefix, int32_t first,
                         double defaultValue)
{
    ZXMLNode& node = context.Node();
    for (int32_t i = 0; i < count; ++i)
    {
        const ZString key = GeneratorKeyOf(prefix, first + i);
        if (context.IsSaving())
        {
            if (std::fabs(values[i] - defaultValue) >= 1e-10)
                node.SetAttribute(ZXMLKey(key), ZVariant(values[i]));
            continue;
        }
        ZString text;
        values[i] = GeneratorReadIndexedText(node, key, text) ? text.ToDouble() : defaultValue;
        // A number that is not finite falls back like a missing key.
        if (!std::isfinite(values[i]))
            values[i] = defaultValue;
    }
}

void StoreStepValues(const ZStoreContext& context, int32_t* values, int32_t count, const char* prefix, int32_t first,
                     int32_t defaultValue)
{
    ZXMLNode& node = context.Node();
    for (int32_t i = 0; i < count; ++i)
    {
        const ZString key = GeneratorKeyOf(prefix, first + i);
        if (context.IsSaving())
        {
            if (values[i] != defaultValue)
                node.SetAttribute(ZXMLKey(key), ZVariant(values[i]));
            continue;
        }
        ZString text;
        // The parser works in 64 bits, so "99999999999" arrives whole and is clamped to INT32_MAX
        // instead of wrapping.
        values[i] = GeneratorReadIndexedText(node, key, text)
                        ? int32_t(std::clamp<int64_t>(GeneratorParseDecimal(text), INT32_MIN, INT32_MAX))
                        : defaultValue;
    }
}

// Only reads: StoreHarmonics calls it in its loading branch, for nodes without a "Magnitudes"
// element. Missing entries become 0.
void StoreIndexedFloats(const ZStoreContext& context, float* values, int32_t count, const char* prefix, int32_t first)
{
    ZXMLNode& node = context.Node();
    for (int32_t i = 0; i < count; ++i)
    {
        ZString text;
        const double value =
            GeneratorReadIndexedText(node, GeneratorKeyOf(prefix, first + i), text) ? text.ToDouble() : 0.0;
        values[i] = std::isfinite(value) ? float(value) : 0.0f;
    }
}

// The curve's own format is left to envelopeStore; without it nothing is written or read. On
// loading, a missing child leaves the curve as it is.
void ZSignalGenerator::StoreEnvelope(ZEnvelope& envelope, ZXMLNode& parent, const char* name,
                                     const ZStoreContext& context)
{
    if (envelopeStore == nullptr)
        return;
    if (context.IsSaving())
    {
        envelopeStore(envelope, context.For(parent.SubItem(ZString(name))));
        return;
    }
    if (ZXMLNode* child = parent.FindSubItem(ZString(name)))
        envelopeStore(envelope, context.For(*child));
}

void ZSignalGenerator::Store(ZStoreContext& context)
{
    // Saving takes no backup; LoadState serves both directions despite its name.
    if (context.IsSaving())
    {
        LoadState(context);
        return;
    }
    // Taken before the first field changes. The object holds a whole cycle and several spectra
    // inline, so it lives on the heap.
    const auto backup = std::make_unique<StateBackup>(*this);
    try
    {
        LoadState(context);
    }
    catch (...)
    {
        // The exception goes on to the caller once the state is back.
        backup->Restore();
        throw;
    }
}

void ZSignalGenerator::LoadState(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    // Gives settings whose keys are missing a defined base instead of the previous state; calls
    // with `keep` rely on it.
    if (context.IsLoading())
        ResetSettings(false);

    // "Mode": the name; empty text, another name or a number loads as Normal.
    if (context.IsSaving())
    {
        // Normal is the unwritten default; a value that is neither mode is stored as Normal.
        if (Mode == kModeHarmonics)
            node.SetAttribute(ZXMLKey("Mode"), ZVariant(ZString(kGeneratorModeNames[1])));
        else if (Mode != kModeNormal)
            node.SetAttribute(ZXMLKey("Mode"), ZVariant(ZString(kGeneratorModeNames[0])));
    }
    else if (const ZVariant* attribute = node.FindAttribute(ZXMLKey("Mode")))
    {
        const int32_t found = GeneratorModeTable().Find(attribute->ToString());
        Mode = found == kModeHarmonics ? kModeHarmonics : kModeNormal;
    }

    GeneratorStoreBool(context, ZXMLKey("Normalize"), Normalize, true);
    GeneratorStoreBool(context, ZXMLKey("Invert"), Invert, false);
    // The default follows HardRectangle, so a missing attribute means the opposite of that flag.
    GeneratorStoreBool(context, ZXMLKey("InterpolateShapeChanges"), InterpolateShapeChanges, !HardRectangle);
    // The helper needs a bool it can write to, hence the local; when saving, the setter just gets
    // the same value back.
    bool showHighlight = GetShowHighlightPosition();
    GeneratorStoreBool(context, ZXMLKey("ShowHighlightPosition"), showHighlight, true);
    SetShowHighlightPosition(showHighlight);
    GeneratorStoreBool(context, ZXMLKey("Interpolate10"), Interpolate10, true);
    GeneratorStoreBool(context, ZXMLKey("Assignable"), Assignable, true);

    // Only the section of the current mode is stored or read, so settings of the other mode do not
    // survive a save and load.
    if (Mode == kModeHarmonics)
    {
        ZStoreContext harmonics = context.For(node.SubItem(ZString("Harmonics")));
        StoreHarmonics(harmonics);
        StoreSample(harmonics);
    }
    else if (Mode == kModeNormal)
        StoreNormal(context);

    // The generator's current preset.
    if (context.IsSaving())
    {
        if (!CurrentPresetID.IsEmpty())
            node.SetAttribute(ZXMLKey("CurrentPresetID"), ZVariant(CurrentPresetID));
        // Saving ends here; what follows replaces runtime state and belongs to loading.
        return;
    }
    CurrentPresetID = node.GetAttributeText(ZXMLKey("CurrentPresetID"), ZString());
    if (const ZVariant* attribute = node.FindAttribute(ZXMLKey("CurrentPresetName")))
        CurrentPresetName = attribute->ToString();

    // Cleared after the last read from the node: StateBackup holds no copy of these buffers, so
    // they must outlast anything in the reading that can throw.
    SampleBuffer.Clear();
    AnalysedCycle.Clear();
    Changed.store(false);
    RegenerateHarmonics.store(false);
    {
        // The inner block releases this lock before Update runs.
        ZLockGuard guard = ZLockGuard::ZLockGuardOptional(LockRef, kLockWait | kLockExclusive);
        CommitSettings();
    }
    Update();
}

void ZSignalGenerator::StoreNormal(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    ZShapeModel& m = ShapeModel;
    // Loaded values go to PendingShape; StoreTransform, called at the end, copies the whole of it
    // to the active settings once the reading is done.
    GeneratorStoreDouble(context, ZXMLKey("value"), PendingShape.ShapePosition, 5.0);
    GeneratorStoreDouble(context, ZXMLKey("Smoothness"), PendingShape.Smoothness, 0.0);
    GeneratorStoreDouble(context, ZXMLKey("EnvelopeDepth"), PendingShape.EnvelopeDepth, 0.0);
    // The shape section's parameters read these settings: stored values are held inside their ranges.
    if (context.IsLoading())
    {
        PendingShape.ShapePosition = std::clamp(PendingShape.ShapePosition, 0.0, 15.0);
        PendingShape.Smoothness = std::clamp(PendingShape.Smoothness, 0.0, 1.0);
        PendingShape.EnvelopeDepth = std::clamp(PendingShape.EnvelopeDepth, 0.0, 1.0);
    }

    if (context.IsSaving())
    {
        if (!IsDefaultSignalEnvelopeShape(m.Envelope))
            StoreEnvelope(m.Envelope, node, "Envelope", context);
    }
    else if (node.HasSubItem(ZString("Envelope")) && envelopeStore != nullptr)
        StoreEnvelope(m.Envelope, node, "Envelope", context);
    else
        SetDefaultSignalEnvelope(m.Envelope);

    ZXMLNode& step = node.SubItem(ZString("Step"));
    const ZStoreContext stepContext = context.For(step);
    GeneratorStoreInt(stepContext, ZXMLKey("StepItemCount"), m.StepItemCount, 8);
    // Must come before the item and type loops, which use the count as their bound: a stored count
    // above kMaxSteps would run past the end of StepTypes.
    if (context.IsLoading())
        m.StepItemCount = std::clamp(m.StepItemCount, 1, ZShapeSettings::kMaxSteps);
    GeneratorStoreDouble(stepContext, ZXMLKey("StepDepth"), PendingShape.StepDepth, 0.0);
    if (context.IsLoading())
        PendingShape.StepDepth = std::clamp(PendingShape.StepDepth, 0.0, 1.0);
    GeneratorStoreBool(stepContext, ZXMLKey("StepBaseLowest"), m.StepBaseLowest, true);
    GeneratorStoreInt(stepContext, ZXMLKey("StepQuantization"), m.StepQuantization, 1);

    if (context.IsSaving())
    {
        // An alternating pattern is stored as one attribute on the parent node, not as items.
        // Loading tests only that the attribute exists, then leaves StepItems as the reset set
        // them.
        if (PendingShape.StepsAreAlternating())
            node.SetAttribute(ZXMLKey("STEPPRESET"), ZVariant(int32_t(0)));
        else
            StoreIndexedDoubles(stepContext, PendingShape.StepItems, m.StepItemCount, "Item", 0, 1.0);
    }
    else if (node.FindAttribute(ZXMLKey("STEPPRESET")) == nullptr)
        StoreIndexedDoubles(stepContext, PendingShape.StepItems, m.StepItemCount, "Item", 0, 1.0);

    StoreStepValues(stepContext, m.StepTypes, m.StepItemCount, "Types", 0, 0);
    // Runs over the whole array, though only StepItemCount entries were read.
    if (context.IsLoading())
        for (int32_t& type : m.StepTypes)
            type = std::clamp(type, 0, kMaxStoredStepType);
    GeneratorRemoveWhenEmpty(step);

    StoreTransform(context);
}

void ZSignalGenerator::StoreTransform(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    ZShapeModel& m = ShapeModel;
    ZShapeSettings& s = PendingShape;
    ZXMLNode& operations = node.SubItem(ZString("Operations"));
    const ZStoreContext c = context.For(operations);
    GeneratorStoreDouble(c, ZXMLKey("Phase"), s.Phase, 0.0);
    GeneratorStoreDouble(c, ZXMLKey("Skew"), s.Skew, 0.0);
    GeneratorStoreDouble(c, ZXMLKey("FullSkew"), s.FullSkew, 0.0);
    GeneratorStoreDouble(c, ZXMLKey("Halve"), s.Halve, 0.0);
    GeneratorStoreBool(c, ZXMLKey("PostEnable"), s.PostEnable, false);
    GeneratorStoreBool(c, ZXMLKey("PostWrap"), s.PostWrap, false);
    GeneratorStoreDouble(c, ZXMLKey("PostScale"), s.PostScale, 1.0);
    GeneratorStoreDouble(c, ZXMLKey("PostAdd"), s.PostAdd, 0.0);
    GeneratorStoreBool(c, ZXMLKey("TransformEnable"), m.TransformEnable, false);
    GeneratorStoreBool(c, ZXMLKey("AmplitudeTransformEnable"), m.AmplitudeTransformEnable, false);
    for (int32_t h = 2; h <= 8; ++h)
    {
        // Harmonics 2 to 8 sit at indices 0 to 6, so "Harmonic2" is HarmonicLevels[0]; the
        // fundamental is stored under its own key after the loop.
        GeneratorStoreDouble(c, ZXMLKey(GeneratorKeyOf("Harmonic", h)), s.HarmonicLevels[h - 2], 0.0);
        GeneratorStoreDouble(c, ZXMLKey(GeneratorKeyOf("HarmonicPhase", h)), s.HarmonicPhases[h - 2], 0.0);
    }
    GeneratorStoreDouble(c, ZXMLKey("Fundamental"), m.Fundamental, 1.0);
    // The flags are read above, so a load looks for a curve only when its flag is on; saving
    // likewise leaves out a curve that is switched off.
    if (m.TransformEnable)
        StoreEnvelope(m.Transform, operations, "Transform", c);
    if (m.AmplitudeTransformEnable)
        StoreEnvelope(m.AmplitudeTransform, operations, "AmplitudeTransform", c);

    // The custom cycle, FLAC-coded in "CustomSample" beside "Operations".
    if (context.IsSaving())
    {
        if (m.CustomSampleAvailable)
        {
            ZXMLNode& custom = node.SubItem(ZString("CustomSample"));
            custom.SetAttribute(ZXMLKey("Depth"), ZVariant(s.CustomDepth));
            ZSampleBuffer buffer;
            float* channels[1] = {m.CustomSample};
            buffer.SetSamples(channels, 1, kStoredCycle, 0);
            // The cycle has no rate of its own; the loading branch looks at length, channels and
            // depth but not at the rate.
            buffer.SetSampleRate(48000.0);
            buffer.SetBitDepth(32);
            ZMemoryStream stream;
            SaveFLAC(buffer, stream);
            custom.SetValueBytes(stream.GetData(), stream.GetSize(), false);
            custom.SetAttribute(ZXMLKey("flac"), ZVariant(true));
        }
    }
    else if (ZXMLNode* child = node.FindSubItem(ZString("CustomSample")))
    {
        ZXMLNode& custom = *child;
        // Set as soon as the element exists: a stream of the wrong length still counts as a custom
        // cycle, a silent one.
        m.CustomSampleAvailable = true;
        if (const ZVariant* attribute = custom.FindAttribute(ZXMLKey("Depth")))
        {
            const double depth = attribute->ToDouble();
            s.CustomDepth = std::isfinite(depth) ? depth : 0.0;
        }
        // Only the presence of "flac" counts, not its value; without it the element's bytes are
        // taken as raw floats.
        if (custom.FindAttribute(ZXMLKey("flac")) != nullptr)
        {
            ZMemoryStream stream;
            custom.WriteValueTo(stream, true);
            ZSampleBuffer buffer;
            // A stream longer than one cycle stops decoding early: it loads as silence anyway.
            LoadFLAC(buffer, stream, 2 * kStoredCycle);
            if (buffer.GetLength() == kStoredCycle && buffer.GetChannelCount() >= 1)
                TakeDecodedCycle(m.CustomSample, buffer.GetChannel(0), buffer.GetBitDepth());
            else
                std::fill(m.CustomSample, m.CustomSample + kStoredCycle, 0.0f);
        }
        else
            custom.GetValueBytes(m.CustomSample, int32_t(sizeof(float)) * kStoredCycle, true, 0);
        // Raw bytes can form NaN or infinity, which would spread through whatever is computed from
        // the cycle.
        for (float& v : m.CustomSample)
            if (!std::isfinite(v))
                v = 0.0f;
    }
    else
    {
        m.CustomSampleAvailable = false;
        s.CustomDepth = 0.0;
    }

    {
        // Publishes everything StoreNormal and this function have read in one copy, so a reader
        // holding the lock sees no half-loaded mix.
        ZLockGuard guard = ZLockGuard::ZLockGuardOptional(LockRef, kLockWait | kLockExclusive);
        ActiveShape = PendingShape;
    }
    GeneratorRemoveWhenEmpty(operations);
}

// Handles "Count" before the arrays, since it sets how many bytes are moved: 64 harmonics give 256
// bytes for each array.
void ZSignalGenerator::StoreHarmonics(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
        node.SetAttribute(ZXMLKey("Count"), ZVariant(HarmonicCount));
    else if (const ZVariant* attribute = node.FindAttribute(ZXMLKey("Count")))
        HarmonicCount = std::clamp(attribute->ToInt32(), 1, kHarmonics);
    // Saving uses HarmonicCount as it stands, so the bound is applied again for the array access.
    const int32_t count = std::clamp(HarmonicCount, 1, kHarmonics);
    const int32_t bytes = count * int32_t(sizeof(float));
    if (context.IsSaving())
    {
        node.SubItem(ZString("Magnitudes")).SetValueBytes(PendingHarmonics.Magnitudes, bytes, true);
        node.SubItem(ZString("Phases")).SetValueBytes(PendingHarmonics.Phases, bytes, true);
    }
    else if (ZXMLNode* child = node.FindSubItem(ZString("Magnitudes")))
    {
        // A "Magnitudes" element decides the form for both arrays; without it single values "X0",
        // "X1" and "Y0", "Y1" onwards are read.
        child->GetValueBytes(PendingHarmonics.Magnitudes, bytes, true, 2);
        node.SubItem(ZString("Phases")).GetValueBytes(PendingHarmonics.Phases, bytes, true, 2);
    }
    else
    {
        StoreIndexedFloats(context, PendingHarmonics.Magnitudes, count, "X", 0);
        StoreIndexedFloats(context, PendingHarmonics.Phases, count, "Y", 0);
    }
    if (context.IsLoading())
        for (int32_t i = 0; i < count; ++i)
        {
            if (!std::isfinite(PendingHarmonics.Magnitudes[i]))
                PendingHarmonics.Magnitudes[i] = 0.0f;
            if (!std::isfinite(PendingHarmonics.Phases[i]))
                PendingHarmonics.Phases[i] = 0.0f;
        }
    ZLockGuard guard = ZLockGuard::ZLockGuardOptional(LockRef, kLockWait | kLockExclusive);
    ActiveHarmonics = PendingHarmonics;
}

// Works on the same node as StoreHarmonics and must follow it, because the spectrum blocks below
// are sized by the HarmonicCount loaded there.
void ZSignalGenerator::StoreSample(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    ZHarmonicSettings& h = PendingHarmonics;
    // With both flags set the value is written every time and a missing key keeps the field, so
    // the default passed here has no effect in either direction.
    GeneratorStoreDouble(context, ZXMLKey("Harmonicity"), h.Harmonicity, 0.5, true, true);
    GeneratorStoreDouble(context, ZXMLKey("Slope"), h.Slope, -0.5, true, true);
    GeneratorStoreDouble(context, ZXMLKey("Fullness"), h.Fullness, 0.5, true, true);
    GeneratorStoreDouble(context, ZXMLKey("FundamentalMinimum"), h.FundamentalMinimum, 0.75, true, true);
    GeneratorStoreDouble(context, ZXMLKey("SampleRatio"), h.SampleRatio, 1.0, true, true);
    // The signed cast keeps all 64 bits: a seed of 2^64 - 1 is stored as -1 and reads back as 2^64
    // - 1.
    if (context.IsSaving())
        node.SetAttribute(ZXMLKey("Seed"), ZVariant(int64_t(Seed)));
    else if (const ZVariant* attribute = node.FindAttribute(ZXMLKey("Seed")))
        Seed = uint64_t(attribute->ToInt64());
    GeneratorStoreDouble(context, ZXMLKey("SamplePosition"), SamplePosition, 0.2, true, true);
    GeneratorStoreDouble(context, ZXMLKey("SampleAveraging"), SampleAveraging, 1.0);
    if (context.IsSaving())
    {
        // Mode 2 is left out and is also what a missing or unknown name loads as; the clamp keeps
        // the name index valid.
        if (DetectionMode != 2)
            node.SetAttribute(ZXMLKey("DetectionMode"),
                              ZVariant(ZString(kGeneratorDetectionNames[std::clamp(DetectionMode, 0, 2)])));
        node.SetAttribute(ZXMLKey("SampleFilePath"), ZVariant(SampleFilePath));
    }
    else
    {
        DetectionMode = 2;
        if (const ZVariant* attributeValue = node.FindAttribute(ZXMLKey("DetectionMode")))
        {
            const int32_t found = GeneratorDetectionTable().Find(attributeValue->ToString());
            DetectionMode = found >= 0 ? found : 2;
        }
        if (const ZVariant* attribute = node.FindAttribute(ZXMLKey("SampleFilePath")))
            SampleFilePath = attribute->ToString();
    }
    GeneratorStoreBool(context, ZXMLKey("SampleAvailable"), SampleAvailable, false);
    // The flag must be read before this test: the spectrum is written only when it is on, and a
    // load looks for it on the same condition.
    if (SampleAvailable)
    {
        const int32_t bytes = std::clamp(HarmonicCount, 1, kHarmonics) * int32_t(sizeof(float));
        ZXMLNode& magnitudes = node.SubItem(ZString("SampleMagnitudes"));
        ZXMLNode& phases = node.SubItem(ZString("SamplePhases"));
        if (context.IsSaving())
        {
            magnitudes.SetValueBytes(SampleMagnitudes, bytes, true);
            phases.SetValueBytes(SamplePhases, bytes, true);
        }
        else
        {
            magnitudes.GetValueBytes(SampleMagnitudes, bytes, true, 2);
            phases.GetValueBytes(SamplePhases, bytes, true, 2);
            // Covers all kHarmonics entries, including those past the loaded bytes.
            for (int32_t i = 0; i < kHarmonics; ++i)
            {
                if (!std::isfinite(SampleMagnitudes[i]))
                    SampleMagnitudes[i] = 0.0f;
                if (!std::isfinite(SamplePhases[i]))
                    SamplePhases[i] = 0.0f;
            }
        }
    }
    GeneratorStoreDouble(context, ZXMLKey("PostProcess.Sharpen"), h.PostProcessSharpen, 0.0);
    GeneratorStoreDouble(context, ZXMLKey("PostProcess.Noise"), h.PostProcessNoise, 0.0);
    GeneratorStoreDouble(context, ZXMLKey("PostProcess.Clean"), h.PostProcessClean, 0.0);
    GeneratorStoreDouble(context, ZXMLKey("PostProcess.Compress"), h.PostProcessCompress, 0.0);
    GeneratorStoreDouble(context, ZXMLKey("PostProcess.Harmonize"), h.PostProcessHarmonize, 0.0);
    // StoreHarmonics copied pending to active before the fields above were read, so the copy is
    // repeated to include them.
    ZLockGuard guard = ZLockGuard::ZLockGuardOptional(LockRef, kLockWait | kLockExclusive);
    ActiveHarmonics = PendingHarmonics;
}
