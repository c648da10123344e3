#include "vantelo/plugins/FluidSynth.h"

#include "kormi/InputMemoryMappedStream.h"
#include "kormi/MessageThreadWake.h"
#include "kormi/audio/LoadMeasurement.h"
#include "kormi/crypto/AESInputStream.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/audio/IAudioGraph.h"
#include "vantelo/resources/AESDeffaultStreamHandler.h"

#include <bit>
#include <fluidsynth.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>
#include <sys/stat.h>

// ---- SoundFont loader callbacks ----------------------------------------------------------
// The node loads "&" followed by the file's full path: only these callbacks understand
// the name, so the library's plain file functions never open a protected SoundFont.
// Samples are read as their presets are used, so these run again after the load: each
// read is counted in FluidSynth::fileReads_S, apart when a render is under way.

namespace
{
/** Set while this thread is inside a node's render. */
thread_local bool renderingHere_S = false;

void countFileRead(juce::int64 bytes) noexcept
{
    auto& reads = vantelo::FluidSynth::fileReads_S;
    reads.bytes.fetch_add(bytes > 0 ? (uint64_t) bytes : 0u, std::memory_order_relaxed);
    if (renderingHere_S)
        reads.whileRendering.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
    static void* fluid_sfloader_open_callback(const char* filename)
    {
        if (filename == nullptr || filename[0] == 0)
            return nullptr;
        auto path = juce::String::fromUTF8(filename[0] == '&' ? filename + 1 : filename);
        if (!juce::File::isAbsolutePath(path))
            return nullptr;
        countFileRead(0);
        auto* stream = new kormi::crypto::AESInputStream(new kormi::InputMemoryMappedStream(juce::File(path)),
                                                         new vantelo::Resource::AESHandler(vantelo::Resource::Program));
        if (stream->getErrorText().isNotEmpty())
        {
            delete stream;
            return nullptr;
        }
        return stream;
    }

    static int fluid_sfloader_read_callback(void* buffer, fluid_long_long_t count, void* handle)
    {
        auto* stream = static_cast<kormi::crypto::AESInputStream*>(handle);
        if (stream == nullptr || count < 0)
            return FLUID_FAILED;
        countFileRead(count);
        auto* out = static_cast<char*>(buffer);
        while (count > 0)
        {
            const int chunk = (int) std::min<fluid_long_long_t>(count, std::numeric_limits<int>::max());
            if (stream->read(out, chunk) != chunk)
                return FLUID_FAILED;
            out += chunk;
            count -= chunk;
        }
        return FLUID_OK;
    }

    static int fluid_sfloader_seek_callback(void* handle, fluid_long_long_t offset, int origin)
    {
        auto* stream = static_cast<kormi::crypto::AESInputStream*>(handle);
        if (stream == nullptr)
            return FLUID_FAILED;
        juce::int64 target = offset;
        if (origin == SEEK_CUR)
            target += stream->getPosition();
        else if (origin == SEEK_END)
            target += stream->getTotalLength();
        else if (origin != SEEK_SET)
            return FLUID_FAILED;
        if (target < 0 || target > stream->getTotalLength())
            return FLUID_FAILED;
        return stream->setPosition(target) ? FLUID_OK : FLUID_FAILED;
    }

    static fluid_long_long_t fluid_sfloader_tell_callback(void* handle)
    {
        auto* stream = static_cast<kormi::crypto::AESInputStream*>(handle);
        return stream != nullptr ? (fluid_long_long_t) stream->getPosition() : FLUID_FAILED;
    }

    static int fluid_sfloader_close_callback(void* handle)
    {
        delete static_cast<kormi::crypto::AESInputStream*>(handle);
        return FLUID_OK;
    }

    // The library's own messages go to our log at debug level, from the message thread
    // only: the audio thread never logs.
    static void fluid_log_callback(int level, const char* message, void*)
    {
        if (message == nullptr || !juce::MessageManager::existsAndIsCurrentThread())
            return;
        spdlog::debug("FluidSynth ({0}): {1}", level, message);
    }
}

namespace vantelo
{
FluidSynth::FileReads FluidSynth::fileReads_S;

namespace
{
constexpr int kDryChannels = 2 * FluidSynth::kChannels;
// The node's own note-shift message (FluidSynth::shiftMessage).
constexpr int kShiftBytes = 7;
constexpr juce::uint8 kNonCommercialId = 0x7D;
constexpr juce::uint8 kShiftTag = 0x53;
constexpr int kFxChannels = 4 * FluidSynth::kChannels;

void installLogFunctions()
{
    static bool const installed = [] {
        for (int level : { FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG })
            fluid_set_log_function(level, fluid_log_callback, nullptr);
        return true;
    }();
    juce::ignoreUnused(installed);
}

/** Marks the calling thread as rendering for the guard's life (see countFileRead). */
struct RenderingHere
{
    RenderingHere() noexcept { renderingHere_S = true; }
    ~RenderingHere() { renderingHere_S = false; }
};

/** Whether a sample of either channel is other than zero (of either sign); stops at the first. */
bool pairSounds(float const* left, float const* right, int samples) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    __m128i const magnitude = _mm_set1_epi32(0x7FFFFFFF);
    for (; i + 4 <= samples; i += 4)
    {
        __m128i const both =
            _mm_or_si128(_mm_castps_si128(_mm_loadu_ps(left + i)), _mm_castps_si128(_mm_loadu_ps(right + i)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(both, magnitude), _mm_setzero_si128())) != 0xFFFF)
            return true;
    }
#endif
    for (; i < samples; ++i)
        if (left[i] != 0.0f || right[i] != 0.0f)
            return true;
    return false;
}

uint64_t nextBlock(uint64_t count) noexcept
{
    return count == std::numeric_limits<uint64_t>::max() ? 1 : count + 1;
}

/** Layer mask of the engine as it was prepared; without an engine, layer 0 renders first. */
uint32_t engineLayerMask()
{
    if (auto* engine = Highlander<AudioEngine>::m_pInstance.load())
        return engine->layerMask();
    return 7;
}

template <class T>
void notifyListeners(std::vector<FluidSynth::Listener*> const& listeners, T&& call)
{
    auto const copy = listeners;
    for (auto* listener : copy)
        call(*listener);
}
} // namespace

// ---- Program changes deferred to the message thread -----------------------------------

/*  Applies the nodes' deferred program changes and reports voice stealing on the
    message thread. The audio thread only writes a node's fixed queue or counter and
    wakes the message thread (lock-free), so it neither allocates nor posts messages;
    nothing polls while no node has anything waiting. One for the process, made on the
    message thread with the first node.
*/
class FluidSynth::Drain : public kormi::MessageThreadWake::Client, public juce::DeletedAtShutdown
{
public:
    ~Drain() override { clearSingletonInstance(); }

    bool poll() override
    {
        if (!pending())
            return false;
        FluidSynth::drainProgramChanges();
        FluidSynth::reportVoiceStealing();
        FluidSynth::freeRetiredEngines();
        return true;
    }

    bool pending() const override
    {
        const ScopedLockType lock(m_lock);
        for (auto* node : m_instances)
        {
            if (node->m_programFifo.getNumReady() > 0 || node->m_voicesExhausted.load(std::memory_order_relaxed) != 0)
                return true;
            for (auto const& retired : node->m_retired)
                if (retired.load(std::memory_order_relaxed) != nullptr)
                    return true;
        }
        return false;
    }

    JUCE_DECLARE_SINGLETON(Drain, false)
};

JUCE_IMPLEMENT_SINGLETON(FluidSynth::Drain)

