#pragma once

#include "vantelo/ui/mixer/FxInsertComponent.h"
#include "vantelo/ui/style/TrackComponent.h"

#include <memory>

namespace vantelo::ui
{
/*  "Fx Insert": the source's insert effects. Every change the list makes is preceded by
    the owner's snapshot; a click on the list selects the header. Message thread only.
*/
class TrackComponent::PageFxInsert : public TrackComponent::Page
{
public:
    explicit PageFxInsert(TrackComponent& header);

    void resized() override;
    void onSourceChanged() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    std::unique_ptr<FxInsertComponent> m_pInserts;

private:
    void build();
};
} // namespace vantelo::ui
