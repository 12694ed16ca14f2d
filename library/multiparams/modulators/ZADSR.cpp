/*
 * Runs a delay, attack, hold, decay, sustain and release envelope with an optional tremolo.
 * Rebuild turns the effective settings into a master list of curve points measured in samples;
 * Trigger copies that shape into a voice's state, Advance reads the level and moves the voice
 * along, and Release arms a countdown that Advance carries out. Each setting exists twice, as a
 * stored value that Store saves and loads and as an effective value that the shape is built from.
 * ZADSRParameters binds parameter objects to both copies, and changes to an effective value raise
 * rebuildPending.
 */
#include "library/multiparams/modulators/ZADSR.h"

#include "library/core/ZRandomState.h"
#include "library/core/strings/ZKeywordTable.h"
#include "library/core/strings/ZValueText.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indexed by setting number, like the three tables of numbers below, so all four must keep the
// same order. The names also serve as attribute keys in Store, so changing one makes saved values
// under the old name load as defaults.
constexpr const char* kADSRSettingNames[ZADSR::kSettingCount] = {
    "Delay",     "Attack",    "Hold",    "Decay",       "Release",    "TremoloFadeIn", "Sustain",
    "Smoothing", "HoldLevel", "Tremolo", "AttackShape", "DecayShape", "ReleaseShape",  "TremoloRate"};
// The last entry is a base-10 logarithm of a rate in hertz: 10^0.778 is 6 Hz, and its range of
// -2..2 means 0.01..100 Hz.
constexpr double kADSRInitial[ZADSR::kSettingCount] = {0, 0.01, 0, 0.01, 0.05, 0, 0.5,
                                                       0, 1,    0, 0,    0,    0, 0.7781512503836436};
constexpr double kADSRMinimum[ZADSR::kSettingCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -2};
constexpr double kADSRMaximum[ZADSR::kSettingCount] = {10, 10, 10, 10, 10, 10, 1, 1, 1, 1, 1, 1, 1, 2};
// After "Off", odd indices are straight and even ones triplets; UpdateTremolo relies on this
// pairing to find the note factor.
constexpr const char* kADSRTempoSyncNames[ZADSR::kTempoSyncCount] = {
    "Off", "32",    "32 T", "16",    "16 T", "8",     "8 T",  "4",      "4 T",  "2",      "2 T",  "1",     "1 T",
    "1/2", "1/2 T", "1/4",  "1/4 T", "1/8",  "1/8 T", "1/16", "1/16 T", "1/32", "1/32 T", "1/64", "1/64 T"};
constexpr const char* kADSRQuantiseNames[ZADSR::kADSRTempoSyncCount] = {
    "Off", "Straight", "Straight & Triplets (4)", "Straight & Triplets (8)", "Straight & Triplets (16)", "1/16",
    "1/8", "1/4"};
// Tremolo cycles per whole note, one factor for each straight/triplet pair above.
constexpr double kADSRNoteFactors[12] = {1.0 / 32, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1, 2, 4, 8, 16, 32, 64};

ZKeywordTable<ZADSR::kTempoSyncCount>& ADSRTempoSyncTable()
{
    static ZKeywordTable<ZADSR::kTempoSyncCount> table(kADSRTempoSyncNames);
    return table;
}

ZKeywordTable<ZADSR::kADSRTempoSyncCount>& ADSRQuantiseTable()
{
    static ZKeywordTable<ZADSR::kADSRTempoSyncCount> table(kADSRQuantiseNames);
    return table;
}

// A draw of the shared generator as a phase in 0 .. 1.
double ADSRRandomPhase()
{
    const uint64_t r = ZRandomState::Draw() >> 16;
    // The largest 32-bit draw would round to exactly 1.0 in a double, so it becomes 0 and the
    // phase stays below 1.
    return r == 0xFFFFFFFFull ? 0.0 : double(r) * (0x1p-32 + 0x1p-64);
}

// The straight rule: the shortest power-of-two multiple or fraction of d not shorter than t.
double ADSRStraight(double t, double d)
{
    // Both guards keep the loops finite: a zero d could never be doubled up to t, and a negative t
    // would never stop the halving. Example: t = 0.3 and d = 0.5 halve to 0.25, then double back
    // to 0.5.
    if (d <= 0)
        return t;
    if (t <= 0)
        return 0;
    while (t < d)
        d /= 2;
    while (t - 1e-10 > d)
        d *= 2;
    return d;
}
}  // namespace

