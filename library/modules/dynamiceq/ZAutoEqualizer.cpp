/*
 * Captures the averaged spectra of two signals, compares them and turns the difference into
 * equaliser bands. FeedCapture pushes samples into a queue, DrainCapture or the stopping toggle
 * moves them on to the analyser, and CopyAnalysis reads the average out as 1024 linear values.
 * PerformEqualize needs both curves: it smooths and normalises them, takes their difference in dB
 * and passes it to Equalize, which shapes it, fits bands and writes them into the engine under the
 * processing lock. lock_ covers draining and the analyser's set-up, while FeedCapture takes no
 * lock and goes by the Capturing flag.
 */
#include "library/modules/dynamiceq/ZAutoEqualizer.h"

#include "library/core/ZException.h"
#include "library/core/strings/ZFormatter.h"
#include "library/io/files/ZSystemFolders.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLDocument.h"
#include "library/io/xml/ZXMLNode.h"
#include "library/modules/dynamiceq/ZDynamicEqEngine.h"
#include "library/plugin/ZAudioPlugin.h"
#include "library/runtime/ZModule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace
{
constexpr int32_t kCurvePoints = ZAutoEqComparison::kPoints;
constexpr int32_t kCaptureChunk = 256;

// Stored curves: 1024 floats, or a shorter or longer run resampled to 1024 points. Throws for a blob that holds
// no whole float or a value that is not finite, so that a damaged state changes nothing.
void LoadCurve(ZXMLNode& node, ZAutoEqComparison::Curve& curve)
{
    // At most 16384 values: the longest curve the analyser keeps.
    std::vector<uint8_t> bytes(65536);
    const int64_t got = node.GetValueBytes(bytes.data(), int32_t(bytes.size()), false, 1);
    // The lower bound also catches zero and negative results, so the vector below holds at least
    // one value.
    if (got < 4 || got % 4 != 0)
        throw ZException(ZString("The stored analysis of the automatic equalizer is damaged."));
    // The reported length may exceed the buffer; the limit keeps memcpy inside it.
    const size_t byteCount = size_t(std::min<int64_t>(got, int64_t(bytes.size())));
    const int32_t count = int32_t(byteCount / 4);
    std::vector<float> values(static_cast<size_t>(count));
    std::memcpy(values.data(), bytes.data(), byteCount);
    for (const float v : values)
        if (!std::isfinite(v))
            throw ZException(ZString("The stored analysis of the automatic equalizer is damaged."));
    for (int32_t i = 0; i < kCurvePoints; ++i)
    {
        // A run of exactly 1024 values is copied as it is, so a curve saved by SaveCurve comes
        // back without interpolation error.
        if (count == kCurvePoints)
        {
            curve[size_t(i)] = values[size_t(i)];
            continue;
        }
        // The first and last stored values land on the first and last points. With 512 values, i =
        // 1023 gives x = 511 and i = 1 gives x = 0.4995, about halfway between values 0 and 1. A
        // single value fills the whole curve.
        const double x = count == 1 ? 0.0 : double(i) * double(count - 1) / double(kCurvePoints - 1);
        const int32_t j = std::min(int32_t(x), count - 1);
        const int32_t k = std::min(j + 1, count - 1);
        curve[size_t(i)] = float(values[size_t(j)] + (x - j) * (values[size_t(k)] - values[size_t(j)]));
    }
}

void SaveCurve(ZXMLNode& node, const ZAutoEqComparison::Curve& curve)
{
    node.SetValueBytes(curve.data(), int64_t(sizeof(float)) * kCurvePoints, false);
}

// Stores one bounded value in its own child element. Loading clamps the value, since a state may
// hold a number outside the range. With removeEmpty, saving drops a child that received neither
// attributes nor children.
void StoreBound(ZStoreContext& context, const char* name, ZBoundDouble& value, bool removeEmpty)
{
    ZXMLNode& node = context.Node();
    ZXMLNode missing;
    ZXMLNode& child = StoreChildOf(context, node, ZString(name), missing);
    ZStoreContext c = context.For(child);
    value.LoadStore(c);
    if (!context.IsSaving())
        value.Clamp();
    else if (removeEmpty && child.GetAttributeCount() == 0 && child.GetChildCount() == 0)
        node.RemoveSubItems(ZString(name));
}

void StoreEnvelope(ZStoreContext& context, const char* name, ZEnvelope& envelope)
{
    ZXMLNode& node = context.Node();
    // Saving asks for the element with SubItem; loading only looks for it, and when there is none
    // the envelope keeps the points it has.
    ZXMLNode* child = context.IsSaving() ? &node.SubItem(ZString(name)) : node.FindSubItem(ZString(name));
    if (child == nullptr)
        return;
    ZStoreContext c = context.For(*child);
    // The graph editors install the envelope store; until then the element stands for it.
    if (ZBandDynamics::gainShapeStore != nullptr)
        ZBandDynamics::gainShapeStore(envelope, c);
}

// Replaces all points by a straight line. Give the lower x first: EnvelopeAt walks the points in
// ascending x.
void SetLine(ZEnvelope& envelope, double x0, double y0, double x1, double y1)
{
    envelope.ClearPoints();
    envelope.AddPoint(new ZEnvelopePoint(x0, y0, 0.0));
    envelope.AddPoint(new ZEnvelopePoint(x1, y1, 0.0));
}
}  // namespace

