/*
 * Exercises the dynamic equaliser's automatic equalisation through a plugin rig: signals are
 * captured into two analysis curves, the curves are compared, and bands are fitted to the
 * difference or placed on resonances. Capture drives the action switches while Play feeds audio
 * and drains the queue, and Filtered and ResponseDb supply a known filter and the measured
 * response to check the result against. The analyse-source action fills TargetAnalysis and the
 * analyse-target action fills SourceAnalysis, so the names cross throughout. The later tests skip
 * the audio and write the curves, settings or files directly, and one runs the actions on a worker
 * beside the processing.
 */
#include "library/dsp/analysis/ZRealFFT.h"
#include "library/io/files/ZSystemFolders.h"
#include "tests/modules/dynamiceq/ZDynamicEqTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace dyneqtest
{
namespace
{
// Filtered runs its engine at this rate and ResponseDb turns frequencies into bins with it, so the
// rig has to process at the same rate for the two to be comparable.
constexpr double kRate = 48000;

// Plays a mono signal on both channels in blocks of 512, draining the capture as the editor's timer does.
void Play(Rig& rig, const std::vector<float>& signal)
{
    // Sixteen blocks of 512 go through between two updates, so the capture is emptied regularly
    // instead of piling up over the whole signal.
    const size_t piece = 8192;
    for (size_t at = 0; at < signal.size(); at += piece)
    {
        // The last piece may be shorter: 24000 samples play as 8192, 8192 and 7616.
        const size_t n = std::min(piece, signal.size() - at);
        std::vector<float> part(signal.begin() + std::ptrdiff_t(at), signal.begin() + std::ptrdiff_t(at + n));
        rig.Run(Channels{part, part}, 512);
        rig.plugin->ProcessUpdate();
    }
}

// Switches an action on, plays, switches it off.
void Capture(Rig& rig, int32_t action, const std::vector<float>& signal)
{
    ZSwitchParameter& s = rig.plugin->actionSwitches[action];
    // Setting the parameter only requests the action; ServicePendingActions carries it out on this
    // thread, which is why Capturing can be tested right after it. A fatal assertion in this
    // helper returns from the helper alone, and the calling test goes on.
    s.SetNormalized(1.0);
    rig.plugin->ServicePendingActions();
    ASSERT_TRUE(rig.plugin->autoEq.Capturing.load());
    Play(rig, signal);
    s.SetNormalized(0.0);
    rig.plugin->ServicePendingActions();
    ASSERT_FALSE(rig.plugin->autoEq.Capturing.load());
}

// One band in plain units: hz is converted to the band's log10 position and q to its stored Q
// position when Filtered applies it.
struct Shape
{
    int32_t type;
    double hz, gainDb, q;
};

// Runs the signal through an engine of its own, apart from any rig, so the expected difference
// between two captures is known in advance. The input is copied and stays as it was.
std::vector<float> Filtered(const std::vector<float>& x, std::initializer_list<Shape> shapes)
{
    ZDynamicEqEngine eq;
    // The bands have to exist before points is indexed below, one for each shape.
    eq.DefineBands(int32_t(shapes.size()));
    int32_t i = 0;
    for (const Shape& s : shapes)
    {
        ZDynamicEqBand& b = eq.points[i++];
        b.Enabled = true;
        b.Type = s.type;
        // The position is the decimal logarithm of the frequency: 1000 Hz is stored as 3. Tests
        // that read a band back undo this with pow(10, X).
        b.X = std::log10(s.hz);
        b.Y = s.gainDb;
        b.Q = ZEqQPosition::FromQ(s.q);
        b.SyncApplied();
    }
    eq.Reset(1, kRate);
    std::vector<float> y = x;
    for (size_t at = 0; at < y.size(); at += 1024)
    {
        // Input and output are the same pointer, so each block is filtered in place; the last one
        // holds whatever is left below 1024 samples.
        float* p = y.data() + at;
        eq.Process(&p, nullptr, &p, int32_t(std::min<size_t>(1024, y.size() - at)), 1);
    }
    return y;
}

// The dB magnitude of the module's response at the designer's scale points, from its impulse response.
std::vector<double> ResponseDb(Rig& rig)
{
    // 32768 points at 48 kHz put the bins about 1.46 Hz apart, and the response is cut off after
    // roughly 0.68 seconds.
    const int32_t n = 1 << 15;
    Channels impulse(2, std::vector<float>(size_t(n), 0.0f));
    impulse[0][0] = impulse[1][0] = 1.0f;
    // Both channels receive the same unit impulse and only the first is read. The transform of
    // what comes out is the frequency response itself, as a unit impulse has a flat spectrum of
    // one.
    std::vector<float> h = rig.Run(impulse, 512)[0];
    ZRealFFT fft;
    fft.SetSize(n);
    fft.Forward(h.data());
    std::vector<double> out(1024);
    ZAutoEqDesigner& d = rig.plugin->autoEq.designer;
    for (int32_t i = 0; i < 1024; ++i)
    {
        // The nearest bin to the scale point: 1000 Hz gives 682.67, hence bin 683. The clamp keeps
        // out the zero and half-rate bins, and at the upper limit of 16383 the pair read below
        // ends at index 32767, the last of the buffer.
        const int32_t bin = std::clamp(int32_t(std::lround(d.Frequency(i) * n / kRate)), 1, n / 2 - 1);
        out[size_t(i)] =
            20.0 * std::log10(std::max(double(std::hypot(h[size_t(2 * bin)], h[size_t(2 * bin + 1)])), 1e-12));
    }
    return out;
}

// The mean over a third of an octave (17 scale points each side) around a point.
double ThirdOctave(const std::vector<double>& v, int32_t i)
{
    // Near the ends the clamp repeats the edge value, so the divisor stays 35: at point 0 the
    // first value is counted 18 times.
    double sum = 0.0;
    for (int32_t j = i - 17; j <= i + 17; ++j)
        sum += v[size_t(std::clamp(j, 0, 1023))];
    return sum / 35.0;
}
}  // namespace

// The capture's megabyte and the comparison analyser's layout come with the first capture: an instance only
// opened and closed (a host's scan) or set up and played without one (most instances) never holds them.
TEST(ZAutoEqualizer, TheCaptureRoomComesWithTheFirstCapture)
{
    {
        // This instance is initialised and uninitialised without ever being given audio.
        std::unique_ptr<ZAudioPlugin> plugin(ZDynamicEqPlugin::CreateDynamicEqEx(SharedModule()));
        plugin->Initialize();
        plugin->Uninitialize();
        EXPECT_EQ(static_cast<ZDynamicEqPlugin&>(*plugin).autoEq.captureQueue.GetCapacity(), 0);
    }
    Rig rig;
    const std::vector<float> noise = PinkNoise(24000, 5);
    // Plain playing, with no capture switched on, must leave both the queue and the analyser
    // unprepared.
    rig.Run(Channels{noise, noise}, 512);
    EXPECT_EQ(rig.plugin->autoEq.captureQueue.GetCapacity(), 0);
    EXPECT_FALSE(rig.plugin->autoEq.IsAnalyzerPrepared());
    Capture(rig, ZDynamicEqPlugin::kAnalyseSource, noise);
    // 262144 entries, which at four bytes each come to one megabyte.
    EXPECT_EQ(rig.plugin->autoEq.captureQueue.GetCapacity(), 1 << 18);
    EXPECT_TRUE(rig.plugin->autoEq.IsAnalyzerPrepared());
    EXPECT_TRUE(rig.plugin->autoEq.TargetAnalysisDefined);
    EXPECT_GT(rig.plugin->autoEq.TargetAnalysis[500], 0.0f);
}

// An analyser fed while hidden (a stored setting) is laid out by the set-up that follows, before a block feeds it.
TEST(ZAutoEqualizer, AnAnalyserFedWhileHiddenIsLaidOutAtTheSetUp)
{
    Rig rig;
    ZAutoEqualizer& a = rig.plugin->autoEq;
    EXPECT_FALSE(a.IsAnalyzerPrepared());
    // The flag alone lays nothing out; the processing set-up called next reads it. That call must
    // therefore come after the flag is set.
    a.analyzer.EnableWhenHidden = true;
    rig.adapter.ApplyProcessingSetup(false);
    EXPECT_TRUE(a.IsAnalyzerPrepared());
    EXPECT_GT(a.analyzer.GetFFTSize(), 0);
    const std::vector<float> noise = PinkNoise(8192, 3);
    rig.Run(Channels{noise, noise}, 512);
}

TEST(ZAutoEqualizer, SourceCaptureFillsTheTargetAnalysisAndTargetCaptureTheSource)
{
    Rig rig;
    ZAutoEqualizer& a = rig.plugin->autoEq;
    const std::vector<float> noise = PinkNoise(24000, 5);
    Capture(rig, ZDynamicEqPlugin::kAnalyseSource, noise);
    EXPECT_TRUE(a.TargetAnalysisDefined);
    EXPECT_FALSE(a.SourceAnalysisDefined);
    // One point well inside the scale stands for the whole curve: above zero means that audio
    // really reached the analysis.
    EXPECT_GT(a.TargetAnalysis[500], 0.0f);
    Capture(rig, ZDynamicEqPlugin::kAnalyseTarget, noise);
    EXPECT_TRUE(a.SourceAnalysisDefined);
    // The same signal gives the same analysis whichever switch captured it.
    for (const int32_t i : {200, 500, 800})
        EXPECT_NEAR(Db(a.SourceAnalysis[size_t(i)] / a.TargetAnalysis[size_t(i)]), 0.0, 0.5) << i;
    // Starting a capture clears the defined flag of the curve it fills; while it runs only the cuts filter.
    rig.plugin->actionSwitches[ZDynamicEqPlugin::kAnalyseTarget].SetNormalized(1.0);
    // No audio is played during this capture. The defined flag falls and the bands stop as soon as
    // the action is serviced, and the bands return once the stop is serviced.
    rig.plugin->ServicePendingActions();
    EXPECT_FALSE(a.SourceAnalysisDefined);
    EXPECT_FALSE(rig.plugin->engine.bandsProcessed.load());
    rig.plugin->actionSwitches[ZDynamicEqPlugin::kAnalyseTarget].SetNormalized(0.0);
    rig.plugin->ServicePendingActions();
    EXPECT_TRUE(rig.plugin->engine.bandsProcessed.load());
}

TEST(ZAutoEqualizer, EqualizeFitsBandsToTheDifferenceOfKnownFilteredNoise)
{
    Rig rig;
    ZAutoEqualizer& a = rig.plugin->autoEq;
    // Twelve seconds of noise, long enough for the averaged spectra to settle; both captures use
    // the same noise, so their difference is the filter alone.
    const std::vector<float> noise = PinkNoise(int32_t(kRate * 12), 11);
    const std::vector<float> shaped = Filtered(noise, {{ZDynamicEqBand::kPeak, 1000, 6.0, 2.0},
                                                       {ZDynamicEqBand::kLowShelf, 150, -4.0, 0.7},
                                                       {ZDynamicEqBand::kHighShelf, 8000, 3.0, 0.7}});
    // "Perform analyse target" fills SourceAnalysis (the reference), "Perform analyse source" TargetAnalysis.
    Capture(rig, ZDynamicEqPlugin::kAnalyseTarget, noise);
    Capture(rig, ZDynamicEqPlugin::kAnalyseSource, shaped);
    ZAutoEqComparison::Curve source, target;
    // PrepareForComparison yields curves in dB, so subtracting them gives the filter's gain:
    // around 1 kHz the difference is near the +6 dB of the planted peak, and the fitted bands have
    // to reproduce that boost, not undo it.
    a.PrepareForComparison(a.SourceAnalysis, source);
    a.PrepareForComparison(a.TargetAnalysis, target);
    std::vector<double> difference(1024);
    for (size_t i = 0; i < 1024; ++i)
        difference[i] = target[i] - source[i];
    // The limit is also the number of bands fitted here: lastFit ends up with exactly seven
    // entries.
    a.MaxAdaptionBars = 7;
    rig.plugin->actionSwitches[ZDynamicEqPlugin::kEqualize].SetNormalized(1.0);
    rig.plugin->ServicePendingActions();
    ASSERT_EQ(a.equalizedCount.load(), 1);
    EXPECT_EQ(a.lastFit.size(), 7u);
    // The result is measured from the audio the module puts out, so it covers writing the fits
    // into the bands as well as the fitting.
    const std::vector<double> response = ResponseDb(rig);
    double worst = 0.0;
    for (int32_t i = 0; i < 1024; ++i)
    {
        const double f = a.designer.Frequency(i);
        if (f < 50.0 || f > 15000.0)
            continue;
        // Both sides are smoothed over the same third of an octave before comparison, which keeps
        // the noise's narrow ripple from deciding the worst case.
        worst = std::max(worst, std::fabs(ThirdOctave(response, i) - ThirdOctave(difference, i)));
    }
    EXPECT_LT(worst, 1.0);
    // The fitted bands replace the earlier ones, each at its fitted place.
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_TRUE(rig.Band(i).Enabled);
        EXPECT_EQ(rig.Band(i).Order, 5);
        // The tolerance is relative, a millionth of the frequency: 0.001 Hz at 1 kHz.
        EXPECT_NEAR(std::pow(10.0, rig.Band(i).X), a.lastFit[size_t(i)].frequency,
                    1e-6 * a.lastFit[size_t(i)].frequency);
    }
}