// ---- State ----

double ZADSRState::Evaluate(double x)
{
    if (pointCount <= 0)
        return 0;
    if (x < points[0].x || pointCount == 1)
        return points[0].y;
    if (x >= points[pointCount - 1].x)
        return points[pointCount - 1].y;
    // The search starts at the segment of the last call and walks either way, so steady playback
    // needs few steps. Where points share an x, the walk ends on the later one.
    int32_t s = std::clamp(segment, 0, pointCount - 2);
    while (s > 0 && x < points[s].x)
        --s;
    while (s < pointCount - 2 && x >= points[s + 1].x)
        ++s;
    segment = s;
    const Point& a = points[s];
    const Point& b = points[s + 1];
    const double width = b.x - a.x;
    if (width < 1e-8 || std::fabs(b.y - a.y) < 1e-10)
        return width < 1e-8 ? b.y : a.y;
    const double t = (x - a.x) / width;
    if (std::fabs(a.c) < 1e-10)
        return a.y + (b.y - a.y) * t;
    // The curvature bends the progress t: at t = 0.5, c = 1 gives 0.25, c = 0 gives 0.5 and c = -1
    // gives 0.75. For c within -1..1 the progress never turns back.
    return a.y + (b.y - a.y) * ((1 - a.c) * t + a.c * t * t);
}

void ZADSRState::ResetRun()
{
    releasing = releasePending = finished = false;
    // Must be read before tremoloFade is cleared below, because it depends on how far the previous
    // run had faded in.
    fadeIn = tremoloFade < 0.5;
    position = kNever;
    // Far beyond any real countdown, so no release fires until Release sets a proper value.
    releaseCountdown = 1e50;
    releaseScale = 1;
    tremoloPhase = 0;
    tremoloFade = 0;
}

// Copies the shape and the tremolo rates but leaves position, release flags, phase and fade alone,
// so Trigger can still work out the level of the running note. The cached segment restarts at 0
// because the points may have changed.
void ZADSRState::CopyShape(const ZADSRState& m)
{
    delayEnd = m.delayEnd;
    attackEnd = m.attackEnd;
    holdEnd = m.holdEnd;
    decayEnd = m.decayEnd;
    sustainEnd = m.sustainEnd;
    releaseEnd = m.releaseEnd;
    fadeInCoefficient = m.fadeInCoefficient;
    releaseCoefficient = m.releaseCoefficient;
    tremoloIncrement = m.tremoloIncrement;
    tremoloDepth = m.tremoloDepth;
    std::copy(m.points, m.points + kMaxPoints, points);
    pointCount = m.pointCount;
    segment = 0;
    tremoloActive = m.tremoloActive;
}

// ---- Envelope ----

ZADSR::ZADSR()
{
    for (int32_t k = 0; k < kSettingCount; ++k)
    {
        stored[k].store(kADSRInitial[k], std::memory_order_relaxed);
        effective[k].store(kADSRInitial[k], std::memory_order_relaxed);
    }
}

void ZADSR::CopyStoredToEffective()
{
    for (int32_t k = 0; k < kSettingCount; ++k)
        effective[k].store(stored[k].load(std::memory_order_relaxed), std::memory_order_relaxed);
}

// Takes one snapshot so that a build uses a single value per setting even if another thread writes
// meanwhile. The loads are relaxed, so values from different edits may be mixed.
void ZADSR::ReadEffective(double* e) const
{
    for (int32_t k = 0; k < kSettingCount; ++k)
        e[k] = effective[k].load(std::memory_order_relaxed);
}

ZADSR::~ZADSR() = default;

const char* ZADSR::SettingName(int32_t setting) { return kADSRSettingNames[setting]; }
double ZADSR::InitialValue(int32_t setting) { return kADSRInitial[setting]; }
double ZADSR::Minimum(int32_t setting) { return kADSRMinimum[setting]; }
double ZADSR::Maximum(int32_t setting) { return kADSRMaximum[setting]; }
const char* ZADSR::TempoSyncName(int32_t index) { return kADSRTempoSyncNames[index]; }
const char* ZADSR::ADSRTempoSyncName(int32_t index) { return kADSRQuantiseNames[index]; }

