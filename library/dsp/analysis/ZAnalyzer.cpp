/*
 * Turns the stored settings of a spectrum analyser into engine set-up, per-source settings and a
 * weighting curve, and decides which samples reach which source. SetSampleRate has to run first:
 * it builds the engine and then calls ApplySettings, which returns early while no rate is set and
 * otherwise refreshes the flags that gate feeding and display. Incoming blocks pass that gate,
 * PostSignals picks signals by FeedCode, and RouteChannels picks or mixes channels before a sink
 * posts or analyses them. Store reads and writes the settings on an XML element and limits loaded
 * values, but leaves the engine as it was, so a load takes effect there through a later
 * SetSampleRate or ApplySettings.
 */
#include "library/dsp/analysis/ZAnalyzer.h"

#include "library/core/ZColor.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZXMLNode.h"
#include "platform/signal/ZSignal.h"

#include <algorithm>
#include <cmath>

// StoreChildren tests this for null before both uses. While it is null, an envelope keeps its
// points, or gets a default line if it has none.
ZAnalyzer::EnvelopeStore ZAnalyzer::envelopeStore = nullptr;

namespace
{
constexpr int32_t kSilenceChunk = 256;
// Size in samples of the mix buffer on the stack in RouteChannels; longer blocks are mixed in
// several passes.
constexpr int32_t kRouteChunk = 1024;
// log10 of 20 and of 20000: the prefilter envelope's x axis holds the logarithm of the frequency,
// not hertz.
constexpr double kLog20 = 1.3010299956639813;
constexpr double kLog20k = 4.301029995663981;

// Replaces all points by one straight line over the full width. MinX and MaxX must be set before
// the call, because the two points are placed on them.
void SetLine(ZEnvelope& envelope, double start, double end)
{
    envelope.ClearPoints();
    envelope.AddPoint(new ZEnvelopePoint(envelope.MinX, start, 0.0));
    envelope.AddPoint(new ZEnvelopePoint(envelope.MaxX, end, 0.0));
}

// Unlike a field with a default, the colour is written on every save, even when it is 0, and an
// absent key loads as 0. GetCachedAttribute takes no key: it relies on the HasAttribute call
// directly before it, so keep the two together.
void StoreColorAlways(const ZStoreContext& context, const ZXMLKey& key, uint32_t& color)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
        node.SetAttribute(key, ZVariant(ZColor(color).ToHexString()));
    else
        color = node.HasAttribute(key) ? ReadColorText(node.GetCachedAttribute().ToString()) : 0u;
}

// A name of a keyword list: saved unless it is the absent one (always), loaded by the list, anything else
// giving the absent index.
template <int32_t N>
void StoreName(const ZStoreContext& context, const ZXMLKey& key, ZKeywordTable<N>& table, int32_t& index,
               int32_t absent, bool always)
{
    ZXMLNode& node = context.Node();
    if (context.IsSaving())
    {
        // An index outside 0 .. N - 1 has no name in the table, so nothing is written and the next
        // load gives the absent index.
        if ((always || index != absent) && index >= 0 && index < N)
            node.SetAttribute(key, ZVariant(table.GetKeywordString(index)));
        return;
    }
    // A missing attribute and an unknown name both end as -1 here, so both load as the absent
    // index.
    const int32_t found = node.HasAttribute(key) ? table.Find(node.GetCachedAttribute().ToString()) : -1;
    index = found >= 0 ? found : absent;
}

// The legacy sizes "FFTSize" and "Overlap": the halvings that bring them to 1.
int32_t HalvingsToOne(double value)
{
    // Written as a negated comparison so that NaN also gives 0, as do negative values and anything
    // below 2.
    if (!(value >= 2.0))
        return 0;
    // Rounds down between powers of two: 4096 gives 12 and so does 5000. The cap keeps an infinite
    // value finite, since converting infinity to an integer is undefined.
    return int32_t(std::floor(std::log2(std::min(value, 1e300))));
}

