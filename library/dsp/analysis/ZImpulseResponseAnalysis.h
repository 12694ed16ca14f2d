#pragma once
// Room-acoustic figures of a recorded impulse response (a reverb's answer to a unit impulse): reverberation
// time from Schroeder's backward-integrated energy decay with line fits over the T20, T30 and early decay
// ranges, clarity C50 / C80, the same decay per octave band, the echo density profile, the DC level of each
// channel and the interaural cross-correlation of a stereo tail. Offline: everything here allocates and runs on
// the caller's thread; nothing is for the audio path.

#include <cstdint>
#include <vector>

// A straight line through a stretch of the energy decay curve (dB against seconds).
struct ZDecayFit
{
    bool valid = false;  // the curve reached the lower end of the range, with 10 dB of decay to spare
    double fromDb = 0.0;  // the range fitted, 0 dB being the total energy after the onset
    double toDb = 0.0;
    double startSeconds = 0.0;  // where the curve crossed fromDb and toDb, from the onset
    double endSeconds = 0.0;
    double slopeDbPerSecond = 0.0;
    double interceptDb = 0.0;  // the line's value at the onset
    double reverbTimeSeconds = 0.0;  // -60 / slope: the fit extrapolated to 60 dB; 0 when not valid
    double correlation = 0.0;  // of the fit; near -1 for a clean exponential decay
};

struct ZOctaveBandDecay
{
    double centreHz = 0.0;
    ZDecayFit edt;
    ZDecayFit t20;
    ZDecayFit t30;
    double reverbTimeSeconds = 0.0;  // T30 where valid, else T20, else EDT, else 0
};

struct ZEchoDensityPoint
{
    double timeSeconds = 0.0;  // centre of the window, from the onset
    double density = 0.0;  // 1 for Gaussian noise, near 0 for sparse echoes
};

struct ZImpulseResponseReport
{
    double sampleRate = 0.0;
    int32_t channelCount = 0;
    int64_t frameCount = 0;
    int64_t onsetFrame = 0;  // first frame within 20 dB of the peak energy
    double peakDb = -200.0;  // largest sample magnitude of any channel, dBFS
    double noiseFloorDb = -200.0;  // energy of the floor against the peak sample's; -200 when the tail still decays
    double decayRangeDb = 0.0;  // loudest 10 ms after the onset against the floor or the last 10 ms
    double truncationSeconds = 0.0;  // where integration stopped (the end, or where the decay met the noise)
    std::vector<double> dcLevel;  // mean of each channel (linear)
    ZDecayFit edt;  // 0 .. -10 dB
    ZDecayFit t20;  // -5 .. -25 dB
    ZDecayFit t30;  // -5 .. -35 dB
    double reverbTimeSeconds = 0.0;  // T30 where valid, else T20, else EDT, else 0
    double c50Db = 0.0;  // early (first 50 ms after the onset) to late energy
    double c80Db = 0.0;
    std::vector<ZOctaveBandDecay> bands;  // 63 Hz .. 16 kHz, those below 0.45 times the rate
    std::vector<ZEchoDensityPoint> echoDensity;
    double echoDensityRiseSeconds = -1.0;  // EchoDensityRiseSeconds of the profile; -1 when it never gets there
    bool hasCrossCorrelation = false;  // two or more channels with a tail
    double tailCrossCorrelation = 0.0;  // of the first two channels after 80 ms, largest |r| within +-1 ms
};

class ZImpulseResponseAnalysis
{
public:
    // Analyses channelCount channels of frameCount frames each. The decay figures use the energy summed over the
    // channels. Throws ZException "Invalid impulse response." for no channels, no frames, a null channel, a rate
    // at or below 0 or non-finite samples; "The impulse response is silent." when every sample is 0.
    static ZImpulseResponseReport Analyse(const float* const* channels, int32_t channelCount, int64_t frameCount,
                                          double sampleRate);

    // Schroeder's backward integral of the energy from the onset, in dB of its total (0 dB at the onset,
    // -300 dB floor), one value per frame after the onset. Noise that the tail ends in is subtracted and
    // integration stops where the decay meets it (truncationFrame, counted from the onset; noiseFloorDb against
    // the largest energy value; rangeDb the decay range the fits are allowed).
    static std::vector<double> EnergyDecayCurveDb(const std::vector<double>& energy, int64_t onsetFrame,
                                                  double sampleRate, double* noiseFloorDb = nullptr,
                                                  int64_t* truncationFrame = nullptr, double* rangeDb = nullptr);

    // The least-squares line through the curve between its first crossings of fromDb and toDb (both <= 0).
    // Not valid unless the response decays rangeDb >= 10 - toDb: the backward integral of a response cut short
    // falls steeply at its end, and a fit there measures the cut rather than the decay.
    static ZDecayFit FitDecay(const std::vector<double>& curveDb, double sampleRate, double fromDb, double toDb,
                              double rangeDb = 1e9);

    // Normalised echo density (Abel and Huang): in a 20 ms Hann window every hopSeconds, the weighted share of
    // samples above the window's standard deviation, divided by the share for Gaussian noise (erfc(1 / sqrt 2)).
    static std::vector<ZEchoDensityPoint> EchoDensity(const std::vector<double>& signal, int64_t onsetFrame,
                                                      double sampleRate, double hopSeconds = 0.01);

    // The profile's density at a time from the onset, linear between its points (the first or last point's
    // value outside them); 0 for an empty profile.
    static double EchoDensityAt(const std::vector<ZEchoDensityPoint>& profile, double seconds);

    // When the tail has become dense: the first point from which the mean density over the next averageSeconds
    // reaches threshold (a single dense window among sparse ones does not count). -1 when it never does.
    static double EchoDensityRiseSeconds(const std::vector<ZEchoDensityPoint>& profile, double threshold = 0.9,
                                         double averageSeconds = 0.05);

    // Largest |normalised cross-correlation| of a and b within +-maxLagFrames; 0 when either is silent.
    static double CrossCorrelation(const float* a, const float* b, int64_t frameCount, int32_t maxLagFrames);
};