void ZADSR::EnsureTremoloGenerator()
{
    if (tremolo_ == nullptr)
        tremolo_ = std::make_unique<ZSignalGenerator>();
}

double ZADSR::Quantize(double t) const
{
    // Written as a negated comparison so that a tempo that is not a number also leaves the time
    // unchanged.
    if (!(tempo > 0) || ADSRTempoSync <= 0 || ADSRTempoSync >= kADSRTempoSyncCount)
        return t;
    const double g = 60.0 / tempo;
    switch (ADSRTempoSync)
    {
    case 1:
        return ADSRStraight(t, g);
    case 2:
    case 3:
    case 4:
    {
        // Times above the unit snap to straight lengths, shorter ones to the unit or its halvings.
        // At 120 BPM (g = 0.5 s) mode 3 has a unit of 0.333 s: 0.4 s becomes 0.5 s, 0.2 s becomes
        // 0.333 s and 0.1 s becomes 0.167 s.
        const double unit = ADSRTempoSync == 2 ? g * 4.0 / 3.0 : (ADSRTempoSync == 3 ? g * 2.0 / 3.0 : g / 3.0);
        if (t > unit + 1e-10)
            return ADSRStraight(t, g);
        if (t - 1e-10 > unit / 2)
            return unit;
        return ADSRStraight(t, unit / 2);
    }
    default:
    {
        const double grid = ADSRTempoSync == 5 ? g / 4 : (ADSRTempoSync == 6 ? g / 2 : g);
        // Rounds up to the grid: 0.3 s on a 0.125 s grid becomes 0.375 s. The small subtraction
        // keeps a time already on the grid from moving up a step through rounding error.
        return std::ceil(t / grid - 1e-12) * grid;
    }
    }
}

// Converts the effective settings from seconds to cumulative stage ends in samples, then lays the
// curve points over them. Changes to tempo, sample rate or settings reach the points only through
// another build.
void ZADSR::BuildShape(ZADSRState& s)
{
    double e[kSettingCount];
    ReadEffective(e);
    const double sr = sampleRate;
    const double releaseLen = Quantize(e[kRelease]) * sr;
    const double attackLen = Quantize(e[kAttack]) * sr;
    s.delayEnd = Quantize(e[kDelay]) * sr;
    s.attackEnd = s.delayEnd + attackLen;
    // A hold that is set lasts at least a thousandth of the attack.
    const double holdLen = e[kHold] - 1e-10 > 0 ? std::max(0.001 * attackLen, Quantize(e[kHold]) * sr) : 0.0;
    s.holdEnd = s.attackEnd + holdLen;
    s.decayEnd = std::max(s.holdEnd + Quantize(e[kDecay]) * sr, 1.0);
    // The sustain stretch has a nominal length only: Advance stops moving once decayEnd is
    // reached, and a release jumps straight to sustainEnd.
    s.sustainEnd = s.decayEnd + Quantize(0.05) * sr;
    s.releaseEnd = s.sustainEnd + releaseLen;

    int32_t n = 0;
    // Up to eight points are added, with no bounds check, so the array must have room for them.
    auto add = [&](double x, double y, double c) { s.points[n++] = ZADSRState::Point{x, y, c}; };
    // The attack shape is negated so that a positive shape rises quickly at first: shape 1 reaches
    // 0.75 halfway through.
    add(0, 0, -e[kAttackShape]);
    if (s.delayEnd > 0)
        add(s.delayEnd, 0, -e[kAttackShape]);
    add(s.attackEnd, 1, e[kDecayShape]);
    if (s.holdEnd - 1e-10 > s.attackEnd)
        add(s.holdEnd, e[kHoldLevel], e[kDecayShape]);
    if (std::fabs(e[kSustain] - 1) >= 1e-10 || std::fabs(e[kHoldLevel] - 1) >= 1e-10)
        add(s.decayEnd, e[kSustain], 0);
    add(s.sustainEnd - 1e-10, e[kSustain], e[kReleaseShape]);
    // With a sustain near zero the release would have no curve to scale, so it starts from 0.5
    // instead; Advance divides by that value, and a note released at level 0.3 gets a scale of
    // 0.6.
    if (e[kSustain] < 1e-5)
        add(s.sustainEnd, 0.5, e[kReleaseShape]);
    add(s.releaseEnd, 0, 0);
    // Points are in x order by construction; equal x keeps the later value (a zero-length segment).
    s.pointCount = n;
    s.segment = 0;
    s.tremoloActive = e[kTremolo] > 1e-5;
    s.releaseCoefficient = 1.0 / std::max(releaseLen, 1.0);
}