TEST(ZAutoEqualizer, FindResonancesMarksAResonancePlantedAtTwoAndAHalfKilohertz)
{
    Rig rig;
    ZAutoEqualizer& a = rig.plugin->autoEq;
    const std::vector<float> noise = PinkNoise(int32_t(kRate * 6), 21);
    Capture(rig, ZDynamicEqPlugin::kAnalyseTarget, noise);
    // The resonance is in the signal captured as TargetAnalysis, so it shows up as a rise in
    // target minus source.
    Capture(rig, ZDynamicEqPlugin::kAnalyseSource, Filtered(noise, {{ZDynamicEqBand::kPeak, 2500, 15.0, 8.0}}));
    ZAutoEqComparison::Curve source, target;
    a.PrepareForComparison(a.SourceAnalysis, source);
    a.PrepareForComparison(a.TargetAnalysis, target);
    // The difference lowered so that only the resonance's upper half rises above -100 dB.
    std::vector<float> curve(1024);
    // Starts far below any difference to be expected, so the first point replaces it. The loop
    // below stores each difference and tracks the largest in the same expression.
    float top = -1000.0f;
    for (size_t i = 0; i < 1024; ++i)
        top = std::max(top, curve[i] = target[i] - source[i]);
    // With a highest point of 15 dB, 107.5 is subtracted: the top lands at -92.5 dB, and whatever
    // was below 7.5 dB drops under the -100 dB floor.
    for (float& v : curve)
        v -= 100.0f + 0.5f * top;
    a.FindResonances(curve.data(), 1024);
    ASSERT_TRUE(rig.Band(0).Enabled);
    EXPECT_EQ(rig.Band(0).Type, ZDynamicEqBand::kNotch);
    // Three percent allows 2425 to 2575 Hz, since noise shifts the measured top a little.
    EXPECT_NEAR(std::pow(10.0, rig.Band(0).X), 2500.0, 2500.0 * 0.03);
    EXPECT_DOUBLE_EQ(rig.Band(0).Y, -18.0);
    EXPECT_NEAR(ZEqQPosition::ToQ(rig.Band(0).Q), 10.0, 1e-9);
    for (int32_t i = 1; i < 7; ++i)
        EXPECT_FALSE(rig.Band(i).Enabled) << i;
}

