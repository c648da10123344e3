/*
 * Translates between the application's live objects and the plain values the vapi server
 * exchanges. Queries look up the arranger, its preset and the banks afresh, and answer with
 * default values where one of them is absent. Notifications take two routes: transport, tempo and
 * section changes are stored and marked in m_relay, whose actions tell the server later, while the
 * others call the server directly. Cursor frames depend on the relay route through two counters,
 * so that a beat waits until the section change before it has been passed on. Nothing reaches the
 * server before attach() stores its pointer, and detach() unregisters the listeners before it
 * clears that pointer.
 */
#include "vantelo/remote/RemoteModel.h"

#include "vantelo/audio/AudioEngine.h"
#include "vantelo/arranger/control/MidiController.h"
#include "kormi/Strings.h"
#include "vantelo/resources/Folders.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/resources/Resource.h"
#include "vantelo/settings/FreeKeys.h"
#include "vantelo/settings/Manager.h"
#include "vantelo/settings/Options.h"
#include "vantelo/style/StyleLoader.h"
#include "vapi/Server.h"

namespace vantelo
{
namespace
{
namespace remote_model
{
// The pointer can be null, so callers test it; it is looked up at each use and not kept in the
// model.
Arranger* arranger()
{
    return Highlander<Arranger>::instance();
}

// Runs the call only when there is an arranger; otherwise the operation is dropped without a
// report to the caller.
template <class Call>
void withArranger(Call&& call)
{
    if (auto* a = arranger())
        call(*a);
}

/** A path the server hands over (a client's text, or a path it read from the disk) as
    text: bytes that are not UTF-8 become U+FFFD before any path is made of them. */
juce::String textOf(std::string const& bytes)
{
    return kormi::textFromBytes(bytes.data(), bytes.size());
}
} // namespace remote_model
} // namespace

// Binds the three relay actions. Each loads m_pServer when it runs, not when the report was made,
// because the server may have been detached in between.
RemoteModel::RemoteModel()
{
    m_relay.setAction(REPORT_TRANSPORT, [this] {
        // The flag is read now, so a stop followed by a play before the action runs sends onPlay()
        // alone.
        if (auto* s = m_pServer.load())
            m_playingReported.load() ? s->onPlay() : s->onStop();
    });
    m_relay.setAction(REPORT_TEMPO, [this] {
        if (auto* s = m_pServer.load())
            s->onTempoChanged(m_tempoReported.load());
    });
    m_relay.setAction(REPORT_SECTION, [this] {
        // Every report made before this point is shown once the action ends: the clock
        // thread then lets the cursor frame it holds go (onCursorChanged).
        auto const reported = m_sectionsReported.load(std::memory_order_acquire);
        // The count above is loaded before the section is read. If it is 5 and a sixth report
        // arrives during this action, 5 is stored at the end; the counters still differ and the
        // beat stays held until a later run stores 6.
        auto* a = remote_model::arranger();
        auto* preset = a != nullptr ? a->preset() : nullptr;
        if (preset != nullptr)
        {
            Style::Section const* section = nullptr;
            {
                // The lock covers only the copy of the pointer. The server call comes after its
                // release, so the clock thread does not wait while the server locks and queues.
                AudioSource::AudioBlock::Lock lock(true); // the clock thread switches sections under it
                section = preset->m_pSection;
            }
            forwardSection(section);
        }
        // Stored even when there was no preset or no server to tell. Otherwise the counters would
        // stay apart and onCursorChanged() would go on holding its beat.
        m_sectionsForwarded.store(reported, std::memory_order_release);
    });
}

// Covers a model destroyed while still attached; after a detach() the pointer is null and nothing
// is left to undo.
RemoteModel::~RemoteModel()
{
    if (auto* s = m_pServer.load())
        detach(*s);
}

int RemoteModel::enabledOption()
{
    return Settings::getInt(Settings::Id::vapi_enabled);
}

std::string RemoteModel::addressOption()
{
    return Settings::getString(Settings::Id::vapi_ip).toStdString();
}

// Splits the setting at spaces and commas. "one, two" gives "one", an empty token and "two"; the
// empty one is removed, which leaves two origins. A missing settings manager or a blank value
// gives an empty list.
std::vector<std::string> RemoteModel::allowedOrigins()
{
    std::vector<std::string> origins;
    auto* manager = Highlander<Settings::Manager>::instance();
    if (manager == nullptr)
        return origins;
    auto const text = manager->getProperties().getValue(Settings::FreeKey::vapi_allowed_origins);
    juce::StringArray list;
    list.addTokens(text, " ,", "");
    list.removeEmptyStrings();
    for (auto const& origin : list)
        origins.push_back(origin.toStdString());
    return origins;
}

// Fills the state in layers: the tempo lock option and the fade need no arranger, the next values
// need one, and the rest need a preset or an engine cursor with a style. Whatever is absent keeps
// the default of vapi::ArrangerState.
vapi::ArrangerState RemoteModel::state()
{
    vapi::ArrangerState s;
    s.tempoLockOption = Settings::getInt(Settings::Id::tempo_lock);
    if (auto* engine = Highlander<AudioEngine>::instance())
        s.fadeState = engine->getFade().m_mode;
    auto* a = remote_model::arranger();
    if (a == nullptr)
        return s;
    s.playing = a->isPlaying(false);
    s.hasManualBass = a->manualBass() != nullptr;
    s.splitNoteNumber = arranger_split_note_number();
    if (auto* preset = a->preset())
    {
        s.tempo = preset->m_tempo;
        s.transposition = preset->m_transposition;
        s.octave = preset->m_octave;
        s.syncro = (uint32_t) preset->m_syncro;
        s.percussionOnly = preset->m_percussionOnly;
        s.chordsLocked = preset->m_chordsLocked;
        s.manualBassFlag = preset->m_manualBass;
    }
    if (a->m_pEngine != nullptr)
    {
        auto const& c = a->m_pEngine->m_cursor;
        if (c.m_pStyle != nullptr)
        {
            // Clamped because converting a negative double to unsigned is undefined: a frame start
            // of -480.0 asks for the signature at 0.
            auto const signature = c.m_pStyle->timeSignatureAt((unsigned) std::max(0.0, c.m_frameStart));
            s.numerator = signature.m_numerator;
            s.denominator = signature.m_denominator;
        }
    }
    return s;
}

// Turns the cursor's zero-based beat and bar into one-based numbers: beat 0 of bar 2 becomes beat
// 1, measure 3. It only reads numbers and the section, with no path or text conversion, since
// onCursorChanged() calls it on the clock thread.
vapi::CursorValues RemoteModel::valuesOf(Cursor const& c)
{
    vapi::CursorValues v;
    v.timestamp = c.m_frameStart;
    v.beat = (int32_t) c.m_beat + 1;
    v.measure = (int32_t) c.m_bar + 1;
    // By default the same as the measure. For a section that has a successor, or either of its two
    // lowest flag bits set, it becomes a negative count up to the end: with 4 measures, bar 0
    // gives -4 and bar 3 gives -1.
    v.rmeasure = v.measure;
    if (auto const* section = c.m_pSection;
        section != nullptr && (section->m_pSuccessor != nullptr || (section->m_flags & 3u) != 0))
        v.rmeasure = (int32_t) c.m_bar - (int32_t) section->getMeasuresCount(false);
    v.loops = (int32_t) c.m_loops;
    return v;
}

vapi::CursorValues RemoteModel::cursor()
{
    auto* a = remote_model::arranger();
    return a != nullptr && a->m_pEngine != nullptr ? valuesOf(a->m_pEngine->m_cursor) : vapi::CursorValues {};
}

// An empty path leaves the file text empty instead of being converted. The assigned mark comes
// from the pad's type and not from its file, so the two are independent.
vapi::PadState RemoteModel::stateOf(ArrangerPad const& pad)
{
    vapi::PadState state;
    if (pad.m_file.getFullPathName().isNotEmpty())
        state.file = Resource::absoluteToRelative(Resource::Pad, pad.m_file).toStdString();
    state.assigned = pad.m_type.load() != ArrangerPad::EMPTY;
    state.status = (int32_t) pad.m_flags.load();
    return state;
}

// A missing arranger, preset, container or pad gives the default state, so the caller can't tell
// these cases apart.
vapi::PadState RemoteModel::pad(int index)
{
    auto* a = remote_model::arranger();
    auto* preset = a != nullptr ? a->preset() : nullptr;
    auto* pad = preset != nullptr && preset->m_pPads != nullptr ? preset->m_pPads->pad(index) : nullptr;
    return pad != nullptr ? stateOf(*pad) : vapi::PadState {};
}

namespace
{
namespace remote_model
{
// Gives the path in the relative form that belongs to the kind; a file that was never set stays an
// empty string.
std::string stored(Resource::Type kind, juce::File const& file)
{
    return file.getFullPathName().isEmpty() ? std::string() : Resource::absoluteToRelative(kind, file).toStdString();
}

// Finds the section by address, not by name, so sections with equal names stay distinct. A section
// that belongs to another style gives -1, as does a null argument.
int32_t indexOf(Style const* style, Style::Section const* section)
{
    if (style == nullptr || section == nullptr)
        return -1;
    for (size_t i = 0; i < style->m_sections.size(); ++i)
        if (style->m_sections[i] == section)
            return (int32_t) i;
    return -1;
}

/** The slot of the bank that holds the memory, -1 when none does. */
int32_t slotOf(Bank const* bank, Bank::Memory const* memory)
{
    // The comparison below is by address too: two slots that refer to the same file are still told
    // apart, and a memory of another bank gives -1.
    if (bank == nullptr || memory == nullptr)
        return -1;
    auto const slots = bank->getMemories();
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i] != nullptr && slots[i].get() == memory)
            return (int32_t) i;
    return -1;
}
} // namespace remote_model
} // namespace

