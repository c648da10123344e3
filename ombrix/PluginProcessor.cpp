/*
 * Renders the current instrument block by block, and loads, saves and replaces it while audio may
 * be running. Each block merges held, keyboard and host MIDI, then passes through the layers, the
 * insert chain and the audition layer, and every layer splits the block at its MIDI events. When
 * the instrument cannot render, the block's releases are held for the next one. A replaced
 * instrument, or one that failed to load, waits in a locked list until the message thread can free
 * it. State data is either an instrument or a connect block, told apart by its first four bytes.
 */
#include "ombrix/PluginProcessor.h"
#include "kormi/Strings.h"

#include "ombrix/HostLink.h"
#include "ombrix/OfflineRender.h"
#include "ombrix/Log.h"
#include "ombrix/Ombrix.h"
#include "ombrix/Processor.h"
#include "ombrix/VoicesRecorder.h"
#include "ombrix/processor/Sends.h"

#include "kormi/audio/LoadMeasurement.h"

#include <algorithm>
#include <cstring>

namespace ombrix
{
namespace
{
/** Times a piece of the block into a two-word load figure (last, smoothed). */
class Timing
{
public:
    explicit Timing(std::int64_t (&figure)[2]) noexcept
        : m_figure(figure), m_start(kormi::audio::LoadMeasurement::now())
    {
    }
    // Folding in the destructor also measures the early returns, such as a bypassed layer or a
    // block that beginBlock refused.
    ~Timing()
    {
        kormi::audio::LoadFigure f;
        f.last = m_figure[0];
        f.smoothed = m_figure[1];
        kormi::audio::LoadMeasurement::fold(f, kormi::audio::LoadMeasurement::now() - m_start);
        m_figure[0] = f.last;
        m_figure[1] = f.smoothed;
    }
    // A copy would fold the same stretch of time into the figure twice.
    Timing(Timing const&) = delete;
    Timing& operator=(Timing const&) = delete;

private:
    std::int64_t (&m_figure)[2];
    std::int64_t m_start;
};

/** Until the editor arrives: a plain panel naming the plug-in. */
class PlaceholderEditor : public juce::AudioProcessorEditor
{
public:
    explicit PlaceholderEditor(juce::AudioProcessor& p) : juce::AudioProcessorEditor(p) { setSize(480, 240); }
    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::black);
        g.setColour(juce::Colours::white);
        g.drawText("ombrix", getLocalBounds(), juce::Justification::centred);
    }
};

bool isRelease(juce::MidiMessage const& m) noexcept
{
    // JUCE also counts a note-on with velocity 0 as a note-off.
    if (m.isNoteOff())
        return true;
    if (m.isController())
    {
        // Controller 64 is the sustain pedal, up below 64: value 63 is a release, 64 is not.
        // Controller 120 is all sound off and counts at any value.
        auto const c = m.getControllerNumber();
        return (c == 64 && m.getControllerValue() < 64) || c == 120;
    }
    return false;
}

} // namespace