// ---- Comparison ----

ZAutoEqComparison::ZAutoEqComparison()
    : smoothness(std::make_unique<ZBoundDouble>(ZValueBinding<double>(0.05), 0.0, 0.2)),
      AdaptionFrequencyMin(ZValueBinding<double>(20.0), 20.0, 20000.0),
      AdaptionFrequencyMax(ZValueBinding<double>(20000.0), 20.0, 20000.0),
      SpaceInMixLimit(ZValueBinding<double>(-40.0), -100.0, 0.0)
{
    // The source is registered here, so its index is valid before the first Feed, ResetAverages or
    // CopyAnalysis.
    captureSource = analyzer.AddSource();
    // The module analyses its input and its output.
    analyzer.OffersInput = true;
    AdaptionFrequencyMin.SetDefault(20.0);
    AdaptionFrequencyMax.SetDefault(20000.0);
    SpaceInMixLimit.SetDefault(-40.0);
    SpaceInMixLimit.SetSteps(0.025, 0.25);
    // The line from (0, 0) to (1, 1) makes EnvelopeAt return its argument, so a new instance
    // leaves the correction's shape unchanged.
    SetLine(AutoEqEnvelope, 0.0, 0.0, 1.0, 1.0);
    drain_.resize(4096);
}

void ZAutoEqComparison::PrepareCapture()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    PrepareCaptureLocked();
}

// The caller holds lock_. FinishOrStart uses this form because it has taken the lock already.
void ZAutoEqComparison::PrepareCaptureLocked()
{
    // A few seconds at 48 kHz between two drains.
    if (captureQueue.GetCapacity() == 0)
        captureQueue.Reserve(1 << 18);
    // Set even while the sample rate is unknown: SetAnalyzerRateLocked then returns at once, and
    // the next SetSampleRate with a real rate does the set-up because of this flag.
    analyzerWanted_ = true;
    if (!analyzerPrepared_)
        SetAnalyzerRateLocked(true);
}

void ZAutoEqComparison::SetAnalyzerRateLocked(bool force)
{
    if (SampleRate <= 0.0)
        return;
    // The smoothness reaches the analyser only here, so a changed value takes effect with the next
    // call.
    analyzer.Smoothness = smoothness.GetValue().Get();
    // The first set-up is forced whatever the caller asked for.
    analyzer.SetSampleRate(SampleRate, force || !analyzerPrepared_);
    analyzerPrepared_ = true;
}

void ZAutoEqComparison::Setup(ZAudioPlugin* owner, bool automatic)
{
    owner_ = owner;
    isAutomatic = automatic;
    SpaceInMixLimit.SetFormat(ZString("{+0.2} dB"));
    analyzer.Source = 3;
    analyzer.Alpha = 0.4f;
    // The target spectrum's axes: log10 of 20 Hz to 20 kHz, -80 to 0 dB; a store that validates keeps its points.
    TargetEnvelope.MinX = std::log10(20.0);
    TargetEnvelope.MaxX = std::log10(20000.0);
    TargetEnvelope.MinY = -80.0;
    TargetEnvelope.MaxY = 0.0;
    // The default target line, from -20 dB at 20 Hz to -40 dB at 20 kHz, and the file description
    // are given to the automatic kind only.
    if (!automatic)
        return;
    SetLine(TargetEnvelope, std::log10(20.0), -20.0, std::log10(20000.0), -40.0);
    comparisonFileDescription = ZString("Ideal analysis files");
    comparisonFileType = ZString("ZAutoEqComparison");
}

void ZAutoEqComparison::DefineSmoothness(ZAudioPlugin* owner)
{
    ZBoundDouble& v = smoothness.GetValue();
    v.SetRange(0.0, 0.2);
    // The steps are fractions of the range's width of 0.2: 0.00005 and 0.0005.
    v.SetSteps(0.2 * 0.00025, 0.2 * 0.0025);
    v.SetDefault(0.05);
    v.Set(0.05);
    smoothness.InitReal(
        owner, ZString("Smoothness"), ZString("smooth"),
        ZString("<name>Smoothness</name> makes the analyzer smooth out the curve, so it contains less bumping up and "
                "down. It approximates the energy in each frequency and the resulting graph should be easier to "
                "understand. Also the smoothness affects the automatic equalization. Usually higher value provides "
                "more natural results, however you should verify using your ears."));
    smoothness.SetFlagBits(ZParameter::kFlagImmediate, true);
}