// A null style gives a state whose present mark is not set. The active section may be null or
// foreign to the style; its index is then -1.
vapi::StyleState RemoteModel::stateOf(Style const* style, Style::Section const* active)
{
    vapi::StyleState state;
    if (style == nullptr)
        return state;
    state.present = true;
    state.file = remote_model::stored(Resource::Style, style->m_file);
    for (auto const* section : style->m_sections)
        state.sections.push_back({ section->m_name.toStdString(), (int32_t) section->m_kind });
    state.sectionActive = remote_model::indexOf(style, active);
    for (auto const& memory : style->m_presets)
    {
        vapi::StyleState::Memory m;
        if (!memory.isVoid())
        {
            m.assigned = true;
            m.name = IArranger::Preset::name(memory, {}).toStdString();
            Resource::Type type = Resource::Preset;
            // memory() writes the type when the slot refers to a resource. When it returns false
            // the slot is reported as an embedded preset.
            if (IArranger::Preset::memory(memory, &type, nullptr))
                m.type = Resource::toString(type).toStdString();
            else
                m.type = "preset", m.embedded = true;
        }
        // Void slots are added as well, so an entry's position in the list equals its slot number.
        state.memories.push_back(std::move(m));
    }
    return state;
}

vapi::BankState RemoteModel::stateOf(Bank const* bank)
{
    vapi::BankState state;
    if (bank == nullptr)
        return state;
    state.present = true;
    state.file = remote_model::stored(Resource::Bank, bank->getFile());
    for (auto const& memory : bank->getMemories())
    {
        vapi::BankState::Memory m;
        if (memory != nullptr)
        {
            m.assigned = true;
            // The stored path goes to absolute and back, so the server gets the form
            // absoluteToRelative() produces, the same conversion used for the other files.
            auto const file = Resource::relativeToAbsolute(memory->m_type, memory->m_relativePath);
            m.file = Resource::absoluteToRelative(memory->m_type, file).toStdString();
            m.type = Resource::toString(memory->m_type).toStdString();
        }
        // Empty slots are kept here too, because slotOf() and the server's slot numbers count
        // them.
        state.memories.push_back(std::move(m));
    }
    // The active memory is global to Banks, not part of this bank. When it belongs to a different
    // bank, slotOf() finds no match and gives -1.
    if (auto* banks = Highlander<Banks>::instance())
        state.memoryActive = remote_model::slotOf(bank, banks->getActiveMemory().memory.get());
    return state;
}

