#include "library/multiparams/modulators/ZADSR.h"

#include "library/core/ZRandomState.h"
#include "library/core/strings/ZKeywordTable.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr const char* kADSRSettingNames[ZADSR::kSettingCount] = {
    "Delay",     "Attack",     "Hold",        "Decay",      "Release",      "TremoloFadeIn", "Sustain",
    "Smoothing", "HoldLevel",  "Tremolo",     "AttackShape", "DecayShape",  "ReleaseShape",  "TremoloRate"};
constexpr double kADSRInitial[ZADSR::kSettingCount] = {0, 0.01, 0, 0.01, 0.05, 0, 0.5,
                                                       0, 1,    0, 0,    0,    0, 0.7781512503836436};
constexpr double kADSRMinimum[ZADSR::kSettingCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -2};
constexpr double kADSRMaximum[ZADSR::kSettingCount] = {10, 10, 10, 10, 10, 10, 1, 1, 1, 1, 1, 1, 1, 2};
constexpr const char* kADSRTempoSyncNames[ZADSR::kTempoSyncCount] = {
    "Off", "32",    "32 T", "16",   "16 T", "8",     "8 T",  "4",      "4 T",  "2",      "2 T",  "1",     "1 T",
    "1/2", "1/2 T", "1/4",  "1/4 T", "1/8", "1/8 T", "1/16", "1/16 T", "1/32", "1/32 T", "1/64", "1/64 T"};
constexpr const char* kADSRQuantiseNames[ZADSR::kADSRTempoSyncCount] = {
    "Off", "Straight", "Straight & Triplets (4)", "Straight & Triplets (8)", "Straight & Triplets (16)",
    "1/16", "1/8", "1/4"};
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
    return r == 0xFFFFFFFFull ? 0.0 : double(r) * (0x1p-32 + 0x1p-64);
}

// The straight rule: the shortest power-of-two multiple or fraction of d not shorter than t.
double ADSRStraight(double t, double d)
{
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
    return a.y + (b.y - a.y) * ((1 - a.c) * t + a.c * t * t);
}

void ZADSRState::ResetRun()
{
    releasing = releasePending = finished = false;
    fadeIn = tremoloFade < 0.5;
    position = kNever;
    releaseCountdown = 1e50;
    releaseScale = 1;
    tremoloPhase = 0;
    tremoloFade = 0;
}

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
    std::copy(kADSRInitial, kADSRInitial + kSettingCount, stored);
    std::copy(kADSRInitial, kADSRInitial + kSettingCount, effective);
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
        return std::ceil(t / grid - 1e-12) * grid;
    }
    }
}

void ZADSR::BuildShape(ZADSRState& s)
{
    const double* e = effective;
    const double sr = sampleRate;
    const double releaseLen = Quantize(e[kRelease]) * sr;
    const double attackLen = Quantize(e[kAttack]) * sr;
    s.delayEnd = Quantize(e[kDelay]) * sr;
    s.attackEnd = s.delayEnd + attackLen;
    const double holdLen = e[kHold] - 1e-10 > 0 ? std::max(0.001 * attackLen, Quantize(e[kHold]) * sr) : 0.0;
    s.holdEnd = s.attackEnd + holdLen;
    s.decayEnd = std::max(s.holdEnd + Quantize(e[kDecay]) * sr, 1.0);
    s.sustainEnd = s.decayEnd + Quantize(0.05) * sr;
    s.releaseEnd = s.sustainEnd + releaseLen;

    int32_t n = 0;
    auto add = [&](double x, double y, double c) { s.points[n++] = ZADSRState::Point{x, y, c}; };
    add(0, 0, -e[kAttackShape]);
    if (s.delayEnd > 0)
        add(s.delayEnd, 0, -e[kAttackShape]);
    add(s.attackEnd, 1, e[kDecayShape]);
    if (s.holdEnd - 1e-10 > s.attackEnd)
        add(s.holdEnd, e[kHoldLevel], e[kDecayShape]);
    if (std::fabs(e[kSustain] - 1) >= 1e-10 || std::fabs(e[kHoldLevel] - 1) >= 1e-10)
        add(s.decayEnd, e[kSustain], 0);
    add(s.sustainEnd - 1e-10, e[kSustain], e[kReleaseShape]);
    if (e[kSustain] < 1e-5)
        add(s.sustainEnd, 0.5, e[kReleaseShape]);
    add(s.releaseEnd, 0, 0);
    // Points are in x order by construction; equal x keeps the later value (a zero-length segment).
    s.pointCount = n;
    s.segment = 0;
    s.tremoloActive = e[kTremolo] > 1e-5;
    s.releaseCoefficient = 1.0 / std::max(releaseLen, 1.0);
}

