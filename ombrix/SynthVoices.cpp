// Voice allocation and stealing of the layer.
#include "ombrix/Sound.h"
#include "ombrix/Synth.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ombrix
{
int Synth::channelOf(const juce::MidiMessage& m) noexcept
{
    const int status = m.getRawDataSize() > 0 ? m.getRawData()[0] : 0;
    return status < 0xF0 ? (status & 0x0F) + 1 : 0;
}

float Synth::wheelRatioFor(int channel) const noexcept
{
    const int w = channel >= 0 && channel < static_cast<int>(pitchWheelValues.size())
                      ? pitchWheelValues[static_cast<size_t>(channel)]
                      : 8192;
    const float bend = static_cast<float>(w - 8192) / 8192.0f;
    const float range = bend < 0.0f ? std::abs(bendDown) : bendUp;
    return std::pow(2.0f, bend * range / 12.0f);
}

void Synth::voiceStarted(int place) noexcept
{
    const auto word = static_cast<size_t>(place) / 64;
    if (place >= 0 && word < m_soundingPlaces.size())
        m_soundingPlaces[word] |= std::uint64_t(1) << (place % 64);
}

void Synth::voiceFreed(int place) noexcept
{
    const auto word = static_cast<size_t>(place) / 64;
    if (place >= 0 && word < m_soundingPlaces.size())
        m_soundingPlaces[word] &= ~(std::uint64_t(1) << (place % 64));
}

Voice* Synth::findFreeVoice(int note)
{
    const int active = polyphony();
    if (active < 1)
        return voices.isEmpty() ? nullptr : voices.getFirst();
    // The first place of the active region without a note, from the record; the voice
    // there confirms it. Should the record disagree (a note set from outside), every
    // voice is asked, as the record would have answered.
    int place = active;
    for (size_t word = 0; word < m_soundingPlaces.size() && static_cast<int>(word * 64) < active; ++word)
        if (const std::uint64_t free = ~m_soundingPlaces[word]; free != 0)
        {
            place = std::min(active, static_cast<int>(word * 64) + std::countr_zero(free));
            break;
        }
    if (place < active)
    {
        if (voices[place]->note < 0)
            return voices[place];
        for (int i = 0; i < active; ++i)
            if (voices[i]->note < 0)
                return voices[i];
    }

    auto* victim = victimFor(note);
    const int spareAt = active + spareIndex;
    spareIndex = (spareIndex + 1) % kReserveVoices;
    auto* spare = voices[spareAt];
    victim->fadeOut();
    const int victimAt = victim->index;
    std::swap(victim->index, spare->index);
    voices.swap(victimAt, spareAt);
    // The record follows the voices to their new places.
    const bool spareSounds = spare->note >= 0;
    voiceStarted(spareAt); // the victim fades out there
    if (spareSounds)
        voiceStarted(victimAt);
    else
        voiceFreed(victimAt);
    return spare;
}

Voice* Synth::victimFor(int note) const noexcept
{
    // Stealing order: oldest first (the lowest note-on stamp; of equal stamps the first
    // place), sparing the lowest and the highest held notes: the first voice in that
    // order that plays the very note, else that is released, else whose key is up, else
    // any; the spared top (else low) when every voice is spared. Two passes over the
    // voices, no sorting: the second finds the oldest voice of each rule at once.
    const int active = polyphony();
    Voice* low = nullptr;
    Voice* top = nullptr;
    for (int i = 0; i < active; ++i)
    {
        auto* v = voices[i];
        if (v->isReleased())
            continue;
        if (low == nullptr || v->note < low->note)
            low = v;
        if (top == nullptr || v->note > top->note)
            top = v;
    }
    if (top == low)
        top = nullptr;

    Voice* oldest[4] = {};
    auto older = [](const Voice* a, const Voice* than) {
        return than == nullptr || a->noteOnStamp < than->noteOnStamp;
    };
    for (int i = 0; i < active; ++i)
    {
        auto* v = voices[i];
        if (v->note == note && older(v, oldest[0]))
            oldest[0] = v;
        if (v == low || v == top)
            continue;
        if (v->isReleased() && older(v, oldest[1]))
            oldest[1] = v;
        if (!v->keyDown && older(v, oldest[2]))
            oldest[2] = v;
        if (older(v, oldest[3]))
            oldest[3] = v;
    }
    for (auto* v : oldest)
        if (v != nullptr)
            return v;
    return top != nullptr ? top : low;
}

void Synth::startVoice(Voice* voice, std::shared_ptr<Sound> sound, const juce::MidiMessage& m)
{
    if (voice == nullptr || sound == nullptr)
        return;
    if (voice->sound != nullptr || voice->subscriber != nullptr)
        voice->free();

    voice->note = m.getNoteNumber();
    voiceStarted(voice->index);
    voice->channel = channelOf(m);
    voice->noteOnStamp = ++noteOnCounter;
    voice->sound = sound;
    voice->keyDown = true;
    voice->sostenutoPedalDown = false;
    voice->sustainPedalDown =
        voice->channel >= 0 && voice->channel < 64 && ((sustainPedalsDown >> voice->channel) & 1u) != 0;
    voice->baseRatio =
        intValue(PitchTracking) != 0 ? static_cast<double>(sound->pitchRatio(voice->note, voice->sampleRate)) : 1.0;
    voice->wheelRatio = wheelRatioFor(voice->channel);
    voice->position = sound->region()->start;
    sound->init(m);
    if (sound->chain != nullptr)
        voice->soundSubscriber = sound->chain->noteOn(m);
    voice->chain = chainFor(voice->note);
    voice->subscriber = voice->chain->noteOn(m);
    voice->state = 0;
    voice->left.reset();
    voice->right.reset();
    voice->fadeRemaining.reset();
    voice->fadeGain = 1.0f;
    if (voice->streaming)
        voice->start(voice->sound, voice->position);
}
} // namespace ombrix