vapi::StyleState RemoteModel::style()
{
    auto* a = remote_model::arranger();
    auto* preset = a != nullptr ? a->preset() : nullptr;
    return preset != nullptr ? stateOf(preset->m_pStyle.get(), preset->m_pSection) : vapi::StyleState {};
}

// The local shared pointer keeps the bank alive while its state is built.
vapi::BankState RemoteModel::bank()
{
    auto* banks = Highlander<Banks>::instance();
    auto const active = banks != nullptr ? banks->getBank() : nullptr;
    return stateOf(active.get());
}

std::string RemoteModel::presetFile()
{
    auto* a = remote_model::arranger();
    auto* preset = a != nullptr ? a->preset() : nullptr;
    return preset != nullptr && preset->m_pFile != nullptr ? remote_model::stored(Resource::Preset, *preset->m_pFile)
                                                           : std::string();
}

std::string RemoteModel::lyricsFile()
{
    return remote_model::stored(Resource::Lyrics, m_lyrics);
}

// The bytes pass through textOf() before they become a path, as in the other methods that take
// text from the server. The cast expects kind to be a Resource::Type value.
std::string RemoteModel::resolve(int kind, std::string const& stored)
{
    return Resource::relativeToAbsolute((Resource::Type) kind, remote_model::textOf(stored))
        .getFullPathName()
        .toStdString();
}