void FluidSynth::drainProgramChanges()
{
    // Strong references taken under the live list's lock: a node destroyed since it
    // queued is no longer listed, and one being destroyed cannot be locked.
    std::vector<std::shared_ptr<FluidSynth>> ready;
    {
        const ScopedLockType lock(m_lock);
        for (auto* node : m_instances)
            if (node->m_programFifo.getNumReady() > 0)
                if (auto strong = node->weak_from_this().lock())
                    ready.push_back(std::move(strong));
    }
    for (auto& node : ready)
        node->applyDeferredProgramChanges();
}

void FluidSynth::freeRetiredEngines()
{
    std::vector<std::shared_ptr<FluidSynth>> ready;
    {
        const ScopedLockType lock(m_lock);
        for (auto* node : m_instances)
            for (auto const& retired : node->m_retired)
                if (retired.load(std::memory_order_relaxed) != nullptr)
                {
                    if (auto strong = node->weak_from_this().lock())
                        ready.push_back(std::move(strong));
                    break;
                }
    }
    for (auto& node : ready)
        for (auto& retired : node->m_retired)
            if (auto* engine = retired.exchange(nullptr, std::memory_order_acquire))
                node->freeEngine(engine);
}

void FluidSynth::reportVoiceStealing()
{
    constexpr juce::uint32 kReportIntervalMs = 5000;
    struct Report
    {
        std::string path;
        uint32_t times;
    };
    std::vector<Report> reports;
    auto const now = juce::jmax<juce::uint32>(1, juce::Time::getMillisecondCounter());
    {
        const ScopedLockType lock(m_lock);
        for (auto* node : m_instances)
        {
            if (node->m_voicesExhausted.load(std::memory_order_relaxed) == 0)
                continue;
            if (node->m_lastStealReport != 0 && now - node->m_lastStealReport < kReportIntervalMs)
                continue;
            node->m_lastStealReport = now;
            reports.push_back({ node->m_file.getFullPathName().toStdString(), node->m_voicesExhausted.exchange(0) });
        }
    }
    for (auto const& r : reports)
        spdlog::warn(
            "SoundFont {0}: all {1} voices were in use ({2} times since the last report); sounding notes were cut off",
            r.path, kPolyphony, r.times);
}

void FluidSynth::applyDeferredProgramChanges()
{
    while (m_programFifo.getNumReady() > 0)
    {
        ProgramChange change;
        {
            const auto scope = m_programFifo.read(1);
            if (scope.blockSize1 < 1)
                break;
            change = m_programQueue[(size_t) scope.startIndex1];
        }
        setProgram(change.channel, m_bank[(size_t) (change.channel - 1)].load(std::memory_order_relaxed),
                   change.program);
    }
}

void FluidSynth::deferProgramChange(int channel, int program) noexcept
{
    {
        const auto scope = m_programFifo.write(1);
        if (scope.blockSize1 > 0)
            m_programQueue[(size_t) scope.startIndex1] = { channel, program };
    }
    // After the write is complete: the message thread may look at once.
    kormi::MessageThreadWake::wake();
}

// ---- Life cycle ------------------------------------------------------------------------

FluidSynth::FluidSynth(juce::File const& file, bool shareable) : m_file(file), m_shareable(shareable)
{
    installLogFunctions();
    setName("sf: " + file.getFileNameWithoutExtension());
    for (auto& bank : m_bank)
        bank.store(0, std::memory_order_relaxed);
    m_pending.ensureSize(kMidiReserveBytes);
    m_taken.ensureSize(kMidiReserveBytes);
    if (auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        manager != nullptr && Drain::getInstanceWithoutCreating() == nullptr)
    {
        if (manager->isThisTheMessageThread())
            Drain::getInstance();
        else
            juce::MessageManager::callAsync([] { Drain::getInstance(); });
    }
}

FluidSynth::~FluidSynth()
{
    setAudioParent(nullptr, -1);
    releaseResources();
}

void FluidSynth::prepareToPlay(int samplesPerBlock, double sampleRate)
{
    if (m_synth != nullptr)
        return;
    AudioSource::prepareToPlay(samplesPerBlock, sampleRate);
    build();
    m_proc = (engineLayerMask() & 1u) != 0 ? procShared : procSources;
    graphChanged();

    // The listeners re-apply their programs and effects; an effect switched on or off
    // among them changes the mode, which is settled here once they all answered.
    for (int round = 0; round < 2; ++round)
    {
        m_preparing = true;
        notifyListeners(m_synthListeners, [this](Listener& listener) { listener.onPrepared(this); });
        m_preparing = false;
        if (wantsEffects() == m_effects)
            break;
        destroySynth();
        m_effects = wantsEffects();
        build();
    }
}

int FluidSynth::groupsFor(int highestChannel) noexcept
{
    int groups = 1;
    while (groups <= highestChannel && groups < kChannels)
        groups *= 2;
    return groups;
}

int FluidSynth::highestHeldChannel() const
{
    const ScopedLockType lock(m_lock);
    for (int c = kChannels - 1; c >= 0; --c)
        if (m_channelUsed[(size_t) c])
            return c;
    return -1;
}

int FluidSynth::outputGroups() const noexcept
{
    return m_engines.empty() ? 0 : m_engines.back()->groups;
}

std::unique_ptr<FluidSynth::Engine> FluidSynth::makeEngine(int groups)
{
    auto engine = std::make_unique<Engine>();
    engine->groups = groups;
    engine->generation = ++m_generations;
    // The library clears every group's buffer each of its steps, however few sound: as
    // many groups as the channels held need and no more.
    auto* settings = engine->settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", getSampleRate());
    fluid_settings_setnum(settings, "synth.gain", 1.0);
    fluid_settings_setint(settings, "synth.audio-channels", groups);
    fluid_settings_setint(settings, "synth.audio-groups", groups);
    fluid_settings_setint(settings, "synth.polyphony", kPolyphony);
    if (m_effects)
        fluid_settings_setint(settings, "synth.effects-groups", groups);
    engine->synth = new_fluid_synth(settings);
    if (engine->synth == nullptr)
    {
        delete_fluid_settings(settings);
        return nullptr;
    }
    // The library starts with every effects unit on, and a unit on processes its reverb
    // and chorus every block, sounding or not. Each unit starts as the node's record has
    // it instead: on only for a channel whose effect is on, and none without effects
    // groups (no effects buffer is handed then, so nothing of them is ever heard).
    for (int unit = 0; unit < juce::jmin(kChannels, fluid_synth_count_effects_groups(engine->synth)); ++unit)
    {
        fluid_synth_reverb_on(engine->synth, unit, m_effects && m_reverbOn[(size_t) unit] ? 1 : 0);
        fluid_synth_chorus_on(engine->synth, unit, m_effects && m_chorusOn[(size_t) unit] ? 1 : 0);
    }
    engine->sequencer = new_fluid_sequencer2(0);
    engine->seqId = (int16_t) fluid_sequencer_register_fluidsynth(engine->sequencer, engine->synth);
    engine->event = new_fluid_event();
    return engine;
}

void FluidSynth::freeEngine(Engine* engine)
{
    auto const found =
        std::find_if(m_engines.begin(), m_engines.end(), [engine](auto const& owned) { return owned.get() == engine; });
    if (found == m_engines.end())
        return;
    // The SoundFont belongs to the loader: a synthesiser lets go of it before either goes.
    if (m_sharedFont != nullptr)
        fluid_synth_remove_sfont(engine->synth, m_sharedFont);
    delete_fluid_event(engine->event);
    delete_fluid_sequencer(engine->sequencer);
    delete_fluid_synth(engine->synth);
    delete_fluid_settings(engine->settings);
    m_engines.erase(found);
    m_synth = m_engines.empty() ? nullptr : m_engines.back()->synth;
}

