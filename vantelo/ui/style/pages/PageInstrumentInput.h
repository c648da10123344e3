#pragma once

#include "vantelo/ui/selectors/SelectInstrumentComponent.h"
#include "vantelo/ui/style/pages/PageInput.h"

#include <functional>

namespace vantelo::ui
{
/*  The input page of a track: the instrument selector above the input controls; takes
    drops of programs, instruments (by result id) and SoundFont presets.
*/
class TrackComponent::PageInstrumentInput : public TrackComponent::PageInput
{
public:
    explicit PageInstrumentInput(TrackComponent& header);

    void resized() override;
    void onSourceChanged() override;
    void updateUI() override;
    bool itemDropped(juce::var const& description) override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    /** What a drop does; the page's by default, replaceable for tests. */
    struct DropActions
    {
        std::function<void()> snapshot;
        std::function<void(juce::DynamicObject& program)> program;
        std::function<void(int resultId)> instrument;
        std::function<void(juce::File const& file, int bank, int preset)> soundfont;
    };
    DropActions m_drop;

    SelectInstrumentComponent m_selector;
};
} // namespace vantelo::ui