// Lists the folders that belong to a kind. The working directory comes first, so the list is never
// empty.
std::vector<std::string> RemoteModel::roots(int kind, std::string const& absolute)
{
    auto const type = (Resource::Type) kind;
    std::vector<std::string> folders { Resource::workingDirectory(type).getFullPathName().toStdString() };
    if (kind >= Resource::Program && kind <= 6)
        folders.push_back(getPolvaneDirectory().getFullPathName().toStdString());
    juce::String id;
    juce::File folder;
    // When the given path lies in a bundle the resolver knows, findBundle() fills in the folder
    // and it becomes a further root. The result therefore depends on the path as well as on the
    // kind.
    if (auto* resolver = Resource::getBundleResolver();
        resolver != nullptr && resolver->findBundle(juce::File(remote_model::textOf(absolute)), type, id, folder))
        folders.push_back(folder.getFullPathName().toStdString());
    return folders;
}

// Extensions are lowered in case, so a comparison with them needs a lowered extension on the other
// side.
std::vector<std::string> RemoteModel::extensions(int kind)
{
    juce::StringArray list;
    Resource::supportedFileExtensions((Resource::Type) kind, list);
    std::vector<std::string> out;
    for (auto const& extension : list)
        out.push_back(extension.toLowerCase().toStdString());
    return out;
}

std::string RemoteModel::toStored(int kind, std::string const& absolute)
{
    return Resource::absoluteToRelative((Resource::Type) kind, juce::File(remote_model::textOf(absolute)))
        .toStdString();
}