juce::AudioProcessor::BusesProperties PluginProcessor::buses()
{
    // The four Fx outputs are declared but start disabled; only the main input and output are on
    // by default.
    return juce::AudioProcessor::BusesProperties()
        .withInput("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput("Output", juce::AudioChannelSet::stereo(), true)
        .withOutput("Fx1", juce::AudioChannelSet::stereo(), false)
        .withOutput("Fx2", juce::AudioChannelSet::stereo(), false)
        .withOutput("Fx3", juce::AudioChannelSet::stereo(), false)
        .withOutput("Fx4", juce::AudioChannelSet::stereo(), false);
}

PluginProcessor::PluginProcessor() : ProcessorDefaults(buses())
{
    m_connect.hostAddress = 0;
    m_connect.setToken(0);
    lib::join(this);
    m_keyboardMidi.ensureSize(4096);
    m_blockMidi.ensureSize(8192);
    // The size is in bytes: 512 events at 16 bytes each reserve 8192, so that holding short
    // messages on the audio thread need not allocate.
    m_heldMidi.ensureSize(kHeldEvents * 16);
}

PluginProcessor::~PluginProcessor()
{
    // The timer and the pending update go first, so that collectRetired cannot be called on an
    // object that is being taken apart.
    stopTimer();
    cancelPendingUpdate();
    bundle_end();
    m_spInstrument.store(nullptr);
    {
        std::lock_guard<std::mutex> guard(m_retiredLock);
        m_retired.clear();
    }
    lib::leave(this);
}

//==============================================================================

void PluginProcessor::prepareToPlay(double sampleRate, int maximumBlockSize)
{
    // Both values are kept for instruments that arrive later; a non-zero m_blockSize is what tells
    // setInstrument to prepare them.
    m_sampleRate = sampleRate;
    m_blockSize = maximumBlockSize;
    m_stereo.setSize(2, std::max(maximumBlockSize, 1));
    if (auto const i = instrument())
        i->prepareToPlay(sampleRate, maximumBlockSize);
}

void PluginProcessor::releaseResources()
{
    m_sampleRate = 0.0;
    m_blockSize = 0;
    if (auto const i = instrument())
        i->releaseResources();
}

bool PluginProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Input and output must match: stereo to stereo and mono to mono pass, mono to stereo is
    // refused.
    auto const output = layouts.getMainOutputChannelSet();
    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    // A missing factory and a factory that returns null both end at the placeholder, so the host
    // gets an editor either way.
    if (auto const& factory = lib::editorFactory())
        if (auto* editor = factory(*this))
            return editor;
    return new PlaceholderEditor(*this);
}

//==============================================================================

void PluginProcessor::setInstrument(std::shared_ptr<Instrument> instrument)
{
    // Prepared before the exchange, because a block may pick the instrument up immediately
    // afterwards.
    if (m_blockSize != 0 && instrument != nullptr)
        instrument->prepareToPlay(m_sampleRate, m_blockSize);
    auto old = m_spInstrument.exchange(instrument);
    if (old != nullptr)
    {
        // A block may still hold it: it is freed on the message thread once none does.
        std::lock_guard<std::mutex> guard(m_retiredLock);
        m_retired.push_back(std::move(old));
    }
    triggerAsyncUpdate();
    // The listeners run after the swap, so one that calls instrument() no longer gets the replaced
    // instrument.
    for (auto* l : m_listeners)
        l->onInstrumentChanged(instrument);
}

void PluginProcessor::collectRetired()
{
    std::vector<std::shared_ptr<Instrument>> done;
    bool left = false;
    {
        std::lock_guard<std::mutex> guard(m_retiredLock);
        for (auto it = m_retired.begin(); it != m_retired.end();)
        {
            // A count of 1 means that only this list holds the instrument. It is no longer
            // current, so no new block can copy it and the count cannot rise again. Of two entries
            // with counts 1 and 2, the first is freed and the second waits.
            if (it->use_count() == 1)
            {
                done.push_back(std::move(*it));
                it = m_retired.erase(it);
            }
            else
                ++it;
        }
        left = !m_retired.empty();
    }
    done.clear(); // outside the lock: an instrument's end can take a while
    // Whatever is still held is looked at again every 20 ms; the timer stops once the list is
    // empty.
    if (left)
        startTimer(20);
    else
        stopTimer();
}

int PluginProcessor::retiredCount()
{
    std::lock_guard<std::mutex> guard(m_retiredLock);
    return static_cast<int>(m_retired.size());
}

void PluginProcessor::addKeyboardMidi(juce::MidiMessage const& message)
{
    // The same lock covers the swap in processBlock, so a message lands whole in this block's
    // queue or in the next one's.
    std::lock_guard<kormi::PIRecursiveMutex> guard(m_pendingMidiLock);
    m_pendingMidi.addEvent(message, 0);
}

// The pointer is not owned: a listener has to be removed before it is destroyed, or setInstrument
// would call it afterwards. Null and duplicates are ignored.
void PluginProcessor::addInstrumentListener(Listener* l)
{
    if (l != nullptr && std::find(m_listeners.begin(), m_listeners.end(), l) == m_listeners.end())
        m_listeners.push_back(l);
}

void PluginProcessor::removeInstrumentListener(Listener* l)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), l), m_listeners.end());
}