TEST(ZAutoEqualizer, ResonanceSearchOnSeparatedPeaksAndOnACurveBelowTheFloor)
{
    for (const bool peaks : {false, true})
    {
        Rig rig;
        ZAutoEqualizer& a = rig.plugin->autoEq;
        // Selects the kind of band written, a peak or a notch; the -18 dB gain and the number of
        // bands are expected to be the same for both.
        a.ResonancePeakFilters = peaks;
        // The background lies below the search floor and the three triangles above it. Their tops
        // are -22, -25 and -28 dB at points 200, 500 and 800, and each falls by 10 dB to its
        // edges, so the order of height is known.
        std::vector<float> curve(1024, -150.0f);
        for (const int32_t at : {200, 500, 800})
            for (int32_t j = -5; j <= 5; ++j)
                curve[size_t(at + j)] = float(-20.0 - 2.0 * std::abs(j) - at / 100.0);
        a.FindResonances(curve.data(), 1024);
        int32_t enabled = 0;
        for (int32_t i = 0; i < 7; ++i)
            if (rig.Band(i).Enabled)
            {
                ++enabled;
                EXPECT_EQ(rig.Band(i).Type, peaks ? ZDynamicEqBand::kPeak : ZDynamicEqBand::kNotch);
                EXPECT_DOUBLE_EQ(rig.Band(i).Y, -18.0);
            }
        EXPECT_EQ(enabled, 3);
        // The highest peak first.
        EXPECT_NEAR(rig.Band(0).X, std::log10(a.designer.Frequency(200)), 0.01);
        // Everything is now below the floor. A search that finds nothing must also switch off the
        // three bands left by the previous one.
        std::vector<float> low(1024, -120.0f);
        a.FindResonances(low.data(), 1024);
        for (int32_t i = 0; i < 7; ++i)
            EXPECT_FALSE(rig.Band(i).Enabled);
    }
}