void FluidSynth::build()
{
    const int samplesPerBlock = getBlockSize();

    m_dry = std::make_unique<juce::AudioBuffer<float>>(kDryChannels, juce::jmax(1, samplesPerBlock));
    m_dry->clear();
    m_fx.reset();
    if (m_effects)
    {
        m_fx = std::make_unique<juce::AudioBuffer<float>>(kFxChannels, juce::jmax(1, samplesPerBlock));
        m_fx->clear();
    }

    m_soundingChannels.store(0, std::memory_order_relaxed);
    m_peakVoices.store(0, std::memory_order_relaxed);
    m_voicedChannels = 0;
    m_startHold.fill(0);
    m_startHeld = 0;
    for (auto& channel : m_shiftedNotes)
        channel.fill({}); // the ids were the synthesiser's being replaced
    // Two milliseconds and one block more: the sequencer's rounding never outlasts it.
    m_startHoldBlocks = 2 + (int) std::ceil(0.002 * getSampleRate() / juce::jmax(1, samplesPerBlock));

    auto engine = makeEngine(groupsFor(highestHeldChannel()));
    if (engine == nullptr)
    {
        spdlog::error("Failed to create the synthesiser of {0}", m_file.getFullPathName().toStdString());
        m_sfontId.store(-1, std::memory_order_release);
        return;
    }
    // No render runs while the node is built: the rendering thread's engines are set here.
    m_live = engine.get();
    m_synth = engine->synth;
    m_engines.push_back(std::move(engine));

    m_loadTried.store(true, std::memory_order_release);
    const int id = loadSoundfont();
    m_sfontId.store(id, std::memory_order_release);
    if (id == -1)
        spdlog::error("Failed to load soundfont {0}", m_file.getFullPathName().toStdString());

    for (int c = 0; c < kChannels; ++c)
    {
        int sfont = 0, bank = 0, preset = 0;
        if (fluid_synth_get_program(m_synth, c, &sfont, &bank, &preset) == FLUID_OK)
            m_bank[(size_t) c].store(bank, std::memory_order_relaxed);
        // No render runs while the node is built: the rendering thread's record is still.
        m_channelState[(size_t) c].apply(m_synth, c);
    }
}

int FluidSynth::loadSoundfont()
{
    m_loaderSettings = new_fluid_settings();
    fluid_settings_setint(m_loaderSettings, "synth.dynamic-sample-loading", 1);
    // It never plays: one voice and no effects units are all it holds.
    fluid_settings_setint(m_loaderSettings, "synth.polyphony", 1);
    fluid_settings_setint(m_loaderSettings, "synth.reverb.active", 0);
    fluid_settings_setint(m_loaderSettings, "synth.chorus.active", 0);
    m_loader = new_fluid_synth(m_loaderSettings);
    if (m_loader == nullptr)
        return -1;
    auto* loader = new_fluid_defsfloader(m_loaderSettings);
    fluid_sfloader_set_callbacks(loader, fluid_sfloader_open_callback, fluid_sfloader_read_callback,
                                 fluid_sfloader_seek_callback, fluid_sfloader_tell_callback,
                                 fluid_sfloader_close_callback);
    fluid_synth_add_sfloader(m_loader, loader);

    // Its channels select nothing: the load reads the preset headers, no sample. The
    // stamp is taken first, so that a change during the load counts as one after it.
    m_loadedStamp = stampOf(m_file);
    m_changeLogged = false;
    m_prepared.clear();
    const auto name = "&" + m_file.getFullPathName();
    const int id = fluid_synth_sfload(m_loader, name.toRawUTF8(), 0);
    if (id == FLUID_FAILED)
        return -1;
    // Both synthesisers number their SoundFonts from 1, so one id names it in both. Adding
    // it selects the first programs on every channel of m_synth, which reads them now,
    // before the node renders.
    m_sharedFont = fluid_synth_get_sfont_by_id(m_loader, id);
    const int shared = m_sharedFont != nullptr ? fluid_synth_add_sfont(m_synth, m_sharedFont) : FLUID_FAILED;
    if (shared != id)
    {
        if (shared != FLUID_FAILED)
            fluid_synth_remove_sfont(m_synth, m_sharedFont);
        m_sharedFont = nullptr;
        return -1;
    }
    // Those first programs stay loaded as every later one does.
    for (int c = 0; c < kChannels; ++c)
    {
        int sfont = 0, bank = 0, preset = 0;
        if (fluid_synth_get_program(m_synth, c, &sfont, &bank, &preset) == FLUID_OK && sfont == id
            && fluid_synth_pin_preset(m_loader, id, bank, preset) == FLUID_OK)
            m_prepared.insert(bank * 128 + preset);
    }
    return id;
}

FluidSynth::FileStamp FluidSynth::stampOf(juce::File const& file)
{
    // The file number tells a file renamed over the loaded one, the size and time one
    // rewritten in place.
    struct stat info
    {};
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return { (juce::int64) info.st_size, file.getLastModificationTime().toMilliseconds(), (uint64_t) info.st_ino };
}

bool FluidSynth::prepareProgram(int bank, int program)
{
    if (m_loader == nullptr || m_sharedFont == nullptr || !isLoaded())
        return false;
    const int key = bank * 128 + program;
    if (m_prepared.count(key) != 0)
        return true;
    if (fluid_sfont_get_preset(m_sharedFont, bank, program) == nullptr)
        return false;
    if (!(stampOf(m_file) == m_loadedStamp))
    {
        if (!m_changeLogged)
            spdlog::error("SoundFont {0} changed on disk after it was loaded: programs it has not read yet are "
                          "refused until it is loaded again",
                          m_file.getFullPathName().toStdString());
        m_changeLogged = true;
        return false;
    }
    // A pinned preset is never unloaded: once its samples are read, selecting it, or
    // its voices ending after another program took the channel, touches no file and
    // frees nothing (which the rendering thread would otherwise do).
    if (fluid_synth_pin_preset(m_loader, m_sfontId.load(std::memory_order_acquire), bank, program) != FLUID_OK)
    {
        spdlog::error("SoundFont {0}: the samples of program {1} of bank {2} cannot be read",
                      m_file.getFullPathName().toStdString(), program, bank);
        return false;
    }
    m_prepared.insert(key);
    return true;
}

bool FluidSynth::selectProgram(int channel, int bank, int program)
{
    // A preset whose samples cannot be read is not selected: m_synth would read them
    // itself, under the lock its render takes.
    if (!prepareProgram(bank, program))
        return false;
    // A synthesiser a growth made and the rendering thread has not taken yet, and the one
    // it still starts notes on meanwhile, both play the channel's next notes.
    const int id = m_sfontId.load(std::memory_order_acquire);
    return onEverySynth(
               [&](fluid_synth_t* synth) { return fluid_synth_program_select(synth, channel, id, bank, program); })
           == FLUID_OK;
}

template <class Fn>
int FluidSynth::onEverySynth(Fn&& fn)
{
    if (m_synth == nullptr)
        return FLUID_OK;
    const int result = fn(m_synth);
    for (auto const& engine : m_engines)
        if (engine->synth != m_synth)
            fn(engine->synth);
    return result;
}