//==============================================================================
// Block processing

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) noexcept
{
    {
        std::lock_guard<kormi::PIRecursiveMutex> guard(m_pendingMidiLock);
        // Cleared before the swap, so that m_pendingMidi gets an empty buffer back. The lock is
        // held for these two steps only.
        m_keyboardMidi.clear();
        m_keyboardMidi.swapWith(m_pendingMidi);
    }

    // The block's MIDI: what locked blocks held back, the keyboard's at sample 0, then
    // the host's.
    m_blockMidi.clear();
    // Events at the same sample keep the order in which they were added, so a held note-off comes
    // before a new note-on of the same note. The -1 takes events up to the end.
    m_blockMidi.addEvents(m_heldMidi, 0, -1, 0);
    for (auto const event : m_keyboardMidi)
        m_blockMidi.addEvent(event.data, event.numBytes, 0);
    m_blockMidi.addEvents(midi, 0, -1, 0);
    m_keyboardMidi.clear();

    // The host's input is discarded, and the output stays silent when there is no instrument or it
    // cannot render.
    buffer.clear();
    OfflineRender const offline(isNonRealtime());
    // This copy keeps the instrument alive until the block ends and keeps its use count above 1,
    // so collectRetired leaves it alone.
    auto const current = m_spInstrument.load();
    if (current != nullptr)
    {
        if (auto* h = host())
            h->set_percussion_instrument((current->kindFlags & Instrument::percussion) != 0);
        juce::ScopedNoDenormals noDenormals;
        renderInstrument(*current, buffer, m_blockMidi);
    }
    else
    {
        // With no instrument there are no voices that the held releases could end.
        m_heldMidi.clear();
        m_heldCount = 0;
    }
    // Advances for silent blocks too, so event positions stay continuous across them.
    m_clock += buffer.getNumSamples();
}

void PluginProcessor::holdReleases(juce::MidiBuffer const& midi) noexcept
{
    // The earlier held events can be cleared because midi is the merged block and already contains
    // them; releases thus survive several locked blocks in a row. A note-on at 10 and its note-off
    // at 200 leave just the note-off, moved to sample 0.
    m_heldMidi.clear();
    m_heldCount = 0;
    for (auto const event : midi)
    {
        // Beyond 512 releases the rest of the block's events are dropped and the earliest are
        // kept.
        if (m_heldCount >= kHeldEvents)
            break;
        auto const m = event.getMessage();
        if (isRelease(m))
        {
            m_heldMidi.addEvent(event.data, event.numBytes, 0);
            ++m_heldCount;
        }
    }
}

void PluginProcessor::renderInstrument(Instrument& instrument, juce::AudioBuffer<float>& buffer,
                                       juce::MidiBuffer const& midi)
{
    {
        Timing timing(instrument.timing);
        // endBlock is called only on the path where beginBlock returned true.
        if (!instrument.beginBlock())
        {
            // Silent; the releases are applied at the next block that renders.
            holdReleases(midi);
            return;
        }
        // The held releases are part of midi by now; left in place they would be applied again in
        // the next block.
        m_heldMidi.clear();
        m_heldCount = 0;

        instrument.handleBlockMidi(midi);

        // A one-channel main bus gets the mean of the two rendered channels.
        bool const mono = buffer.getNumChannels() < 2;
        juce::AudioBuffer<float> stereo;
        // If the block is longer than m_stereo, stereo keeps no channels: nothing is rendered, but
        // the layers still receive their MIDI.
        if (mono && m_stereo.getNumSamples() >= buffer.getNumSamples())
        {
            stereo.setDataToReferTo(m_stereo.getArrayOfWritePointers(), 2, buffer.getNumSamples());
            stereo.clear();
        }
        auto& out = mono ? stereo : buffer;

        // The loop calls renderLayer on the left of the ||, so that a layer that sounded does not
        // stop the later layers from being rendered.
        bool sounded = false;
        for (auto& layer : instrument.layers)
            sounded = renderLayer(*layer, out, midi) || sounded;

        if (sounded && instrument.insertChain != nullptr)
        {
            auto& chain = *instrument.insertChain;
            bool hasSends = false;
            for (auto const& p : chain.processorList())
                hasSends = hasSends || dynamic_cast<Processor::Sends const*>(p.get()) != nullptr;
            // A chain with a Sends processor is run one processor at a time, so the bypass of the
            // chain and the bypass and ghost state of each processor are tested here.
            if (!hasSends)
                chain.process(nullptr, out, out.getNumSamples());
            else if (!chain.isBypassed())
                for (auto const& p : chain.processorList())
                    if (!p->isBypassed() && !p->isGhost())
                        p->process(nullptr, out, out.getNumSamples());
        }

        // Added after the insert chain, so the audition sound is not processed by it.
        if (instrument.auditionLayer != nullptr && out.getNumChannels() >= 2)
            instrument.auditionLayer->render(out);

        instrument.endBlock();

        // The test on out skips the case where the scratch buffer was too short. Samples 0.8 and
        // 0.4 give 0.5 * 1.2 = 0.6.
        if (mono && buffer.getNumChannels() == 1 && out.getNumChannels() >= 2)
        {
            auto* target = buffer.getWritePointer(0);
            auto const* l = out.getReadPointer(0);
            auto const* r = out.getReadPointer(1);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                target[i] = 0.5f * (l[i] + r[i]);
        }
    }
    // Placed after the inner scope, because the timing figure is updated only when its Timing
    // object ends.
    if (instrument.statistics != nullptr && instrument.statistics->enabled)
        updateStatistics(instrument);
}

