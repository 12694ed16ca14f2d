#pragma once
// Helpers of the dynamics, side-chain and loudness tests: XML store contexts and attribute access, and runs of
// a detector over whole signals.

#include "library/dsp/dynamics/ZLevelDetector.h"
#include "library/io/xml/ZStoreContext.h"
#include "library/io/xml/ZXMLKey.h"
#include "library/io/xml/ZXMLNode.h"

#include <cmath>
#include <string>
#include <vector>

namespace dyntest
{
inline ZStoreContext Saving(ZXMLNode& node) { return {ZStoreContext::kSaving, &node}; }

inline ZStoreContext Loading(ZXMLNode& node) { return {0, &node}; }

inline bool Has(ZXMLNode& node, const char* name) { return node.HasAttribute(ZXMLKey{ZString::FromCString(name)}); }

inline std::string Text(ZXMLNode& node, const char* name)
{
    const ZXMLKey key{ZString::FromCString(name)};
    return node.HasAttribute(key) ? node.GetCachedAttribute().ToString().ToUTF8String() : "<absent>";
}

inline bool BoolOf(ZXMLNode& node, const char* name)
{
    const ZXMLKey key{ZString::FromCString(name)};
    return node.HasAttribute(key) && node.GetCachedAttribute().ToBool();
}

inline double NumberOf(ZXMLNode& node, const char* name)
{
    const ZXMLKey key{ZString::FromCString(name)};
    return node.HasAttribute(key) ? node.GetCachedAttribute().ToDouble() : std::nan("");
}

inline void Set(ZXMLNode& node, const char* name, const ZVariant& value)
{
    node.SetAttribute(ZXMLKey{ZString::FromCString(name)}, value);
}

inline double Lin(double db) { return std::pow(10.0, db / 20.0); }

// Settings at 48 kHz with instant attack and release on the linear curves (the envelope equals the level),
// peaks, no hold.
inline ZDetectorSettings InstantSettings()
{
    ZDetectorSettings s;
    s.sampleRate = 48000.0;
    s.attack = 0.0;
    s.release = 0.0;
    s.releaseMode = int32_t(ZDetectorCurve::Slow);
    s.trueHold = false;
    return s;
}

// Runs a detector over a signal of detector input (power) in one block and returns the envelope.
inline std::vector<float> Detect(ZLevelDetector& detector, ZDetectorChannel& channel, std::vector<float> power)
{
    detector.Process(channel, power.data(), int32_t(power.size()));
    return power;
}
}