// BuildShape goes first because it sets tremoloActive, which UpdateTremolo tests. Passing the
// current tempo keeps UpdateTremolo from calling back here.
void ZADSR::Rebuild()
{
    BuildShape(master);
    UpdateTremolo(master, tempo);
}

void ZADSR::UpdateTremolo(ZADSRState& s, double newTempo)
{
    const bool changed = std::fabs(newTempo - tempo) >= 1e-10;
    // The new tempo is stored before Rebuild, so the nested UpdateTremolo call sees no change and
    // the recursion ends. Rebuild renews the master's points; a different state passed as s gets
    // only its tremolo values here.
    tempo = newTempo;
    if (changed && ADSRTempoSync != 0)
        Rebuild();
    if (!s.tremoloActive)
    {
        s.tremoloIncrement = 0;
        s.tremoloDepth = 0;
        s.fadeInCoefficient = 1;
        s.releaseCoefficient = 1;
        return;
    }
    double e[kSettingCount];
    ReadEffective(e);
    const double sr = std::max(sampleRate, 1.0);
    if (tempo >= 0 && TempoSync > 0 && TempoSync < kTempoSyncCount)
    {
        // Indices 1 and 2 share factor 0, 3 and 4 share factor 1, and so on, with the even one 1.5
        // times faster. "1/4" (index 15) has factor 4, which at 120 BPM gives 4 * 120 / 240 = 2
        // cycles per second.
        double k = kADSRNoteFactors[(TempoSync - 1) / 2];
        if (TempoSync % 2 == 0)
            k *= 1.5;
        s.tremoloIncrement = k * tempo / (240.0 * sr);
    }
    else
        s.tremoloIncrement = std::pow(10.0, e[kTremoloRate]) / sr;
    s.tremoloDepth = e[kTremolo] * (TremoloBySustain ? e[kSustain] : 1.0);
    double fade = e[kTremoloFadeIn];
    // A random start phase can begin anywhere in the wave, so the tremolo gets at least 20 ms to
    // fade in.
    if (TremoloRandomPhase)
        fade = std::max(fade, 0.02);
    s.fadeInCoefficient = 1.0 / std::max(fade * sr, 1.0);
}

double ZADSR::TremoloWave(double phase) const
{
    const float* table = tremolo_ != nullptr ? tremolo_->GetWaveTable() : nullptr;
    if (table == nullptr)
        return 0;
    const double g = ZSignalGenerator::kCycle * phase;
    const auto i = int64_t(g);
    // Keeps k within 0..kCycle - 1. The interpolation also reads table[k + 1], so the table needs
    // one entry beyond the cycle.
    const int64_t k = ((i % ZSignalGenerator::kCycle) + ZSignalGenerator::kCycle) % ZSignalGenerator::kCycle;
    const float f = float(g - double(i));
    return table[k] + (table[k + 1] - table[k]) * f;
}