void FluidSynth::channelTaken(int channel)
{
    if (channel < 1 || channel > kChannels || m_engines.empty() || m_sharedFont == nullptr || !isLoaded())
        return;
    auto const& current = *m_engines.back();
    if (channel - 1 < current.groups)
        return;
    const int groups = groupsFor(juce::jmax(channel - 1, highestHeldChannel()));
    auto engine = makeEngine(groups);
    const int id = m_sfontId.load(std::memory_order_acquire);
    if (engine != nullptr && fluid_synth_add_sfont(engine->synth, m_sharedFont) != id)
    {
        m_engines.push_back(std::move(engine));
        freeEngine(m_engines.back().get());
    }
    if (engine == nullptr)
    {
        // The channel stays silent (the rendering thread starts no note on a channel its
        // synthesiser has no group for): it would sound on another channel's pair.
        spdlog::error("SoundFont {0}: no synthesiser could be made for channel {1}; it stays silent",
                      m_file.getFullPathName().toStdString(), channel);
        return;
    }
    // What the current synthesiser plays: every channel's program, the effects units' values.
    for (int c = 0; c < kChannels; ++c)
    {
        int sfont = 0, bank = 0, preset = 0;
        if (fluid_synth_get_program(current.synth, c, &sfont, &bank, &preset) == FLUID_OK && sfont == id)
            fluid_synth_program_select(engine->synth, c, id, bank, preset);
    }
    const int units =
        juce::jmin(fluid_synth_count_effects_groups(current.synth), fluid_synth_count_effects_groups(engine->synth));
    using GetValue = int (*)(fluid_synth_t*, int, double*);
    using SetValue = int (*)(fluid_synth_t*, int, double);
    using GetNumber = int (*)(fluid_synth_t*, int, int*);
    using SetNumber = int (*)(fluid_synth_t*, int, int);
    static constexpr std::pair<GetValue, SetValue> kValues[] = {
        { fluid_synth_get_reverb_group_roomsize, fluid_synth_set_reverb_group_roomsize },
        { fluid_synth_get_reverb_group_damp, fluid_synth_set_reverb_group_damp },
        { fluid_synth_get_reverb_group_width, fluid_synth_set_reverb_group_width },
        { fluid_synth_get_reverb_group_level, fluid_synth_set_reverb_group_level },
        { fluid_synth_get_chorus_group_level, fluid_synth_set_chorus_group_level },
        { fluid_synth_get_chorus_group_speed, fluid_synth_set_chorus_group_speed },
        { fluid_synth_get_chorus_group_depth, fluid_synth_set_chorus_group_depth },
    };
    static constexpr std::pair<GetNumber, SetNumber> kNumbers[] = {
        { fluid_synth_get_chorus_group_nr, fluid_synth_set_chorus_group_nr },
        { fluid_synth_get_chorus_group_type, fluid_synth_set_chorus_group_type },
    };
    for (int unit = 0; m_effects && unit < units; ++unit)
    {
        for (auto const& [get, set] : kValues)
            if (double value = 0.0; get(current.synth, unit, &value) == FLUID_OK)
                set(engine->synth, unit, value);
        for (auto const& [get, set] : kNumbers)
            if (int number = 0; get(current.synth, unit, &number) == FLUID_OK)
                set(engine->synth, unit, number);
    }
    // One silent block here, as a new node's first: its sequencer's clock then stands
    // where a running one does, so notes placed inside a block start where they would.
    // Its effects units rest meanwhile: they start from silence as a new node's do.
    const int allUnits = juce::jmin(kChannels, fluid_synth_count_effects_groups(engine->synth));
    for (int unit = 0; unit < allUnits; ++unit)
    {
        fluid_synth_reverb_on(engine->synth, unit, 0);
        fluid_synth_chorus_on(engine->synth, unit, 0);
    }
    float* none[2] = { nullptr, nullptr };
    fluid_synth_process(engine->synth, juce::jmax(1, getBlockSize()), 0, nullptr, 2, none);
    engine->ran = true;
    for (int unit = 0; unit < allUnits; ++unit)
    {
        fluid_synth_reverb_on(engine->synth, unit, m_effects && m_reverbOn[(size_t) unit] ? 1 : 0);
        fluid_synth_chorus_on(engine->synth, unit, m_effects && m_chorusOn[(size_t) unit] ? 1 : 0);
    }

    auto* offered = engine.get();
    m_engines.push_back(std::move(engine));
    m_synth = offered->synth;
    // An offer the rendering thread has not taken yet never played: it goes now.
    if (auto* untaken = m_offered.exchange(offered, std::memory_order_acq_rel))
        freeEngine(untaken);
}

void FluidSynth::destroySynth()
{
    // No render runs: the synthesisers a growth left, handed back or not, go with the rest.
    m_offered.store(nullptr, std::memory_order_relaxed);
    for (auto& retired : m_retired)
        retired.store(nullptr, std::memory_order_relaxed);
    m_retiring.fill(nullptr);
    m_live = nullptr;
    while (!m_engines.empty())
        freeEngine(m_engines.back().get());
    m_sharedFont = nullptr;
    m_prepared.clear();
    // The listing's synthesiser (loadForListing) is no engine.
    if (m_synth != nullptr)
        delete_fluid_synth(m_synth);
    if (m_settings != nullptr)
        delete_fluid_settings(m_settings);
    if (m_loader != nullptr)
        delete_fluid_synth(m_loader);
    if (m_loaderSettings != nullptr)
        delete_fluid_settings(m_loaderSettings);
    m_loader = nullptr;
    m_loaderSettings = nullptr;
    m_synth = nullptr;
    m_settings = nullptr;
    m_dry.reset();
    m_fx.reset();
}

void FluidSynth::releaseResources()
{
    if (m_synth != nullptr || m_settings != nullptr)
        destroySynth();
    AudioSource::releaseResources();
}

bool FluidSynth::loadForListing()
{
    if (m_synth != nullptr)
        return isLoaded();
    m_settings = new_fluid_settings();
    // The listing needs the presets' names only: no sample is read.
    fluid_settings_setint(m_settings, "synth.dynamic-sample-loading", 1);
    m_synth = new_fluid_synth(m_settings);
    if (m_synth == nullptr)
        return false;
    m_loadTried.store(true, std::memory_order_release);
    const int id = fluid_synth_sfload(m_synth, m_file.getFullPathName().toRawUTF8(), 0);
    m_sfontId.store(id == FLUID_FAILED ? -1 : id, std::memory_order_release);
    return isLoaded();
}

std::shared_ptr<FluidSynth::Listing const> FluidSynth::listing(juce::File const& file)
{
    struct Entry
    {
        juce::int64 size = -1;
        juce::Time modified;
        std::shared_ptr<Listing const> listing;
    };
    static std::mutex lock;
    static std::map<juce::String, Entry> cache;

    const auto size = file.getSize();
    const auto modified = file.getLastModificationTime();
    const std::lock_guard<std::mutex> guard(lock);
    auto& entry = cache[file.getFullPathName()];
    if (entry.listing != nullptr && entry.size == size && entry.modified == modified)
        return entry.listing;

    auto made = std::make_shared<Listing>();
    {
        FluidSynth node(file);
        if (node.loadForListing())
        {
            made->info = *node.info();
            for (auto const& bank : made->info.banks)
                for (int preset : bank.presets)
                    made->names[bank.number * 128 + preset] = node.getPresetName(bank.number, preset);
        }
    }
    entry = { size, modified, made };
    return made;
}

bool FluidSynth::hasFailed() const
{
    if (isLoaded())
        return false;
    return m_loadTried.load(std::memory_order_acquire) || !m_file.existsAsFile();
}