// With m_openInBrowser set, styles, presets and lyrics go to it and the method ends there. Banks
// take the switch below in either case, and any other kind is ignored.
void RemoteModel::open(int kind, std::string const& absolute)
{
    juce::File const file(remote_model::textOf(absolute));
    auto* a = remote_model::arranger();
    bool opened = false;
    if (m_openInBrowser && (kind == Resource::Style || kind == Resource::Preset || kind == Resource::Lyrics))
    {
        // The browser loads it as a click would (pads, memories, questions, progress,
        // the bank's memory) and the model hears of the change through its listeners.
        m_openInBrowser((Resource::Type) kind, file);
        return;
    }
    switch (kind)
    {
        case Resource::Style:
            if (a != nullptr)
            {
                if (auto style = StyleLoader::read(file, StyleLoader::Progress::silent))
                {
                    // Set only after a successful read: a style that fails to load leaves the
                    // arranger and the active bank memory as they were.
                    opened = true;
                    a->setStyle(style);
                }
            }
            break;
        case Resource::Preset:
            if (a != nullptr)
            {
                auto preset = std::make_shared<IArranger::Preset>();
                // The preset is read into a new object and handed over only on success, so a
                // failed read never reaches the running preset.
                if ((opened = preset->read(file, nullptr)))
                    a->setPreset(preset);
            }
            break;
        // Returns instead of breaking, because the step after the switch looks for a memory of the
        // opened file in the current bank, and here the bank itself was the target.
        case Resource::Bank:
            if (auto* banks = Highlander<Banks>::instance())
                banks->set(file);
            return;
        case Resource::Lyrics:
            // Called directly as if it were a notification: it keeps the file for lyricsFile() and
            // tells the server in one step.
            onLyricsChanged(file);
            opened = true;
            break;
        default: return;
    }
    // As a browser that opens a file: the current bank's memory of it becomes active.
    if (auto* banks = Highlander<Banks>::instance(); banks != nullptr && opened)
        banks->indirectSetMemory((Resource::Type) kind, file);
}

// The index counts the sections of the running style, as in the list from stateOf(). The sign is
// tested before the cast to size_t, where -1 would become a huge number. An index out of range
// does nothing.
void RemoteModel::setSection(int index)
{
    auto* a = remote_model::arranger();
    auto* preset = a != nullptr ? a->preset() : nullptr;
    auto* style = preset != nullptr ? preset->m_pStyle.get() : nullptr;
    if (style != nullptr && index >= 0 && index < (int) style->m_sections.size())
        a->setSection(style->m_sections[(size_t) index], 0);
}

void RemoteModel::selectStylePreset(int slot)
{
    if (auto* selection = Highlander<MidiController::Functional::ISelection>::instance())
        selection->selectStylePreset(slot);
}

// No section is passed as active, so this report carries the index -1 for it; the section travels
// through onSectionChanged().
void RemoteModel::onStyleChanged(std::shared_ptr<Style> style)
{
    if (auto* s = m_pServer.load())
        s->onStyleChanged(stateOf(style.get(), nullptr));
}

void RemoteModel::onSectionChanged(Style::Section const*)
{
    // Counted before the relay is marked. In the opposite order the action could run in between,
    // store the old count and leave the counters unequal with no report pending, which would hold
    // back beats until the next section change.
    m_sectionsReported.fetch_add(1, std::memory_order_acq_rel);
    // The arranger's section is this one by now: the relay's action reads it there.
    m_relay.report(REPORT_SECTION);
}

// Describes the section by its place in the running style. With sections A, B and C, section B
// followed by C is sent as index 1, successor 2.
void RemoteModel::forwardSection(Style::Section const* section)
{
    auto* s = m_pServer.load();
    if (s == nullptr)
        return;
    auto* a = remote_model::arranger();
    auto* preset = a != nullptr ? a->preset() : nullptr;
    auto const* style = preset != nullptr ? preset->m_pStyle.get() : nullptr;
    auto const index = remote_model::indexOf(style, section);
    auto const successor = section != nullptr ? remote_model::indexOf(style, section->m_pSuccessor) : -1;
    // Separates two meanings of successor -1: true when the section has no successor, false when
    // it has one that the running style does not contain.
    bool const known = section == nullptr || section->m_pSuccessor == nullptr || successor >= 0;
    s->onSectionChanged(section != nullptr, index, successor, known);
}

// The file is kept before the server is looked up, so lyricsFile() answers correctly for a server
// attached later.
void RemoteModel::onLyricsChanged(juce::File const& file)
{
    m_lyrics = file;
    if (auto* s = m_pServer.load())
        s->onLyricsChanged(remote_model::stored(Resource::Lyrics, file));
}