// A child element of a store, and its removal when it ends empty on a save.
class Child
{
public:
    // On a load without such an element node_ refers to missing_, an empty node, so reads through
    // the context find no attributes and the fields take their defaults.
    Child(const ZStoreContext& context, const char* name)
        : parent_(context.Node()), name_(ZString::FromCString(name)),
          node_(StoreChildOf(context, parent_, name_, missing_)), context_(context.For(node_)),
          saving_(context.IsSaving())
    {
    }
    // Runs at the end of the enclosing block, which is why StoreChildren opens a scope for each
    // child: the element must have received all its content by then. An element with no
    // attributes, children or text is dropped from the parent.
    ~Child()
    {
        if (saving_ && node_.GetAttributeCount() == 0 && node_.GetChildCount() == 0 && node_.GetValue().IsEmpty())
            parent_.RemoveSubItems(name_);
    }
    // A copy would run the removal a second time, and its node_ could refer to the missing_ of the
    // object it was copied from.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    const ZStoreContext& Context() const { return context_; }
    ZXMLNode& Node() { return node_; }
    bool Exists() const { return saving_ || &node_ != &missing_; }

private:
    ZXMLNode& parent_;
    ZString name_;
    // Must stay declared before node_, and node_ before context_: members are initialised in
    // declaration order, and each of these is used to build the next.
    ZXMLNode missing_;
    ZXMLNode& node_;
    ZStoreContext context_;
    bool saving_;
};
}  // namespace

ZAnalyzer::ZAnalyzer()
{
    static constexpr uint32_t kColors[4][2] = {
        {0xFF000F25u, 0xFF00347Fu}, {0xFF051D00u, 0xFF1B7F00u}, {0xFF280000u, 0xFFBF0000u}, {0xFF281400u, 0xFFBF5000u}};
    for (int32_t i = 0; i < 4; ++i)
    {
        ZAnalyzerCurveStyle& s = SlotStyles[i];
        // The current colour and the default start out equal for each slot.
        s.Color0 = s.DefaultColor0 = kColors[i][0];
        s.Color1 = s.DefaultColor1 = kColors[i][1];
    }
    SlotStyles[0].Peaks = true;
    SlotStyles[0].ShowColorValues = true;
    ComparisonStyle.Fill = 0.3f;
    ComparisonStyle.LineWidth = 2;
    ComparisonStyle.Color0 = ComparisonStyle.Color1 = 0xFFBF0000u;
    ComparisonStyle.DefaultColor0 = ComparisonStyle.DefaultColor1 = 0xFFBF0000u;
    // The range comes before SetLine, which reads MinX and MaxX to place its points.
    PrefilterEnvelope.MinX = kLog20;
    PrefilterEnvelope.MaxX = kLog20k;
    PrefilterEnvelope.MinY = -80.0;
    PrefilterEnvelope.MaxY = 20.0;
    SetLine(PrefilterEnvelope, 0.0, 0.0);
    UpdateSmoothing();
}

ZAnalyzer::~ZAnalyzer() = default;

// ---- Set-up and settings ----

void ZAnalyzer::SetSampleRate(double rate, bool apply)
{
    // The negated test rejects NaN as well as rates below 1.
    if (!(rate >= 1.0))
        return;
    const ZLockGuard guard = ZLockGuard::ZLockGuardOptional(ownerLock_, kLockWait | kLockExclusive);
    // The clamp bounds the shift, giving sizes from 32 to 65536; a FFTSizePow of 12 gives 4096.
    SetupEngine(rate, SuperResolution ? 2048 : (1 << std::clamp(FFTSizePow, 5, 16)), 20000.0, TimeResolution,
                WindowType);
    // The guard above is still held here, and ApplySettings takes the same lock again when apply
    // is set, so the owner's lock has to allow re-entry by one thread.
    ApplySettings(apply);
}

void ZAnalyzer::UpdateSmoothing()
{
    const ZLockGuard guard = ZLockGuard::ZLockGuardOptional(ownerLock_, kLockWait | kLockExclusive);
    // Smoothness is a fraction of 1024 display points, capped at the full width. At 0.05 the upper
    // width is 51.2 points, and a MinSmoothness of 0.5 makes the lower one 25.6.
    const double s = std::min(Smoothness * 1024.0, 1024.0);
    Smoother.SetRange(MinSmoothness * s, s);
}