// ---- Rendering -----------------------------------------------------------------------

bool FluidSynth::send(juce::MidiMessage const&, int)
{
    return false;
}

void FluidSynth::createNextAudioBlock(InputBuffer const*) noexcept
{
    kormi::audio::LoadMeasurement measurement(m_load);
    RenderingHere const rendering;
    if (m_sfontId.load(std::memory_order_acquire) == -1 || m_live == nullptr || m_dry == nullptr)
        return;

    if (m_midiPending.load(std::memory_order_acquire))
    {
        std::lock_guard<kormi::PIRecursiveMutex> lock(m_cs);
        m_pending.swapWith(m_taken);
        m_midiPending.store(false, std::memory_order_relaxed);
    }
    // Only after the MIDI is taken: MIDI of an instrument whose channel made the node grow
    // is sent after the new synthesiser was offered, so it is seen here with it.
    if (m_offered.load(std::memory_order_acquire) != nullptr)
        takeOffered();
    // Pairs that sounded in the last block are cleared; the library adds nothing but
    // zeros to the others, so they are silent still.
    const int samples = m_dry->getNumSamples();
    for (uint32_t last = m_soundingChannels.load(std::memory_order_relaxed); last != 0; last &= last - 1)
    {
        const int k = std::countr_zero(last);
        juce::FloatVectorOperations::clear(m_dry->getWritePointer(2 * k), samples);
        juce::FloatVectorOperations::clear(m_dry->getWritePointer(2 * k + 1), samples);
    }

    if (!m_taken.isEmpty())
    {
        renderEvents(m_taken, getSampleRate());
        m_taken.clear();
    }
    const uint32_t held = m_startHeld;
    uint32_t sounding = m_voicedChannels | held;
    for (uint32_t counting = held; counting != 0; counting &= counting - 1)
    {
        const int k = std::countr_zero(counting);
        if (--m_startHold[(size_t) k] == 0)
            m_startHeld &= ~(1u << k);
    }
    // Only these channels can have a voice by the block's end: a voice starts from a note
    // sent to its channel, which holds the channel as sounding while the note may start.
    const uint32_t voiceable = sounding;

    // The library mixes its output groups into the pairs it is given and skips a null
    // one: only the channels that can sound this block (a voice at its start or a note
    // sent to it, or an effect tail) are handed a pair, so a silent channel costs no
    // mixing. Every other pair stays silent, as it was cleared when it last sounded.
    // When no channel can sound the library is not called at all: it would only clear
    // and mix its silent buses. A note placed later through the sequencer holds its
    // channel as sounding, so no scheduled event waits while the library rests; its
    // clock stands still meanwhile, and notes are scheduled relative to it. It runs the
    // first block after it is built all the same: its sequencer's time trails the end
    // of a rendered block by one of its inner steps, which places notes as before.
    // Synthesisers a growth replaced render into the same pairs first, the live one last;
    // each is handed the pairs of its own groups (the library refuses more).
    bool tailQuiet = true;
    float* dry[kDryChannels];
    if (m_fx != nullptr)
    {
        // Reverb (4k, 4k+1) and chorus (4k+2, 4k+3) of effects unit k go into the dry
        // pair of channel k+1, for the channels an instrument plays only. A channel with
        // an effect on counts as sounding: its tail outlasts its voices.
        uint32_t mixed = 0;
        for (int k = 0; k < kChannels; ++k)
            if (m_channelUsed[(size_t) k])
            {
                if (m_reverbOn[(size_t) k] || m_chorusOn[(size_t) k])
                    sounding |= 1u << k;
                if ((sounding & (1u << k)) != 0)
                    mixed |= 1u << k;
            }
        float* fx[kFxChannels];
        for (int k = 0; k < kChannels; ++k)
        {
            bool const pair = (sounding & (1u << k)) != 0;
            bool const effects = (mixed & (1u << k)) != 0;
            for (int side = 0; side < 2; ++side)
                dry[2 * k + side] = pair ? m_dry->getWritePointer(2 * k + side) : nullptr;
            for (int c = 4 * k; c < 4 * k + 4; ++c)
            {
                fx[c] = effects ? m_fx->getWritePointer(c) : nullptr;
                if (effects)
                    juce::FloatVectorOperations::clear(fx[c], samples);
            }
        }
        if (sounding != 0)
        {
            bool retiring = false;
            for (auto* engine : m_retiring)
                if (engine != nullptr)
                {
                    fluid_synth_process(engine->synth, samples, 4 * engine->groups, fx, 2 * engine->groups, dry);
                    retiring = true;
                }
            // What the retiring synthesisers' effects still give, before the live one adds to it.
            if (retiring)
                for (int k = 0; k < kChannels && tailQuiet; ++k)
                    if ((mixed & (1u << k)) != 0)
                        for (int c = 4 * k; c < 4 * k + 4 && tailQuiet; ++c)
                            tailQuiet = m_fx->getMagnitude(c, 0, samples) < kTailFloor;
        }
        if (sounding != 0 || !m_live->ran)
            fluid_synth_process(m_live->synth, samples, 4 * m_live->groups, fx, 2 * m_live->groups, dry);

        for (int k = 0; k < kChannels; ++k)
            if ((mixed & (1u << k)) != 0)
                for (int side = 0; side < 2; ++side)
                {
                    m_dry->addFrom(2 * k + side, 0, *m_fx, 4 * k + side, 0, samples);
                    m_dry->addFrom(2 * k + side, 0, *m_fx, 4 * k + 2 + side, 0, samples);
                }
    }
    else
    {
        // The live synthesiser has the most groups: no synthesiser reads a pair beyond them.
        for (int k = 0; k < m_live->groups; ++k)
            for (int side = 0; side < 2; ++side)
                dry[2 * k + side] = (sounding & (1u << k)) != 0 ? m_dry->getWritePointer(2 * k + side) : nullptr;
        if (sounding != 0)
            for (auto* engine : m_retiring)
                if (engine != nullptr)
                    fluid_synth_process(engine->synth, samples, 0, nullptr, 2 * engine->groups, dry);
        if (sounding != 0 || !m_live->ran)
            fluid_synth_process(m_live->synth, samples, 0, nullptr, 2 * m_live->groups, dry);
    }
    m_live->ran = true;

    // With no note able to start, voices can only end: a channel whose pair sounded this
    // block still counts as voiced without asking the library (whose count takes its lock);
    // should its voices have ended in the block, the next one, silent, finds it out.
    // Effects tails and retiring synthesisers sound without a voice: the library is asked.
    if (held == 0 && m_fx == nullptr && !retiring() && pairsSound(voiceable, samples))
        m_voicedChannels = voiceable;
    else
        m_voicedChannels = voicedChannels(voiceable);
    if (retiring())
        retireSilent(sounding != 0 ? samples : 0, tailQuiet);
    m_soundingChannels.store(sounding | m_voicedChannels, std::memory_order_relaxed);
    m_renderedBlocks.store(nextBlock(m_renderedBlocks.load(std::memory_order_relaxed)), std::memory_order_release);
}

template <class Fn>
void FluidSynth::forRendering(Fn&& fn) noexcept
{
    fn(*m_live);
    for (auto* engine : m_retiring)
        if (engine != nullptr)
            fn(*engine);
}