void RemoteModel::onBankSet(std::shared_ptr<Bank> bank)
{
    if (auto* s = m_pServer.load())
        s->onBankSet(stateOf(bank.get()));
}

// Sends a slot number only; a null memory, or one the bank does not hold, is sent as -1.
void RemoteModel::onMemorySet(std::shared_ptr<Bank> bank, Banks::Memory const* memory)
{
    if (auto* s = m_pServer.load())
        s->onMemorySet(remote_model::slotOf(bank.get(), memory));
}

// Ignores which slot changed and sends the whole current bank again, as the removal below does.
void RemoteModel::onBankMemoryAssigned(Resource::Type, juce::File const&, size_t)
{
    if (auto* s = m_pServer.load())
        s->onBankMemoriesChanged(bank());
}

void RemoteModel::onBankMemoryDeasssigned(size_t)
{
    if (auto* s = m_pServer.load())
        s->onBankMemoriesChanged(bank());
}

// Moves the registration to the running preset's container. An unchanged container returns early,
// so the model is not registered twice; without a preset m_pPads becomes null and no container is
// listened to.
void RemoteModel::followPads()
{
    auto* a = remote_model::arranger();
    auto* preset = a != nullptr ? a->preset() : nullptr;
    auto* pads = preset != nullptr ? preset->m_pPads.get() : nullptr;
    if (pads == m_pPads)
        return;
    if (m_pPads != nullptr)
        m_pPads->removeListener(this);
    m_pPads = pads;
    if (m_pPads != nullptr)
        m_pPads->addListener(this);
}

// Stores the server before any listener is added, so a notification that arrives at once already
// finds it. The pads come last through followPads(), which also catches up with a preset changed
// while no server was attached.
void RemoteModel::attach(vapi::server& s)
{
    m_pServer = &s;
    if (auto* a = remote_model::arranger())
    {
        a->addListener(this);
        a->addCursorListener(this);
    }
    if (auto* banks = Highlander<Banks>::instance())
        banks->addListener(this);
    followPads();
}

void RemoteModel::detach(vapi::server&)
{
    if (m_pPads != nullptr)
        m_pPads->removeListener(this);
    m_pPads = nullptr;
    if (auto* banks = Highlander<Banks>::instance())
        banks->removeListener(this);
    if (auto* a = remote_model::arranger())
    {
        // Both wait for a notification in flight on another thread.
        a->removeListener(this);
        if (a->m_pEngine != nullptr)
            a->m_pEngine->m_cursor.removeListener(this);
    }
    // Cleared last: the removals above have waited for callbacks in flight, so none of those can
    // still be using the server once this method returns.
    m_pServer = nullptr;
}

// Operations (message thread)

bool RemoteModel::play()
{
    auto* a = remote_model::arranger();
    return a != nullptr && a->play();
}
void RemoteModel::stop()
{
    remote_model::withArranger([&](Arranger& a) { a.stop(); });
}
void RemoteModel::setSplitNoteNumber(int note)
{
    remote_model::withArranger([&](Arranger& a) { a.setSplitNoteNumber(note); });
}
void RemoteModel::setTempo(int bpm)
{
    remote_model::withArranger([&](Arranger& a) { a.setTempo(bpm, false); });
}
void RemoteModel::setTempoLocked(int locked)
{
    remote_model::withArranger([&](Arranger& a) { a.setTempoLocked(locked, false); });
}
void RemoteModel::tapTempoReset()
{
    remote_model::withArranger([&](Arranger& a) { a.tapTempoReset(); });
}
void RemoteModel::setTransposition(int semitones)
{
    remote_model::withArranger([&](Arranger& a) { a.setTransposition(semitones); });
}
void RemoteModel::setOctave(int octave)
{
    remote_model::withArranger([&](Arranger& a) { a.setOctave(octave); });
}
void RemoteModel::toggleSyncro(unsigned bits)
{
    remote_model::withArranger([&](Arranger& a) { a.toggleSyncro(bits); });
}
void RemoteModel::toggleManualBass()
{
    remote_model::withArranger([&](Arranger& a) { a.toggleManualBass(); });
}
void RemoteModel::togglePercussionOnly()
{
    remote_model::withArranger([&](Arranger& a) { a.togglePercussionOnly(); });
}
void RemoteModel::toggleChordsLocked()
{
    remote_model::withArranger([&](Arranger& a) { a.toggleChordsLocked(); });
}
void RemoteModel::fadeIn()
{
    remote_model::withArranger([&](Arranger& a) { a.fadeIn(); });
}
void RemoteModel::fadeOut()
{
    remote_model::withArranger([&](Arranger& a) { a.fadeOut(); });
}
void RemoteModel::midiPanic()
{
    remote_model::withArranger([&](Arranger& a) { a.midiPanic(); });
}