TEST(ZAutoEqualizer, MessagesOfPerformEqualizeAndTheBandCountItWrites)
{
    Rig rig;
    ZAutoEqualizer& a = rig.plugin->autoEq;
    EXPECT_TRUE(a.PerformEqualize(false).IsEmpty());  // nothing captured: nothing said
    // The flags and curves are written by hand, so PerformEqualize runs here without any capture.
    a.SourceAnalysisDefined = a.TargetAnalysisDefined = true;
    a.SourceAnalysis.fill(0.5f);
    a.TargetAnalysis.fill(0.5f);
    // A marker band: when the two analyses are equal, only the message comes back and the existing
    // bands must survive unchanged.
    rig.SetBand(2, ZDynamicEqBand::kPeak, 700, 4.0, 1.0);
    EXPECT_EQ(Text(a.PerformEqualize(false)),
              "There is nothing to equalize, because the analysis shows it is already perfect.");
    EXPECT_TRUE(rig.Band(2).Enabled);
    EXPECT_DOUBLE_EQ(rig.Band(2).Y, 4.0);
    // An all-zero target is combined with the argument true, which adds the paragraph about
    // separating to the message.
    a.TargetAnalysis.fill(0.0f);
    EXPECT_NE(Text(a.PerformEqualize(true)).find("\n\nSince you are trying to separate"), std::string::npos);
    for (int32_t i = 0; i < 1024; ++i)
        a.TargetAnalysis[size_t(i)] = float(0.5 + 0.4 * std::sin(i * 0.01));
    // Two fits leave exactly two of the seven bands on, so the marker band set above does not
    // linger as a third.
    a.MaxAdaptionBars = 2;
    EXPECT_TRUE(a.PerformEqualize(false).IsEmpty());
    int32_t enabled = 0;
    for (int32_t i = 0; i < 7; ++i)
        enabled += rig.Band(i).Enabled ? 1 : 0;
    EXPECT_EQ(enabled, 2);
    // lastFit keeps all 32 fits although only seven bands are inspected, each of which must be on.
    a.MaxAdaptionBars = 32;
    EXPECT_TRUE(a.PerformEqualize(false).IsEmpty());
    EXPECT_EQ(a.lastFit.size(), 32u);
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_TRUE(rig.Band(i).Enabled);
}

