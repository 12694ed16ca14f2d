/*
 * Saves and loads the tuner settings through one function, so both directions share the same keys
 * and defaults. The zstore calls serve either direction as they stand, while the search mode
 * branches on IsSaving because it is stored by name through ModeNames.
 */
#include "library/params/tuner/ZTunerSettings.h"

#include "library/io/xml/ZStoreFields.h"
#include "library/io/xml/ZVariant.h"
#include "library/io/xml/ZXMLNode.h"

ZKeywordTable<3>& ZTunerSettings::ModeNames()
{
    // The order must match ZTunerPitchMode, since Store casts between enum value and table index:
    // "Spectrum" is 1 in both.
    static constexpr const char* kNames[] = {"Robust", "Spectrum", "Loudest frequency"};
    static ZKeywordTable<3> table(kNames);
    return table;
}

void ZTunerSettings::Store(ZStoreContext& context)
{
    zstore::Double(context, ZXMLKey("BaseFrequency"), baseFrequency, 440.0);
    // The default passed here is what an absent key means; a newly constructed record starts with
    // true instead.
    zstore::Bool(context, ZXMLKey("HighAccuracy"), highAccuracy, false);
    zstore::Double(context, ZXMLKey("MinFrequency"), minFrequency, 20.0);
    zstore::Double(context, ZXMLKey("MaxFrequency"), maxFrequency, 1000.0);
    zstore::Double(context, ZXMLKey("Stabilization"), stabilization, 0.1);
    ZXMLNode& node = context.Node();
    const ZXMLKey modeKey("PitchDetectionMode");
    if (context.IsSaving())
        node.SetAttribute(modeKey, ZVariant(ModeNames().GetKeywordString(int32_t(pitchDetectionMode))));
    else
    {
        // GetCachedAttribute takes no key and relies on the HasAttribute call just before it.
        const int32_t mode = node.HasAttribute(modeKey) ? ModeNames().Find(node.GetCachedAttribute().ToString()) : 0;
        // A name missing from the table gives a negative index and falls back to Robust.
        pitchDetectionMode = ZTunerPitchMode(mode < 0 ? 0 : mode);
    }
    static const ZXMLKey kNoteKeys[kStringCount] = {ZXMLKey("Note0"), ZXMLKey("Note1"), ZXMLKey("Note2"),
                                                    ZXMLKey("Note3"), ZXMLKey("Note4"), ZXMLKey("Note5"),
                                                    ZXMLKey("Note6"), ZXMLKey("Note7")};
    for (int32_t i = 0; i < kStringCount; ++i)
        zstore::Int(context, kNoteKeys[i], stringNotes[size_t(i)], kDefaultStringNotes[size_t(i)]);
    zstore::Double(context, ZXMLKey("LevelThreshold"), levelThreshold, kDefaultLevelThreshold);
    zstore::Double(context, ZXMLKey("MinAverageLevel"), minAverageLevel, 0.01);
    zstore::Int(context, ZXMLKey("HarmonicCount"), harmonicCount, 4);
    zstore::Double(context, ZXMLKey("MaxHarmonicDeviation"), maxHarmonicDeviation, 0.05);
    zstore::Bool(context, ZXMLKey("TunerEnabled"), tunerEnabled, true);
    zstore::Bool(context, ZXMLKey("PolyTunerEnabled"), polyTunerEnabled, true);
}