// Notifications, forwarded on the thread of the change

void RemoteModel::onPlay()
{
    // A new play counts its beats afresh; a beat of the last one still held is stale.
    m_lastBeatTicks.store(-1.0, std::memory_order_relaxed);
    // Dropped so that a beat left from the previous play is not sent into the new one. The reset
    // of the ticks above matters as well: a beat at the same tick count as the last one sent would
    // otherwise count as a repeat.
    m_cursorHeld.store(false, std::memory_order_relaxed);
    // The flag is set before the relay is marked, so the action that follows sees the new value.
    m_playingReported = true;
    m_relay.report(REPORT_TRANSPORT);
}
void RemoteModel::onStop()
{
    m_playingReported = false;
    m_relay.report(REPORT_TRANSPORT);
}
// This and the other direct notifications call the server on the thread that made the change; they
// are not merged, so each one is passed on.
void RemoteModel::onSyncroChanged(unsigned const& flags)
{
    if (auto* s = m_pServer.load())
        s->onSyncroChanged(flags);
}
void RemoteModel::onPercussionOnlyChanged(bool const& on)
{
    if (auto* s = m_pServer.load())
        s->onPercussionOnlyChanged(on);
}
void RemoteModel::onChordsLockedChanged(bool const& on)
{
    if (auto* s = m_pServer.load())
        s->onChordsLockedChanged(on);
}
void RemoteModel::onManualBassChanged(bool const& on)
{
    if (auto* s = m_pServer.load())
        s->onManualBassChanged(on);
}
// Only the newest tempo is kept: a change to 120 and then to 125 before the action runs reaches
// the server as 125 alone.
void RemoteModel::onTempoChanged(int const& bpm)
{
    m_tempoReported = bpm;
    m_relay.report(REPORT_TEMPO);
}
void RemoteModel::onTempoLocked(int const& option)
{
    if (auto* s = m_pServer.load())
        s->onTempoLocked(option);
}
void RemoteModel::onTranspositionChanged(int const& semitones)
{
    if (auto* s = m_pServer.load())
        s->onTranspositionChanged(semitones);
}
void RemoteModel::onSplitNoteNumberChanged(int const& note)
{
    if (auto* s = m_pServer.load())
        s->onSplitNoteNumberChanged(note);
}
void RemoteModel::onOctaveChanged(int const& octave)
{
    if (auto* s = m_pServer.load())
        s->onOctaveChanged(octave);
}

// Sends the preset's file first and then, if the container changed, each pad. Without a server it
// returns before followPads(), and attach() makes up for that.
void RemoteModel::onPresetChanged(IArranger::Preset const* preset)
{
    if (m_pServer.load() == nullptr)
        return;
    m_pServer.load()->onPresetChanged(preset != nullptr && preset->m_pFile != nullptr
                                          ? remote_model::stored(Resource::Preset, *preset->m_pFile)
                                          : std::string());
    // Kept only to compare addresses after followPads() has replaced m_pPads; it is not
    // dereferenced.
    auto* before = m_pPads;
    followPads();
    if (before == m_pPads)
        return;
    // Another container: every pad may have changed.
    if (auto* s = m_pServer.load())
        for (int i = 0; i < ArrangerPads::PADS; ++i)
            s->onPadAssigned(i, pad(i));
}

