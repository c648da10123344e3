// Voice allocation and stealing of the layer.
#include "ombrix/Sound.h"
#include "ombrix/Synth.h"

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

Voice* Synth::findFreeVoice(int note)
{
    const int active = polyphony();
    if (active < 1)
        return voices.isEmpty() ? nullptr : voices.getFirst();
    for (int i = 0; i < active; ++i)
        if (voices[i]->note < 0)
            return voices[i];

    // Stealing order: oldest first, sparing the lowest and the highest held notes.
    usableVoices.clearQuick(); // keeps its storage: a steal allocates nothing
    Voice* low = nullptr;
    Voice* top = nullptr;
    for (int i = 0; i < active; ++i)
    {
        auto* v = voices[i];
        int at = usableVoices.size();
        while (at > 0 && usableVoices.getUnchecked(at - 1)->noteOnStamp > v->noteOnStamp)
            --at;
        usableVoices.insert(at, v);
        if (v->isReleased())
            continue;
        if (low == nullptr || v->note < low->note)
            low = v;
        if (top == nullptr || v->note > top->note)
            top = v;
    }
    if (top == low)
        top = nullptr;

    auto spared = [&](const Voice* v) { return v == low || v == top; };
    Voice* victim = nullptr;
    auto pick = [&](auto&& rule) {
        if (victim == nullptr)
            for (auto* v : usableVoices)
                if (rule(v))
                {
                    victim = v;
                    return;
                }
    };
    pick([&](const Voice* v) { return v->note == note; });
    pick([&](const Voice* v) { return !spared(v) && v->isReleased(); });
    pick([&](const Voice* v) { return !spared(v) && !v->keyDown; });
    pick([&](const Voice* v) { return !spared(v); });
    if (victim == nullptr)
        victim = top != nullptr ? top : low;

    const int spareAt = active + spareIndex;
    spareIndex = (spareIndex + 1) % kReserveVoices;
    auto* spare = voices[spareAt];
    victim->fadeOut();
    const int victimAt = victim->index;
    std::swap(victim->index, spare->index);
    voices.swap(victimAt, spareAt);
    return spare;
}

void Synth::startVoice(Voice* voice, std::shared_ptr<Sound> sound, const juce::MidiMessage& m)
{
    if (voice == nullptr || sound == nullptr)
        return;
    if (voice->sound != nullptr || voice->subscriber != nullptr)
        voice->free();

    voice->note = m.getNoteNumber();
    voice->channel = channelOf(m);
    voice->noteOnStamp = ++noteOnCounter;
    voice->sound = sound;
    voice->keyDown = true;
    voice->sostenutoPedalDown = false;
    voice->sustainPedalDown = voice->channel >= 0 && voice->channel < 64 && ((sustainPedalsDown >> voice->channel) & 1u) != 0;
    voice->baseRatio = intValue(PitchTracking) != 0
                           ? static_cast<double>(sound->pitchRatio(voice->note, voice->sampleRate))
                           : 1.0;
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