void ZAutoEqComparison::SetSampleRate(double rate, bool force)
{
    SampleRate = rate;
    if (rate <= 0.0)
        return;
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    // Most instances never capture: the analyser's windows and averages (about 1.4 million instructions at each
    // set-up) wait for the first reader.
    if (analyzerWanted_ || analyzer.EnableWhenHidden)
        SetAnalyzerRateLocked(force);
}

void ZAutoEqComparison::OnSmoothnessChanged()
{
    // Runs through SetSampleRate with the current rate so that the analyser picks up the new
    // smoothness. An analyser nobody has asked for yet stays untouched and reads the value at its
    // first set-up.
    SetSampleRate(owner_ != nullptr ? owner_->GetSampleRate() : SampleRate, false);
}

void ZAutoEqComparison::FeedCapture(const float* const* channels, int32_t n, int32_t channelCount)
{
    // The acquire load pairs with the release store in FinishOrStart: whoever sees the flag set
    // also sees the queue reserved and emptied.
    if (!Capturing.load(std::memory_order_acquire) || analyzer.Freeze || channelCount <= 0 || n <= 0)
        return;
    // Mode 1 takes the second channel and mode 2 the mean of all channels. Other modes, and any
    // mode with a single channel, take the first.
    const int32_t mode = analyzer.AnalyzerChannelMode;
    if (mode == 1 && channelCount >= 2)
    {
        captureQueue.Push(channels[1], n);
        return;
    }
    if (mode != 2 || channelCount < 2)
    {
        captureQueue.Push(channels[0], n);
        return;
    }
    // A fixed block on the stack avoids allocation while feeding. For n = 600 the loop pushes 256,
    // 256 and 88 samples.
    float mix[kCaptureChunk];
    const float scale = channelCount == 2 ? 0.5f : 1.0f / float(channelCount);
    for (int32_t done = 0; done < n; done += kCaptureChunk)
    {
        const int32_t m = std::min(kCaptureChunk, n - done);
        for (int32_t j = 0; j < m; ++j)
        {
            float sum = channels[0][done + j] + channels[1][done + j];
            // Channels 0 and 1 are in the sum already, so stereo skips this loop.
            for (int32_t c = 2; c < channelCount; ++c)
                sum += channels[c][done + j];
            mix[j] = sum * scale;
        }
        captureQueue.Push(mix, m);
    }
}

// Samples wait in the queue until this or a stopping toggle runs, so call it regularly while a
// capture is on.
void ZAutoEqComparison::DrainCapture()
{
    const ZLockGuard guard = ZLockGuard::Wait(lock_);
    DrainQueuedLocked();
}

void ZAutoEqComparison::DrainQueuedLocked()
{
    // At most one queue's worth: an audio thread that fills it faster than the analysis runs (a loaded machine)
    // must not keep the caller here; what is left waits for the next drain.
    for (int32_t left = captureQueue.GetCapacity(); left > 0;)
    {
        const int32_t m = captureQueue.Pop(drain_.data(), std::min(left, int32_t(drain_.size())));
        if (m <= 0)
            return;
        analyzer.Feed(captureSource, drain_.data(), m);
        left -= m;
    }
}

// The caller holds lock_, and the source's own lock is taken inside it; keep that order. Values
// start as kEmpty, which is what remains when the source has no averager. The second averager is
// preferred and the first is the fallback.
void ZAutoEqComparison::CopyAnalysis(Curve& curve)
{
    ZSpectrumSource& source = analyzer.GetSource(captureSource);
    const ZLockGuard guard = ZLockGuard::Wait(source.lock);
    const int32_t bins = std::max(analyzer.GetFFTSize() / 2, 1);
    std::vector<float> values(size_t(bins), ZSpectrumAverager::kEmpty);
    ZSpectrumAverager* averager = source.levels[0].averagers[1].get();
    if (averager == nullptr)
        averager = source.levels[0].averagers[0].get();
    if (averager != nullptr)
        averager->GetResult(values.data());
    const ZSpectrumBands& table = analyzer.GetDisplayTable();
    for (int32_t i = 0; i < kCurvePoints; ++i)
    {
        // The display table gives each curve point a fractional bin. The clamp keeps both
        // neighbours inside the array, and points past the table's end read bin 0.
        const double b = i < table.GetCount() ? std::clamp(double(table.BinPosition(i)), 0.0, double(bins - 1)) : 0.0;
        const int32_t j = int32_t(b);
        const int32_t k = std::min(j + 1, bins - 1);
        // Linear between neighbours: at b = 10.25 the result is three quarters of bin 10 and one
        // quarter of bin 11.
        const double v = values[size_t(j)] + (b - j) * (values[size_t(k)] - values[size_t(j)]);
        // Logarithmic averages are interpolated first and converted afterwards. The curve
        // therefore holds linear, non-negative values, as SmoothCurve and the dB conversion
        // expect.
        curve[size_t(i)] = float(source.logValues ? std::exp(v) : std::max(v, 0.0));
    }
}