void ZAnalyzer::RenderPrefilter()
{
    // Off when the envelope lies flat at 0 dB; else 10^(-Depth value / 20) at 1024 points over its X range.
    bool flat = true;
    // An envelope without points leaves flat true and counts as a flat line.
    for (int32_t i = 0; i < PrefilterEnvelope.GetPointCount() && flat; ++i)
        flat = std::fabs(PrefilterEnvelope.GetPoint(i).y) < 1e-10;
    if (flat && Depth > 0.0)
    {
        // The old curve stays in prefilterCurve_, so readers must check the in-use flag before
        // they use it.
        prefilterInUse_ = false;
        return;
    }
    const int32_t points = PrefilterEnvelope.GetPointCount();
    for (int32_t k = 0; k < kDisplayPoints; ++k)
    {
        // Dividing by kDisplayPoints - 1 puts the first sample exactly on MinX and the last
        // exactly on MaxX.
        const double x = PrefilterEnvelope.MinX +
                         (PrefilterEnvelope.MaxX - PrefilterEnvelope.MinX) * double(k) / double(kDisplayPoints - 1);
        // Straight segments between the points (the graph editors' curves replace them when installed).
        double y = points > 0 ? PrefilterEnvelope.GetPoint(0).y : 0.0;
        // Walks the segments from the left, so the points must be in ascending x. Left of the
        // first point y keeps that point's value, and right of the last it keeps the last one's.
        for (int32_t i = 1; i < points; ++i)
        {
            const ZEnvelopePoint& a = PrefilterEnvelope.GetPoint(i - 1);
            const ZEnvelopePoint& b = PrefilterEnvelope.GetPoint(i);
            if (x < a.x)
                break;
            // When x has passed b, its level is kept in case b is the last point. Two points at
            // practically the same x form a step and take b's level, which avoids a division by
            // zero.
            y = x >= b.x || b.x - a.x < 1e-300 ? b.y : a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
        }
        // The minus sign makes the envelope a reference to subtract: with Depth 1 a point at +20
        // dB scales the curve by 0.1, and one at -20 dB by 10.
        prefilterCurve_[k] = float(std::pow(10.0, -Depth * y / 20.0));
    }
    prefilterInUse_ = true;
}

// With apply false the prefilter and the view flags are still refreshed, but no settings are
// published to the sources.
void ZAnalyzer::ApplySettings(bool apply)
{
    if (GetSampleRate() < 1.0)
        return;
    const bool active = Enabled && Shown;
    // The sonogram counts on its own here: it needs the prefilter even when the curves are
    // disabled or not shown.
    if (active || SonogramEnabled)
        RenderPrefilter();
    const bool two = AnalysesTwoSignals();
    if (apply)
    {
        const ZLockGuard guard = ZLockGuard::ZLockGuardOptional(ownerLock_, kLockWait | kLockExclusive);
        ZAnalyzerSourceSettings settings;
        settings.averageLength = AverageLength;
        // The default OverlapPow of 2 gives 1 - 1/4 = 0.75; 0 gives no overlap. The clamp keeps
        // the shift in range.
        settings.overlap = 1.0 - 1.0 / double(1 << std::clamp(OverlapPow, 0, 6));
        settings.multiResolution = SuperResolution;
        settings.logValues = LogAveraging;
        for (int32_t k = 0; k < 4; ++k)
            settings.kinds[k] = active && Accumulate[k];
        // The sonogram needs kind 0 computed even if the curve of slot 0 is switched off.
        if (SonogramEnabled)
            settings.kinds[0] = true;
        for (int32_t s = 0; s < GetSourceCount(); ++s)
        {
            // The first two sources get new settings when something uses them, and otherwise keep
            // the last ones published. Sources from index 2 up get all four kinds whatever the
            // slots say.
            if (s < 2)
            {
                if (active || SonogramEnabled || EnableWhenHidden)
                    PublishTo(s, settings);
                continue;
            }
            ZAnalyzerSourceSettings all = settings;
            for (bool& kind : all.kinds)
                kind = true;
            PublishTo(s, all);
        }
    }
    for (int32_t slot = 0; slot < 4; ++slot)
    {
        // Even entries are source A, odd ones source B; slot 1 of source B is entry 3. Source B's
        // curve shows just while two signals are analysed.
        channelShown_[2 * slot] = active && Accumulate[slot];
        channelShown_[2 * slot + 1] = active && Accumulate[slot] && two;
    }
    // A snapshot that IsActive combines with the live Enabled and Shown: switching either off
    // works at once, switching it back on may need another ApplySettings.
    active_ = active;
    sonogramActive_ = SonogramEnabled;
}

