#pragma once
// The harmonic generator: 256 harmonic magnitudes and phases derived from a few musical parameters, a seed and
// an analysed sample's spectrum, and the random draw of new parameters.

#include "library/dsp/generator/ZSignalGeneratorSettings.h"

#include <cstdint>

struct ZHarmonicSource
{
    uint64_t seed = 0;
    bool sampleAvailable = false;
    const float* sampleMagnitudes = nullptr;  // 256 entries, read when sampleAvailable
    const float* samplePhases = nullptr;
};

// Fills h.Magnitudes (0 .. 1) and h.Phases (cycles) from h's parameters and the source. The same inputs give
// the same spectrum in every run. Allocates nothing.
void GenerateHarmonicSpectrum(ZHarmonicSettings& h, const ZHarmonicSource& source);

// New generator parameters from the process's shared random generator: a fresh set (and a new seed) for an
// amount of 0.9999999999 or more, else a random walk of that amount within the parameters' ranges.
void RandomizeHarmonicParameters(ZHarmonicSettings& h, uint64_t& seed, double amount);