// One toggle for both curves; source = true works on TargetAnalysis, false on SourceAnalysis. The
// call that stops the capture picks the curve to write, so a capture has to be started and stopped
// through the same toggle.
void ZAutoEqComparison::FinishOrStart(bool source, bool sideChain)
{
    {
        const ZLockGuard guard = ZLockGuard::Wait(lock_);
        Curve& curve = source ? TargetAnalysis : SourceAnalysis;
        bool& defined = source ? TargetAnalysisDefined : SourceAnalysisDefined;
        if (Capturing.load(std::memory_order_relaxed))
        {
            // Samples still in the queue belong to this capture and have to reach the averages
            // before they are copied.
            DrainQueuedLocked();
            CopyAnalysis(curve);
            defined = true;
            SourceCaptureRunning = false;
        }
        else
        {
            PrepareCaptureLocked();
            // Leftovers in the queue and the old averages would otherwise mix into the new
            // capture.
            captureQueue.Discard();
            analyzer.ResetAverages(captureSource);
            // The earlier analysis stops counting as soon as a new capture begins; until it ends,
            // PerformEqualize returns without doing anything.
            defined = false;
            SourceCaptureRunning = source;
        }
        // Flipped after the preparation above, with release order, so that feeding starts only on
        // a queue that is ready.
        Capturing.store(!Capturing.load(std::memory_order_relaxed), std::memory_order_release);
        CaptureFromSideChain.store(source && sideChain, std::memory_order_relaxed);
    }
    // Called after the block has released lock_, because SetSampleRate takes that lock itself.
    UpdateEngineFlags();
    UpdatePanel();
    SetSampleRate(SampleRate, true);
}

void ZAutoEqComparison::ToggleSourceCapture(bool sideChain) { FinishOrStart(true, sideChain); }
void ZAutoEqComparison::ToggleTargetCapture() { FinishOrStart(false, false); }

// Replaces each point by the root mean square of the points up to w away on either side.
void ZAutoEqComparison::SmoothCurve(float* curve) const
{
    const double s = smoothness.GetValue().Get();
    // A window Smoothness decades wide (1024 / 3 points per decade).
    const int32_t w = int32_t(std::lround(s * double(kCurvePoints) / 6.0));
    if (w <= 0)
        return;
    // Partial sums of the squares make each window one subtraction, whatever its width, and let
    // the curve be overwritten in place.
    std::vector<double> prefix(kCurvePoints + 1, 0.0);
    for (int32_t i = 0; i < kCurvePoints; ++i)
        prefix[size_t(i) + 1] = prefix[size_t(i)] + double(curve[i]) * curve[i];
    for (int32_t i = 0; i < kCurvePoints; ++i)
    {
        // Near the ends the window is cut off and the division uses the points really inside: with
        // w = 9, point 0 averages 10 points.
        const int32_t a = std::max(0, i - w), b = std::min(kCurvePoints - 1, i + w);
        curve[i] = float(std::sqrt((prefix[size_t(b) + 1] - prefix[size_t(a)]) / double(b - a + 1)));
    }
}

// Smooths a copy, scales its largest value to 1 and converts to dB, so the peak sits at 0 dB. The
// loudness of the two captures thus cancels out and only their shapes are compared.
void ZAutoEqComparison::PrepareForComparison(const Curve& analysis, Curve& out) const
{
    out = analysis;
    SmoothCurve(out.data());
    const float m = *std::max_element(out.begin(), out.end());
    // A curve of practically nothing is not scaled, since its reciprocal would be huge or
    // infinite.
    if (std::fabs(m) >= 1e-10f)
        for (float& v : out)
            v *= 1.0f / m;
    for (float& v : out)
        v = float(20.0 * std::log10(std::max(double(v), 1e-10) + 1e-15));
}

// Returns an empty string after equalising and also when either analysis is absent; any other text
// is a message for the user.
ZString ZAutoEqComparison::PerformEqualize(bool separate)
{
    if (!TargetAnalysisDefined || !SourceAnalysisDefined)
        return ZString();
    try
    {
        Curve a, b;
        PrepareForComparison(SourceAnalysis, a);
        if (separate)
        {
            Curve t;
            PrepareForComparison(TargetAnalysis, t);
            const double limit = SpaceInMixLimit.Get();
            // Where the target is loud the source has to make room; it is never raised. With a
            // limit of -40 dB, a target at -10 allows the source -30, so a source at -5 is to be
            // cut by 25 dB. A target at or below -40 allows 0 dB and leaves the source as it is.
            for (int32_t i = 0; i < kCurvePoints; ++i)
                b[size_t(i)] = float(std::min(double(a[size_t(i)]), limit - std::max(double(t[size_t(i)]), limit)));
        }
        else
            PrepareForComparison(TargetAnalysis, b);
        double largest = 0.0;
        for (int32_t i = 0; i < kCurvePoints; ++i)
        {
            // From here b is the correction in dB: wanted level minus source level.
            b[size_t(i)] -= a[size_t(i)];
            largest = std::max(largest, double(std::fabs(b[size_t(i)])));
        }
        // If no point differs by 0.01 dB or more, the existing bands are left alone.
        if (largest >= 0.01)
        {
            Equalize(b.data(), kCurvePoints);
            equalizedCount.fetch_add(1, std::memory_order_relaxed);
            UpdatePanel();
            SetSampleRate(SampleRate, true);
            return ZString();
        }
        ZString text("There is nothing to equalize, because the analysis shows it is already perfect.");
        if (separate)
            text = text + ZString("\n\nSince you are trying to separate, you may want to use Settings/Space in mix "
                                  "limit controller to increase the requested separation limit.");
        return text;
    }
    catch (const ZException& e)
    {
        // A failed band fit also ends here, so its message reaches the caller as the return value.
        return e.GetMessage();
    }
}

