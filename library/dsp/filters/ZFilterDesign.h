#pragma once
// Coefficient design of the one kind of recursive filter section the framework has: equaliser bands, cut
// filters, crossovers, oversampling low-passes, side-chain and loudness prefilters and the reverb's filter nodes.
// The sections run on the filter section kernels; design returns values into the record and allocates nothing.

#include "library/kernels/ZFilterKernels.h"

#include <cstdint>

// Section types; the names of 0 to 10 are the equaliser band's stored type names, in this order.
enum class ZFilterType : int32_t
{
    Peak = 0,
    PeakAnalog = 1,  // peak whose gain at the Nyquist frequency matches the analog prototype
    LowShelf = 2,
    HighShelf = 3,
    LowPass = 4,
    HighPass = 5,
    LowPass6 = 6,  // one-pole
    HighPass6 = 7,
    BandPass = 8,  // 0 dB peak
    Notch = 9,
    AllPass = 10,
    AllPass6 = 11,  // first-order all-pass
    LowPass6Zero = 12,  // one-pole low-pass with a fixed zero, unity gain at DC
    HighPass6Zero = 13,  // one minus type 12
    LowPass6Bilinear = 14,
    HighPass6Bilinear = 15,  // one minus type 14
};

constexpr int32_t kFilterTypeCount = 16;

class ZFilterDesign
{
public:
    // Fills the section for one filter (Audio EQ Cookbook for the second-order types, Orfanidis for
    // PeakAnalog): stores type, frequency, sample rate and q, w = 2 pi frequency / sampleRate and, on the
    // second-order path, gain, cos w and alpha = sin w / (2 q); sets the changed flag. The coefficients are
    // divided by a0 and the feedback terms stored with the sign with which they are added. The gain types
    // (Peak, PeakAnalog, LowShelf, HighShelf) at 0 dB give the identity section (b0 = 1, all others 0).
    //
    // A type outside 0 .. 15 throws "Invalid filter type." before anything is changed. Values that would give
    // non-finite coefficients (a sample rate of 0 or less, a q of 0 or less for a second-order type, a
    // non-finite argument) change nothing when the section holds a design and make it the identity otherwise.
    // Any thread; no allocation.
    static void Design(ZFilterCoefficients& section, int32_t type, double gainDb, double frequencyHz,
                       double sampleRateHz, double q);
    static void Design(ZFilterCoefficients& section, ZFilterType type, double gainDb, double frequencyHz,
                       double sampleRateHz, double q)
    {
        Design(section, int32_t(type), gainDb, frequencyHz, sampleRateHz, q);
    }

    // The second-order coefficients from the section's stored type, w, cosW, alpha and q and from
    // amplitude = 10^(gainDb / 40); sets the changed flag. Types 6, 7 and above 10 throw "Invalid filter
    // type." without changing anything; a result that is not finite is treated as in Design.
    static void DesignSecondOrder(ZFilterCoefficients& section, double amplitude);

    // The K-weighting pre-filter (an approximation of the one of ITU-R BS.1770) at any rate: sections[0] the
    // +4 dB high shelf, sections[1] the 38 Hz high-pass scaled to the reference gain. Any thread; no allocation.
    static void DesignKWeighting(ZFilterCoefficients* sections, double sampleRateHz);

    static bool IsFirstOrder(int32_t type) { return type == 6 || type == 7 || (type >= 11 && type <= 15); }
    static bool IsValidType(int32_t type) { return type >= 0 && type < kFilterTypeCount; }
};
