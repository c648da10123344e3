#pragma once

#include "vantelo/audio/AudioSource.h"
#include "vantelo/ui/mixer/FxSendComponent.h"
#include "vantelo/ui/style/TrackComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vantelo::ui
{
/*  "Fx Send": the source's send levels to the buses of its parent's returns group. It
    watches the group and each bus (a renamed or changed bus refreshes the panel),
    moves to the new parent's group when the header changes source, and forgets a group
    that is destroyed. Message thread only.
*/
class TrackComponent::PageFxSend : public TrackComponent::Page
{
public:
    /** A listener handing both notifications to functions (unset: nothing). */
    struct Watcher : AudioSource::Listener
    {
        void sourcePropertyChanged(AudioSource* source, void* property) override
        {
            if (m_onProperty)
                m_onProperty(source, property);
        }
        void sourceDestructed(AudioSource* source) override
        {
            if (m_onDestructed)
                m_onDestructed(source);
        }
        std::function<void(AudioSource*, void*)> m_onProperty;
        std::function<void(AudioSource*)> m_onDestructed;
    };

    explicit PageFxSend(TrackComponent& header);
    ~PageFxSend() override;

    void resized() override;
    void onSourceChanged() override;
    void updateUI() override;
    void sourcePropertyChanged(AudioSource* source, void* property) override;

    /** Joins (once) or leaves the listeners of the returns group and of each of its buses. */
    void listenParentSinks(bool listen);
    /** The returns group the source's parent answers, or null. */
    static AudioSource::Returns* returnsOf(AudioSource* source);

    FxSendComponent m_sends;
    AudioSource::Returns* m_pReturns = nullptr;
    Watcher m_watcher;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE(PageFxSend)
};
} // namespace vantelo::ui