// Starts a note offset samples ahead by giving it a negative position, or carries on from the
// level of a note still running. The second case needs a delay below one sample; during attack or
// hold the position is kept, and later stages look for the attack position that has the same
// level.
void ZADSR::Trigger(ZADSRState& s, int32_t offset)
{
    s.CopyShape(master);
    double p = -double(offset);
    if (s.delayEnd < 1 && !s.finished && s.position > -1e10 && s.position < s.releaseEnd)
    {
        if (s.position < s.holdEnd)
            p = std::max(s.position, -double(offset));
        else
        {
            // A step of 0 reads the level without moving on. This has to come before the flags
            // below are cleared, because a releasing note's level depends on releasing and
            // releaseScale.
            const double level = Advance(s, 0);
            if (std::fabs(effective[kAttackShape].load(std::memory_order_relaxed)) < 1e-10)
                p = s.delayEnd + (s.attackEnd - s.delayEnd) * level;
            else
            {
                double lo = s.delayEnd;
                double hi = s.attackEnd;
                // A curved attack is searched by bisection, which works because the attack only
                // rises; 20 halvings narrow it to about a millionth of its length.
                for (int32_t k = 0; k < 20; ++k)
                {
                    const double mid = (lo + hi) / 2;
                    if (s.Evaluate(mid) < level)
                        lo = mid;
                    else
                        hi = mid;
                }
                p = (lo + hi) / 2;
            }
        }
    }
    s.releasing = s.releasePending = s.finished = false;
    // Uses the fade of the previous run, so it has to stay ahead of the reset of tremoloFade.
    s.fadeIn = s.tremoloFade < 0.5;
    s.releaseCountdown = 1e50;
    s.releaseScale = 1;
    s.tremoloFade = 0;
    s.position = p;
    if (TremoloRandomPhase)
        s.tremoloPhase = ADSRRandomPhase();
    else
        s.tremoloPhase = s.decayEnd < 1e-5 ? 0.5 : 0.0;
    // A fade-in shorter than two samples is skipped and the tremolo starts at full strength.
    s.tremoloFade = s.fadeInCoefficient > 0.5 ? 1.0 : 0.0;
}

void ZADSR::Release(ZADSRState& s, int32_t offset)
{
    if (s.releasing || s.releasePending || s.finished)
        return;
    // A note that never started or has already run out is just marked finished.
    if (s.position >= s.releaseEnd || s.position <= -1e10)
    {
        s.finished = true;
        return;
    }
    // Without ImmediateRelease the rest of attack, hold and decay is played first: at position 400
    // with decayEnd 882 and offset 10 the countdown is 10 + 482 = 492 samples.
    s.releaseCountdown = ImmediateRelease ? double(offset) : double(offset) + std::max(0.0, s.decayEnd - s.position);
    s.releasePending = true;
}

// Returns the level at the current position and then moves on by step samples. The tremolo is
// subtracted from the level rather than multiplied, so results that include it are clamped at 0.
double ZADSR::Advance(ZADSRState& s, double step)
{
    if (s.position < 0)
    {
        s.position += step;
        return 0;
    }
    double v = s.Evaluate(s.position);
    auto wrapPhase = [&] { s.tremoloPhase -= std::floor(s.tremoloPhase); };
    if (s.releasing)
    {
        s.position += step;
        // Scaling the release curve makes it start at the level the note had when the release
        // began.
        double out = s.releaseScale * v;
        if (s.tremoloActive && TremoloInReleaseStage)
        {
            out -= s.tremoloDepth * s.tremoloFade * TremoloWave(s.tremoloPhase);
            s.tremoloPhase += s.tremoloIncrement * step;
            wrapPhase();
            // A fade-in still under way finishes first; only then does the tremolo fade out, over
            // about the release length.
            if (s.fadeIn)
            {
                s.tremoloFade += s.fadeInCoefficient * step;
                if (s.tremoloFade >= 1)
                {
                    s.tremoloFade = 1;
                    s.fadeIn = false;
                }
            }
            else
                s.tremoloFade = std::max(0.0, s.tremoloFade - s.releaseCoefficient * step);
            return std::max(out, 0.0);
        }
        return out;
    }
    bool acts = false;
    // From decayEnd on the position stands still, which holds the sustain level until a release
    // moves it. Before that, the cap at sustainEnd keeps a large step from running into the
    // release part.
    if (s.position >= s.decayEnd)
        acts = s.tremoloActive;
    else
    {
        s.position = std::min(s.position + step, s.sustainEnd);
        acts = s.tremoloActive && TremoloInDecayStage && s.position >= s.holdEnd;
    }
    double t = 0;
    if (acts)
    {
        t = s.tremoloDepth * s.tremoloFade * TremoloWave(s.tremoloPhase);
        v -= t;
        s.tremoloPhase += s.tremoloIncrement * step;
        wrapPhase();
        s.tremoloFade = std::min(1.0, s.tremoloFade + s.fadeInCoefficient * step);
    }
    if (s.releasePending)
    {
        s.releaseCountdown -= step;
        if (s.releaseCountdown < 0)
        {
            s.releasing = true;
            s.releasePending = false;
            s.position = s.sustainEnd;
            const double m = s.Evaluate(s.sustainEnd);
            // If the release stage applies its own tremolo, t is added back so that it is not
            // counted twice. With v = 0.4 after a t of 0.1 and m = 0.5, the scale is 1 with
            // tremolo in the release and 0.8 without.
            s.releaseScale = m > 1e-5 ? (TremoloInReleaseStage ? v + t : v) / m : 1.0;
        }
    }
    return acts ? std::max(v, 0.0) : v;
}