void ZAnalyzer::ApplyPrefilter(float* curve)
{
    // Multiplies in place, so curve must hold kDisplayPoints values. It is left untouched while
    // the weighting is flat or nothing is active.
    if (!prefilterInUse_ || !(IsActive() || IsSonogramActive()))
        return;
    platform::signal::Mul(curve, curve, prefilterCurve_, kDisplayPoints);
}

void ZAnalyzer::Store(const ZStoreContext& context)
{
    const bool loading = context.IsLoading();
    zstore::Bool(context, ZXMLKey("Enabled"), Enabled, true);
    zstore::Int(context, ZXMLKey("Source"), Source, 3);
    // The owner must set both Offers flags before a load, or the selection just read is lost. With
    // neither offered, FeedCode gives -1 for any Source.
    if (!OffersInput && !OffersSideChain)
        Source = 0;
    zstore::Double(context, ZXMLKey("Slope"), Slope, 3.0);
    zstore::Double(context, ZXMLKey("Gain"), Gain, 0.0);
    zstore::Double(context, ZXMLKey("Deharmonize"), Deharmonize, 0.0);
    zstore::Double(context, ZXMLKey("Decay"), Decay, 0.0);
    StoreName(context, ZXMLKey("AnalyzerChannelMode"), ZKeywords::AnalyzerChannelMode(), AnalyzerChannelMode, 2, false);
    zstore::Bool(context, ZXMLKey("Normalize"), Normalize, true);
    zstore::Bool(context, ZXMLKey("NormalizeAbove0"), NormalizeAbove0, true);
    zstore::Bool(context, ZXMLKey("Freeze"), Freeze, false);
    zstore::Bool(context, ZXMLKey("SuperResolution"), SuperResolution, false);
    zstore::Int(context, ZXMLKey("ViewType"), ViewType, 0);
    zstore::Float(context, ZXMLKey("Alpha"), Alpha, DefaultAlpha);
    zstore::Double(context, ZXMLKey("AverageLength"), AverageLength, 0.3);
    zstore::Double(context, ZXMLKey("Smoothness"), Smoothness, 0.01);
    zstore::Double(context, ZXMLKey("MinSmoothness"), MinSmoothness, 1.0);
    zstore::Double(context, ZXMLKey("TimeResolution"), TimeResolution, 0.0);
    zstore::Double(context, ZXMLKey("PeakDetection"), PeakDetection, 0.0);
    zstore::Double(context, ZXMLKey("PeakDetectionThreshold"), PeakDetectionThreshold, -40.0);
    zstore::Bool(context, ZXMLKey("MaximizedSmoothing"), MaximizedSmoothing, false);
    zstore::Bool(context, ZXMLKey("LogAveraging"), LogAveraging, true);
    zstore::Bool(context, ZXMLKey("EnableWhenHidden"), EnableWhenHidden, false);
    zstore::Bool(context, ZXMLKey("UsePeakMax"), UsePeakMax, true);
    zstore::Bool(context, ZXMLKey("RainbowEnabled"), RainbowEnabled, false);
    zstore::Float(context, ZXMLKey("RainbowAlpha"), RainbowAlpha, 0.6f);
    // Has to come before the limits below, because it loads FFTSizePow, OverlapPow and
    // ResolutiondB, including their legacy forms.
    StoreChildren(context);
    if (loading)
    {
        // A state's values are limited to what the analyser has.
        Source = std::clamp(Source, 0, 5);
        // Narrower than the range SetSampleRate accepts: a legacy FFTSize of 65536 arrives as 16
        // and becomes 15.
        FFTSizePow = std::clamp(FFTSizePow, 8, 15);
        OverlapPow = std::clamp(OverlapPow, 0, 4);
        TimeResolution = std::clamp(TimeResolution, 0.0, 1.0);
        AverageLength = std::clamp(AverageLength, 0.0, 60.0);
        PeakDetection = std::clamp(PeakDetection, 0.0, 1.0);
        ResolutiondB = std::clamp(ResolutiondB, -200, -1);
    }
}

