/*
 * Picks an instrument for each track of a style that has neither a parent track nor an audio loop.
 * The style's channel table decides whether a track counts as drums, and its events yield the
 * program to look up. The settings then send every track of the style the same way, to the
 * SoundFont list or to a GM map folder. A track that got an instrument also gets an events filter
 * of its own that holds the choice, and one failure is enough to leave the style's mark as it was.
 */
#include "vantelo/style/ForeignInstruments.h"

#include "kormi/JSON.h"
#include "vantelo/resources/GMFiles.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"

#include <spdlog/spdlog.h>

namespace vantelo
{
namespace
{
// Event ids of the instrument choice in an events filter.
constexpr unsigned PROGRAM_CHANGE_ID = 131;
constexpr unsigned BANK_MSB_ID = 137;
constexpr unsigned BANK_LSB_ID = 138;
constexpr int DRUM_BANK = 128;

struct Choice
{
    int msb = 0;
    int lsb = 0;
    int program = 0;
};

/** The first program change of a track with the bank selected then. */
Choice firstChoice(Track const& track)
{
    // Reached with its program still 0 when the track has no program change; the bank values are
    // then the last ones seen.
    Choice choice;
    int msb = 0, lsb = 0;
    for (auto const* e : track.m_events)
    {
        auto const& m = e->m_message;
        // Controllers 0 and 32 are the high and low part of a bank select. They take effect at the
        // next program change, so they are gathered until one comes.
        if (m.isControllerOfType(0))
            msb = m.getControllerValue();
        else if (m.isControllerOfType(32))
            lsb = m.getControllerValue();
        else if (m.isProgramChange())
            return { msb, lsb, m.getProgramChangeNumber() };
    }
    choice.msb = msb;
    choice.lsb = lsb;
    return choice;
}

bool isDrumTrack(Style const& style, Track const& track)
{
    // The channel entry outranks the channel number: a track on channel 10 whose entry names a
    // melodic part is not a drum track.
    if (auto const* entry = style.ctab(nullptr, &track))
        return entry->isRhythm();
    return track.m_channel == 10;
}

/** Keeps the file's bank and program messages from choosing another instrument. */
void holdChoice(Style const& style, Track& track)
{
    // Starts from a copy of the filter in force, the track's own or else the style's, so that its
    // other settings go on applying.
    auto filter = std::make_unique<kormi::midi::EventsFilter>(track.m_pEventsFilter != nullptr ? *track.m_pEventsFilter
                                                                                               : style.m_eventsFilter);
    for (auto id : { PROGRAM_CHANGE_ID, BANK_MSB_ID, BANK_LSB_ID })
        filter->clear(id);
    AudioSource::AudioBlock::Lock lock(true);
    // The old filter leaves with the local pointer, which was declared before the lock and is
    // therefore destroyed after the lock is released.
    std::swap(track.m_pEventsFilter, filter);
}

bool fromSoundfont(Track& track, bool drums, Choice const& choice)
{
    auto* manager = Highlander<PluginsManager>::instance();
    if (manager == nullptr)
        return false;
    auto file = SoundfontList::fallbackFile();
    auto* chosen = file.existsAsFile() ? &file : nullptr;
    if (chosen == nullptr)
    {
        bool hasDefault = false;
        for (auto const& entry : manager->m_soundfonts)
            hasDefault = hasDefault || entry.isDefault;
        // Without a fallback file a null choice is passed on, which needs a default entry in the
        // list.
        if (!hasDefault)
            return false;
    }
    auto instrument = manager->createSoundfont(chosen, drums ? DRUM_BANK : 0, choice.program, nullptr);
    if (instrument == nullptr)
        return false;
    track.setInstrument(instrument, true);
    return true;
}

bool fromMap(Track& track, juce::File const& map, bool drums, Choice const& choice)
{
    // A map is addressed by group and place: program 42 is group 5, place 2. Drum tracks take
    // place 0 of the drum bank whatever their program.
    auto const file =
        drums ? findProgramInGMMap(map, DRUM_BANK, 0) : findProgramInGMMap(map, choice.program / 8, choice.program % 8);
    if (!file.existsAsFile())
        return false;
    auto program = kormi::readJSON(file);
    auto* object = program.getDynamicObject();
    if (object == nullptr)
        return false;
    object->setProperty("fullPathName", file.getFullPathName());
    return track.fromProgram(*object, true);
}
} // namespace

void resolveForeignInstruments(Style& style)
{
    auto const name = Settings::getString(Settings::Id::gm_map_directory);
    juce::File map;
    if (name.isNotEmpty())
    {
        auto const maps = Resource::workingDirectory(Resource::ProgramGM);
        // An empty map after this block means the option itself is empty, because a missing maps
        // folder fails the directory test and returns.
        map = maps != juce::File() ? maps.getChildFile(name) : juce::File();
        if (!map.isDirectory())
            return; // a device choice or a map that is gone: the tracks keep what they have
    }

    bool all = true;
    for (auto* track : style.m_tracks)
    {
        if (track->m_pParentTrack != nullptr || track->m_audioLoop)
            continue;
        auto const drums = isDrumTrack(style, *track);
        auto const choice = firstChoice(*track);
        bool const found =
            map == juce::File() ? fromSoundfont(*track, drums, choice) : fromMap(*track, map, drums, choice);
        if (found)
            holdChoice(style, *track);
        else
            spdlog::warn("No instrument of the GM map for track {0} of style {1}", track->getName().toStdString(),
                         style.m_file.getFileNameWithoutExtension().toStdString());
        // Stays true for a style with no track to resolve, so its mark is cleared too.
        all = all && found;
    }
    if (all)
        style.m_unmappableInstruments = false;
}
} // namespace vantelo