void ZAutoEqComparison::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const bool saving = context.IsSaving();
    // Everything is read before anything changes: a damaged element leaves the analyses as they were.
    Curve source = SourceAnalysis, target = TargetAnalysis;
    bool sourceDefined = SourceAnalysisDefined, targetDefined = TargetAnalysisDefined;
    if (saving)
    {
        node.SetAttribute(ZXMLKey("SourceAnalysisDefined"), ZVariant(SourceAnalysisDefined));
        if (SourceAnalysisDefined)
            SaveCurve(node.SubItem(ZString("SourceAnalysis")), SourceAnalysis);
        node.SetAttribute(ZXMLKey("TargetAnalysisDefined"), ZVariant(TargetAnalysisDefined));
        if (TargetAnalysisDefined)
            SaveCurve(node.SubItem(ZString("TargetAnalysis")), TargetAnalysis);
        if (NeverAmplify)
            node.SetAttribute(ZXMLKey("NeverAmplify"), ZVariant(true));
    }
    else
    {
        if (const ZVariant* defined = node.FindAttribute(ZXMLKey("SourceAnalysisDefined")))
            sourceDefined = defined->ToBool();
        if (const ZVariant* defined = node.FindAttribute(ZXMLKey("TargetAnalysisDefined")))
            targetDefined = defined->ToBool();
        // The curves are read into the local copies; LoadCurve may throw here, and the members are
        // assigned only once both reads are through.
        if (sourceDefined)
            if (ZXMLNode* child = node.FindSubItem(ZString("SourceAnalysis")))
                LoadCurve(*child, source);
        if (targetDefined)
            if (ZXMLNode* child = node.FindSubItem(ZString("TargetAnalysis")))
                LoadCurve(*child, target);
        SourceAnalysis = source;
        TargetAnalysis = target;
        SourceAnalysisDefined = sourceDefined;
        TargetAnalysisDefined = targetDefined;
        const ZVariant* neverAmplify = node.FindAttribute(ZXMLKey("NeverAmplify"));
        // Saved only when true, so a missing attribute means false. Missing flags for the two
        // analyses, in contrast, keep their current values.
        NeverAmplify = neverAmplify != nullptr && neverAmplify->ToBool();
    }
    StoreBound(context, "AdaptionFrequencyMin", AdaptionFrequencyMin, false);
    StoreBound(context, "AdaptionFrequencyMax", AdaptionFrequencyMax, false);
    StoreBound(context, "SpaceInMixLimit", SpaceInMixLimit, true);
    StoreEnvelope(context, "AutoEqEnvelope", AutoEqEnvelope);
    // An element without points would leave nothing to edit, so the neutral line is put back.
    if (!saving && AutoEqEnvelope.GetPointCount() == 0)
        SetLine(AutoEqEnvelope, 0.0, 0.0, 1.0, 1.0);
    StoreEnvelope(context, "TargetAnalysisEnvelope", TargetEnvelope);
    if (!saving)
        SetSampleRate(SampleRate, true);
}

// ---- Comparison files ----

ZString ZAutoEqComparison::GetComparisonFolder() const
{
    return CombinePath(ZModule::GetDataPath_User(ZString(), false), ZString("Comparisons"));
}

// Saving and loading both build their path here, so a name that breaks the rules throws before a
// file or folder is touched.
ZString ZAutoEqComparison::ComparisonPath(const ZString& name) const
{
    // One plain file name inside the folder: no separator, no parent or hidden entry, no control character.
    bool valid = !name.IsEmpty() && name.Length() <= 200 && name[0] != u'.';
    for (int32_t i = 0; valid && i < name.Length(); ++i)
    {
        const char16_t c = name[i];
        valid = c >= 32 && c != u'/' && c != u'\\' && c != u':';
    }
    if (!valid)
        throw ZException(ZFormatter("The comparison name \"{0}\" is not valid.").AppendString(name).GetText());
    return CombinePath(GetComparisonFolder(), name + ZString(".") + ZString("ZAutoEqComparison"));
}