void FluidSynth::takeOffered() noexcept
{
    auto* slot = std::find(m_retiring.begin(), m_retiring.end(), nullptr);
    // Never full: a node grows at most kMaxRetiring times between two builds. Were it
    // full, the offer would wait, and the channels it is for would start no note.
    if (slot == m_retiring.end())
        return;
    auto* next = m_offered.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return;
    // One that never rendered has no voice and no tail: it goes back at once.
    if (m_live->ran)
        *slot = m_live;
    else
        handBack(m_live);
    m_live = next;
    // Before this block's events: the channels play on as they were set.
    for (int c = 0; c < kChannels; ++c)
        m_channelState[(size_t) c].apply(next->synth, c);
}

bool FluidSynth::pairsSound(uint32_t channels, int samples) const noexcept
{
    for (; channels != 0; channels &= channels - 1)
    {
        const int k = std::countr_zero(channels);
        if (!pairSounds(m_dry->getReadPointer(2 * k), m_dry->getReadPointer(2 * k + 1), samples))
            return false;
    }
    return true;
}

void FluidSynth::holdStart(int channel) noexcept
{
    m_startHold[(size_t) channel] = m_startHoldBlocks;
    m_startHeld |= 1u << channel;
}

void FluidSynth::retireSilent(int samples, bool tailQuiet) noexcept
{
    const double rate = getSampleRate();
    for (auto*& engine : m_retiring)
    {
        if (engine == nullptr)
            continue;
        if (engine->eventHold > 0 && samples > 0)
            --engine->eventHold;
        const bool silent = engine->eventHold == 0 && fluid_synth_get_active_voice_count(engine->synth) <= 0;
        if (!silent)
        {
            engine->silentSamples = engine->quietSamples = 0;
            continue;
        }
        // A synthesiser that never ran has no tail; nor has one whose effects are not heard.
        if (m_fx != nullptr && engine->ran && samples > 0)
        {
            engine->silentSamples += samples;
            engine->quietSamples = tailQuiet ? engine->quietSamples + samples : 0;
            if ((double) engine->quietSamples < kTailQuietSeconds * rate
                && (double) engine->silentSamples < kTailMaxSeconds * rate)
                continue;
        }
        handBack(engine);
        engine = nullptr;
    }
}

void FluidSynth::handBack(Engine* engine) noexcept
{
    // Its moved notes are gone with its voices.
    for (auto& channel : m_shiftedNotes)
        for (auto& note : channel)
            if (note.owner == engine->synth)
                note = {};
    // A free slot is always there: the retiring and the retired together are at most
    // kMaxRetiring, the growths between two builds.
    for (auto& retired : m_retired)
    {
        Engine* none = nullptr;
        if (retired.compare_exchange_strong(none, engine, std::memory_order_release))
            break;
    }
    kormi::MessageThreadWake::wake();
}

uint32_t FluidSynth::voicedChannels(uint32_t voiceable) noexcept
{
    // No channel could have a voice (none sounded, no note started): the library, whose
    // count takes its lock, is not asked.
    if (voiceable == 0)
        return 0;
    // Each synthesiser is asked once (the live one first): its count takes its lock.
    std::array<int, kMaxRetiring + 1> counts;
    const int live = counts[0] = juce::jmax(0, fluid_synth_get_active_voice_count(m_live->synth));
    int active = live;
    size_t asked = 1;
    if (retiring())
        for (auto* engine : m_retiring)
            if (engine != nullptr)
                active += counts[asked++] = juce::jmax(0, fluid_synth_get_active_voice_count(engine->synth));
    if (active <= 0)
        return 0;
    if (active > m_peakVoices.load(std::memory_order_relaxed))
        m_peakVoices.store(active, std::memory_order_relaxed);
    if (live >= kPolyphony)
    {
        m_voicesExhausted.fetch_add(1, std::memory_order_relaxed);
        kormi::MessageThreadWake::wake();
    }
    // One channel that can have voices has them all: no need to ask each voice.
    if (voiceable != 0 && (voiceable & (voiceable - 1)) == 0)
        return voiceable;
    // Voices take the lowest free slots, so the walk ends soon after the last of them.
    uint32_t channels = 0;
    asked = 0;
    forRendering([&](Engine& engine) {
        const int count = juce::jmin(kPolyphony, counts[asked++]);
        if (count <= 0)
            return;
        fluid_synth_get_voicelist(engine.synth, m_voices.data(), count, -1);
        for (int i = 0; i < count && m_voices[(size_t) i] != nullptr; ++i)
            channels |= 1u << (fluid_voice_get_channel(m_voices[(size_t) i]) & 0x0F);
    });
    return channels;
}

void FluidSynth::renderEvents(juce::MidiBuffer const& events, double sampleRate) noexcept
{
    auto* live = m_live->synth;
    for (auto const metadata : events)
    {
        if (metadata.numBytes < 1)
            continue;
        const auto* data = metadata.data;
        const int status = data[0];
        const int type = status & 0xF0;
        const int channel = status & 0x0F;
        const int data1 = metadata.numBytes > 1 ? data[1] & 0x7F : 0;
        const int data2 = metadata.numBytes > 2 ? data[2] & 0x7F : 0;
        const int position = juce::jmax(0, metadata.samplePosition);

        const bool noteOn = type == 0x90 && data2 > 0;
        const bool noteOff = type == 0x80 || (type == 0x90 && data2 == 0);
        if (noteOn || noteOff)
        {
            // A channel the synthesiser has no group of its own for would sound on another
            // channel's pair: it starts nothing (only when a growth could not be made).
            if (noteOn && channel >= m_live->groups)
                continue;
            if (noteOn)
            {
                holdStart(channel);
                if (fluid_synth_get_active_voice_count(live) >= kPolyphony)
                {
                    m_voicesExhausted.fetch_add(1, std::memory_order_relaxed);
                    kormi::MessageThreadWake::wake();
                }
            }
            if (noteOff && releaseShifted(channel, data1))
                continue;
            auto playOn = [&](Engine& engine, bool on, int key, int velocity) {
                if (position == 0)
                {
                    if (on)
                        fluid_synth_noteon(engine.synth, channel, key, velocity);
                    else
                        fluid_synth_noteoff(engine.synth, channel, key);
                    return;
                }
                // Held until the sequencer has played it: the library is called while a
                // channel is held (a note off placed after its voice has died included).
                holdStart(channel);
                engine.eventHold = m_startHoldBlocks;
                fluid_event_set_source(engine.event, -1);
                fluid_event_set_dest(engine.event, engine.seqId);
                if (on)
                    fluid_event_noteon(engine.event, channel, (short) key, (short) velocity);
                else
                    fluid_event_noteoff(engine.event, channel, (short) key);
                const auto ms = (unsigned int) ((double) position / sampleRate * 1000.0);
                fluid_sequencer_send_at(engine.sequencer, engine.event, ms, 0);
            };
            // Notes start on the live synthesiser only. The retiring ones are released as
            // the library releases a key struck again: a note-off at the same moment.
            auto play = [&](bool on, int key, int velocity) {
                forRendering([&](Engine& engine) {
                    if (&engine == m_live)
                        playOn(engine, on, key, velocity);
                    else
                        playOn(engine, false, key, 0);
                });
            };
            if (noteOn)
                m_shiftedNotes[(size_t) channel][(size_t) data1] = {};
            play(noteOn, data1, data2);
            if (noteOn)
                restrikeMovedFrom(channel, data1, play);
        }
        else if (status == 0xF0)
        {
            if (metadata.numBytes == kShiftBytes && data[1] == kNonCommercialId && data[2] == kShiftTag)
                shiftNote(data[3] & 0x0F, data[4] & 0x7F, data[5] & 0x7F);
        }
        else if (type == 0xB0)
        {
            if (data1 == 120 || data1 == 123)
                m_shiftedNotes[(size_t) channel].fill({});
            if (data1 == 0)
                m_bank[(size_t) channel].store(data2, std::memory_order_relaxed);
            else
            {
                forRendering([&](Engine& engine) { fluid_synth_cc(engine.synth, channel, data1, data2); });
                m_channelState[(size_t) channel].controller(data1, data2);
            }
        }
        else if (type == 0xE0)
        {
            forRendering([&](Engine& engine) { fluid_synth_pitch_bend(engine.synth, channel, data1 + 128 * data2); });
            m_channelState[(size_t) channel].pitchBend(data1 + 128 * data2);
        }
        else if (type == 0xC0)
        {
            deferProgramChange(channel + 1, data1);
        }
    }
}