void ZAnalyzer::StoreChildren(const ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const bool loading = context.IsLoading();
    {
        Child env(context, "SmoothnessEnv");
        if (envelopeStore != nullptr && env.Exists())
            envelopeStore(Smoother.SmoothnessEnv, env.Context());
        if (Smoother.SmoothnessEnv.GetPointCount() == 0)
            SetLine(Smoother.SmoothnessEnv, 1.0, 0.0);
    }
    // Store has already read Smoothness and MinSmoothness and the smoother's envelope is loaded
    // above, so the smoother is set up from the new state.
    if (loading)
        UpdateSmoothing();
    {
        Child zoom(context, "Zoom");
        zstore::Double(zoom.Context(), ZXMLKey("MinX"), ZoomMinX, 0.0);
        zstore::Double(zoom.Context(), ZXMLKey("MinY"), ZoomMinY, 0.0);
        zstore::Double(zoom.Context(), ZXMLKey("MaxX"), ZoomMaxX, 1.0);
        zstore::Double(zoom.Context(), ZXMLKey("MaxY"), ZoomMaxY, 1.0);
    }
    zstore::Int(context, ZXMLKey("ResolutiondB"), ResolutiondB, -60);
    zstore::Int(context, ZXMLKey("FFTSizePow"), FFTSizePow, 12);
    // Read after FFTSizePow so that the legacy key wins when both are present.
    if (loading && node.HasAttribute(ZXMLKey("FFTSize")))
        FFTSizePow = HalvingsToOne(node.GetCachedAttribute().ToDouble());
    zstore::Int(context, ZXMLKey("OverlapPow"), OverlapPow, 2);
    // The legacy value is a factor, not an exponent: 4 becomes an OverlapPow of 2, an overlap of
    // 0.75.
    if (loading && node.HasAttribute(ZXMLKey("Overlap")))
        OverlapPow = HalvingsToOne(node.GetCachedAttribute().ToDouble());
    StoreName(context, ZXMLKey("WindowType"), ZKeywords::WindowType(), WindowType, 2, true);
    StoreColorAlways(context, ZXMLKey("AxisColor"), AxisColor);
    StoreColorAlways(context, ZXMLKey("GridColor"), GridColor);
    {
        Child prefilter(context, "Prefiltering");
        if (envelopeStore != nullptr && prefilter.Exists())
            envelopeStore(PrefilterEnvelope, prefilter.Context());
        if (PrefilterEnvelope.GetPointCount() == 0)
            SetLine(PrefilterEnvelope, 0.0, 0.0);
        zstore::Double(prefilter.Context(), ZXMLKey("Depth"), Depth, 1.0);
    }
    bool anyEnabled = false;
    for (int32_t i = 0; i < 4; ++i)
    {
        char name[4] = "AP0";
        // Replaces the digit in place, giving AP0 to AP3; the slot's switch and its style share
        // that element.
        name[2] = char('0' + i);
        Child slot(context, name);
        zstore::Bool(slot.Context(), ZXMLKey("Enabled"), Accumulate[i], false);
        SlotStyles[i].Store(slot.Context());
        anyEnabled = anyEnabled || Accumulate[i];
    }
    // A loaded state always has at least one curve: one saved with all slots off, or without these
    // elements, comes back with slot 0 on.
    if (loading && !anyEnabled)
        Accumulate[0] = true;
    zstore::Bool(context, ZXMLKey("ComparisonEnable"), ComparisonEnable, false);
    if (loading && node.HasAttribute(ZXMLKey("ShowComparison")))
        ComparisonEnable = node.GetCachedAttribute().ToBool();
    // The curve and style are stored just while the comparison is on, so both switches must be
    // read first. Loading a state with it off leaves the current curve and style in memory.
    if (ComparisonEnable)
    {
        Child comparison(context, "Comparison");
        if (comparison.Exists())
        {
            StoreComparisonCurve(ComparisonCurve, comparison.Context());
            ComparisonStyle.Store(comparison.Context());
        }
    }
    {
        Child sonogram(context, "Sonogram");
        zstore::Bool(sonogram.Context(), ZXMLKey("Enabled"), SonogramEnabled, false);
        zstore::Float(sonogram.Context(), ZXMLKey("Alpha"), SonogramAlpha, 1.0f);
    }
    static constexpr uint32_t kDefaultColors[5] = {0x00000000u, 0xFF143C78u, 0xFFBE6E00u, 0xFFFFBE00u, 0xFFFFFFFFu};
    if (context.IsSaving())
    {
        // The default map is not written. A load that finds no list copies the defaults back, so
        // the previous map does not linger.
        if (!std::equal(ColorMap, ColorMap + 5, kDefaultColors))
            StoreColorList(ColorMap, context.For(node.SubItem(ZString("Colors"))));
    }
    else if (ZXMLNode* colors = node.FindSubItem(ZString("Colors")))
        StoreColorList(ColorMap, context.For(*colors));
    else
        std::copy(kDefaultColors, kDefaultColors + 5, ColorMap);
}

