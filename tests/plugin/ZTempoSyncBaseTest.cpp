/*
 * Checks the panel a tempo sync base defines on a plug-in: its names, key, colour and initial off
 * state.
 */
#include "library/plugin/ZTempoSyncBase.h"

#include "tests/plugin/ZPluginTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class Sync : public ZTempoSyncBase
{
public:
    // A value other than the initial -1, which marks a length not yet worked out.
    void UpdateLength() override { syncLength_ = 1.0; }
    double GetSyncValue() const override { return 0; }
};

TEST(ZTempoSyncBase, PanelNamesAndDefaults)
{
    testsupport::GainPlugin plugin;
    Sync a;
    EXPECT_EQ(a.GetSyncLength(), -1.0);
    a.DefinePanel(&plugin);
    EXPECT_EQ(ZString(a.GetPanel().GetRawName().ToString()), ZString("Synchronization"));
    EXPECT_EQ(ZString(a.GetPanel().GetKey().ToString()), ZString("sync"));
    EXPECT_EQ(ZString(a.GetPanel().GetShortName().ToString()), ZString("Sync"));
    EXPECT_FALSE(a.GetPanel().GetState());
    EXPECT_EQ(a.GetPanel().displayColour, 0xFF4F6C7Fu);
    Sync b;
    // Set before DefinePanel, which builds the names from it: the name gets a space before the
    // suffix, the key does not.
    b.SetSuffix(ZString("B"));
    b.DefinePanel(&plugin);
    EXPECT_EQ(ZString(b.GetPanel().GetRawName().ToString()), ZString("Synchronization B"));
    EXPECT_EQ(ZString(b.GetPanel().GetKey().ToString()), ZString("syncB"));
}
}  // namespace
