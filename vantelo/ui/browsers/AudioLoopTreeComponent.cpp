/*
 * Sets up the shared file browser for audio loops. The filter's setUp call supplies the colour,
 * icon and accepted extensions, and a change of the loop or bundle folder setting rebuilds the
 * listing.
 */
#include "vantelo/ui/browsers/AudioLoopTreeComponent.h"

#include "vantelo/settings/Options.h"

namespace vantelo::ui
{
namespace
{
namespace audio_loop_browser
{
constexpr int ICON = 10;
} // namespace audio_loop_browser
} // namespace

AudioLoopTreeComponent::AudioFilter::AudioFilter(AudioLoopTreeComponent* owner)
    : Filter("vantelo audio loop files filter"), m_pOwner(owner)
{
    setUp(juce::Colours::goldenrod, audio_loop_browser::ICON, Resource::AudioLoop);
}

AudioLoopTreeComponent::AudioLoopTreeComponent()
{
    setName("Audio Loops Explorer");
}

AudioLoopTreeComponent::~AudioLoopTreeComponent() = default;

juce::String AudioLoopTreeComponent::fileTypeName(bool capitalised, bool) const
{
    // The second flag is ignored, so the "New" menu and the delete question use the same words.
    return capitalised ? "Audio loop" : "audio loop";
}

void AudioLoopTreeComponent::onPropertyChanged(unsigned int id, juce::var const&)
{
    // An instance that was never initialised skips the rebuild (resetRootItem does).
    if (id == Settings::Id::audio_loops_directory || id == Settings::Id::bundles_directory)
        resetRootItem();
}
} // namespace vantelo::ui