// ---- Feeding ----

template <class Sink>
void ZAnalyzer::RouteChannels(const float* const* channels, int32_t count, int32_t channelCount, int32_t source,
                              Sink sink)
{
    // A null channel array is a normal case: it stands for a signal this call does not bring, and
    // the block is skipped.
    if (count <= 0 || channelCount <= 0 || channels == nullptr || GetSourceCount() == 0)
        return;
    // A negative source starts at source 0; one past the end falls back to the last, so with a
    // single source everything lands there.
    const int32_t target = source < 0 ? 0 : std::min(source, GetSourceCount() - 1);
    // One channel leaves nothing to choose or mix, so the channel mode is ignored.
    if (channelCount < 2)
    {
        sink(target, channels[0], count);
        return;
    }
    switch (AnalyzerChannelMode)
    {
    case 0:
        sink(target, channels[0], count);
        return;
    case 1:
        sink(target, channels[1], count);
        return;
    case 3:
        // Left and right are split just when the caller names no source. With a named source the
        // two sources already carry two signals, so the channels are mixed instead.
        if (source < 0)
        {
            sink(0, channels[0], count);
            sink(1, channels[1], count);
            return;
        }
        break;
    default:
        break;
    }
    float mix[kRouteChunk];
    // The mix is an average, so equal channels keep their level: a factor of 0.5 for two channels,
    // 1/6 for six.
    const float scale = channelCount == 2 ? 0.5f : 1.0f / float(channelCount);
    // A block of 2500 samples goes out as 1024, 1024 and 452. The sink must be done with the
    // buffer when it returns, because the next pass overwrites it.
    for (int32_t done = 0; done < count; done += kRouteChunk)
    {
        const int32_t m = std::min(kRouteChunk, count - done);
        platform::signal::Add(mix, channels[0] + done, channels[1] + done, m);
        for (int32_t c = 2; c < channelCount; ++c)
            platform::signal::Add(mix, mix, channels[c] + done, m);
        platform::signal::MulC(mix, mix, m, scale);
        sink(target, mix, m);
    }
}

void ZAnalyzer::PostChannels(const float* const* channels, int32_t count, int32_t channelCount, int32_t source)
{
    RouteChannels(channels, count, channelCount, source,
                  [this](int32_t s, const float* x, int32_t n) { Post(s, x, n); });
}

void ZAnalyzer::FeedChannels(const float* const* channels, int32_t count, int32_t channelCount, int32_t source)
{
    RouteChannels(channels, count, channelCount, source,
                  [this](int32_t s, const float* x, int32_t n) { Feed(s, x, n); });
}

