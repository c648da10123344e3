#include "ombrix/Synth.h"

#include "ombrix/VoicesRecorder.h"
#include "ombrix/processor/Portamento.h"

#include <algorithm>
#include <bit>

namespace ombrix
{
namespace
{
// A stored polyphony beyond this is refused as damaged: every voice holds about
// 400 KB of streaming state.
constexpr int kMaximumPolyphony = 1024;
} // namespace

Synth::Synth(bool perNote, int polyphony)
{
    const int count = perNote ? 128 : 1;
    chains.reserve(static_cast<size_t>(count));
    inserts.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n)
    {
        chains.push_back(std::make_unique<Chain>(this, true, false));
        inserts.push_back(std::make_unique<Chain>(this, false, perNote));
    }

    using P = Parameter<int>;
    addParameter<int>(PitchTracking, "PitchTracking", 1, 1, 0, 1, 1, P::Choice)
        .addParameter<int>(NeglectSustain, "NeglectSustain", 1, 0, 0, 1, 1, P::Number)
        .addParameter<int>(Transposition, "Transposition", 1, 0, -24, 24, 1, P::Number)
        .addParameter<int>(PolyMode, "PolyMode", 1, 0, 0, 1, 1, P::Choice)
        .addParameter<int>(InterMode, "InterMode", 8, 0, 0, 2, 1, P::Choice);

    pitchWheelValues.assign(kMidiChannels, 8192);
    setPolyphony(nullptr, polyphony);
}

Synth::~Synth()
{
    // Voices hold subscribers of the chains and sounds of the maps, which go first.
    for (auto* v : voices)
        v->free(false);
    voices.clear(); // while the record of sounding places they update still exists
}

void Synth::setPolyphony(const ILockable*, int polyphony)
{
    const int wanted = std::clamp(polyphony, 1, kMaximumPolyphony) + kReserveVoices;
    while (voices.size() < wanted)
    {
        auto* v = new Voice(this, voices.size());
        if (blockSize != 0)
            v->prepareToPlay(sampleRate, blockSize);
        voices.add(v);
    }
    while (voices.size() > wanted)
        voices.removeLast();
    for (int i = 0; i < voices.size(); ++i)
        voices[i]->index = i;
    spareIndex = 0;
    m_soundingPlaces.assign((static_cast<size_t>(voices.size()) + 63) / 64, 0);
    for (int i = 0; i < voices.size(); ++i)
        if (voices[i]->note >= 0)
            voiceStarted(i);
}

void Synth::prepareToPlay(double rate, int size)
{
    // Subscribers are rebuilt below: no voice may keep one of the old ones.
    for (auto* v : voices)
        v->free(false);
    Entity::prepareToPlay(rate, size);
    for (auto& c : chains)
        c->prepareToPlay(rate, size);
    for (auto& c : inserts)
        c->prepareToPlay(rate, size);
    insertBuffers.clear();
    for (size_t i = 0; i < inserts.size(); ++i)
        insertBuffers.push_back(std::make_unique<juce::AudioBuffer<float>>(10, std::max(size, 0)));
    for (auto& map : sounds.maps)
        for (auto& s : map->sounds)
            s->prepareToPlay(rate, size);
    for (auto* v : voices)
        v->prepareToPlay(rate, size);
}

void Synth::releaseResources()
{
    for (auto* v : voices)
        v->free(false);
    Entity::releaseResources();
    sampleRate = -1.0;
    blockSize = 0;
    for (auto& c : chains)
        c->releaseResources();
    for (auto& c : inserts)
        c->releaseResources();
    for (auto& map : sounds.maps)
        for (auto& s : map->sounds)
            s->releaseResources();
    insertBuffers.clear();
}

juce::String Synth::intParameterToString(int, int, int) const
{
    return "?";
}

void Synth::setBypass(bool bypass, juce::NotificationType notification)
{
    Entity::setBypass(bypass, notification);
    if (bypass)
        bypassPending.store(true, std::memory_order_release);
}

Chain* Synth::chainFor(int note) const
{
    if (note >= 0 && note < static_cast<int>(chains.size()))
        return chains[static_cast<size_t>(note)].get();
    return chains.front().get();
}

Processor::Portamento* Synth::portamento() const
{
    auto& first = *chains.front();
    for (int i = 0; i < first.numProcessors(); ++i)
        if (first.processor(i)->getClass() == Processor::PortamentoClass)
            return static_cast<Processor::Portamento*>(first.processor(i));
    return nullptr;
}