// Only the target curve goes into the file; the source analysis stays with the plugin's state.
void ZAutoEqComparison::SaveComparison(const ZString& name)
{
    const ZString path = ComparisonPath(name);
    if (!TargetAnalysisDefined)
        throw ZException(ZString("There is no analysis to save. Please perform analysis."));
    ZXMLNode root(ZString("ZAutoEqComparison"));
    SaveCurve(root.SubItem(ZString("TargetAnalysis")), TargetAnalysis);
    CreateDirectoryPath(GetComparisonFolder());
    ZXMLDocument::SaveToFile(root, path, false);
}

void ZAutoEqComparison::LoadComparison(const ZString& name)
{
    const ZString path = ComparisonPath(name);
    // The file is read into a local curve, so a failed load leaves the current target in place.
    Curve loaded{};
    try
    {
        ZXMLNode root(ZString("ZAutoEqComparison"));
        ZXMLDocument::LoadFromFile(root, path);
        ZXMLNode* curve = root.FindSubItem(ZString("TargetAnalysis"));
        if (curve == nullptr)
            throw ZException(ZString("The file holds no analysis."));
        LoadCurve(*curve, loaded);
    }
    catch (const ZException& e)
    {
        // Wraps the inner message so that the user sees which comparison failed as well as why.
        throw ZException(ZFormatter("Could not load the comparison \"{0}\".\n\n{1}")
                             .AppendString(name)
                             .AppendString(e.GetMessage())
                             .GetText());
    }
    TargetAnalysis = loaded;
    // A loaded comparison counts as a captured target, so PerformEqualize needs only a source
    // capture besides it.
    TargetAnalysisDefined = true;
    UpdatePanel();
}

// ---- Automatic equaliser ----

const char* const ZAutoEqualizer::kAlgorithmNames[2] = {"Default", "Optimized"};

ZAutoEqualizer::ZAutoEqualizer() = default;

// Clears the engine's two band flags while a capture runs or ShapeGraphSuppressed is set, and sets
// them otherwise. Returns true in the suppressed state, with or without an engine.
bool ZAutoEqualizer::UpdateEngineFlags()
{
    const bool capturing = Capturing.load(std::memory_order_relaxed);
    if (engine != nullptr)
    {
        engine->bandCurvesShown = !(capturing || ShapeGraphSuppressed);
        engine->bandsProcessed.store(engine->bandCurvesShown, std::memory_order_relaxed);
    }
    return capturing || ShapeGraphSuppressed;
}

// Straight lines between points in ascending x; outside them the end point's y holds. With points
// (0, 0), (0.5, 0.2) and (1, 1), x = 0.75 gives 0.2 + 0.5 * 0.8 = 0.6. Fewer than two points
// return x itself.
double ZAutoEqualizer::EnvelopeAt(double x) const
{
    const int32_t n = AutoEqEnvelope.GetPointCount();
    if (n < 2)
        return x;
    const ZEnvelopePoint* previous = &AutoEqEnvelope.GetPoint(0);
    if (x <= previous->x)
        return previous->y;
    for (int32_t i = 1; i < n; ++i)
    {
        const ZEnvelopePoint& p = AutoEqEnvelope.GetPoint(i);
        if (x <= p.x)
        {
            const double span = p.x - previous->x;
            // Two points at the same x form a step; taking p.y avoids a division by zero.
            return span > 1e-12 ? previous->y + (x - previous->x) / span * (p.y - previous->y) : p.y;
        }
        previous = &p;
    }
    return previous->y;
}

