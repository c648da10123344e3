/*
 * Maps one page bit of a track header to a newly built page bound to that header, and hands
 * ownership to the caller. A bit without a case gets a blank page instead of null.
 */
#include "vantelo/ui/style/TrackPages.h"

#include "vantelo/ui/mixer/MixerComponent.h"
#include "vantelo/ui/style/pages/PageCTA.h"
#include "vantelo/ui/style/pages/PageFxInsert.h"
#include "vantelo/ui/style/pages/PageFxSend.h"
#include "vantelo/ui/style/pages/PageInstrumentInput.h"
#include "vantelo/ui/style/pages/PageMidiInput.h"
#include "vantelo/ui/style/pages/PagePhysicalInput.h"

namespace vantelo::ui
{
namespace track_pages
{
/** A page for the bits not built here. */
class BlankPage : public TrackComponent::Page
{
public:
    using Page::Page;
    // Empty overrides: a blank page ignores both refreshes and property changes of the source.
    void updateUI() override {}
    void sourcePropertyChanged(AudioSource*, void*) override {}
};
} // namespace track_pages

std::unique_ptr<TrackComponent::Page> TrackPages::make(TrackComponent& header, int bit)
{
    // The whole value is compared, not tested bit by bit, so the caller passes one PAGE_ constant
    // per call; two bits OR-ed together match no case and end at the blank page.
    switch (bit)
    {
        case TrackComponent::PAGE_INSTRUMENT_INPUT:
            return std::make_unique<TrackComponent::PageInstrumentInput>(header);
        case TrackComponent::PAGE_PHYSICAL_INPUT: return std::make_unique<TrackComponent::PagePhysicalInput>(header);
        case TrackComponent::PAGE_MIDI_INPUT: return std::make_unique<TrackComponent::PageMidiInput>(header);
        case TrackComponent::PAGE_CTA: return std::make_unique<TrackComponent::PageCTA>(header);
        case TrackComponent::PAGE_FX_INSERT: return std::make_unique<TrackComponent::PageFxInsert>(header);
        case TrackComponent::PAGE_FX_SEND: return std::make_unique<TrackComponent::PageFxSend>(header);
        default: return std::make_unique<track_pages::BlankPage>(header);
    }
}
} // namespace vantelo::ui