bool Synth::renderVoices(int startSample, int length) noexcept
{
    if (insertBuffers.empty())
        return false;
    // The read-ahead threads the voices asked for frames, woken once the block is done.
    Ahead_v2::Thread* threads[4] = {};
    int threadCount = 0;
    auto noteThread = [&](Voice* v) {
        if (auto* t = v->readAheadThread();
            t != nullptr && std::find(threads, threads + threadCount, t) == threads + threadCount)
        {
            if (threadCount == 4)
                threads[--threadCount]->wakeIfRequested();
            threads[threadCount++] = t;
        }
    };
    // A view of channels 0 and 1 of the voice's insert buffer: refers to the buffer's own
    // arrays, allocates nothing.
    auto viewFor = [&](const Voice* v) {
        const auto i =
            v->note >= 0 && v->note < static_cast<int>(insertBuffers.size()) ? static_cast<size_t>(v->note) : 0;
        auto& target = *insertBuffers[i];
        return juce::AudioBuffer<float>(target.getArrayOfWritePointers(), 2, target.getNumSamples());
    };
    auto renderOne = [&](Voice* v) {
        noteThread(v);
        auto view = viewFor(v);
        v->renderNextBlock(view, startSample, length);
    };
    // Voices of one chain go in fours (what is left of a run of them in a pair, then
    // alone), so the chain's filters run several voices side by side.
    Voice* group[4] = {};
    int grouped = 0;
    auto flush = [&] {
        int g = 0;
        if (grouped == 4)
        {
            juce::AudioBuffer<float> views[4];
            for (int k = 0; k < 4; ++k)
            {
                noteThread(group[k]);
                views[k] = viewFor(group[k]);
            }
            Voice::renderQuad(group, { &views[0], &views[1], &views[2], &views[3] }, startSample, length);
            g = 4;
        }
        for (; g + 2 <= grouped; g += 2)
        {
            noteThread(group[g]);
            noteThread(group[g + 1]);
            auto viewA = viewFor(group[g]);
            auto viewB = viewFor(group[g + 1]);
            Voice::renderPair(*group[g], viewA, *group[g + 1], viewB, startSample, length);
        }
        if (g < grouped)
            renderOne(group[g]);
        grouped = 0;
    };
    // The sounding voices, in the order of their places, from the record of sounding
    // places: a layer that holds many voices and plays few (or none) reads only those.
    // A word is read before its voices render, which may free them.
    bool rendered = false;
    for (size_t word = 0; word < m_soundingPlaces.size(); ++word)
    {
        for (auto bits = m_soundingPlaces[word]; bits != 0; bits &= bits - 1)
        {
            auto const place = static_cast<int>(word * 64) + std::countr_zero(bits);
            if (place >= voices.size())
                break;
            auto* v = voices.getUnchecked(place);
            if (v->note == -1)
                continue;
            rendered = true;
            if (grouped > 0 && group[0]->chain != v->chain)
                flush();
            group[grouped++] = v;
            if (grouped == 4)
                flush();
        }
    }
    flush();
    for (int t = 0; t < threadCount; ++t)
        threads[t]->wakeIfRequested();
    return rendered;
}

void Synth::postProcess(juce::AudioBuffer<float>& output)
{
    if (recorder != nullptr)
    {
        auto& block = recorder->buffer;
        {
            const juce::ScopedLock hold(recorder->lock);
            if (block.getNumSamples() >= 1 && recorder->activeWriter != nullptr)
                recorder->activeWriter->write(block.getArrayOfReadPointers(), block.getNumSamples());
        }
        recorder->frames.fetch_add(block.getNumSamples(), std::memory_order_relaxed);
    }

    for (size_t i = 0; i < insertBuffers.size() && i < inserts.size(); ++i)
    {
        auto& b = *insertBuffers[i];
        // A buffer no voice played into, through a chain that adds nothing to silence,
        // stays clear: it adds nothing, and the next block's clear costs nothing. (A
        // per-note layer has 128 of them; processing marked each one written, so every
        // block cleared, processed and added all 128.)
        if (b.hasBeenCleared() && inserts[i]->leavesSilenceAlone())
            continue;
        if (!inserts[i]->process(nullptr, b, b.getNumSamples()))
            continue;
        if (output.getNumSamples() < 1 || b.hasBeenCleared())
            continue;
        const int n = std::min(output.getNumSamples(), b.getNumSamples());
        for (int c = 0; c < std::min(output.getNumChannels(), b.getNumChannels()); ++c)
            output.addFrom(c, 0, b, c, 0, n); // copies into a clear output
    }
}

void Synth::write(juce::OutputStream& s) const
{
    Entity::write(s);
    payload::writeI32(s, polyphony());
    payload::writeF32(s, bendDown);
    payload::writeF32(s, bendUp);
    payload::writeU32(s, sounds.selection);
    payload::writeU32(s, static_cast<std::uint32_t>(linkedLayers.size()));
    for (int position : linkedLayers)
        payload::writeI32(s, position);
}

void Synth::read(juce::InputStream& s, int version)
{
    Entity::read(s, version);
    setPolyphony(nullptr, payload::readI32(s));
    bendDown = payload::readF32(s);
    bendUp = payload::readF32(s);
    if (version >= 4)
        sounds.selection = payload::readU32(s);
    if (version >= 9)
    {
        const auto count = payload::readU32(s);
        // A damaged count ends with the stream, not after four billion reads.
        for (std::uint32_t i = 0; i < count && !s.isExhausted(); ++i)
            linkedLayers.push_back(payload::readI32(s));
    }
}
} // namespace ombrix