void ZADSR::Rebuild()
{
    BuildShape(master);
    UpdateTremolo(master, tempo);
}

void ZADSR::UpdateTremolo(ZADSRState& s, double newTempo)
{
    const bool changed = std::fabs(newTempo - tempo) >= 1e-10;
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
    const double* e = effective;
    const double sr = std::max(sampleRate, 1.0);
    if (tempo >= 0 && TempoSync > 0 && TempoSync < kTempoSyncCount)
    {
        double k = kADSRNoteFactors[(TempoSync - 1) / 2];
        if (TempoSync % 2 == 0)
            k *= 1.5;
        s.tremoloIncrement = k * tempo / (240.0 * sr);
    }
    else
        s.tremoloIncrement = std::pow(10.0, e[kTremoloRate]) / sr;
    s.tremoloDepth = e[kTremolo] * (TremoloBySustain ? e[kSustain] : 1.0);
    double fade = e[kTremoloFadeIn];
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
    const int64_t k = ((i % ZSignalGenerator::kCycle) + ZSignalGenerator::kCycle) % ZSignalGenerator::kCycle;
    const float f = float(g - double(i));
    return table[k] + (table[k + 1] - table[k]) * f;
}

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
            const double level = Advance(s, 0);
            if (std::fabs(effective[kAttackShape]) < 1e-10)
                p = s.delayEnd + (s.attackEnd - s.delayEnd) * level;
            else
            {
                double lo = s.delayEnd;
                double hi = s.attackEnd;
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
    s.fadeIn = s.tremoloFade < 0.5;
    s.releaseCountdown = 1e50;
    s.releaseScale = 1;
    s.tremoloFade = 0;
    s.position = p;
    if (TremoloRandomPhase)
        s.tremoloPhase = ADSRRandomPhase();
    else
        s.tremoloPhase = s.decayEnd < 1e-5 ? 0.5 : 0.0;
    s.tremoloFade = s.fadeInCoefficient > 0.5 ? 1.0 : 0.0;
}

void ZADSR::Release(ZADSRState& s, int32_t offset)
{
    if (s.releasing || s.releasePending || s.finished)
        return;
    if (s.position >= s.releaseEnd || s.position <= -1e10)
    {
        s.finished = true;
        return;
    }
    s.releaseCountdown = ImmediateRelease ? double(offset) : double(offset) + std::max(0.0, s.decayEnd - s.position);
    s.releasePending = true;
}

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
        double out = s.releaseScale * v;
        if (s.tremoloActive && TremoloInReleaseStage)
        {
            out -= s.tremoloDepth * s.tremoloFade * TremoloWave(s.tremoloPhase);
            s.tremoloPhase += s.tremoloIncrement * step;
            wrapPhase();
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
    auto real = [&](int32_t setting, double defaultValue)
    {
        const ZXMLKey key(kADSRSettingNames[setting]);
        if (saving)
        {
            if (std::fabs(stored[setting] - defaultValue) >= 1e-10)
                node.SetAttribute(key, ZVariant(stored[setting]));
            return;
        }
        double v = node.HasAttribute(key) ? node.GetCachedAttribute().ToDouble() : defaultValue;
        // A stored value outside its range or not a number would build a shape nothing can run.
        if (!std::isfinite(v))
            v = defaultValue;
        stored[setting] = std::clamp(v, kADSRMinimum[setting], kADSRMaximum[setting]);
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

    EnsureTremoloGenerator();
    ZXMLNode& shape = node.SubItem(ZString("TremoloShape"));
    ZStoreContext child = context.For(shape);
    tremolo_->Store(child);
    if (shape.GetAttributeCount() == 0 && shape.GetChildCount() == 0)
        shape.Delete();

    std::copy(stored, stored + kSettingCount, effective);
    if (!saving)
    {
        rebuildPending.store(true, std::memory_order_relaxed);
        Rebuild();
    }
}
