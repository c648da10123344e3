/*
 * Decides which dragged instruments, programs and soundfonts a mixer strip takes, and puts a
 * dropped one on the strip's source. itemDropped() uses the first form it finds in the drag's
 * description: a program file path, a result id or a soundfont file. For a style's track,
 * clearStyleEvent() then clears program changes in that track's event filter, so the style keeps
 * none that would replace the new sound. A file that is refused or can't be used returns before
 * that step.
 */
#include "vantelo/ui/main/QuitQuestions.h"
#include "vantelo/ui/mixer/MixerComponent.h"

#include "kormi/JSON.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"
#include "vantelo/ui/arranger/ArrangerComponent.h"

namespace vantelo::ui
{
bool MixerComponent::Source::isInterestedInDragSource(SourceDetails const& details)
{
    auto* source = this->source();
    auto* preset = ArrangerComponent::runningPreset();
    if (source == nullptr || preset == nullptr)
        return false;
    auto const* parent = source->getAudioParent();
    // Parents are compared by address, so only a part directly under the running preset's own
    // melody or style takes a drop.
    bool const live = parent != nullptr
                      && ((preset->m_pMelody != nullptr && parent == preset->m_pMelody.get())
                          || (preset->m_pStyle != nullptr && parent == preset->m_pStyle.get()));
    if (!live || (bool) details.description.getProperty("directory", false))
        return false;
    auto const id = details.description.getProperty("id", {}).toString();
    return id == "instrument" || id == "program";
}

void MixerComponent::Source::itemDropped(SourceDetails const& details)
{
    auto* source = this->source();
    if (source == nullptr)
        return;
    StyleTrackEdit edit(source); // an instrument dropped on a style's track changes the style
    auto const& d = details.description;
    auto const value = d.getProperty("value", {}).toString();
    // A non-empty value decides the drop by itself: when its load fails, resultId and sf aren't
    // tried.
    if (value.isNotEmpty())
    {
        // A refused program leaves the sound as it was: the style keeps its program changes.
        if (!juce::File::isAbsolutePath(value) || !loadProgram(*source, juce::File(value)))
            return;
    }
    else if (int const resultId = d.getProperty("resultId", 0); resultId != 0)
    {
        SelectInstrumentComponent::selectInstrument(source, resultId, {}, {});
    }
    else
    {
        auto const path = d.getProperty("sf", {}).toString();
        if (path.isEmpty() || !juce::File::isAbsolutePath(path) || !juce::File(path).existsAsFile())
            return;
        if (!setSoundfont(*source, juce::File(path), d.getProperty("bank", 0), d.getProperty("preset", 0)))
            return;
    }
    clearStyleEvent(source, PROGRAM_CHANGE_EVENTS);
}

bool MixerComponent::Source::loadProgram(AudioSource& source, juce::File const& file)
{
    auto program = kormi::readJSON(file);
    auto* object = program.getDynamicObject();
    if (object == nullptr)
        return false;
    // The path has to be in the object before fromProgram() is handed it.
    object->setProperty("fullPathName", file.getFullPathName());
    return source.fromProgram(*object, true);
}

bool MixerComponent::Source::setSoundfont(AudioSource& source, juce::File const& file, int bank, int preset)
{
    auto* manager = Highlander<PluginsManager>::instance();
    if (manager == nullptr)
        return false;
    auto instrument = manager->createSoundfont(&file, bank, preset, source.getInstrument());
    // One that could not be made leaves the part's instrument in place.
    if (instrument == nullptr)
        return false;
    source.setInstrument(instrument, true);
    return true;
}

bool MixerComponent::Source::clearStyleEvent(AudioSource* source, unsigned kind)
{
    auto* track = dynamic_cast<Track*>(source);
    auto* style = track != nullptr ? dynamic_cast<Style*>(track->getAudioParent()) : nullptr;
    if (style == nullptr)
        return false;
    // With a parent track, that track's filter tells what applies; a null filter on either falls
    // back to the style's.
    auto const* owner =
        track->m_pParentTrack != nullptr ? track->m_pParentTrack->m_pEventsFilter.get() : track->m_pEventsFilter.get();
    auto const& applies = owner != nullptr ? *owner : style->m_eventsFilter;
    if (!applies.is(kind))
        return false;
    // The engine reads the filters while it plays: the new one is built first and swapped in.
    auto filter = std::make_unique<kormi::midi::EventsFilter>(
        track->m_pEventsFilter != nullptr ? *track->m_pEventsFilter : style->m_eventsFilter);
    // Working on a copy keeps the settings of the other event kinds, and leaves the style's shared
    // filter as it is for its other tracks.
    filter->clear(kind);
    {
        // Only the pointer swap needs the lock. The old filter ends up in the local variable and
        // is freed after the lock is released.
        AudioSource::AudioBlock::Lock lock(true);
        std::swap(track->m_pEventsFilter, filter);
    }
    return true;
}
} // namespace vantelo::ui