bool PluginProcessor::renderLayer(Synth& layer, juce::AudioBuffer<float>& out, juce::MidiBuffer const& midi)
{
    Timing timing(layer.timing);
    if (layer.isBypassed())
    {
        // The clean-up after a bypass runs once, in the first block that sees the flag; later
        // blocks return at once. A bypassed layer is given no MIDI.
        if (layer.bypassPending.load(std::memory_order_acquire))
        {
            for (auto* v : layer.voices)
                if (v->note >= 0)
                    v->fadeOut();
            // (1 << 17) - 1 is 131071, the low 17 bits: bits 0 to 16 are cleared and the higher
            // ones kept.
            layer.sustainPedalsDown &= ~std::uint64_t((1u << 17) - 1);
            if (auto* p = layer.portamento())
                p->notes.fill({});
            layer.bypassPending.store(false, std::memory_order_release);
        }
        return false;
    }
    for (auto& b : layer.insertBuffers)
        b->clear();
    // Loaded once per block, so a recorder changed from another thread takes effect at the next
    // block and not in the middle of this one.
    layer.recorder = layer.pendingRecorder.load();
    if (layer.recorder != nullptr)
        layer.recorder->buffer.clear();

    int const span = out.getNumSamples();
    bool const canRender = out.getNumChannels() >= 1;
    bool rendered = false;
    auto render = [&](int pos, int count) {
        if (canRender && count > 0 && layer.renderVoices(pos, count))
            rendered = true;
    };
    auto handle = [&](juce::MidiMessageMetadata const& e) {
        // m_clock still holds the block's start here: with 1024 samples played, an event at 100 is
        // at 1124.
        layer.samplePositionNow = m_clock + e.samplePosition;
        layer.handleMidiEvent(e.getMessage());
    };

    int pos = 0;
    int remaining = span;
    bool first = true;
    auto it = midi.begin();
    auto const end = midi.end();
    while (true)
    {
        // True only for an empty block, because a split below takes less than what remains.
        if (remaining == 0)
            break;
        if (it == end)
        {
            render(pos, remaining);
            break;
        }
        auto const e = *it;
        int const delta = e.samplePosition - pos;
        // The event lies at or past the end of the block, so the rest is rendered before the event
        // is handled.
        if (delta >= remaining)
        {
            render(pos, remaining);
            handle(e);
            ++it;
            break;
        }
        // An event nearer than the threshold is handled early instead of splitting the block. With
        // a minimum of 32, no strictSubBlocks and 512 samples, events at 10, 20 and 100 render 10
        // samples, handle the second event at sample 10, then render 90 and finally 412.
        int const threshold = first && !layer.strictSubBlocks ? 1 : layer.minimumSubBlockSize;
        if (delta < threshold)
        {
            handle(e);
            ++it;
            continue;
        }
        render(pos, delta);
        handle(e);
        ++it;
        first = false;
        pos = e.samplePosition;
        remaining -= delta;
    }
    // Events left after the last render are still handled, or a note-off among them would be lost
    // and its note would hang.
    for (; it != end; ++it)
        handle(*it);

    if (rendered)
        layer.postProcess(out);
    return rendered;
}