TEST(ZAutoEqualizer, ShapingKeepsTheAdaptationRangeAndNeverAmplifies)
{
    Rig rig;
    ZAutoEqualizer& a = rig.plugin->autoEq;
    a.SampleRate = kRate;
    std::vector<float> curve(1024);
    // The sine swings between -6 and +6 dB several times over the scale, so there are boosts to
    // remove and values on both sides of the frequency limits.
    for (int32_t i = 0; i < 1024; ++i)
        curve[size_t(i)] = float(6.0 * std::sin(i * 0.02));
    a.NeverAmplify = true;
    std::vector<float> shaped = curve;
    a.ShapeCorrection(shaped.data(), 3.4e38);
    // Only the maximum is pinned to zero; the test does not tell whether boosts are clipped or the
    // whole curve is lowered.
    EXPECT_FLOAT_EQ(*std::max_element(shaped.begin(), shaped.end()), 0.0f);
    a.NeverAmplify = false;
    a.AdaptionFrequencyMin.Set(1000.0);
    a.AdaptionFrequencyMax.Set(5000.0);
    shaped = curve;
    a.ShapeCorrection(shaped.data(), 0.0);
    int32_t outside = 0;
    for (int32_t i = 0; i < 1024; ++i)
    {
        // One hertz of slack on each side of the 1000 to 5000 Hz range keeps scale points right at
        // a limit from counting as outside. Beyond it the correction has to be exactly zero, not
        // merely small.
        const bool out = a.designer.Frequency(i) < 999.0f || a.designer.Frequency(i) > 5001.0f;
        outside += out && shaped[size_t(i)] != 0.0f ? 1 : 0;
    }
    EXPECT_EQ(outside, 0);
}