// ---- Notes moved without a new attack ---------------------------------------------------

juce::MidiMessage FluidSynth::shiftMessage(int channel, int from, int to) noexcept
{
    // Seven bytes: held inside the message itself, nothing allocated.
    juce::uint8 const bytes[kShiftBytes] = { 0xF0,
                                             kNonCommercialId,
                                             kShiftTag,
                                             (juce::uint8)((channel - 1) & 0x0F),
                                             (juce::uint8)(from & 0x7F),
                                             (juce::uint8)(to & 0x7F),
                                             0xF7 };
    return juce::MidiMessage(bytes, kShiftBytes);
}

void FluidSynth::shiftNote(int channel, int from, int to) noexcept
{
    auto& shifted = m_shiftedNotes[(size_t) channel];
    // The id is kept one more than the library's (which starts at 0): 0 is no note.
    auto note = shifted[(size_t) from];
    if (note.id == 0)
    {
        // The note struck on from: the newest held one, should a released one still ring;
        // a synthesiser made later holds newer notes than one a growth replaced.
        uint32_t generation = 0;
        forRendering([&](Engine& engine) {
            if (note.id != 0 && engine.generation < generation)
                return;
            ShiftedNote found;
            fluid_synth_get_voicelist(engine.synth, m_voices.data(), kPolyphony, -1);
            for (auto* voice : m_voices)
            {
                if (voice == nullptr)
                    break;
                if (fluid_voice_get_channel(voice) == channel && fluid_voice_get_key(voice) == from
                    && (fluid_voice_is_on(voice) || fluid_voice_is_sustained(voice) || fluid_voice_is_sostenuto(voice))
                    && fluid_voice_get_id(voice) + 1 > found.id)
                    found = { engine.synth, fluid_voice_get_id(voice) + 1, (uint8_t) from,
                              (uint8_t) fluid_voice_get_velocity(voice) };
            }
            if (found.id != 0)
            {
                note = found;
                generation = engine.generation;
            }
        });
    }
    shifted[(size_t) from] = {};
    if (note.id == 0 || from == to)
    {
        shifted[(size_t) to] = note;
        return;
    }
    fluid_synth_get_voicelist(note.owner, m_voices.data(), kPolyphony, (int) (note.id - 1));
    for (auto* voice : m_voices)
    {
        if (voice == nullptr)
            break;
        fluid_voice_gen_incr(voice, GEN_COARSETUNE, (float) (to - from));
        fluid_voice_update_param(voice, GEN_COARSETUNE);
    }
    // The library queues a voice's changes until a call into it returns: this one hands
    // them over, so the note sounds at its new key from this block on.
    fluid_synth_get_active_voice_count(note.owner);
    shifted[(size_t) to] = note;
}

bool FluidSynth::releaseShifted(int channel, int key) noexcept
{
    auto& note = m_shiftedNotes[(size_t) channel][(size_t) key];
    if (note.id == 0)
        return false;
    fluid_synth_stop(note.owner, note.id - 1);
    note = {};
    return true;
}

template <class Play>
void FluidSynth::restrikeMovedFrom(int channel, int key, Play&& play) noexcept
{
    auto& shifted = m_shiftedNotes[(size_t) channel];
    for (int k = 0; k < 128; ++k)
        if (auto& note = shifted[(size_t) k]; note.id != 0 && note.struck == key && k != key)
        {
            play(true, k, juce::jmax(1, (int) note.velocity));
            note = {};
        }
}

// ---- Programs and effects ------------------------------------------------------------

bool FluidSynth::setProgram(int channel, int bank, int program)
{
    if (channel < 1 || channel > kChannels || m_synth == nullptr || !isLoaded())
        return false;
    const int c = channel - 1;
    auto select = [&](int b, int p) { return selectProgram(c, b, p); };

    bank = kitBank(bank, program);

    // One line per program that plays another, however often it is asked for.
    auto logFallback = [&](int b, int p) {
        auto const asked = bank * 128 + program;
        if (std::find(m_fallbacksLogged.begin(), m_fallbacksLogged.end(), asked) != m_fallbacksLogged.end())
            return;
        m_fallbacksLogged.push_back(asked);
        spdlog::warn("SoundFont {0} has no program {1} in bank {2}: playing program {3} of bank {4} instead",
                     m_file.getFileName().toStdString(), program, bank, p, b);
    };

    if (!select(bank, program))
    {
        if (bank != 128)
        {
            int chosen = program;
            if (!select(0, program))
            {
                // A General MIDI set (it has drum kits) plays another sound of the family.
                bool const gm = std::any_of(info()->banks.begin(), info()->banks.end(),
                                            [](Info::Bank const& b) { return b.number == 128 && !b.presets.empty(); });
                chosen = -1;
                auto const family = program / 8 * 8;
                for (int p = family; gm && p < family + 8 && p < 128 && chosen < 0; ++p)
                    if (p != program && select(0, p))
                        chosen = p;
                if (chosen < 0)
                    return false;
                logFallback(0, chosen);
            }
            bank = 0;
            program = chosen;
        }
        else
        {
            if (!select(128, 0))
                return false;
            logFallback(128, 0);
            program = 0;
        }
    }
    m_bank[(size_t) c].store(bank, std::memory_order_relaxed);
    notifyListeners(m_synthListeners,
                    [&](Listener& listener) { listener.onSountfontChanged(m_file, channel, bank, program); });
    return true;
}

int FluidSynth::kitBank(int bank, int program)
{
    // Bank select MSB 127 names the drum kits, which a SoundFont keeps in bank 128: asked
    // there directly, as the library logs every preset it is asked for and lacks. Only a
    // SoundFont with that very preset in a bank 127 of its own plays it from there.
    if (bank != 127)
        return bank;
    auto const& banks = info()->banks;
    bool const own = std::any_of(banks.begin(), banks.end(), [program](Info::Bank const& b) {
        return b.number == 127 && std::find(b.presets.begin(), b.presets.end(), program) != b.presets.end();
    });
    return own ? 127 : 128;
}

bool FluidSynth::getProgram(int channel, int& bank, int& program) const
{
    if (channel < 1 || channel > kChannels || m_synth == nullptr)
        return false;
    int sfont = 0, b = 0, p = 0;
    if (fluid_synth_get_program(m_synth, channel - 1, &sfont, &b, &p) != FLUID_OK)
        return false;
    bank = b;
    program = p;
    return true;
}