void PluginProcessor::updateStatistics(Instrument& instrument) noexcept
{
    auto& s = *instrument.statistics;
    s.maxLoad = std::max(s.maxLoad, instrument.timing[0]);
    s.layerCount = static_cast<std::int32_t>(instrument.layers.size());
    // Layers beyond the fixed records are included in layerCount but get no figures of their own.
    auto const n = std::min<std::size_t>(instrument.layers.size(), s.layers.size());
    for (std::size_t i = 0; i < n; ++i)
    {
        auto const& layer = *instrument.layers[i];
        auto& ls = s.layers[i];
        ls.maxLoad = std::max(ls.maxLoad, layer.timing[0]);
        ls.voiceCount = layer.voices.size();
        int active = 0;
        for (auto const* v : layer.voices)
            active += v->note >= 0 ? 1 : 0;
        ls.maxActiveVoices = std::max(ls.maxActiveVoices, active);
    }
    if (s.secondsPerTick.load(std::memory_order_relaxed) == 0.0)
        s.secondsPerTick.store(1.0e-9, std::memory_order_relaxed); // the load figures count nanoseconds
    // The exchange answers each request once. The snapshot is complete before ready is signalled,
    // and the maxima restart at 0, so the next snapshot covers only the blocks after this one.
    if (s.requested.exchange(false))
    {
        s.snapshot = static_cast<Instrument::StatisticsRecords const&>(s);
        s.maxLoad = 0;
        for (auto& ls : s.layers)
        {
            ls.maxLoad = 0;
            ls.maxActiveVoices = 0;
        }
        s.ready.signal();
    }
}

//==============================================================================
// State and the link

void PluginProcessor::getStateInformation(juce::MemoryBlock& block)
{
    // Without an instrument the block is left untouched.
    if (auto const i = instrument())
        i->write(block);
}

void PluginProcessor::setStateInformation(const void* data, int size)
{
    if (data == nullptr || size < 4)
        return;
    std::uint32_t first = 0;
    // Copied because the host's data need not be aligned for a 32-bit read.
    std::memcpy(&first, data, 4);
    if (first == ipc::kConnectMessageId)
    {
        if (size < static_cast<int>(sizeof(ipc::ConnectBlock)))
            return;
        ipc::ConnectBlock block;
        std::memcpy(&block, data, sizeof block);
        if (block.version != ipc::kConnectVersion)
        {
            // A host of another version: the editor says so and loads nothing.
            m_initialisationState.store(kVersionMismatch, std::memory_order_release);
            return;
        }
        // The address is turned into a pointer below and means something only inside this process,
        // so the token has to match first. A token of 0 is refused even if the block carries 0
        // too.
        auto const token = ipc::processToken();
        if (token == 0 || block.token() != token || block.hostAddress == 0)
        {
            log().error("Ignoring a connect block that does not carry this process's token");
            return;
        }
        m_connect = block;
        auto* h = reinterpret_cast<ipc::host*>(static_cast<std::uintptr_t>(block.hostAddress));
        // Stored before set_client, so that a call coming back from the host during set_client
        // already finds host() set.
        m_host.store(h, std::memory_order_release);
        setHostLink(this, h);
        h->set_client(this);
        return;
    }

    m_lastError = {};
    auto next = std::make_shared<Instrument>();
    next->initialise();
    try
    {
        // Read into a separate object, so that when it throws the current instrument keeps playing
        // and only m_lastError changes.
        next->read(static_cast<char const*>(data), size);
    }
    catch (std::runtime_error const& e)
    {
        m_lastError = kormi::textFromBytes(e.what(), std::strlen(e.what()));
        // Freed off the audio thread, like any instrument.
        std::lock_guard<std::mutex> guard(m_retiredLock);
        m_retired.push_back(std::move(next));
        triggerAsyncUpdate();
        return;
    }
    setInstrument(std::move(next));
}
} // namespace ombrix