// ---- Store ----

void ZADSR::Store(ZStoreContext& context)
{
    ZXMLNode& node = context.Node();
    const bool saving = context.IsSaving();
    // Loading writes only the stored value; the effective copy follows at the end of Store.
    auto real = [&](int32_t setting, double defaultValue)
    {
        const ZXMLKey key(kADSRSettingNames[setting]);
        if (saving)
        {
            const double v = stored[setting].load(std::memory_order_relaxed);
            if (std::fabs(v - defaultValue) >= 1e-10)
                node.SetAttribute(key, ZVariant(v));
            return;
        }
        double v = node.HasAttribute(key) ? node.GetCachedAttribute().ToDouble() : defaultValue;
        // A stored value outside its range or not a number would build a shape nothing can run.
        if (!std::isfinite(v))
            v = defaultValue;
        stored[setting].store(std::clamp(v, kADSRMinimum[setting], kADSRMaximum[setting]), std::memory_order_relaxed);
    };
    auto flag = [&](const char* name, bool& field, bool defaultValue)
    {
        const ZXMLKey key(name);
        if (saving)
        {
            if (field != defaultValue)
                node.SetAttribute(key, ZVariant(field));
            return;
        }
        field = node.HasAttribute(key) ? node.GetCachedAttribute().ToBool() : defaultValue;
    };
    // Choices are saved as keyword text rather than as an index. "Off" is not written, and a
    // missing or unknown word loads as index 0.
    auto word = [&](const char* name, int32_t& field, auto& table)
    {
        const ZXMLKey key(name);
        if (saving)
        {
            if (field > 0 && field < table.GetCount())
                node.SetAttribute(key, ZVariant(table.GetKeywordString(field)));
            return;
        }
        field = 0;
        if (node.HasAttribute(key))
        {
            const ZString text = node.GetCachedAttribute().ToString();
            const int32_t found = text.Length() > 0 ? table.Find(text) : 0;
            field = found < 1 ? 0 : found;
        }
    };

    real(kAttack, 0.01);
    real(kRelease, 0.05);
    flag("CustomShape", CustomShape, false);
    flag("ImmediateRelease", ImmediateRelease, true);
    // CustomShape has to be read before this test. When it is set, the settings inside are neither
    // saved nor loaded and keep their current stored values.
    if (!CustomShape)
    {
        real(kDelay, 0);
        real(kHold, 0);
        real(kHoldLevel, 1);
        real(kDecay, 0.01);
        real(kAttackShape, 0);
        real(kDecayShape, 0);
        real(kReleaseShape, 0);
        real(kSustain, 0.5);
        real(kSmoothing, 0);
    }
    real(kTremolo, 0);
    real(kTremoloRate, kADSRInitial[kTremoloRate]);
    real(kTremoloFadeIn, 0);
    flag("TremoloInDecayStage", TremoloInDecayStage, false);
    flag("TremoloInReleaseStage", TremoloInReleaseStage, false);
    flag("TremoloRandomPhase", TremoloRandomPhase, false);
    flag("TremoloBySustain", TremoloBySustain, false);
    word("TempoSync", TempoSync, ADSRTempoSyncTable());
    word("ADSRTempoSync", ADSRTempoSync, ADSRQuantiseTable());

    // The generator must exist before its own Store is called below.
    EnsureTremoloGenerator();
    ZXMLNode missingShape;
    ZXMLNode& shape = StoreChildOf(context, node, ZString("TremoloShape"), missingShape);
    ZStoreContext child = context.For(shape);
    tremolo_->Store(child);
    // A shape element left without attributes or children is removed.
    if (shape.GetAttributeCount() == 0 && shape.GetChildCount() == 0)
        shape.Delete();

    // Must come before Rebuild, which reads the effective values only.
    CopyStoredToEffective();
    if (!saving)
    {
        rebuildPending.store(true, std::memory_order_relaxed);
        Rebuild();
    }
}

