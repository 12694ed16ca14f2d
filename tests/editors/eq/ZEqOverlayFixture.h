#pragma once
// A side-chain equaliser's graph (its six default bands) in an offscreen window, with the overlay items a test
// adds over it: what the equaliser overlays' tests draw and edit.
#include "library/dsp/sidechain/ZSideChainFilter.h"
#include "library/editors/eq/ZEqualizerGraphItem.h"
#include "tests/editors/ZGraphEditingFixture.h"

#include <memory>

namespace editorstest
{
class EqOverlayFixture : public GraphEditingFixture
{
protected:
    void SetUp() override
    {
        StyledFixture::SetUp();
        filter_.SetDefaults();
        MakeEditor(620, 300);
        graph_ = std::make_unique<ZEqualizerGraphItem>(filter_.equalizer);
        AddItemsBefore();
        editor_->AddItem(*graph_, true);
        AddOverlays();
        graph_->SetUpAxes(*editor_);
        Open();
    }
    void TearDown() override
    {
        StyledFixture::TearDown();
        graph_.reset();
    }
    // Adds items to editor_ before the graph: offered input first, painted under it.
    virtual void AddItemsBefore() {}
    // Adds items to editor_ after the graph: painted over it.
    virtual void AddOverlays() {}

    ZSideChainFilter filter_;
    std::unique_ptr<ZEqualizerGraphItem> graph_;
};
}  // namespace editorstest