TEST(ZAutoEqualizer, StoredSettingsTheirDefaultsAndAShortCurve)
{
    Rig rig;
    ZAutoEqualizer& a = rig.plugin->autoEq;
    ZXMLNode node(ZString("AutoEqualizer"));
    node.SetAttribute(ZXMLKey("AdaptionAlgorithm"), ZVariant(ZString("Fastest")));
    node.SetAttribute(ZXMLKey("SourceAnalysisDefined"), ZVariant(true));
    std::vector<float> half(512);
    for (size_t i = 0; i < 512; ++i)
        half[i] = float(i);
    // 512 floats make 2048 bytes, half of what a full curve takes; loading has to stretch them
    // over all 1024 points.
    node.SubItem(ZString("SourceAnalysis")).SetValueBytes(half.data(), 2048, false);
    // These settings are moved off their defaults first. The node has no attribute for them, so
    // the values expected after the load show that it writes defaults instead of keeping what was
    // there.
    a.MaxAdaptionBars = 9;
    a.ResonancePeakFilters = a.NeverAmplify = true;
    a.AdaptionAlgorithm = 1;
    ZStoreContext load{0, &node};
    a.Store(load);
    EXPECT_EQ(a.MaxAdaptionBars, 4);
    EXPECT_FALSE(a.ResonancePeakFilters);
    EXPECT_FALSE(a.NeverAmplify);
    EXPECT_EQ(a.AdaptionAlgorithm, 0);
    EXPECT_TRUE(a.SourceAnalysisDefined);
    EXPECT_FLOAT_EQ(a.SourceAnalysis[0], 0.0f);
    EXPECT_FLOAT_EQ(a.SourceAnalysis[1023], 511.0f);
    // The stretch is linear with both ends fixed: point 512 reads position 512 * 511 / 1023, about
    // 255.75, and since each stored value equals its index, that is also the result.
    EXPECT_NEAR(a.SourceAnalysis[512], 511.0 * 512.0 / 1023.0, 1e-3);
}

