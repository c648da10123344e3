/*
 * Builds the menu of instruments for a track or other audio source and carries out the choice made
 * in it. Each kind of entry has its own range of ids, a base plus the position in a list;
 * selectInstrument tests the ranges from the top down and the position is found by subtracting the
 * base. The lists are read anew when the result arrives, so they must keep their order while the
 * menu is open. A plug-in or SoundFont chosen again only opens its window, and canCreate is asked
 * before a new instrument is made.
 */
#include "vantelo/ui/main/QuitQuestions.h"
#include "vantelo/ui/selectors/SelectInstrumentComponent.h"

#include "kormi/midi/Events.h"
#include "kormi/GC.h"
#include "vantelo/resources/GMFiles.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/midi/MidiEngine.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/audio/Absent.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/OmbrixInstrument.h"
#include "vantelo/plugins/PluginsManager.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/plugins/VtechoInstrument.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/Style.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/main/AuxiliaryWindow.h"
#include "vantelo/ui/main/CommandTarget.h"

#include <cmath>
#include <map>
#include <mutex>

namespace vantelo::ui
{
namespace
{
namespace instrument_menu
{
using S = SelectInstrumentComponent;

constexpr char const* FORMAT_VST3 = "VST3";
constexpr char const* FORMAT_AUDIO_UNIT = "AudioUnit";
constexpr char const* FORMAT_NATIVE = "RUVI";
constexpr char const* FORMAT_MIDI = MidiInstrument::FORMAT_NAME;
constexpr char const* FORMAT_MONITOR = VtechoInstrument::formatName;
constexpr char const* NO_FILE = "None";
// One past the last General MIDI program, 127: the menus carry percussion as an extra program
// number.
constexpr int PERCUSSION = 128;
constexpr int DRUM_CHANNEL = 10;
constexpr int GM_FAMILIES = 16;
constexpr int GM_PER_FAMILY = 8;

juce::PluginDescription descriptionOf(AudioPlugin const* plugin)
{
    // Without a plug-in the description stays blank with both ids 0, which samePlugin matches with
    // nothing.
    juce::PluginDescription description;
    if (plugin != nullptr)
        plugin->fillInPluginDescription(description);
    return description;
}

/** Same format and an equal non-zero deprecated or unique id. */
bool samePlugin(juce::PluginDescription const& a, juce::PluginDescription const& b)
{
    // 0 means that an id is not set, so two descriptions without ids are never taken for the same
    // plug-in. One equal id is enough.
    return a.pluginFormatName == b.pluginFormatName
           && ((a.deprecatedUid != 0 && a.deprecatedUid == b.deprecatedUid)
               || (a.uniqueId != 0 && a.uniqueId == b.uniqueId));
}

bool isSampler(juce::PluginDescription const& description)
{
    return description.pluginFormatName == FORMAT_VST3 && description.uniqueId == PluginsManager::samplerUniqueId;
}

/** The registry's GM synthesiser, when it has one. */
juce::PluginDescription const* gmSynth()
{
    auto* plugins = PluginsManager::instance();
    if (plugins == nullptr)
        return nullptr;
    // Both ids at 0 mean that there is no synthesiser. Otherwise the result points into the
    // plug-ins manager and is not the caller's to delete.
    auto const& synth = plugins->m_dlsDescription;
    return synth.deprecatedUid != 0 || synth.uniqueId != 0 ? &synth : nullptr;
}

bool isGmSynth(juce::PluginDescription const& description)
{
    auto const* synth = gmSynth();
    return synth != nullptr && samePlugin(description, *synth);
}

Arranger::Preset* runningPreset()
{
    auto* arranger = Highlander<Arranger>::instance();
    return arranger != nullptr ? arranger->preset() : nullptr;
}

bool isMelodySource(AudioSource const* source)
{
    auto* preset = runningPreset();
    if (preset == nullptr || preset->m_pMelody == nullptr || source == nullptr)
        return false;
    for (auto* track : preset->m_pMelody->m_tracks)
        if (track == source)
            return true;
    return false;
}

bool hasOutputDevice()
{
    auto* midi = MidiEngine::instance();
    return midi != nullptr && !midi->devices().empty();
}

bool ask(S::CanCreate const& canCreate, juce::String const& format, PluginId const& id)
{
    return !canCreate || canCreate(format, id);
}

void apply(AudioSource* source, std::shared_ptr<VInstrument> instrument, bool openWindow)
{
    if (instrument == nullptr)
        return; // the factory always gives at least a placeholder; nothing else to do
    source->setInstrument(instrument, true);
    if (openWindow)
        instrument->showWindow();
}

/** The sampler and the plug-ins: the same plug-in only opens its window. */
void create(AudioSource* source, VInstrument* current, juce::PluginDescription const& description,
            S::CanCreate const& canCreate)
{
    // Tested before canCreate is asked, as opening the window of the instrument in place creates
    // nothing.
    if (current != nullptr && samePlugin(descriptionOf(current), description))
    {
        current->showWindow();
        return;
    }
    if (!ask(canCreate, description.pluginFormatName, PluginId::of(description)))
        return;
    auto* plugins = PluginsManager::instance();
    if (plugins == nullptr)
        return;
    apply(source, plugins->createInstance<VInstrument>(description, true), true);
}

/** Route number k of a pool, counted over every prototype's routes in order. */
bool findRoute(MemoryPool::Base& pool, int k, std::shared_ptr<MemoryPool::Base::Prototype>& prototype,
               MemoryPool::Base::Route& route)
{
    if (k < 0)
        return false;
    // The count has to agree with the ids getPoolMenu gives out. With prototypes of 2, 0 and 3
    // routes, k = 3 drops to 1 after the first, stays 1 after the empty one and picks the second
    // route of the third.
    for (auto const& candidate : pool.getPrototypes())
    {
        auto const count = (int) candidate->m_routes.size();
        if (k < count)
        {
            prototype = candidate;
            route = candidate->m_routes[(size_t) k];
            return true;
        }
        k -= count;
    }
    return false;
}

MemoryPool::Base* stylePool()
{
    auto* preset = runningPreset();
    if (preset == nullptr || preset->m_pStyle == nullptr)
        return nullptr;
    return preset->m_pStyle->m_spMemoryPool.get();
}

/*  A removed notes memory outlives the removal by a few ticks of the deferred-deletion
    timer: the controllers deliver live MIDI to melody tracks on the input threads
    without a lock, so a message may have reached the old object just before. */
class RetiredNotesMemory : public kormi::GC::Waiting
{
public:
    explicit RetiredNotesMemory(std::unique_ptr<Track::AutoSustain> sustain) : m_sustain(std::move(sustain)) {}
    // The first poll counts to 1 and refuses, the second counts to 2 and agrees, so the object
    // outlasts at least one full interval between polls.
    bool mayBeDeleted() override { return ++m_ticks > 1; }

private:
    std::unique_ptr<Track::AutoSustain> m_sustain;
    int m_ticks = 0;
};

/*  The notes memory goes: it releases its notes and leaves the track under the block lock
    (the arranger's deliveries) and the controllers' melody lock; it is deleted later.
*/
void removeNotesMemory(Track& track)
{
    // Declared outside the locked block so that the object is handed on after both locks are
    // released.
    std::unique_ptr<Track::AutoSustain> gone;
    {
        // The block lock comes first and the melody lock second; code that takes both in the other
        // order could deadlock with this.
        AudioSource::AudioBlock::Lock lock(true);
        auto* controllers = MidiControllers::m_pInstance.load();
        // Declared empty and filled below, so that the lock, when there are controllers, lasts to
        // the end of the block and not just of the if.
        std::unique_lock<kormi::PIRecursiveMutex> melody;
        if (controllers != nullptr)
            melody = std::unique_lock<kormi::PIRecursiveMutex>(controllers->melodyLock());
        gone = std::move(track.m_pAutoSustain);
        if (gone != nullptr)
            gone->releaseNotes();
    }
    if (auto* gc = Highlander<kormi::GC>::instance(); gc != nullptr && gone != nullptr)
        gc->add(std::make_unique<RetiredNotesMemory>(std::move(gone)));
}

void toggleNotesMemory(AudioSource* source)
{
    auto* track = dynamic_cast<Track*>(source);
    if (track == nullptr)
        return;
    if (track->m_pAutoSustain != nullptr)
    {
        removeNotesMemory(*track);
        return;
    }
    {
        // The lock has a block of its own so that it is free again before the arranger is called.
        AudioSource::AudioBlock::Lock lock(true);
        track->m_pAutoSustain = std::make_unique<Track::AutoSustain>(track);
    }
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->setSustainEmulation(arranger->isPlaying(false));
}

juce::String gmFamily(int family)
{
    return juce::MidiMessage::getGMInstrumentBankName(family);
}
} // namespace instrument_menu
} // namespace

//==============================================================================
SelectInstrumentComponent::SelectInstrumentComponent(Track* track) : m_pTrack(track)
{
    updateUI();
    m_menuProvider = [this] { return getInstrumentsMenu(); };
    m_onResult = [this](int id) { onSelectInstrument(id); };
}

SelectInstrumentComponent::~SelectInstrumentComponent() = default;

std::shared_ptr<juce::PopupMenu> SelectInstrumentComponent::getInstrumentsMenu()
{
    return getInstrumentsMenuStatic(m_pTrack, m_flags);
}

void SelectInstrumentComponent::onSelectInstrument(int resultId)
{
    // A dismissed menu and the commands choose no instrument: the filter stays as it was.
    bool const choosesInstrument = resultId != 0 && (resultId < ID_EDIT || resultId > ID_NOTES_MEMORY);
    // The range test counts on the command ids lying together from ID_EDIT to ID_NOTES_MEMORY; a
    // command added outside it would be taken for an instrument here.
    if (m_pTrack != nullptr && choosesInstrument)
        if (auto* style = dynamic_cast<Style*>(m_pTrack->getAudioParent()))
        {
            // The filter looked at is the linked track's if it has one, else the track's own, else
            // the style's.
            auto* linked = m_pTrack->m_pParentTrack;
            kormi::midi::EventsFilter const* inForce =
                linked != nullptr && linked->m_pEventsFilter != nullptr ? linked->m_pEventsFilter.get()
                : m_pTrack->m_pEventsFilter != nullptr                  ? m_pTrack->m_pEventsFilter.get()
                                                                        : &style->m_eventsFilter;
            if (inForce->is(kormi::midi::EventId::ProgramChange))
            {
                // The track gets a copy of the style's filter before the event is cleared, because
                // clearing it in the style itself would reach beyond this track.
                if (m_pTrack->m_pEventsFilter == nullptr)
                    m_pTrack->m_pEventsFilter = std::make_unique<kormi::midi::EventsFilter>(style->m_eventsFilter);
                m_pTrack->m_pEventsFilter->clear(kormi::midi::EventId::ProgramChange);
            }
        }
    selectInstrument(m_pTrack, resultId, m_canCreate, m_canRemove);
}

void SelectInstrumentComponent::updateUI()
{
    // Text and click action are put back first. A missing instrument or one without a name keeps
    // this text, and the early return below needs the click action of an earlier instrument gone,
    // so that the menu opens.
    setText(NO_INSTRUMENT, false);
    m_onClick = nullptr;
    auto const instrument = m_pTrack != nullptr ? m_pTrack->getInstrument() : nullptr;
    if (instrument != nullptr)
    {
        auto const description = instrument_menu::descriptionOf(instrument.get());
        if (description.pluginFormatName == instrument_menu::FORMAT_MONITOR)
        {
            setText("Vtecho", false);
            return; // a click opens the menu
        }
        // A loaded program names the box before the plug-in does: by the name GetGMFileInfo finds
        // for the file, else by the file name without its extension.
        auto const program = m_pTrack->getProgram();
        if (program.isNotEmpty())
        {
            juce::File const file(program);
            int number = 0;
            juce::String name;
            GetGMFileInfo(file, number, name);
            setText(name.isNotEmpty() ? name : file.getFileNameWithoutExtension(), false);
        }
        else if (instrument_menu::isSampler(description))
            setText("N.Sampler", false);
        else if (description.descriptiveName.isNotEmpty())
            setText(description.descriptiveName, isAbsent(instrument.get()));
    }
    // The track's instrument is looked up on the click, not captured, so the window shown is that
    // of the instrument in place by then. Without one the click falls back to the box's default.
    m_onClick = [this] {
        if (m_pTrack != nullptr && m_pTrack->getInstrument() != nullptr)
            m_pTrack->getInstrument()->showWindow();
        else
            defaultClick();
    };
}

//==============================================================================
std::optional<std::pair<juce::String, juce::PopupMenu>>
SelectInstrumentComponent::getPoolMenu(AudioSource* poolSource, int base, VInstrument const* current)
{
    auto* pool = dynamic_cast<MemoryPool::Base*>(poolSource);
    if (pool == nullptr)
        return std::nullopt;
    auto const currentName = instrument_menu::descriptionOf(current).descriptiveName;
    juce::PopupMenu inner;
    int id = base;
    for (auto const& prototype : pool->getPrototypes())
    {
        auto const& routes = prototype->m_routes;
        // The tick goes by name: the current instrument's descriptive name has to read tag, bar,
        // route, as in Strings|Main for a route Main of a prototype Strings.
        auto const ticked = [&](MemoryPool::Base::Route const& route) {
            return current != nullptr && currentName == prototype->m_tag + "|" + route.m_name;
        };
        // A lone route is shown under the prototype's tag without a submenu. It still uses up one
        // id and an empty prototype none, so prototypes of 2, 0 and 1 routes get base, base + 1
        // and base + 2, as findRoute counts them.
        if (routes.size() == 1)
        {
            inner.addItem(id++, prototype->m_tag, true, ticked(routes.front()));
            continue;
        }
        if (routes.empty())
            continue;
        juce::PopupMenu sub;
        for (auto const& route : routes)
            sub.addItem(id++, route.m_name, true, ticked(route));
        inner.addSubMenu(prototype->m_tag, sub);
    }
    return std::make_pair(pool->getName(), inner);
}

std::shared_ptr<juce::PopupMenu> SelectInstrumentComponent::getInstrumentsMenuStatic(AudioSource* source,
                                                                                     uint32_t flags)
{
    namespace im = instrument_menu;
    auto menu = std::make_shared<juce::PopupMenu>();
    // The shared pointer is kept to the end, so the instrument whose raw pointer is passed around
    // below lives while the menu is built.
    auto const current = source != nullptr ? source->getInstrument() : nullptr;
    auto const description = im::descriptionOf(current.get());
    auto* plugins = PluginsManager::instance();

    // The pools, the MIDI output, the notes memory, the watcher and the channels depend on this
    // test too: their flags do nothing unless plug-ins or soundfonts are asked for.
    if ((flags & (MENU_PLUGINS | MENU_SOUNDFONTS)) != 0)
    {
        if ((flags & MENU_PLUGINS) != 0)
        {
            // Plug-in ids are positions in one list that the formats share, hence the same base in
            // each of these calls.
            menu->addSubMenu("VST3",
                             *gglobal::getPluginMenu(im::FORMAT_VST3, ID_PLUGIN, ID_GM_SYNTH, true, current.get()));
#if JUCE_MAC
            menu->addSubMenu("Audio Unit", *gglobal::getPluginMenu(im::FORMAT_AUDIO_UNIT, ID_PLUGIN, ID_GM_SYNTH, true,
                                                                   current.get()));
#endif
            menu->addSubMenu("Native", *gglobal::getPluginMenu(im::FORMAT_NATIVE, ID_PLUGIN, 0, true, current.get()));
        }
        if ((flags & MENU_SOUNDFONTS) != 0)
        {
            juce::PopupMenu soundfonts;
            auto const* sf = dynamic_cast<SFInstrument const*>(current.get());
            auto const playing = sf != nullptr && sf->getSynth() != nullptr
                                     ? sf->getSynth()->getFile().getFullPathName()
                                     : juce::String();
            if (plugins != nullptr)
                for (int i = 0; i < plugins->m_soundfonts.size(); ++i)
                {
                    // The id carries the position in the manager's list, which selectSoundfont
                    // reads back. Paths are compared without regard to case, there as here.
                    auto const& file = plugins->m_soundfonts.getReference(i).file;
                    soundfonts.addItem(ID_SOUNDFONT + i, file.getFileNameWithoutExtension(), true,
                                       playing.isNotEmpty() && playing.equalsIgnoreCase(file.getFullPathName()));
                }
            menu->addSubMenu("Soundfonts", soundfonts);
        }
        if ((flags & MENU_SHARED_POOL) != 0)
            if (auto pool = getPoolMenu(MemoryPool::Shared::instance(), ID_SHARED_POOL, current.get()))
                menu->addSubMenu(pool->first, pool->second);
        if ((flags & MENU_STYLE_POOL) != 0)
            if (auto pool = getPoolMenu(im::stylePool(), ID_STYLE_POOL, current.get()))
                menu->addSubMenu(pool->first, pool->second);
        if ((flags & MENU_MIDI_OUTPUT) != 0 && im::hasOutputDevice())
        {
            auto const* midi = dynamic_cast<MidiInstrument const*>(current.get());
            // The tick function reads midi only behind gm, which implies that it is not null.
            // getGMMenu calls the function while it builds and does not keep it.
            auto const gm = midi != nullptr && midi->getKind() == MidiInstrument::KIND_GM;
            auto const onDrums = gm && midi->getMidiOutputChannel() == im::DRUM_CHANNEL;
            juce::PopupMenu output;
            output.addSubMenu("GM", *gglobal::getGMMenu(ID_GM_MIDI, [gm, onDrums, midi](int p) {
                                  return p == im::PERCUSSION ? onDrums : gm && midi->getProgram() == p;
                              }));
            output.addItem(ID_MIDI_GENERIC, "Generic...");
            menu->addSubMenu("Midi Output", output);
        }

        bool const notesMemory = im::isMelodySource(source);
        bool const watch = (flags & MENU_WATCH) != 0 && current != nullptr;
        if (notesMemory || watch)
            menu->addSeparator();
        if (notesMemory)
        {
            auto const* track = dynamic_cast<Track const*>(source);
            menu->addItem(ID_NOTES_MEMORY, "Notes Memory", true, track != nullptr && track->m_pAutoSustain != nullptr);
        }
        if (watch)
        {
            // The caption has to agree with toggleWatching, which stops when this very source is
            // watched and otherwise starts, even while another one is watched.
            auto* watcher = IMidiEventsWatcher::instance();
            bool const watching = watcher != nullptr && source != nullptr && watcher->watchedSource() == source;
            menu->addItem(ID_WATCH, watching ? "Stop Watching Midi Events" : "Watch Midi Events...");
        }
        menu->addSeparator();
        if ((flags & MENU_CHANNELS_EDIT) != 0 && current != nullptr)
        {
            bool const fixedChannel =
                (flags & MENU_SOUNDFONTS) != 0 && dynamic_cast<SFInstrument const*>(current.get()) != nullptr;
            juce::PopupMenu channels;
            // Channels count from 1 and ids from 0: c = 9 is shown as 10, has id ID_MIDI_CHANNEL +
            // 9 and is ticked when the instrument reports 10.
            for (int c = 0; c < 16; ++c)
                channels.addItem(ID_MIDI_CHANNEL + c, juce::String(c + 1), !fixedChannel,
                                 current->getMidiOutputChannel() == c + 1);
            menu->addSubMenu("Midi Output Channel", channels);
            juce::PopupMenu pairs;
            // The pairs overlap by one channel: p = 0 reads 1|2, p = 1 reads 2|3. The instrument
            // is given p, the first channel counted from 0.
            for (int p = 0; p < AUDIO_PAIRS; ++p)
                pairs.addItem(ID_AUDIO_PAIR + p, juce::String(p + 1) + "|" + juce::String(p + 2), true,
                              current->getAudioInputChannel() == p);
            menu->addSubMenu("Audio Input Channels", pairs);
            menu->addSeparator();
            menu->addItem(ID_EDIT, "Edit...");
        }
    }
    // These two entries stand outside the block above, so they can be the whole menu. Saving is
    // offered even without an instrument, removing is not.
    if ((flags & MENU_SAVE_PROGRAM) != 0)
        menu->addItem(ID_SAVE_PROGRAM, "Save As Program...");
    if ((flags & MENU_REMOVE) != 0 && current != nullptr)
        menu->addItem(ID_REMOVE, "Remove");
    return menu;
}

//==============================================================================
namespace
{
using InstrumentSelector = SelectInstrumentComponent;
using SharedInstrument = std::shared_ptr<VInstrument>;

/** The events watcher follows the source, or stops when it followed it already. */
void toggleWatching(AudioSource* source)
{
    auto* watcher = IMidiEventsWatcher::instance();
    if (watcher == nullptr)
        return;
    // Read before the reset, since the watcher is reset in both cases and set to the new source
    // only afterwards.
    bool const watching = watcher->watchedSource() == source;
    watcher->reset();
    if (watching)
        return;
    watcher->watch(source);
    AuxiliaryWindow::show(watcher->view());
}

/** A SoundFont of the list, or its window when the source plays it already. */
void selectSoundfont(AudioSource* source, SharedInstrument const& current, PluginsManager* plugins, int id,
                     InstrumentSelector::CanCreate const& canCreate)
{
    namespace im = instrument_menu;
    // The list may be shorter than when the menu was built, so the index is checked again. The
    // lower bound is the caller's test on ID_SOUNDFONT.
    if (plugins == nullptr || id - InstrumentSelector::ID_SOUNDFONT >= plugins->m_soundfonts.size())
        return;
    auto const file = plugins->m_soundfonts.getReference(id - InstrumentSelector::ID_SOUNDFONT).file;
    if (auto const* sf = dynamic_cast<SFInstrument const*>(current.get()))
        if (sf->getSynth() != nullptr
            && sf->getSynth()->getFile().getFullPathName().equalsIgnoreCase(file.getFullPathName()))
        {
            current->showWindow();
            return;
        }
    if (!im::ask(canCreate, im::FORMAT_NATIVE, {}))
        return;
    im::apply(source, plugins->createSoundfont(&file, -1, -1, {}), true);
}

/** An instrument of the shared pool or of the style's. */
void selectPoolInstrument(AudioSource* source, int id, InstrumentSelector::CanCreate const& canCreate)
{
    namespace im = instrument_menu;
    bool const style = id >= InstrumentSelector::ID_STYLE_POOL;
    auto* pool = style ? im::stylePool() : MemoryPool::Shared::instance();
    if (pool == nullptr || !im::ask(canCreate, pool->format(), {}))
        return;
    std::shared_ptr<MemoryPool::Base::Prototype> prototype;
    MemoryPool::Base::Route route;
    // The id less its base is the running number of the route. A number past the last route, as
    // after a change of the pool, finds nothing and leaves the source as it is.
    if (im::findRoute(*pool, id - (style ? InstrumentSelector::ID_STYLE_POOL : InstrumentSelector::ID_SHARED_POOL),
                      prototype, route))
        im::apply(source, pool->createInstrument(prototype, route), false);
}

/** A program of the General MIDI synthesizer, which the source gets first when it has another instrument. */
void selectGmSynthProgram(AudioSource* source, SharedInstrument const& current, PluginsManager* plugins, int id,
                          InstrumentSelector::CanCreate const& canCreate)
{
    namespace im = instrument_menu;
    auto const* synth = im::gmSynth();
    if (synth == nullptr || plugins == nullptr)
        return;
    // A source that already plays the synthesiser keeps it and only changes program, without
    // asking canCreate.
    auto instrument = current;
    if (instrument == nullptr || !im::isGmSynth(im::descriptionOf(instrument.get())))
    {
        if (!im::ask(canCreate, synth->pluginFormatName, PluginId::of(*synth)))
            return;
        instrument = plugins->createInstance<VInstrument>(*synth, true);
        if (instrument == nullptr)
            return;
        source->setInstrument(instrument, true);
    }
    instrument->setProgramChange(id - InstrumentSelector::ID_GM_SYNTH);
}

/** 1 to 200: an external MIDI output's General MIDI program or percussion, or its window. */
void selectMidiOutput(AudioSource* source, SharedInstrument const& current, PluginsManager* plugins, int id,
                      InstrumentSelector::CanCreate const& canCreate)
{
    namespace im = instrument_menu;
    // Asked first, so a refusal also stops a change of program on a MIDI instrument that is
    // already in place.
    if (!im::ask(canCreate, im::FORMAT_MIDI, {}))
        return;
    bool const percussion = id == InstrumentSelector::ID_MIDI_PERCUSSION;
    auto* midi = dynamic_cast<MidiInstrument*>(current.get());
    if (midi == nullptr)
    {
        if (plugins == nullptr)
            return;
        juce::PluginDescription description;
        description.pluginFormatName = im::FORMAT_MIDI;
        description.fileOrIdentifier = im::NO_FILE;
        auto instrument = plugins->createInstance<VInstrument>(description, true);
        // The factory may return a placeholder of another class. The source still gets it, but
        // midi is then null and the choice ends there.
        midi = dynamic_cast<MidiInstrument*>(instrument.get());
        if (instrument == nullptr)
            return;
        source->setInstrument(instrument, true);
        instrument->setMidiOutputChannel(percussion ? im::DRUM_CHANNEL : 0);
        if (midi == nullptr)
            return; // a placeholder: nothing to select on it
    }
    if (id == InstrumentSelector::ID_MIDI_GENERIC)
    {
        midi->showWindow();
        return;
    }
    // Program entries start at id 1, so id 41 is program 40. Percussion uses program 0 and is told
    // apart by its channel.
    midi->setInstrument(MidiInstrument::KIND_GM, nullptr, percussion ? 0 : id - 1);
    // The channel is touched only on a change between drums and melody: a program chosen while it
    // reads 5 leaves it at 5, one chosen while it reads 10 sets it to 0, and percussion sets it to
    // 10.
    bool const onDrums = midi->getMidiOutputChannel() == im::DRUM_CHANNEL;
    if (percussion != onDrums)
        midi->setMidiOutputChannel(percussion ? im::DRUM_CHANNEL : 0);
}
} // namespace

void SelectInstrumentComponent::selectInstrument(AudioSource* source, int id, CanCreate const& canCreate,
                                                 CanRemove const& canRemove)
{
    namespace im = instrument_menu;
    if (source == nullptr || id == 0)
        return;
    // An instrument chosen for a style's track changes the style.
    StyleTrackEdit edit(source);
    // This copy keeps the old instrument alive until the function returns, also after the source
    // has been given another one.
    auto const current = source->getInstrument();
    auto* plugins = PluginsManager::instance();

    // The single ids have to be tested before the ranges: the first range test below takes any id
    // from ID_AUDIO_PAIR up.
    if (id == ID_EDIT)
    {
        if (current != nullptr)
            current->showWindow();
        return;
    }
    if (id == ID_SAVE_PROGRAM)
    {
        CommandTarget::createProgram(Resource::workingDirectory(Resource::Program), source);
        return;
    }
    if (id == ID_REMOVE)
    {
        if (canRemove && !canRemove(current.get()))
            return;
        source->setInstrument({}, true);
        return;
    }
    if (id == ID_WATCH)
        return toggleWatching(source);
    if (id == ID_NOTES_MEMORY)
    {
        im::toggleNotesMemory(source);
        return;
    }
    if (id == ID_SAMPLER)
    {
        im::create(source, current.get(), PluginsManager::samplerDescription(), canCreate);
        return;
    }
    // From here the ranges are tested from the highest base down, each test taking what lies
    // between its base and the one above. A new range has to be put in by the size of its base, or
    // a lower one swallows its ids.
    if (id >= ID_AUDIO_PAIR)
    {
        if (current != nullptr)
            current->setAudioInputChannel(id - ID_AUDIO_PAIR);
        return;
    }
    if (id >= ID_MIDI_CHANNEL)
    {
        // The first entry, ID_MIDI_CHANNEL itself, is channel 1, and ID_MIDI_CHANNEL + 9 is
        // channel 10.
        if (current != nullptr)
            current->setMidiOutputChannel(id - (ID_MIDI_CHANNEL - 1));
        return;
    }
    if (id >= ID_SOUNDFONT)
        return selectSoundfont(source, current, plugins, id, canCreate);
    if (id >= ID_SHARED_POOL)
        return selectPoolInstrument(source, id, canCreate);
    if (id >= ID_PLUGIN)
    {
        juce::PluginDescription description;
        if (plugins != nullptr && id - ID_PLUGIN < plugins->m_descriptions.size())
            description = plugins->m_descriptions.getReference(id - ID_PLUGIN);
        im::create(source, current.get(), description, canCreate);
        return;
    }
    if (id == ID_MONITOR)
    {
        if (plugins == nullptr || !im::ask(canCreate, im::FORMAT_MONITOR, {}))
            return;
        juce::PluginDescription description;
        description.pluginFormatName = im::FORMAT_MONITOR;
        description.fileOrIdentifier = im::NO_FILE; // the factory makes placeholders of descriptions without one
        im::apply(source, plugins->createInstance<VInstrument>(description, true), false);
        return;
    }
    if (id >= ID_GM_SYNTH)
        return selectGmSynthProgram(source, current, plugins, id, canCreate);
    selectMidiOutput(source, current, plugins, id, canCreate);
}

//==============================================================================
namespace gglobal
{
std::shared_ptr<juce::PopupMenu> getPluginMenu(juce::String const& format, int baseId, int gmBaseId, bool instruments,
                                               AudioPlugin* current)
{
    namespace im = instrument_menu;
    auto menu = std::make_shared<juce::PopupMenu>();
    auto const description = im::descriptionOf(current);
    bool const native = format == im::FORMAT_NATIVE;
    // The sampler has an id of its own and does not come from m_descriptions, so it is listed even
    // when there is no plug-ins manager.
    if (native && instruments)
        menu->addItem(SelectInstrumentComponent::ID_SAMPLER, "Sampler", true,
                      current != nullptr && im::isSampler(description));

    auto* plugins = PluginsManager::instance();
    if (plugins == nullptr)
        return menu;
    // Keeps the makers' submenus in name order. The comparison heeds case, so two spellings of a
    // maker make two submenus.
    auto const byName = [](juce::String const& a, juce::String const& b) { return a.compare(b) < 0; };
    std::map<juce::String, juce::PopupMenu, decltype(byName)> makers(byName);
    int id = baseId;
    for (auto const& entry : plugins->m_descriptions)
    {
        // The id moves on for skipped entries too, so that the id less baseId is the index in
        // m_descriptions: if the first two entries are of another format, the third still gets
        // baseId + 2.
        int const entryId = id++;
        if (entry.isInstrument != instruments || entry.pluginFormatName != format)
            continue;
        auto& target = native ? *menu : makers[entry.manufacturerName];
        bool const ticked = current != nullptr && entry.pluginFormatName == description.pluginFormatName
                            && ((entry.deprecatedUid != 0 && entry.deprecatedUid == description.deprecatedUid)
                                || (entry.uniqueId != 0 && entry.uniqueId == description.uniqueId));
        // The General MIDI synthesiser gets a submenu of programs with ids from gmBaseId in place
        // of one entry, so its entryId is counted but not put in the menu.
        if (gmBaseId != 0 && im::isGmSynth(entry))
        {
            int const program = current != nullptr ? current->getProgramChange() : -1;
            bool const drums = current != nullptr && current->getMidiOutputChannel() == im::DRUM_CHANNEL;
            target.addSubMenu(entry.descriptiveName, *getGMMenu(gmBaseId, [program, drums](int p) {
                                  return p == im::PERCUSSION ? drums : p == program;
                              }));
            continue;
        }
        target.addItem(entryId, entry.descriptiveName, true, ticked);
    }
    // Added last because addSubMenu takes its own copy of the submenu; entries put into the map
    // later would not show.
    for (auto const& [maker, sub] : makers)
        menu->addSubMenu(maker, sub);
    return menu;
}

std::shared_ptr<juce::PopupMenu> getGMMenu(int baseId, std::function<bool(int)> const& isTicked)
{
    namespace im = instrument_menu;
    auto menu = std::make_shared<juce::PopupMenu>();
    // An empty function would throw when called, so it counts as nothing ticked. Capturing by
    // reference is enough, as ticked is used only before the return.
    auto const ticked = [&isTicked](int p) { return isTicked ? isTicked(p) : false; };
    for (int family = 0; family < im::GM_FAMILIES; ++family)
    {
        juce::PopupMenu sub;
        for (int i = 0; i < im::GM_PER_FAMILY; ++i)
        {
            // Family 5, entry 2 is program 42, with id baseId + 42. The base has to be at least 1,
            // as JUCE keeps item id 0 for a dismissed menu.
            int const p = family * im::GM_PER_FAMILY + i;
            sub.addItem(baseId + p, juce::MidiMessage::getGMInstrumentName(p), true, ticked(p));
        }
        menu->addSubMenu(im::gmFamily(family), sub);
    }
    menu->addSeparator();
    menu->addItem(baseId + im::PERCUSSION, "Percussion", true, ticked(im::PERCUSSION));
    return menu;
}

double sliderVelocityModeSpeedCallback(double speed, double maxSpeed)
{
    bool const fine = juce::ModifierKeys::currentModifiers.isCommandDown();
    auto const s = (double) (float) Settings::getDouble(fine ? Settings::Id::slider_fine_sensitivity
                                                             : Settings::Id::slider_sensitivity);
    auto const o =
        (double) (float) Settings::getDouble(fine ? Settings::Id::slider_fine_offset : Settings::Id::slider_offset);
    // Speeds up to 1 add nothing, and a maxSpeed of 0 would divide by zero, so both count as no
    // excess.
    auto const excess = maxSpeed != 0.0 ? juce::jmax(0.0, speed - 1.0) / maxSpeed : 0.0;
    // The sine rises from 1.5 pi to 2 pi as o + excess goes from 0 to 0.5, so the result climbs
    // from 0 to 0.2 * s and stays there. With o = 0, speed 26 and maxSpeed 100 the excess is 0.25
    // and the result 0.2 * s * (1 - 0.707), about 0.059 * s.
    return 0.2 * s * (1.0 + std::sin(juce::MathConstants<double>::pi * (1.5 + juce::jmin(0.5, o + excess))));
}
} // namespace gglobal
} // namespace vantelo::ui