// Limits the correction to the adaption range, optionally removes all boost, then bends its
// magnitudes through AutoEqEnvelope. The curve is changed in place.
void ZAutoEqualizer::ShapeCorrection(float* curve, double outside)
{
    // Equalize passes the same 44100 Hz fallback to FitBands, so both calls name one rate.
    designer.BuildCandidates(SampleRate > 0.0 ? SampleRate : 44100.0);
    const double fmin = AdaptionFrequencyMin.Get(), fmax = AdaptionFrequencyMax.Get();
    // j becomes the first point at or above the lower frequency and l the last at or below the
    // upper one. The small tolerance keeps a limit lying exactly on a point inside the range.
    int32_t j = kCurvePoints - 1;
    for (int32_t i = 0; i < kCurvePoints; ++i)
        if (designer.Frequency(i) >= fmin - 1e-10)
        {
            j = i;
            break;
        }
    int32_t l = 0;
    for (int32_t i = kCurvePoints - 1; i >= 0; --i)
        if (designer.Frequency(i) - 1e-10 <= fmax)
        {
            l = i;
            break;
        }
    // 3.4e38 is a marker rather than a level: it extends the curve's values at j and l outwards.
    if (outside != 3.4e38)
        std::fill(curve, curve + j, float(outside));
    else
    {
        std::fill(curve, curve + j, curve[j]);
        outside = curve[l];
    }
    std::fill(curve + l, curve + kCurvePoints, float(outside));
    if (NeverAmplify)
    {
        // Shifts the whole curve so that its highest point is 0 dB: values of +6 and -3 become 0
        // and -9. The shape is kept and only cuts remain.
        const float m = *std::max_element(curve, curve + kCurvePoints);
        for (int32_t i = 0; i < kCurvePoints; ++i)
            curve[i] -= m;
    }
    // Limits that meet or cross leave no range to shape.
    if (j >= l)
        return;
    const auto [low, high] = std::minmax_element(curve + j, curve + l);
    const double mn = *low, mx = *high;
    // A flat range has no shape to bend, and returning here also keeps e from being zero below.
    if (!(mn < mx))
        return;
    const double e = std::max(std::fabs(mn), std::fabs(mx));
    for (int32_t p = j; p <= l; ++p)
    {
        const double v = curve[p];
        // The envelope works on magnitudes relative to e, and the sign is put back afterwards.
        // With e = 12 and v = -6 it is read at 0.5: the neutral line gives -6 again, an envelope
        // value of 0.25 gives -3.
        const double mapped = EnvelopeAt(std::fabs(v) / e) * e;
        curve[p] = float(v < 0.0 ? -mapped : mapped);
    }
}

void ZAutoEqualizer::Equalize(float* curve, int32_t count)
{
    if (count < kCurvePoints || engine == nullptr)
        return;
    // Outside the adaption range the wanted correction is 0 dB.
    ShapeCorrection(curve, 0.0);
    std::vector<ZAutoEqFit> results;
    // The fit runs before the processing lock is taken, so processing is not held up by the
    // search. It leaves the residual in curve.
    designer.FitBands(curve, SampleRate > 0.0 ? SampleRate : 44100.0, results, MaxAdaptionBars, !DisablePassNotch,
                      AdaptionAlgorithm, 20.0);
    // Without an owner there is no processing lock to take, hence the optional guard.
    ZLockGuard guard = ZLockGuard::ZLockGuardOptional(owner_ != nullptr ? &owner_->GetProcessingLock() : nullptr,
                                                      kLockWait | kLockExclusive);
    engine->SetBandCount(false);
    const int32_t bands = engine->points.GetCount();
    int32_t written = 0;
    for (const ZAutoEqFit& r : results)
    {
        if (written >= bands)
            break;
        ZDynamicEqBand& b = engine->points[written++];
        // The reset comes first, so nothing from the band's earlier use survives beside the fitted
        // values.
        b.ResetToDefaults();
        b.Enabled = true;
        // Bands keep their frequency as log10 of Hz: 1000 Hz is stored as 3.
        b.X = std::log10(r.frequency);
        b.Y = r.gain;
        b.Q = ZEqQPosition::FromQ(r.q);
        b.Type = r.type;
        b.Order = 5;
        b.Dynamics.Band = &b;
        b.AppliedX = b.X;
        b.AppliedY = b.Y;
        b.AppliedQ = b.Q;
        b.AppliedDepth = b.Dynamics.Depth;
    }
    // Bands past the last fit are switched off but keep their settings.
    for (int32_t i = written; i < bands; ++i)
        engine->points[i].Enabled = false;
    // Set after the bands are written; release order makes those writes visible to a reader that
    // acquires the flag.
    engine->updatePending.store(true, std::memory_order_release);
    engine->displayChanged = true;
    lastFit = std::move(results);
}