TEST(ZAutoEqualizer, ComparisonFilesStayInTheirFolderAndADamagedOneChangesNothing)
{
    Rig rig;
    ZAutoEqualizer& a = rig.plugin->autoEq;
    const std::string folder = Text(a.GetComparisonFolder());
    EXPECT_NE(folder.find("Comparisons"), std::string::npos);
    for (const char* name : {"../escape", "a/b", "a\\b", "..", ".hidden", ""})
    {
        try
        {
            // A name containing a separator or starting with a dot has to be refused by an
            // exception before a path is returned.
            a.ComparisonPath(ZString(name));
            ADD_FAILURE() << name;
        }
        catch (const ZException& e)
        {
            EXPECT_NE(Text(e.GetMessage()).find("is not valid"), std::string::npos) << name;
        }
    }
    a.TargetAnalysisDefined = true;
    for (int32_t i = 0; i < 1024; ++i)
        a.TargetAnalysis[size_t(i)] = float(i) * 0.25f;
    a.SaveComparison(ZString("Ideal vocal"));
    const ZAutoEqComparison::Curve saved = a.TargetAnalysis;
    // Overwritten after the save, so the comparison below passes only if the load restored every
    // point exactly.
    a.TargetAnalysis.fill(1.0f);
    a.LoadComparison(ZString("Ideal vocal"));
    EXPECT_EQ(a.TargetAnalysis, saved);
    {
        // The inner scope closes the stream, which flushes the text to disk before the file is
        // loaded.
        std::ofstream damaged(Text(a.ComparisonPath(ZString("Broken"))), std::ios::binary);
        damaged << "not a document";
    }
    // A recognisable value that must still be there after the failed load.
    a.TargetAnalysis.fill(2.0f);
    try
    {
        a.LoadComparison(ZString("Broken"));
        ADD_FAILURE() << "no exception";
    }
    catch (const ZException& e)
    {
        // rfind with position 0 matches only at the start, so further detail may follow this
        // sentence in the message.
        EXPECT_EQ(Text(e.GetMessage()).rfind("Could not load the comparison \"Broken\".", 0), 0u)
            << Text(e.GetMessage());
    }
    EXPECT_EQ(a.TargetAnalysis[10], 2.0f);
    bool thrown = false;
    try
    {
        a.LoadComparison(ZString("Missing"));
    }
    catch (const ZException&)
    {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
}
// The actions on a worker (as an editor's button or a deferred switch runs them) while the audio thread plays:
// captures start and finish, equalisations rewrite the bands under the processing lock, which the audio thread
// only tries; every block comes out finite.
TEST(ZAutoEqualizer, RaceActionsOnAWorkerBesideTheAudioThread)
{
    Rig rig;
    ZDynamicEqPlugin& p = *rig.plugin;
    const std::vector<float> noise = PinkNoise(512 * 400, 31);
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            for (int32_t round = 0; round < 3; ++round)
            {
                // The toggles flip whatever state they find. Clearing the flag before each pair
                // makes the first call a start and the second a stop in every round.
                p.autoEq.Capturing.store(false);
                p.autoEq.ToggleTargetCapture();
                for (int32_t k = 0; k < 20; ++k)
                    p.ProcessUpdate();
                p.autoEq.ToggleTargetCapture();
                p.autoEq.Capturing.store(false);
                p.autoEq.ToggleSourceCapture(false);
                for (int32_t k = 0; k < 20; ++k)
                    p.ProcessUpdate();
                p.autoEq.ToggleSourceCapture(false);
                p.autoEq.PerformEqualize(false);
            }
            done.store(true);
        });
    size_t at = 0;
    bool finite = true;
    // Runs until the worker has finished and the current pass through the noise is complete,
    // starting over when the noise ends first. At least one full pass of 400 blocks is therefore
    // played.
    while (!done.load() || at < noise.size())
    {
        if (at >= noise.size())
            at = 0;
        std::vector<float> part(noise.begin() + std::ptrdiff_t(at), noise.begin() + std::ptrdiff_t(at + 512));
        const Channels out = rig.Run(Channels{part, part}, 512);
        for (const float v : out[0])
            finite = finite && std::isfinite(v);
        at += 512;
    }
    // The worker uses the rig and the flag by reference, so it must have ended before they go out
    // of scope.
    worker.join();
    EXPECT_TRUE(finite);
}
TEST(ZAutoEqualizer, TheTargetEnvelopeKeepsItsPointsThroughAValidatingStore)
{
    // The envelope store validates points into the envelope's ranges: the target spectrum's are its axes.
    const auto saved = ZBandDynamics::gainShapeStore;
    // The store is a static pointer shared by the whole test program. It is swapped before the rig
    // is built and put back before the ASSERT below, which returns on failure and would otherwise
    // leave the validating store in place for later tests.
    ZBandDynamics::gainShapeStore = &ZEnvelope::StoreValidated;
    Rig rig;
    ZAutoEqualizer& a = rig.plugin->autoEq;
    EXPECT_DOUBLE_EQ(a.TargetEnvelope.MinX, std::log10(20.0));
    EXPECT_DOUBLE_EQ(a.TargetEnvelope.MaxY, 0.0);
    ZXMLNode node(ZString("AutoEqualizer"));
    ZStoreContext save{ZStoreContext::kSaving, &node};
    a.Store(save);
    // With the points removed, the two found after the load can only have come from the node.
    a.TargetEnvelope.ClearPoints();
    ZStoreContext load{0, &node};
    a.Store(load);
    ZBandDynamics::gainShapeStore = saved;
    ASSERT_EQ(a.TargetEnvelope.GetPointCount(), 2);
    EXPECT_NEAR(a.TargetEnvelope.GetPoint(0).x, std::log10(20.0), 1e-9);
    EXPECT_NEAR(a.TargetEnvelope.GetPoint(0).y, -20.0, 1e-9);
    EXPECT_NEAR(a.TargetEnvelope.GetPoint(1).x, std::log10(20000.0), 1e-9);
    EXPECT_NEAR(a.TargetEnvelope.GetPoint(1).y, -40.0, 1e-9);
}

}  // namespace dyneqtest
