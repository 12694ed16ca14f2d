// A knob and the knob that follows it ("followprevctrl"): destroying either one leaves the other alive, without a
// link to the destroyed one.
#include "library/gui/controls/skin/ZSkinKnob.h"

#include <gtest/gtest.h>

TEST(ZSkinKnobTeardown, EitherPartnerOfAFollowLinkMayGoFirst)
{
    for (const bool leaderFirst : {true, false})
    {
        ZControl panel(nullptr, ZString("panel"));
        auto* leader = new ZSkinKnob(&panel, ZString("leader"), nullptr, false);
        auto* follower = new ZSkinKnob(&panel, ZString("follower"), nullptr, false);
        leader->SetFollower(follower);
        follower->SetFollowedControl(leader);
        ZSkinKnob* survivor = leaderFirst ? follower : leader;
        delete (leaderFirst ? leader : follower);
        ASSERT_EQ(panel.GetChildren().size(), 1u);
        EXPECT_EQ(panel.GetChildren()[0], survivor);
        EXPECT_EQ(survivor->GetFollower(), nullptr);
        EXPECT_EQ(survivor->GetFollowedControl(), nullptr);
        // The survivor repaints alone (the follower's invalidation went to the destroyed knob before).
        survivor->Invalidate();
    }
}