// Picks peaks from the highest down: find the maximum, refine its frequency, erase the hill around
// it, repeat. Each peak gets a band with the same fixed settings; its height matters only for the
// order.
void ZAutoEqualizer::FindResonances(float* curve, int32_t count)
{
    if (engine == nullptr)
        return;
    count = std::min(count, kCurvePoints);
    // -1000 marks points that are out of range or already used.
    ShapeCorrection(curve, -1000.0);
    curve[0] = -1000.0f;
    struct Peak
    {
        double delta;
        double position;
    };
    std::vector<Peak> peaks;
    ZLockGuard guard = ZLockGuard::ZLockGuardOptional(owner_ != nullptr ? &owner_->GetProcessingLock() : nullptr,
                                                      kLockWait | kLockExclusive);
    const int32_t bands = engine->points.GetCount();
    if (count >= 3)
        while (int32_t(peaks.size()) < bands)
        {
            // The first and last points are left out of the search, so both neighbours of h exist;
            // the test for three points keeps the searched range from being empty.
            const int32_t h = int32_t(std::max_element(curve + 1, curve + count - 1) - curve);
            // Only erased or negligible points remain, so the search is over.
            if (curve[h] < -100.0f)
                break;
            const double y0 = curve[h - 1], y1 = curve[h], y2 = curve[h + 1];
            const double o = y0 + y2 - 2.0 * y1;
            // The vertex of the parabola through the three points, in steps from h. For 1, 3, 2: o
            // = -3 and delta = -0.5 / -3 = 0.17, slightly towards the higher neighbour. Three
            // nearly equal points give 0.
            const double delta = std::fabs(o / 2.0) >= 1e-10 ? (y0 - y1 - o / 2.0) / o : 0.0;
            const double v = std::log10(designer.Frequency(h));
            // The offset is applied between neighbouring log frequencies, so the result can go
            // straight into the band's X.
            const double position = delta >= 0.0 ? v + (std::log10(designer.Frequency(h + 1)) - v) * delta
                                                 : v + (std::log10(designer.Frequency(h - 1)) - v) * -delta;
            int32_t left = h, right = h;
            // Walks down each slope until the curve rises again, then erases everything passed. In
            // 2, 5, 3, 1, 4 the peak 5 takes the first four points and leaves 4 as the next peak.
            // h itself is erased each time, so the loop always advances.
            while (left > 0 && !(curve[left - 1] > curve[left] + 1e-10f))
                --left;
            while (right < count - 1 && !(curve[right + 1] > curve[right] + 1e-10f))
                ++right;
            std::fill(curve + left, curve + right + 1, -1000.0f);
            peaks.push_back(Peak{delta, position});
        }
    // The highest peaks come first: the reduction keeps them.
    if (int32_t(peaks.size()) > MaxAdaptionBars)
        peaks.resize(size_t(std::max(MaxAdaptionBars, 0)));
    engine->SetBandCount(false);
    int32_t written = 0;
    for (const Peak& p : peaks)
    {
        if (written >= bands)
            break;
        ZDynamicEqBand& b = engine->points[written++];
        b.ResetToDefaults();
        b.Enabled = true;
        b.Type = ResonancePeakFilters ? ZDynamicEqBand::kPeak : ZDynamicEqBand::kNotch;
        b.Y = -18.0;
        b.X = p.position;
        // Assigned directly, without ZEqQPosition::FromQ: the number is already in the band's own
        // Q unit.
        b.Q = 0.06312892586704234;
        b.Order = 5;
        b.Dynamics.Band = &b;
        b.AppliedX = b.X;
        b.AppliedY = b.Y;
        b.AppliedQ = b.Q;
        b.AppliedDepth = b.Dynamics.Depth;
    }
    for (int32_t i = written; i < bands; ++i)
        engine->points[i].Enabled = false;
    engine->updatePending.store(true, std::memory_order_release);
    engine->displayChanged = true;
}

void ZAutoEqualizer::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        node.SetAttribute(ZXMLKey("MaxAdaptionBars"), ZVariant(MaxAdaptionBars));
        // When the option is marked as not stored, it is neither written here nor read below, and
        // the current value stands.
        if (!DisablePassNotchNotStored)
            node.SetAttribute(ZXMLKey("DisablePassNotch"), ZVariant(DisablePassNotch));
        if (ResonancePeakFilters)
            node.SetAttribute(ZXMLKey("ResonancePeakFilters"), ZVariant(true));
        // The comparison yields 0 or 1, so any value other than 1 is saved as "Default" and the
        // array is never read out of bounds.
        node.SetAttribute(ZXMLKey("AdaptionAlgorithm"), ZVariant(ZString(kAlgorithmNames[AdaptionAlgorithm == 1])));
        ZAutoEqComparison::Store(context);
        return;
    }
    const ZVariant* maxBars = node.FindAttribute(ZXMLKey("MaxAdaptionBars"));
    // A missing count falls back to 4, while a missing DisablePassNotch or AdaptionAlgorithm keeps
    // the current setting.
    const int32_t bars = maxBars != nullptr ? maxBars->ToInt32() : 4;
    bool disable = DisablePassNotch;
    if (const ZVariant* stored = DisablePassNotchNotStored ? nullptr : node.FindAttribute(ZXMLKey("DisablePassNotch")))
        disable = stored->ToBool();
    const ZVariant* peakFilters = node.FindAttribute(ZXMLKey("ResonancePeakFilters"));
    const bool peaks = peakFilters != nullptr && peakFilters->ToBool();
    int32_t algorithm = AdaptionAlgorithm;
    // The name is matched without regard to case; an unknown one selects algorithm 0.
    if (const ZVariant* stored = node.FindAttribute(ZXMLKey("AdaptionAlgorithm")))
        algorithm = stored->ToString().EqualsNoCase(ZString(kAlgorithmNames[1])) ? 1 : 0;
    // The base part throws for a damaged analysis before any of these change.
    ZAutoEqComparison::Store(context);
    // Stored counts are forced into 1 to 32: 0 becomes 1 and 100 becomes 32.
    MaxAdaptionBars = std::clamp(bars, 1, 32);
    DisablePassNotch = disable;
    ResonancePeakFilters = peaks;
    AdaptionAlgorithm = algorithm;
}