int32_t ZAnalyzer::FeedCode() const
{
    // Source is a public field that can be set without Store, so it is limited again before it
    // indexes the tables.
    const int32_t s = std::clamp(Source, 0, 5);
    // Codes: 0 input, 1 output, 2 side chain, 3 input and output, 4 input and side chain, 5 output
    // and side chain. The same Source thus means different things by owner: 2 is the side chain
    // when both are offered, code 3 with input alone, and code 5 with side chain alone.
    static constexpr int32_t kInputOnly[6] = {0, 1, 3, 3, 3, 3};
    static constexpr int32_t kSideChainOnly[6] = {1, 2, 5, 1, 1, 1};
    if (OffersInput && OffersSideChain)
        return s;
    if (OffersInput)
        return kInputOnly[s];
    if (OffersSideChain)
        return kSideChainOnly[s];
    return -1;
}

bool ZAnalyzer::AnalysesTwoSignals() const { return AnalyzerChannelMode == 3 || FeedCode() >= 3; }

bool ZAnalyzer::FeedAllowed(bool input) const
{
    const bool active = IsActive() || IsSonogramActive();
    // EnableWhenHidden lets input through on an inactive analyser, while output still needs the
    // curves or the sonogram active.
    if (input ? !(active || EnableWhenHidden) : !active)
        return false;
    return EnableWhenHidden || (ViewCount > 0 && !Freeze);
}

void ZAnalyzer::PostSignals(const float* const* input, const float* const* sideChain, const float* const* output,
                            int32_t count, int32_t channels)
{
    // Per feed code: the signal of the single curve, else those of sources A and B (0 none, 1 input, 2 side
    // chain, 3 output). Signals this call does not bring are null and skipped.
    struct Route
    {
        int8_t single, a, b;
    };
    // Row 0 belongs to code -1, hence the index code + 1 below.
    static constexpr Route kRoutes[7] = {{3, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}, {0, 1, 3}, {0, 1, 2}, {0, 3, 2}};
    const int32_t code = FeedCode();
    if (code < -1 || code > 5)
        return;
    const Route& route = kRoutes[code + 1];
    const float* const* signals[4] = {nullptr, input, sideChain, output};
    if (route.single != 0)
    {
        // Source -1 leaves the split to the channel mode, so left and right can go to separate
        // sources.
        PostChannels(signals[route.single], count, channels, -1);
        return;
    }
    // Named sources keep signals apart even when they come in separate calls: for code 3,
    // FeedInputs fills source 0 and skips the null output, then FeedOutputs fills source 1.
    PostChannels(signals[route.a], count, channels, 0);
    PostChannels(signals[route.b], count, channels, 1);
}

void ZAnalyzer::ProcessAudio(const float* const* input, const float* const* sideChain, const float* const* output,
                             int32_t count, int32_t channels)
{
    // The same condition as FeedAllowed(true), so keep the two in step.
    if (!(IsActive() || IsSonogramActive() || EnableWhenHidden) || !(EnableWhenHidden || (ViewCount > 0 && !Freeze)))
        return;
    PostSignals(input, sideChain, output, count, channels);
}

void ZAnalyzer::FeedSilence(int32_t count)
{
    // Stricter than the other feeds: Enabled is required even when the sonogram or
    // EnableWhenHidden would let samples through.
    if (!Enabled || count <= 0 || !FeedAllowed(true))
        return;
    static constexpr float kZeros[kSilenceChunk] = {};
    // Bypasses the routing, so each source receives the full count whatever the selection; 600
    // samples go out as 256, 256 and 88.
    for (int32_t s = 0; s < GetSourceCount(); ++s)
        for (int32_t done = 0; done < count; done += kSilenceChunk)
            Post(s, kZeros, std::min(kSilenceChunk, count - done));
}

void ZAnalyzer::FeedInputs(const float* const* main, const float* const* second, int32_t count, int32_t channels)
{
    // The second signal takes the side chain's place. If the selection is the output alone, this
    // call posts nothing and FeedOutputs does the work.
    if (FeedAllowed(true))
        PostSignals(main, second, nullptr, count, channels);
}

void ZAnalyzer::FeedOutputs(const float* const* outputs, int32_t count, int32_t channels)
{
    if (FeedAllowed(false))
        PostSignals(nullptr, nullptr, outputs, count, channels);
}
