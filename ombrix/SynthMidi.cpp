// The layer's MIDI handling and its glides.
#include "ombrix/Sound.h"
#include "ombrix/Synth.h"

#include <algorithm>
#include <cmath>

namespace ombrix
{
namespace
{
using Portamento = Processor::Portamento;

// Bits 0 to 16, one for each value channelOf can return, so ANDing with the complement clears the
// pedal state of every channel at once.
constexpr std::uint64_t kAllChannels = (std::uint64_t(1) << Synth::kMidiChannels) - 1;

// Channel 0 is written as channel 1, since the status byte can only hold 1 to 16. The note wraps
// through its low seven bits, while the velocity is clamped.
juce::MidiMessage noteOnAt(int channel, int note, int velocity)
{
    const auto status = static_cast<juce::uint8>(0x90 | (channel >= 1 ? channel - 1 : 0));
    return juce::MidiMessage(status, note & 0x7F, std::clamp(velocity, 0, 127));
}

/** Points a voice's context at the glide from fromNote to toNote; the voice plays
    `played` (the offset brings it onto the glide's start). */
void aimGlide(Portamento::Cxt& c, int fromNote, int toNote, int played, bool onNewVoice, float targetLevel)
{
    c.active = true;
    c.fromNote = fromNote;
    c.toNote = toNote;
    c.onNewVoice = onNewVoice;
    c.pending = true;
    c.targetLevel = targetLevel;
    // Example: a glide from 60 on a voice playing 64 gives (60 - 64) / 12 = -0.333 octaves, which
    // lowers that voice to the glide's start. Equal notes need no offset.
    c.offsetOctaves = fromNote != played ? (fromNote - played) / 12.0 : 0.0;
}

/** A glide in progress at `current` semitones goes on from there. */
void continueGlide(Portamento::Cxt& c, int toNote, double current)
{
    c.gliding = true;
    c.referenceNote = toNote;
    // The position is the distance from the new target in octaves: at semitone 64 with target 60
    // it is 4 / 12 = 0.333. portamentoStart turns it back with referenceNote + 12 * position.
    c.position = static_cast<float>((current - toNote) / 12.0);
}

// Clears what an earlier note may have left in the voice's context. Callers run it before aimGlide
// and continueGlide, because those set only some of the fields and a stale frozen or skipped would
// keep the voice out of later glides.
void resetGlide(Portamento::Cxt* c)
{
    if (c == nullptr)
        return;
    c->frozen = false;
    c->active = false;
    c->gliding = false;
    c->skipped = false;
    c->fading = false;
    c->level = 1.0f;
    c->endOctaves = 0.0;
    c->offsetOctaves = 0.0;
}
} // namespace

// ---------------------------------------------------------------------------------
// Dispatch

void Synth::handleMidiEvent(const juce::MidiMessage& m) noexcept
{
    if (m.getRawDataSize() < 1)
        return;
    const auto* d = m.getRawData();
    const int kind = d[0] & 0xF0;
    const int c = channelOf(m);
    const int data1 = m.getRawDataSize() > 1 ? d[1] : 0;
    const int data2 = m.getRawDataSize() > 2 ? d[2] : 0;
    // Past this point c is 1 to 16, so it is a valid index into pitchWheelValues and a valid bit
    // of sustainPedalsDown.
    if (d[0] >= 0xF0)
        return; // system messages
    // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the next branch.
    if (kind == 0x90 && data2 != 0)
        noteOn(m);
    else if (kind == 0x80 || kind == 0x90)
        noteOff(m);
    else if (kind == 0xB0 && data1 == 64)
        sustainPedal(c, data2);
    else if (kind == 0xB0 && data1 == 120)
    {
        for (auto* v : voices)
            if (v->note >= 0 && v->channel == c)
                v->fadeOut();
        sustainPedalsDown &= ~kAllChannels;
        clearKeyTable();
    }
    else if (kind == 0xA0 || kind == 0xD0)
    {
        for (auto* v : voices)
            if (v->sound != nullptr && v->chain != nullptr)
                v->chain->midiMessage(v->subscriber, m);
    }
    else if (kind == 0xE0)
    {
        // The wheel is a 14-bit value with the low seven bits first: data bytes 0 and 64 give 64 *
        // 128 = 8192, the centre.
        const int w = data1 | (data2 << 7);
        pitchWheelValues[static_cast<size_t>(c)] = w;
        handlePitchWheel(c, w);
    }
}

// Note-ons and note-offs both pass through here, so a release finds the voice its key started as
// long as the transposition stays the same in between. Clamping can bring several keys onto one
// note: with +24, keys 103 and up all become 127.
juce::MidiMessage Synth::transport(const juce::MidiMessage& m) const
{
    const int t = intValue(Transposition);
    if (t == 0)
        return m;
    const int note = std::clamp(m.getNoteNumber() + t, 0, 127);
    const int c = std::max(channelOf(m), 1);
    // isNoteOn is false for velocity 0, so such a message leaves here as a real note-off.
    if (m.isNoteOn())
        return juce::MidiMessage::noteOn(c, note, static_cast<juce::uint8>(std::min<int>(m.getVelocity(), 127)));
    return juce::MidiMessage::noteOff(c, note, static_cast<juce::uint8>(0));
}

void Synth::handlePitchWheel(int channel, int wheelValue)
{
    // Runs from -1 at wheel 0 through 0 at 8192 to just under 1 at 16383. With bendUp at 2, wheel
    // 12288 gives 0.5 * 2 / 12 octaves, a ratio of about 1.059, which is one semitone.
    const float bend = static_cast<float>(wheelValue - 8192) / 8192.0f;
    // The absolute value makes the sign stored in bendDown irrelevant: the direction comes from
    // bend alone.
    const float range = bend < 0.0f ? std::abs(bendDown) : bendUp;
    const float ratio = std::pow(2.0f, bend * range / 12.0f);
    for (auto* v : voices)
        if (channel < 1 || v->channel == channel)
            v->wheelRatio = ratio;
}

void Synth::allNotesOff(int, Voice::Off mode)
{
    for (auto* v : voices)
        if (v->note >= 0)
            v->stopNote(mode);
    sustainPedalsDown &= ~kAllChannels;
    clearKeyTable();
}

// ---------------------------------------------------------------------------------
// Notes

void Synth::noteOn(const juce::MidiMessage& m)
{
    const auto tm = transport(m);
    // An active portamento takes the note over completely, so exclusive groups, Retrigger and
    // PolyMode below have no part in it.
    if (auto* p = portamento(); p != nullptr && !p->isBypassed())
    {
        portamentoNoteOnRule(*p, tm);
        return;
    }
    const int n = tm.getNoteNumber();
    const int c = channelOf(tm);
    // Looked up before any voice is stopped, so a note that no sound answers leaves the sounding
    // voices as they are.
    auto sound = sounds.find(n, tm.getVelocity());
    if (sound == nullptr)
        return;

    // For a note in a group only the group's other notes on the same channel are faded. Retrigger
    // is not consulted then, so earlier voices of the same note play on.
    if (const auto* group = exclusiveGroups.groupOf(n))
    {
        for (auto* v : voices)
            if (v->note >= 0 && v->note != n && v->channel == c
                && std::find(group->notes.begin(), group->notes.end(), v->note) != group->notes.end())
                v->fadeOut();
    }
    else if (const int retrigger = chainFor(n)->intValue(Chain::Retrigger); retrigger != 0)
    {
        const auto mode = retrigger == 1 ? Voice::Release : retrigger == 2 ? Voice::Fade : Voice::Kill;
        for (auto* v : voices)
            if (v->note == n && v->channel == c)
                v->stopNote(mode);
    }

    // Done before startVoice, so the voice of the new note cannot be the one faded.
    if (intValue(PolyMode) == 1)
        for (auto* v : voices)
            if (v->note != -1)
            {
                v->fadeOut();
                break;
            }

    startVoice(findFreeVoice(n), std::move(sound), tm);
}

void Synth::noteOff(const juce::MidiMessage& m)
{
    const auto tm = transport(m);
    if (auto* p = portamento(); p != nullptr && !p->isBypassed())
    {
        portamentoNoteOffRule(*p, tm);
        return;
    }
    const int n = tm.getNoteNumber();
    const int c = channelOf(tm);
    for (auto* v : voices)
    {
        // keyDown is false once a voice has had its release, so a second note-off does not stop it
        // again.
        if (v->note != n || v->channel != c || !v->keyDown || v->sound == nullptr)
            continue;
        // Cleared even when a pedal keeps the voice sounding: sustainPedal looks for exactly this
        // state when the pedal comes up.
        v->keyDown = false;
        if (!v->sustainPedalDown && !v->sostenutoPedalDown)
            v->stopNote(Voice::Release);
    }
}

void Synth::sustainPedal(int c, int value)
{
    if (value >= 64)
    {
        // Only the press is neglected. A release still goes through, so voices held before the
        // parameter was switched on can end.
        if (intValue(NeglectSustain) != 0)
            return;
        sustainPedalsDown |= std::uint64_t(1) << c;
        // Only voices whose key is still down are caught; one already released goes on with its
        // release.
        for (auto* v : voices)
            if (v->channel == c && v->keyDown)
                v->sustainPedalDown = true;
        return;
    }
    for (auto* v : voices)
    {
        if (v->channel != c)
            continue;
        // Only the voices the pedal held: a voice already releasing or fading keeps
        // its course instead of starting its fade again from full level.
        const bool held = v->sustainPedalDown;
        v->sustainPedalDown = false;
        if (held && v->note >= 0 && !v->keyDown && !v->sostenutoPedalDown)
            v->stopNote(Voice::Release);
    }
    sustainPedalsDown &= ~(std::uint64_t(1) << c);
}

// ---------------------------------------------------------------------------------
// Glides

void Synth::clearKeyTable()
{
    if (auto* p = portamento())
        p->notes.fill({});
}

void Synth::recordKey(Portamento& p, int note, int velocity)
{
    auto& entry = p.notes[static_cast<size_t>(std::clamp(note, 0, 127))];
    entry.note = note;
    entry.velocity = velocity;
    entry.held = true;
    // The rising order lets portamentoNoteOffRule find the most recent key still held. Slot 128
    // keeps a copy of the last key, the start of the next glide.
    entry.order = p.noteCounter++;
    p.notes[128] = entry;
    ++p.heldCount;
}

Portamento::Cxt* Synth::glideContext(Portamento& p, Voice* v) const
{
    // Only the portamento's own chain holds its contexts (a per-note layer's other
    // chains hold other entities at that slot).
    if (v == nullptr || v->subscriber == nullptr || v->chain != p.chain())
        return nullptr;
    return contextOf<Portamento::Cxt>(v->subscriber, p.index);
}

void Synth::releaseGlides(Portamento& p)
{
    for (auto* v : voices)
    {
        if (v->note < 0)
            continue;
        auto* c = glideContext(p, v);
        // A frozen voice has had its release already, and stopping it again would restart it. A
        // voice without a context cannot be marked, so it is stopped on each call.
        if (c != nullptr && c->frozen)
            continue;
        if (c != nullptr)
            c->frozen = true;
        v->stopNote(Voice::Release);
    }
}

void Synth::portamentoNoteOn(const juce::MidiMessage& m)
{
    if (auto sound = sounds.find(m.getNoteNumber(), m.getVelocity()))
    {
        auto* v = findFreeVoice(m.getNoteNumber());
        startVoice(v, std::move(sound), m);
        if (auto* p = portamento())
            resetGlide(glideContext(*p, v));
    }
    // Recorded even when no sound answered, so the next key can still glide from this one.
    if (auto* p = portamento())
        recordKey(*p, m.getNoteNumber(), m.isNoteOnOrOff() ? m.getVelocity() : 0);
}

void Synth::portamentoNoteOnRule(Portamento& p, const juce::MidiMessage& tm)
{
    const auto& last = p.notes[128];
    if (last.velocity < 1)
    {
        portamentoNoteOn(tm);
        return;
    }
    auto target = tm;
    // Mode 0 glides from the last key even after its release, because slot 128 outlives it; only a
    // repeat of the same note starts plainly. The other mode glides only while a key is held.
    if (p.intValue(Portamento::PortamentoMode) == 0)
    {
        if (last.note == tm.getNoteNumber())
        {
            portamentoNoteOn(tm);
            return;
        }
    }
    else
    {
        if (p.heldCount == 0)
        {
            portamentoNoteOn(tm);
            return;
        }
        if (p.intValue(Portamento::VelocityMode) == 0)
        {
            p.notes[static_cast<size_t>(tm.getNoteNumber())].secondVelocity = tm.getVelocity();
            if (last.velocity >= 1)
            {
                const auto v = juce::MidiMessage::floatValueToMidiByte(static_cast<float>(last.velocity) / 127.0f);
                // The new note takes over the last key's velocity, and recordKey stores that one
                // in turn. Connected keys struck at 100, 60 and 80 thus all play at 100.
                target = noteOnAt(channelOf(tm), tm.getNoteNumber(), v);
            }
        }
    }
    // Built before recordKey, which overwrites slot 128 and with it what last refers to.
    const auto from = noteOnAt(channelOf(target), last.note, target.getVelocity());
    portamentoStart(&p, from, target, true);
    recordKey(p, target.getNoteNumber(), target.getVelocity());
}

void Synth::portamentoNoteOffRule(Portamento& p, const juce::MidiMessage& tm)
{
    const int k = tm.getNoteNumber();
    auto& last = p.notes[128];
    int best = -1;
    for (int i = 0; i < 128; ++i)
    {
        const auto& e = p.notes[static_cast<size_t>(i)];
        if (i == k || e.velocity == 0)
            continue;
        if (best < 0 || e.order > p.notes[static_cast<size_t>(best)].order)
            best = i;
    }
    // The newest key is still held, so an older one is being released and there is nothing to
    // glide back to. Example: with 60 then 64 held, releasing 64 glides back to 60, but releasing
    // 60 ends here with best at -1.
    if (best >= 0 && p.notes[static_cast<size_t>(best)].note == last.note)
        best = -1;

    const int c = channelOf(tm);
    if (last.velocity >= 1 && last.note == k)
    {
        if (best >= 0)
        {
            const auto from = noteOnAt(c, k, last.velocity);
            const auto to = noteOnAt(c, p.notes[static_cast<size_t>(best)].note, last.velocity);
            portamentoStart(&p, from, to, false);
        }
        else
        {
            releaseGlides(p);
        }
    }
    else if (last.velocity >= 1)
    {
        // The newest key sounds on. Only voices that a too wide interval left out of the glides
        // still belong to the released key, so only they stop.
        for (auto* v : voices)
            if (v->note == k)
                if (auto* gc = glideContext(p, v); gc != nullptr && gc->skipped)
                    v->stopNote(Voice::Release);
    }
    else
    {
        releaseGlides(p);
    }

    p.notes[static_cast<size_t>(k)] = {};
    // The key glided back to becomes the last key. With no such key slot 128 stays as it is, which
    // mode 0 relies on for its next glide.
    if (best >= 0)
        last = p.notes[static_cast<size_t>(best)];
    // Held at 0, since a note-off may arrive for a key that was never recorded, such as one
    // pressed while the portamento was bypassed.
    p.heldCount = std::max(0, p.heldCount - 1);
}

void Synth::portamentoStart(Portamento* p, const juce::MidiMessage& from, const juce::MidiMessage& to, bool isNoteOn)
{
    if (p == nullptr)
        return;
    const int trigger = p->intValue(Portamento::TriggerMode);
    const int fromNote = from.getNoteNumber();
    const int toNote = to.getNoteNumber();
    auto soundT = sounds.find(toNote, to.getVelocity());
    // Without a sound for the target nothing has been touched yet, and the sounding voices go on.
    if (soundT == nullptr)
        return;

    const int limit = juce::roundToInt(p->floatValue(Portamento::StLimit));
    // A limit of 0 means none. With 12, a step from 60 to 72 glides and one from 60 to 73 does
    // not.
    if (limit > 0 && std::abs(toNote - fromNote) > limit)
    {
        // The old voices are released or marked before the new one starts, so neither step can
        // reach the new voice. Skipped voices sound on beside it until their own key is released.
        if (p->intValue(Portamento::Poly) == 1)
            releaseGlides(*p);
        else if (isNoteOn)
            for (auto* v : voices)
                if (v->note >= 0)
                    if (auto* c = glideContext(*p, v))
                        c->skipped = true;
        if (isNoteOn)
        {
            auto* v = findFreeVoice(toNote);
            startVoice(v, std::move(soundT), to);
            resetGlide(glideContext(*p, v));
            return;
        }
        for (auto* v : voices)
        {
            if (v->note != fromNote)
                continue;
            auto* c = glideContext(*p, v);
            if (c != nullptr && c->frozen)
                continue;
            if (c != nullptr)
                c->frozen = true;
            v->stopNote(Voice::Release);
        }
        return;
    }

    // Take over the sounding voices.
    bool continued = false;
    double current = 0.0; // the pitch of a glide in progress, in semitones
    bool taken = false;
    std::int64_t reference = 0;
    bool repitched = false;
    for (auto* v : voices)
    {
        if (v->note < 0)
            continue;
        auto* c = glideContext(*p, v);
        if (c != nullptr && (c->skipped || c->frozen))
            continue;
        if (!continued && c != nullptr && c->gliding)
        {
            continued = true;
            // Only the first gliding voice found sets the pitch. With reference note 67 and
            // position -0.25 it is 67 - 3 = 64, so a new glide goes on from there without a jump.
            current = c->referenceNote + 12.0 * static_cast<double>(c->position);
        }
        if (!taken)
        {
            // The first voice taken over gives its position in the sample, which is handed to the
            // new voice below.
            reference = v->position;
            taken = true;
        }
        if (trigger == 1 && c != nullptr)
        {
            // The voice keeps its own sample, glides to the target and fades out.
            aimGlide(*c, fromNote, toNote, v->note, false, 0.0f);
            repitched = true;
        }
        else if (trigger != 1)
        {
            if (c != nullptr)
                c->frozen = true;
            v->stopNote(Voice::Release);
        }
    }

    if (repitched)
    {
        auto* v = findFreeVoice(toNote);
        startVoice(v, std::move(soundT), to);
        v->setPortamentoRefIndex(p, reference);
        // The target's sample glides from the start and fades in.
        auto* c = glideContext(*p, v);
        resetGlide(c);
        if (c == nullptr)
            return;
        // Passing fromNote as the played note leaves the offset at 0.
        aimGlide(*c, fromNote, toNote, fromNote, true, 1.0f);
        if (continued)
        {
            continueGlide(*c, toNote, current);
            // resetGlide set the level to 1; a glide taken over in progress has to fade in from
            // silence.
            c->level = 0.0f;
        }
        return;
    }

    auto soundF = sounds.find(fromNote, from.getVelocity());
    if (soundF == nullptr)
        return;
    auto* v = findFreeVoice(fromNote);
    // The voice is bound to the target's note-on although it plays the start's sound, so it
    // belongs to the key now held.
    startVoice(v, std::move(soundF), to);
    if (taken)
        v->setPortamentoRefIndex(p, reference);
    // The start's sample plays the target note and glides at full level.
    auto* c = glideContext(*p, v);
    resetGlide(c);
    if (c == nullptr)
        return;
    // Here the played note is the target: a glide from 60 to 67 gives an offset of -7 / 12 =
    // -0.583 octaves, which puts the voice at 60 to begin with.
    aimGlide(*c, fromNote, toNote, toNote, false, 1.0f);
    if (continued)
        continueGlide(*c, toNote, current);
}
} // namespace ombrix