// ---- Parameters ----

namespace
{
constexpr const char* kADSRParameterNames[ZADSR::kSettingCount] = {
    "Delay",     "Attack",     "Hold",    "Decay",        "Release",     "Tremolo fade-in", "Sustain",
    "Smoothing", "Hold level", "Tremolo", "Attack shape", "Decay shape", "Release shape",   "Tremolo rate"};

// A linear level shown in decibels, typed in decibels.
class ZADSRLevelValue : public ZBoundDouble
{
public:
    ZADSRLevelValue() : ZBoundDouble(ZValueBinding<double>(1.0), 0.0, 1.0) {}

protected:
    ZString FormatNumber(double v) const override { return FormatDecibels(v); }
    ZParsedNumber<double> ParseNumber(const ZString& text) const override
    {
        const double db = text.ToDouble();
        // Typing -20 gives 0.1; a number that is not finite is reported as invalid.
        return {std::pow(10.0, db / 20), std::isfinite(db)};
    }
};

// log10 of a frequency, shown and typed as the frequency; a frequency of 0 Hz or below is refused.
class ZADSRRateValue : public ZBoundDouble
{
public:
    ZADSRRateValue() : ZBoundDouble(ZValueBinding<double>(0.7781512503836436), -2.0, 2.0) {}

protected:
    ZString FormatNumber(double v) const override { return FormatFrequency(std::pow(10.0, v)); }
    ZParsedNumber<double> ParseNumber(const ZString& text) const override
    {
        const double hz = ParseFrequency(text);
        // The 0.0 only fills the result when the input is refused, so log10 never sees zero or a
        // negative frequency. Typing 100 Hz gives 2.
        return {hz > 0 ? std::log10(hz) : 0.0, hz > 0 && std::isfinite(hz)};
    }
};

// The envelope's two replaced operations over one of the parameter classes.
template <class Base>
class ZADSRParameter : public Base
{
public:
    explicit ZADSRParameter(std::unique_ptr<ZBoundDouble> value) : Base(std::move(value)) {}
    ~ZADSRParameter() override
    {
        this->GetValue().GetBinding().Rebind(nullptr);
        this->BindEffective(nullptr);
    }
    // Keeps plain pointers into adsr, so the envelope must stay at the same address for as long as
    // the parameter is used.
    void Bind(ZADSR& adsr, int32_t setting)
    {
        adsr_ = &adsr;
        this->GetValue().GetBinding().Rebind(&adsr.stored[setting]);
        this->BindEffective(&adsr.effective[setting]);
    }
    // Only raises the flag; the shape is not rebuilt in this call.
    void SetEffectiveNormalized(double x) override
    {
        Base::SetEffectiveNormalized(x);
        if (adsr_ != nullptr)
            adsr_->rebuildPending.store(true, std::memory_order_relaxed);
    }
    void CommitEffective() override
    {
        Base::CommitEffective();
        // Copies all settings of the envelope, not just the one this parameter is bound to.
        if (adsr_ != nullptr)
            adsr_->CopyStoredToEffective();
    }

private:
    ZADSR* adsr_ = nullptr;
};

template <class Base>
ZADSRParameter<Base>& ADSRParameterOf(ZValueParameter& p)
{
    // The cast is unchecked: Base must be the class that the ZADSRParameters constructor chose for
    // this setting, so the branches there and in Setup have to agree.
    return static_cast<ZADSRParameter<Base>&>(p);
}

// Relies on the time settings coming first in the numbering, from delay to tremolo fade-in.
bool ADSRIsTime(int32_t k) { return k <= ZADSR::kTremoloFadeIn; }
bool ADSRIsLevel(int32_t k) { return k == ZADSR::kSustain || k == ZADSR::kHoldLevel; }
bool ADSRIsTremoloGroup(int32_t k)
{
    // The hold level is in this group too, so without kOptionTremolo it is neither bound nor
    // registered.
    return k == ZADSR::kTremoloFadeIn || k == ZADSR::kHoldLevel || k == ZADSR::kTremolo || k == ZADSR::kTremoloRate;
}
}  // namespace

