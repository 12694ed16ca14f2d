#pragma once
#include "library/core/strings/ZString.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace zkeyword_detail
{
// Hash of the first n characters: ASCII capitals lowered, each character's low 8 bits read as a
// signed byte s, h = h XOR (s * (i + 5)) from h = 1. The 8-bit and UTF-16 forms hash alike.
uint32_t Hash(const ZString& text, int32_t n);
uint32_t Hash(const char* text, int32_t n);

// Chooses the prefix length and places the keywords; slot and next hold count entries each.
void Build(const char* const* names, int32_t count, int32_t* slot, int32_t* next, int32_t& prefix);
int32_t Find(const char* const* names, int32_t count, const int32_t* slot, const int32_t* next, int32_t prefix,
             const ZString& text);
}

// Turns a keyword into its index in a fixed list of N keywords, ignoring ASCII case and accents,
// through a small hash index built by the first search. A null entry is a gap: it has no keyword and no
// text finds it. The order of a list is part of the stored
// formats: writers store GetKeyword(index). Meant to live as a static object; any thread.
template <int32_t N>
class ZKeywordTable
{
    static_assert(N >= 1);

public:
    // names must outlive the table (a constant array).
    explicit ZKeywordTable(const char* const (&names)[N]) : names_(names) {}
    ZKeywordTable(const ZKeywordTable&) = delete;
    ZKeywordTable& operator=(const ZKeywordTable&) = delete;

    // Index of the keyword equal to text, or -1. Allocates nothing.
    int32_t Find(const ZString& text)
    {
        // The index is complete before any search reads it, also when two threads search first.
        if (!built_.load(std::memory_order_acquire))
            std::call_once(once_,
                           [this]
                           {
                               zkeyword_detail::Build(names_, N, slot_, next_, prefix_);
                               built_.store(true, std::memory_order_release);
                           });
        return zkeyword_detail::Find(names_, N, slot_, next_, prefix_, text);
    }

    static constexpr int32_t GetCount() { return N; }
    // The list itself (index order; null entries are gaps).
    const char* const* GetNames() const { return names_; }
    // The keyword at index (0 .. N - 1).
    const char* GetKeyword(int32_t index) const { return names_[index]; }
    // The keyword as a string borrowing the constant text; empty for a gap.
    ZString GetKeywordString(int32_t index) const
    {
        if (names_[index] == nullptr)
            return ZString();
        return ZString::Literal(names_[index], int32_t(std::strlen(names_[index])));
    }

    bool IsBuilt() const { return built_.load(std::memory_order_acquire); }
    // Leading characters the hash covers (valid once built).
    int32_t GetPrefix() const { return prefix_; }

private:
    const char* const* names_;
    int32_t slot_[N] = {};
    int32_t next_[N] = {};
    int32_t prefix_ = 1;
    std::atomic<bool> built_{false};
    std::once_flag once_;
};

// The keyword lists of the stored formats and GUI descriptions, one shared table per list.
namespace ZKeywords
{
// "SmoothingType" of envelope points
ZKeywordTable<2>& SmoothingType();
// "Trigger" of modulators
ZKeywordTable<2>& Trigger();
// "Domain" of signal generator modulation
ZKeywordTable<2>& Domain();
// "Mode" of the signal generator
ZKeywordTable<2>& GeneratorMode();
// "AdaptionAlgorithm" of the dynamic equaliser
ZKeywordTable<2>& AdaptionAlgorithm();
// "ColorizeAlgorithm" of bitmap colour adjustments
ZKeywordTable<3>& ColorizeAlgorithm();
// "Smoothness" of modulators
ZKeywordTable<3>& Smoothness();
// "TVOBy" of module slots
ZKeywordTable<3>& TVOBy();
// "PitchDetectionMode" of the tuner
ZKeywordTable<3>& PitchDetectionMode();
// "DetectionMode" of signal generator samples
ZKeywordTable<3>& DetectionMode();
// "fontlayout" and "align"
ZKeywordTable<3>& HorizontalAlign();
// "valign"
ZKeywordTable<3>& VerticalAlign();
// check states ("default", "value")
ZKeywordTable<3>& CheckState();
// "Dynamics.Mode" of dynamic equaliser bands
ZKeywordTable<3>& DynamicsMode();
// "Dynamics.Shape" of dynamic equaliser bands
ZKeywordTable<3>& DynamicsShape();
// "LimiterMode" of the multiband limiter
ZKeywordTable<3>& LimiterMode();
// "FollowerMode" of modulators
ZKeywordTable<4>& FollowerMode();
// "TransientMode" of modulators
ZKeywordTable<4>& TransientMode();
// "WindowType" of the spectrum analyser (the signal window types)
ZKeywordTable<9>& WindowType();
// "AnalyzerChannelMode" of the spectrum analyser
ZKeywordTable<4>& AnalyzerChannelMode();
// inversion of textured style elements
ZKeywordTable<4>& Inversion();
// "captiontype"
ZKeywordTable<4>& CaptionType();
// "Mode" of modulators
ZKeywordTable<5>& ModulatorMode();
// "fill", "hfill", "vfill" of textured style images
ZKeywordTable<5>& ImageFill();
// "bitmap", "icon" (standard message icons)
ZKeywordTable<5>& MessageIcon();
// "color" of rich-text rectangles
ZKeywordTable<5>& RichTextColor();
// "modalvalue" of buttons
ZKeywordTable<5>& ModalValue();
// "ActionOn", "ActionOff" of modulators
ZKeywordTable<7>& ModulatorAction();
// thread priorities ("default", "value")
ZKeywordTable<7>& ThreadPriority();
// "CrossoverMode" of the multiband plug-in
ZKeywordTable<8>& CrossoverMode();
// "font", "captionfont"
ZKeywordTable<8>& FontStyle();
// orientation of textured style elements
ZKeywordTable<8>& ElementOrientation();
// "AttackMode", "ReleaseMode" of detectors
ZKeywordTable<8>& DetectorSpeed();
// "target" of the corner layout
ZKeywordTable<8>& CornerTarget();
// "ADSRTempoSync" of the envelope generator
ZKeywordTable<8>& ADSRTempoSync();
// "type" of equaliser bands and reverb algorithm texts
ZKeywordTable<10>& FilterType();
// "Mode" of MIDI note controllers
ZKeywordTable<11>& NoteControllerMode();
// shapes of textured style elements
ZKeywordTable<11>& ElementShape();
// "alignment", "layoutplacement": horizontal + 4 * vertical; "yyy" and "xxx" mean no placement
ZKeywordTable<11>& Alignment();
// "Type" of envelope points
ZKeywordTable<13>& EnvelopePointType();
// "ChannelMode" of the plug-in
ZKeywordTable<13>& ChannelMode();
// The standard lists of GUI descriptions ("stdicon", "stdcursor", "language", "country" values); the others are
// "stdbitmap" MessageIcon, "stdfont" FontStyle, "stdcolor" RichTextColor, the object layouts HorizontalAlign and
// VerticalAlign, ThreadPriority, CaptionType, ModalValue and "checkboxstate" CheckState.
ZKeywordTable<138>& StdIcon();
// The style's metric names (the metric's number is its index): named sizes of rich text.
ZKeywordTable<50>& StyleMetric();
ZKeywordTable<16>& StdCursor();
ZKeywordTable<142>& Language();
ZKeywordTable<241>& Country();
}