juce::String FluidSynth::getPresetName(int bank, int program) const
{
    if (m_synth == nullptr && !hasFailed())
    {
        if (m_listing == nullptr)
            m_listing = listing(m_file);
        auto const found = m_listing->names.find(bank * 128 + program);
        return found != m_listing->names.end() ? found->second : juce::String();
    }
    if (m_synth == nullptr || !isLoaded())
        return {};
    auto* sfont = fluid_synth_get_sfont_by_id(m_synth, m_sfontId.load(std::memory_order_acquire));
    if (sfont == nullptr)
        return {};
    auto* preset = fluid_sfont_get_preset(sfont, bank, program);
    if (preset == nullptr)
        return {};
    const char* name = fluid_preset_get_name(preset);
    if (name == nullptr)
        return {};
    // The SoundFont's names are bytes: take them as Latin-1.
    juce::String text;
    for (auto* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        text += (juce::juce_wchar) *p;
    return text;
}

bool FluidSynth::setEffect(int channel, sf::Reverb const& reverb, void const* changedField)
{
    if (channel < 1 || channel > kChannels)
        return false;
    const int unit = channel - 1;
    const bool all = changedField == nullptr;
    const bool onApplied = all || changedField == &reverb.on;
    if (onApplied)
    {
        onEverySynth([&](fluid_synth_t* synth) { return fluid_synth_reverb_on(synth, unit, reverb.on != 0); });
        m_reverbOn[(size_t) unit] = reverb.on != 0;
    }
    if (m_synth != nullptr)
    {
        int result = FLUID_OK;
        if (all || changedField == &reverb.roomsize)
            result = onEverySynth([&](fluid_synth_t* synth) {
                return fluid_synth_set_reverb_group_roomsize(synth, unit, (double) reverb.roomsize);
            });
        if (all || changedField == &reverb.damp)
            result = onEverySynth([&](fluid_synth_t* synth) {
                return fluid_synth_set_reverb_group_damp(synth, unit, (double) reverb.damp);
            });
        if (all || changedField == &reverb.width)
            result = onEverySynth([&](fluid_synth_t* synth) {
                return fluid_synth_set_reverb_group_width(synth, unit, (double) reverb.width);
            });
        if (all || changedField == &reverb.level)
            result = onEverySynth([&](fluid_synth_t* synth) {
                return fluid_synth_set_reverb_group_level(synth, unit, (double) reverb.level);
            });
        if (refused(result, all || onApplied))
            return false;
    }
    notifyListeners(m_synthListeners,
                    [&](Listener& listener) { listener.onEffectChanged(channel, reverb, changedField); });
    if (onApplied)
        resetFx();
    return true;
}

bool FluidSynth::setEffect(int channel, sf::Chorus const& chorus, void const* changedField)
{
    if (channel < 1 || channel > kChannels)
        return false;
    const int unit = channel - 1;
    const bool all = changedField == nullptr;
    const bool onApplied = all || changedField == &chorus.on;
    if (onApplied)
    {
        onEverySynth([&](fluid_synth_t* synth) { return fluid_synth_chorus_on(synth, unit, chorus.on != 0); });
        m_chorusOn[(size_t) unit] = chorus.on != 0;
    }
    if (m_synth != nullptr)
    {
        int result = FLUID_OK;
        if (all || changedField == &chorus.nr)
            result = onEverySynth(
                [&](fluid_synth_t* synth) { return fluid_synth_set_chorus_group_nr(synth, unit, chorus.nr); });
        if (all || changedField == &chorus.level)
            result = onEverySynth([&](fluid_synth_t* synth) {
                return fluid_synth_set_chorus_group_level(synth, unit, (double) chorus.level);
            });
        if (all || changedField == &chorus.speed)
            result = onEverySynth([&](fluid_synth_t* synth) {
                return fluid_synth_set_chorus_group_speed(synth, unit, (double) chorus.speed);
            });
        if (all || changedField == &chorus.depth)
            result = onEverySynth([&](fluid_synth_t* synth) {
                return fluid_synth_set_chorus_group_depth(synth, unit, (double) chorus.depth);
            });
        if (all || changedField == &chorus.type)
            result = onEverySynth(
                [&](fluid_synth_t* synth) { return fluid_synth_set_chorus_group_type(synth, unit, chorus.type); });
        if (refused(result, all || onApplied))
            return false;
    }
    notifyListeners(m_synthListeners,
                    [&](Listener& listener) { listener.onEffectChanged(channel, chorus, changedField); });
    if (onApplied)
        resetFx();
    return true;
}

bool FluidSynth::refused(int result, bool whole) const
{
    // Without effects groups the values are only kept for the rebuild that brings them.
    if (result == FLUID_OK || whole || !m_effects)
        return false;
    spdlog::warn("Soundfont {0}: the synthesiser refused an effect value", m_file.getFileName().toStdString());
    return true;
}

int FluidSynth::effectsGroups() const
{
    return m_synth != nullptr ? fluid_synth_count_effects_groups(m_synth) : 0;
}

bool FluidSynth::wantsEffects() const noexcept
{
    for (int k = 0; k < kChannels; ++k)
        if (m_reverbOn[(size_t) k] || m_chorusOn[(size_t) k])
            return true;
    return false;
}

void FluidSynth::resetFx()
{
    const bool wanted = wantsEffects();
    // During preparation the listeners are still re-applying: prepareToPlay settles the mode.
    if (wanted == m_effects || m_preparing)
        return;

    auto* parent = getAudioParent();
    if (parent != nullptr)
    {
        // Detaching and attaching take the block lock: the rebuild never overlaps a render.
        auto* graph = IAudioGraph::m_pInstance.load();
        auto* root = graph != nullptr && graph->audioRoot() != nullptr ? graph->audioRoot() : parent;
        setAudioParent(nullptr, -1);
        releaseResources();
        m_effects = wanted;
        setAudioParent(root, -1);
        return;
    }

    const bool wasPrepared = m_synth != nullptr;
    const int blockSize = getBlockSize();
    const double sampleRate = getSampleRate();
    releaseResources();
    m_effects = wanted;
    if (wasPrepared)
        prepareToPlay(blockSize, sampleRate);
}

FluidSynth::Info const* FluidSynth::info()
{
    if (m_synth == nullptr && !hasFailed())
    {
        if (m_listing == nullptr)
            m_listing = listing(m_file);
        return &m_listing->info;
    }
    if (m_info.banks.empty() && isLoaded() && m_synth != nullptr)
    {
        auto* sfont = fluid_synth_get_sfont_by_id(m_synth, m_sfontId.load(std::memory_order_acquire));
        if (sfont != nullptr)
        {
            fluid_sfont_iteration_start(sfont);
            while (auto* preset = fluid_sfont_iteration_next(sfont))
            {
                const int bank = fluid_preset_get_banknum(preset);
                if (m_info.banks.empty() || m_info.banks.back().number != bank)
                    m_info.banks.push_back({ bank, {} });
                m_info.banks.back().presets.push_back(fluid_preset_get_num(preset));
            }
            int matches = 0;
            for (auto const& bank : m_info.banks)
            {
                if (bank.number == 128 && !bank.presets.empty())
                    ++matches;
                if (bank.number == 0 && bank.presets.size() == 128)
                    ++matches;
            }
            m_info.standard = matches == 2;
        }
    }
    return &m_info;
}

// ---- Listeners -----------------------------------------------------------------------

void FluidSynth::addListener(Listener* listener)
{
    if (listener != nullptr
        && std::find(m_synthListeners.begin(), m_synthListeners.end(), listener) == m_synthListeners.end())
        m_synthListeners.push_back(listener);
}

void FluidSynth::removeListener(Listener* listener)
{
    m_synthListeners.erase(std::remove(m_synthListeners.begin(), m_synthListeners.end(), listener),
                           m_synthListeners.end());
}
} // namespace vantelo