ZADSRParameters::ZADSRParameters()
{
    for (int32_t k = 0; k < ZADSR::kSettingCount; ++k)
    {
        const double lo = ZADSR::Minimum(k);
        const double hi = ZADSR::Maximum(k);
        const double init = ZADSR::InitialValue(k);
        if (ADSRIsTime(k))
            parameters_[k] = std::make_unique<ZADSRParameter<ZTimeParameter>>(
                std::make_unique<ZBoundTime>(ZValueBinding<double>(init), lo, hi));
        else if (ADSRIsLevel(k))
            parameters_[k] = std::make_unique<ZADSRParameter<ZValueParameter>>(std::make_unique<ZADSRLevelValue>());
        else if (k == ZADSR::kTremoloRate)
            parameters_[k] = std::make_unique<ZADSRParameter<ZValueParameter>>(std::make_unique<ZADSRRateValue>());
        else
            parameters_[k] = std::make_unique<ZADSRParameter<ZPercentParameter>>(
                std::make_unique<ZBoundPercent>(ZValueBinding<double>(init), lo, hi));
    }
}

ZADSRParameters::~ZADSRParameters() = default;

void ZADSRParameters::Setup(ZADSR& adsr)
{
    for (int32_t k = 0; k < ZADSR::kSettingCount; ++k)
    {
        if (ADSRIsTremoloGroup(k) && (options & kOptionTremolo) == 0)
            continue;
        ZValueParameter& p = *parameters_[k];
        // For times, shapes and the tremolo rate, whatever the envelope holds at this moment
        // becomes the parameter's default, so the time of the call matters.
        const double current = adsr.stored[k].load(std::memory_order_relaxed);
        ZBoundDouble& v = p.GetValue();
        // The ranged settings take their default from the block; the level and percent ones keep their class's.
        const bool ranged = ADSRIsTime(k) || k >= ZADSR::kAttackShape;
        if (ranged)
        {
            v.SetRange(ZADSR::Minimum(k), ZADSR::Maximum(k));
            v.SetDefault(current);
        }
        else
            v.SetDefault(k == ZADSR::kSustain || k == ZADSR::kHoldLevel ? 1.0 : 0.0);
        if (ADSRIsTime(k))
            ADSRParameterOf<ZTimeParameter>(p).Bind(adsr, k);
        else if (ADSRIsLevel(k) || k == ZADSR::kTremoloRate)
            ADSRParameterOf<ZValueParameter>(p).Bind(adsr, k);
        else
            ADSRParameterOf<ZPercentParameter>(p).Bind(adsr, k);
        p.SetNames(nullptr, ZString(kADSRParameterNames[k]), ZString("~"), ZString());
        p.SetShortName(ZString(kADSRSettingNames[k]));
        p.SetFlagBits(ZParameter::kFlagHostVisible, false);
    }
}

void ZADSRParameters::RegisterParameters(ZAudioPluginBase& plugin, const ZString& prefix)
{
    // Sets the registration order explicitly, independent of the numbering.
    static constexpr int32_t kOrder[ZADSR::kSettingCount] = {
        ZADSR::kDelay,         ZADSR::kAttack,     ZADSR::kHold,         ZADSR::kDecay,      ZADSR::kRelease,
        ZADSR::kTremoloFadeIn, ZADSR::kSustain,    ZADSR::kSmoothing,    ZADSR::kHoldLevel,  ZADSR::kTremolo,
        ZADSR::kAttackShape,   ZADSR::kDecayShape, ZADSR::kReleaseShape, ZADSR::kTremoloRate};
    for (int32_t k : kOrder)
    {
        // The same test as in Setup, so options must not change between the two calls or an
        // unbound parameter could be registered.
        if (ADSRIsTremoloGroup(k) && (options & kOptionTremolo) == 0)
            continue;
        // The plug-in receives a raw pointer while parameters_ keeps ownership.
        plugin.AddParameterWithOptions(parameters_[k].get(), prefix, 0, 0, true);
    }
}
