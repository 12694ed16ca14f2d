/*
 * Fills eight all-pass sections from a fixed table, interleaving its two halves so that the two
 * chains can be run side by side.
 */
#include "library/dsp/split/ZHilbertAllpass.h"

#include "library/dsp/filters/ZFilterDesign.h"

namespace
{
// (frequency in Hz, q): pairs 0 .. 3 make chain P, pairs 4 .. 7 chain Q.
constexpr double kPairs[8][2] = {{11629.519168, 0.089854}, {13678.52373, 0.282245},  {10391.091572, 0.365443},
                                 {72.411621, 0.289566},    {14284.124297, 0.186869}, {16529.744963, 0.106929},
                                 {15265.468762, 0.432385}, {222.787805, 0.342432}};
}

void ZHilbertAllpass::Design(ZFilterCoefficients* sections)
{
    for (int32_t i = 0; i < 4; ++i)
    {
        // For i = 1, sections[2] takes pair 1 (about 13679 Hz) and sections[3] pair 5 (about 16530
        // Hz).
        ZFilterDesign::Design(sections[2 * i], ZFilterType::AllPass, 0.0, kPairs[i][0], 44100.0, kPairs[i][1]);
        ZFilterDesign::Design(sections[2 * i + 1], ZFilterType::AllPass, 0.0, kPairs[4 + i][0], 44100.0,
                              kPairs[4 + i][1]);
    }
}