// Only pads of the followed container count. A pad of another one can have the same index and
// would overwrite the wrong entry on the server.
void RemoteModel::onPadAssigned(ArrangerPad* pad)
{
    if (auto* s = m_pServer.load(); s != nullptr && pad != nullptr && &pad->owner() == m_pPads)
        s->onPadAssigned(pad->index(), stateOf(*pad));
}

// Uses the server's onPadAssigned() too: the state carries the assigned mark, read from the pad's
// type at this moment.
void RemoteModel::onPadDeassigned(ArrangerPad* pad)
{
    if (auto* s = m_pServer.load(); s != nullptr && pad != nullptr && &pad->owner() == m_pPads)
        s->onPadAssigned(pad->index(), stateOf(*pad));
}

void RemoteModel::onPadStatusChanged(ArrangerPad* pad)
{
    // Possibly the clock thread: only the flags cross, without a lock or an allocation.
    if (auto* s = m_pServer.load(); s != nullptr && pad != nullptr)
        s->onPadStatusChanged(pad->index(), (int32_t) pad->m_flags.load());
}

// Holds a beat's frame until the cursor moves on. Example: a notification at the beat start with
// 960 ticks is held; a second one at 960 replaces its values; one at 970, inside the beat, sends
// the held frame once and records 960 as sent. If a section report still waits at 970, the frame
// stays held and goes at a later notification.
void RemoteModel::onCursorChanged(Cursor const* cursor)
{
    // The clock thread, or a thread holding the audio block lock: one at a time.
    if (cursor == nullptr)
        return;
    auto* s = m_pServer.load();
    // The acquire pairs with the release in the relay's action: when the counters are equal, the
    // server has already been told of the section. Only equality is tested, so a wrap of the
    // counters does no harm.
    bool const sectionWaiting =
        m_sectionsReported.load(std::memory_order_acquire) != m_sectionsForwarded.load(std::memory_order_acquire);
    // Play is judged by the ticks played, not by the transport flag, so a cursor at 0 ticks takes
    // the path that sends at once.
    bool const playing = cursor->m_totalTicks > 0.0;
    bool const beatStart = cursor->m_posInBeat == 0.0;
    if (m_cursorHeld.load(std::memory_order_relaxed) && !sectionWaiting
        && !(playing && beatStart && cursor->m_totalTicks == m_heldTicks))
    {
        // The cursor has moved on from the held beat and the section it belongs to has
        // reached the server: the beat follows it.
        m_cursorHeld.store(false, std::memory_order_relaxed);
        // Remembers the beat as sent, so a later notification with the same tick count is not held
        // and sent a second time.
        m_lastBeatTicks.store(m_heldTicks, std::memory_order_relaxed);
        if (s != nullptr)
            s->onCursorChanged(m_heldCursor);
    }
    // Once per beat, at its start.
    if (!beatStart)
        return;
    if (!playing)
    {
        // A cursor set or realigned outside play does not move on by itself: sent at once.
        if (s != nullptr)
            s->onCursorChanged(valuesOf(*cursor));
        return;
    }
    // A playing cursor is notified more than once at a beat's start (its section's wrap,
    // the switch to the next section, a realignment), the ticks played telling the beat:
    // the newest state is held until the cursor moves on, then sent once.
    if (!m_cursorHeld.load(std::memory_order_relaxed)
        && cursor->m_totalTicks == m_lastBeatTicks.load(std::memory_order_relaxed))
        return;
    // Replaces whatever is held. If a section report has waited through a whole beat, the newer
    // beat takes the older one's place and only the newer one is sent.
    m_heldCursor = valuesOf(*cursor);
    m_heldTicks = cursor->m_totalTicks;
    // Set after the values and ticks, which have meaning only while this flag is true.
    m_cursorHeld.store(true, std::memory_order_relaxed);
}
} // namespace vantelo
