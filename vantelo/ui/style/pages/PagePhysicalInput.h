#pragma once

#include "kormi/ui/MenuBox.h"
#include "vantelo/ui/style/pages/PageInput.h"

#include <memory>

namespace vantelo::ui
{
/*  The input page of a physical input: the menu of the audio device's active input
    channels (mono id channel + 1, stereo 2048 + first channel, "Clear" -1) above the
    input controls.
*/
class TrackComponent::PagePhysicalInput : public TrackComponent::PageInput
{
public:
    static constexpr int STEREO = 2048;
    static constexpr int CLEAR = -1;
    static constexpr int EXPLANATION = -2;
    static constexpr char const* NO_CHANNEL_TEXT = "(Select input channel(s)";

    explicit PagePhysicalInput(TrackComponent& header);

    void resized() override;
    void onSourceChanged() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    std::shared_ptr<juce::PopupMenu> getInputMenu() const;
    /*  The input-channel menu of a source over device (null: none open): its active inputs in
        channel order, each labelled with its own name and recording its own channel, and
        the adjacent active pairs; "Clear" only while the source has an input.
    */
    static std::shared_ptr<juce::PopupMenu> getInputMenuStatic(AudioSource* source, juce::AudioIODevice* device);
    void onSelectInput(int id);

    kormi::ui::MenuBox m_input;
};
} // namespace vantelo::ui
