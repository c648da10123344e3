/*
 * Feeds MIDI events to a Synth and checks which voice each one takes, releases, fades or cuts, and
 * what the layer then renders and stores. Most tests go through LayerRig, whose block call handles
 * a list of timed events and renders one block, and read the voices' state between blocks. The
 * voices array has an active region as long as the polyphony and a reserve behind it, where stolen
 * voices fade out. Two tests hold the layer against a second implementation: a plain model of the
 * stealing order, and a loop that renders voice by voice.
 */
#include "ombrix/Synth.h"

#include "ombrix/OfflineRender.h"
#include "ombrix/modulator/AHDSR.h"
#include "ombrix/modulator/Velocity.h"
#include "ombrix/processor/AMP.h"
#include "ombrix/processor/Delay.h"
#include "ombrix/processor/StateVariable.h"
#include "support/ombrix/LayerKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

namespace
{
using ombrix::Synth;
using ombrix::Voice;
using testing_support::LayerRig;
using testing_support::off;
using testing_support::on;

juce::MidiMessage controller(int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent(channel, number, value);
}

/*  A layer of polyphony 4 (unless a test says otherwise) with one sound on every key
    and velocity: a mono file of 0.5 everywhere, 2 s at 48 kHz. */
class LayerFixture : public ::testing::Test
{
protected:
    // The file is written once and shared by the suite's tests, which only read it. Deleting the
    // TemporaryFile object also removes the file from disk.
    static void SetUpTestSuite()
    {
        s_file = new juce::TemporaryFile(".wav");
        testing_support::writeFloatWav(s_file->getFile(), 48000.0, { std::vector<float>(96000, 0.5f) });
    }
    static void TearDownTestSuite() { delete s_file; }

    // Replaces the whole rig, so voice pointers taken before a second call are no longer valid.
    // With a negative envelopeRelease no envelope exists, and a released voice goes straight into
    // the short fade.
    void build(int polyphony = 4, double sampleRate = 48000.0, int blockSize = 512, float envelopeRelease = -1.0f)
    {
        rig = std::make_unique<LayerRig>(polyphony);
        if (envelopeRelease >= 0.0f)
        {
            // An AMP whose gain follows an envelope: a released voice sounds on.
            auto* amp = new ombrix::Processor::AMP();
            auto* envelope = new ombrix::Modulator::AHDSR(amp, amp->floatParameter(ombrix::Processor::AMP::Gain));
            envelope->setValueOf(ombrix::Modulator::AHDSR::Release, envelopeRelease, juce::dontSendNotification);
            amp->addModulator(envelope);
            // The processor joins the chain before prepare, so it is prepared together with the
            // rest of the layer.
            rig->layer.chains[0]->addProcessor(amp);
        }
        rig->prepare(sampleRate, blockSize);
        rig->addMap({ rig->makeSound(s_file->getFile()) });
    }

    void SetUp() override { build(); }

    Synth& layer() { return rig->layer; }

    std::vector<int> notes() const
    {
        std::vector<int> n;
        for (auto* v : rig->sounding())
            n.push_back(v->note);
        return n;
    }

    static inline juce::TemporaryFile* s_file = nullptr;
    std::unique_ptr<LayerRig> rig;
};

// ---------------------------------------------------------------------------------
// Stealing

TEST_F(LayerFixture, StealsTheOldestVoiceThatIsNeitherLowestNorHighest)
{
    // One note per block gives the voices distinct ages. With 60 as the lowest and 65 as the
    // highest held note, 62 is the older of the two that remain.
    for (int n : { 60, 62, 64, 65 })
        rig->block({ { 0, on(n) } });
    auto* stolen = rig->voiceOf(62);
    // Remembered before the steal, which changes the voice's index.
    const int stolenAt = stolen->index;
    rig->block({ { 0, on(67) } });

    EXPECT_EQ(Voice::Fade, stolen->state);
    EXPECT_GE(stolen->index, layer().polyphony()) << "the victim fades in the reserve";
    // The steal swaps two voices between the active region and the reserve, and each index has to
    // match its new place in the array.
    EXPECT_EQ(stolen, layer().voices[stolen->index]);
    auto* fresh = layer().voices[stolenAt];
    EXPECT_EQ(67, fresh->note);
    EXPECT_EQ(stolenAt, fresh->index);

    // At 48 kHz the fade takes 239 samples, so it ends inside the 512 of the block with the steal,
    // and this block frees the voice.
    rig->block();
    EXPECT_EQ(nullptr, rig->voiceOf(62)) << "the fade ended within the block after the steal";
}

TEST_F(LayerFixture, StealingOrderTable)
{
    struct Case
    {
        const char* name;
        int polyphony;
        std::vector<juce::MidiMessage> before;
        int next;
        int stolen;
        float release = -1.0f;
    };
    // In the first case 64 is released before 62, yet 62 goes first: age counts from the note-on,
    // not from the release. The 5 s release keeps both sounding until then. With two voices both
    // are spared as lowest and highest, and the top one gives way. With one voice only the low one
    // is left to take.
    const std::vector<Case> cases {
        { "released voice goes first, oldest first",
          4,
          { on(60), on(62), on(64), on(65), off(64), off(62) },
          70,
          62,
          5.0f },
        { "re-striking steals that very note", 4, { on(60), on(62), on(64), on(65) }, 64, 64 },
        { "polyphony 1: low is taken", 1, { on(60) }, 62, 60 },
        { "polyphony 2: top is taken", 2, { on(60), on(64) }, 67, 64 },
    };
    for (const auto& c : cases)
    {
        build(c.polyphony, 48000.0, 512, c.release);
        for (const auto& m : c.before)
            rig->block({ { 0, m } });
        // Looked up before the next note-on, because in the re-strike case two voices have the
        // same note afterwards.
        auto* victim = rig->voiceOf(c.stolen);
        ASSERT_NE(nullptr, victim) << c.name;
        rig->block({ { 0, on(c.next) } });
        EXPECT_EQ(Voice::Fade, victim->state) << c.name;
        EXPECT_GE(victim->index, c.polyphony) << c.name;
    }
}

/*  The voice a note-on takes, named from the voices as they stand: the first place of
    the active region without a note; else, in order of note-on (of equal stamps the
    first place), the oldest voice of the very note, else the oldest released, else the
    oldest whose key is up, else the oldest, sparing the lowest and the highest held
    notes (the first place of each in array order); else the spared top, else low. */
struct Expected
{
    Voice* voice = nullptr;
    bool steals = false;
};

Expected expectedVoiceFor(Synth& layer, int note)
{
    const int active = layer.polyphony();
    for (int i = 0; i < active; ++i)
        if (layer.voices[i]->note < 0)
            return { layer.voices[i], false };
    std::vector<Voice*> order(layer.voices.begin(), layer.voices.begin() + active);
    // A stable sort keeps array order among equal stamps, which is the tie rule stated above.
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->noteOnStamp < b->noteOnStamp; });
    std::vector<Voice*> held;
    std::copy_if(layer.voices.begin(), layer.voices.begin() + active, std::back_inserter(held),
                 [](auto* v) { return !v->isReleased(); });
    auto byNote = [](auto* a, auto* b) { return a->note < b->note; };
    // Both searches return the first of equal elements, and held keeps array order, so the first
    // place wins among voices of the same note.
    Voice* low = held.empty() ? nullptr : *std::min_element(held.begin(), held.end(), byNote);
    Voice* top = held.empty() ? nullptr : *std::max_element(held.begin(), held.end(), byNote);
    // A single held voice counts as low only, so the last line can fall back to it.
    if (top == low)
        top = nullptr;
    auto spared = [&](const Voice* v) { return v == low || v == top; };
    const std::vector<std::function<bool(const Voice*)>> rules {
        [&](const Voice* v) { return v->note == note; },
        [&](const Voice* v) { return !spared(v) && v->isReleased(); },
        [&](const Voice* v) { return !spared(v) && !v->keyDown; },
        [&](const Voice* v) { return !spared(v); },
    };
    // The rules form the outer loop, so a younger voice that meets an earlier rule goes before an
    // older one that meets only a later rule.
    for (auto const& rule : rules)
        for (auto* v : order)
            if (rule(v))
                return { v, true };
    // Reached only when every active voice is spared, so there are at most two. If none were held,
    // the rule for released voices would have matched, so low is not null here.
    return { top != nullptr ? top : low, true };
}

TEST_F(LayerFixture, EveryNoteOnTakesTheVoiceTheStealingOrderNames)
{
    // Random notes, releases and pedal on polyphony 6 with short releases: voices end in
    // any order, steals move voices between the active region and the reserve, and
    // re-struck, released and pedalled notes meet every rule of the order.
    build(6, 48000.0, 64, 0.01f);
    // The fixed seed repeats the same sequence in each run, so the k in a failure message can be
    // reproduced.
    juce::Random random(7);
    std::vector<int> held;
    int frees = 0, steals = 0;
    for (int k = 0; k < 700; ++k)
    {
        // Out of ten, 0 to 3 start a note, 4 to 8 release one and 9 moves the pedal. A release
        // drawn while nothing is held does nothing but let a block pass.
        const int choice = random.nextInt(10);
        if (choice < 4)
        {
            // 24 keys, 48 to 71, on six voices make re-strikes of a sounding note frequent.
            const int note = 48 + random.nextInt(24);
            const auto expected = expectedVoiceFor(layer(), note);
            // The model and the place are read before the event, because a steal moves the
            // expected voice to another index.
            const int place = expected.voice->index;
            layer().handleMidiEvent(on(note));
            auto* taken = layer().voices[place];
            // The newest stamp has to be in the predicted place. This identifies the voice even
            // when another one plays the same note.
            ASSERT_EQ(layer().noteOnCounter, taken->noteOnStamp) << "note-on " << k << " took another voice";
            ASSERT_EQ(note, taken->note) << k;
            if (expected.steals)
            {
                // After a steal the predicted voice fades in the reserve while a different object
                // sits in its place. Without a steal the predicted object itself has started.
                EXPECT_EQ(Voice::Fade, expected.voice->state) << k;
                EXPECT_GE(expected.voice->index, layer().polyphony()) << k;
                ++steals;
            }
            else
            {
                EXPECT_EQ(expected.voice, taken) << k;
                ++frees;
            }
            held.push_back(note);
        }
        else if (choice < 9 && !held.empty())
        {
            // The same note can be in the list several times, and a random pick releases notes in
            // an order unrelated to their start.
            const auto at = static_cast<size_t>(random.nextInt(static_cast<int>(held.size())));
            layer().handleMidiEvent(off(held[at]));
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(at));
        }
        else if (choice == 9)
            layer().handleMidiEvent(controller(64, random.nextInt(4) == 0 ? 127 : 0));
        rig->block(); // voices whose release or fade ended are freed here
    }
    // Both branches have to be met often enough, or the run would prove little about one of them.
    EXPECT_GT(frees, 50);
    EXPECT_GT(steals, 50);

    // A voice handed out by a steal and never started (its caller found no sound) leaves
    // its place free: the next note takes it without stealing again.
    build(2);
    rig->block({ { 0, on(60) }, { 0, on(64) } });
    // Notes 60 and 64 are both spared, so the top one, 64, is stolen, and the voice handed out for
    // 67 stands in its place without a note.
    auto* handed = layer().findFreeVoice(67);
    ASSERT_LT(handed->note, 0);
    const int place = handed->index;
    const int spare = layer().spareIndex;
    layer().handleMidiEvent(on(69));
    EXPECT_EQ(handed, layer().voices[place]);
    EXPECT_EQ(69, handed->note);
    EXPECT_EQ(spare, layer().spareIndex) << "stole again";
}

TEST_F(LayerFixture, AReleasedVoiceSoundsThroughItsEnvelopeAndEndsWhenItIsIdle)
{
    build(4, 48000.0, 512, 0.1f);
    rig->block({ { 0, on(60) } });
    rig->block({ { 0, off(60) } });
    auto* v = rig->voiceOf(60);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(Voice::Release, v->state);
    // No fade is counting down: the end of this voice depends on its envelope alone.
    EXPECT_FALSE(v->fadeRemaining.has_value());
    int blocks = 1;
    // The limit of 40 blocks ends the loop if the voice is never freed, and the upper bound below
    // then fails.
    while (rig->voiceOf(60) != nullptr && blocks < 40)
    {
        EXPECT_GT(rig->out.getMagnitude(0, 0, 512), 0.0f) << "block " << blocks;
        rig->block();
        ++blocks;
    }
    // 0.1 s of release is about 9.4 blocks of 512 at 48 kHz.
    EXPECT_GE(blocks, 9);
    EXPECT_LE(blocks, 12);
}

TEST_F(LayerFixture, FadeLengthFollowsTheSampleRate)
{
    // Each count is the largest part of 5 ms used at that rate: 239 / 48000 is 4.98 ms, while 220
    // / 44100 and 479 / 96000 are both 4.99 ms.
    for (auto [rate, samples] : { std::pair { 48000.0, 239 }, std::pair { 44100.0, 220 }, std::pair { 96000.0, 479 } })
    {
        build(1, rate);
        rig->block({ { 0, on(60) } });
        auto* v = rig->voiceOf(60);
        v->stopNote(Voice::Fade);
        // The length is fixed by stopNote itself, before anything is rendered.
        EXPECT_EQ(samples, v->fadeRemaining.value_or(-1)) << rate;
        rig->block();
        const auto* l = rig->out.getReadPointer(0);
        // The fade fills samples 0 to samples - 1. Its last one is still above zero, and the rest
        // of the block is exact silence.
        EXPECT_GT(l[samples - 1], 0.0f) << rate;
        EXPECT_EQ(0.0f, l[samples]) << rate;
        EXPECT_EQ(0.0f, rig->out.getMagnitude(0, samples, 512 - samples)) << rate;
        rig->block();
        EXPECT_EQ(nullptr, rig->voiceOf(60)) << "freed at the start of the next block";
    }
}

TEST_F(LayerFixture, SeventeenStealsReuseTheFirstReserveVoice)
{
    build(1);
    rig->block({ { 0, on(40) } });
    std::vector<LayerRig::Event> burst;
    for (int i = 1; i <= 17; ++i)
        burst.push_back({ 0, on(40 + i) });
    // The events share sample 0, so no fade advances between the steals. Steal 1 puts note 40 into
    // reserve slot 0, steal 16 puts 55 into slot 15, and steal 17 wraps round and puts 56 into
    // slot 0. Left are 41 to 56 fading and 57 playing, 17 voices in all.
    rig->block(burst);
    // The 17th steal handed out reserve slot 0 again: the voice of note 40, still
    // fading there, was cut and rebound.
    EXPECT_EQ(nullptr, rig->voiceOf(40));
    EXPECT_EQ(1, layer().spareIndex);
    EXPECT_EQ(57, layer().voices[0]->note);
    EXPECT_EQ(17u, notes().size());
}

TEST_F(LayerFixture, PolyphonyBelowOneIsOneAndTheSameValueKeepsTheVoices)
{
    layer().setPolyphony(nullptr, 0);
    EXPECT_EQ(1, layer().polyphony());
    // One active voice and a reserve of 16.
    EXPECT_EQ(17, layer().voices.size());
    auto* first = layer().voices[0];
    // Setting the value already in force must not rebuild the voices, or pointers to them would go
    // stale and sounding notes would stop.
    layer().setPolyphony(nullptr, 1);
    EXPECT_EQ(first, layer().voices[0]);
    rig->block({ { 0, on(60) } });
    EXPECT_EQ(std::vector<int> { 60 }, notes());
}

// ---------------------------------------------------------------------------------
// MIDI

TEST_F(LayerFixture, VelocityZeroReleasesAndTranspositionFollowsTheNote)
{
    rig->block({ { 0, on(60) } });
    rig->block({ { 0, on(60, 0) } });
    EXPECT_EQ(Voice::Fade, rig->voiceOf(60)->state) << "no envelope: the release fades";

    build();
    layer().setValueOf(Synth::Transposition, 24, juce::dontSendNotification);
    // 120 + 24 is 144, which is limited to 127. The note-off still carries 120, so it has to go
    // through the same transposition and limit to find its voice.
    rig->block({ { 0, on(120) } });
    EXPECT_EQ(std::vector<int> { 127 }, notes());
    rig->block({ { 0, off(120) } });
    EXPECT_FALSE(rig->voiceOf(127)->keyDown);
}

TEST_F(LayerFixture, ANoteWithoutSoundTouchesNothing)
{
    build(4);
    rig->addMap({}); // nothing new
    layer().sounds.maps.front()->sounds.front()->region()->highKey = 80;
    // The new upper key counts only once the keys map is built again; without this call note 90
    // would still find the sound.
    layer().sounds.maps.front()->sounds.front()->createKeysMap();
    // Mono mode makes the check strict: a note that plays would fade 60, so 60 staying in state 0
    // shows that the missing sound is noticed before any voice is touched.
    layer().setValueOf(Synth::PolyMode, 1, juce::dontSendNotification);
    rig->block({ { 0, on(60) } });
    rig->block({ { 0, on(90) } });
    EXPECT_EQ(std::vector<int> { 60 }, notes());
    EXPECT_EQ(0, rig->voiceOf(60)->state);
}

TEST_F(LayerFixture, ExclusiveGroupsCutOnTheSameChannelOnly)
{
    auto* group = new ombrix::ExclusiveGroups::Group { "Hats", { 42, 46 } };
    layer().exclusiveGroups.groups.add(group);
    // The test fills the entry of each member note as well as the group list.
    layer().exclusiveGroups.groupOfNote[42] = group;
    layer().exclusiveGroups.groupOfNote[46] = group;

    rig->block({ { 0, on(46) } });
    rig->block({ { 0, on(42) } });
    EXPECT_EQ(Voice::Fade, rig->voiceOf(46)->state);
    rig->block();
    EXPECT_EQ(std::vector<int> { 42 }, notes());

    // Note 46 on channel 2 belongs to the same group as the sounding 42 on channel 1, and both
    // play on.
    rig->block({ { 0, on(46, 100, 2) } });
    EXPECT_EQ(0, rig->voiceOf(42)->state);
    EXPECT_EQ(0, rig->voiceOf(46)->state);
}

TEST_F(LayerFixture, RetriggerTable)
{
    struct Case
    {
        int retrigger;
        std::size_t voices;
        int firstState;
    };
    // Value 0 leaves the first voice playing, and 1 and 2 fade it; in these three cases both
    // voices sound in the block. Value 3 ends the first at once, so its place is free and the
    // second note starts the same voice again, with stamp 2.
    for (const auto& c : { Case { 0, 2, 0 }, Case { 1, 2, Voice::Fade }, Case { 2, 2, Voice::Fade }, Case { 3, 1, 0 } })
    {
        build();
        layer().chains[0]->setValueOf(ombrix::Chain::Retrigger, c.retrigger, juce::dontSendNotification);
        rig->block({ { 0, on(60) } });
        auto* first = rig->voiceOf(60);
        rig->block({ { 0, on(60) } });
        EXPECT_EQ(c.voices, notes().size()) << "retrigger " << c.retrigger;
        if (c.retrigger != 3)
            EXPECT_EQ(c.firstState, first->state) << "retrigger " << c.retrigger;
        else
            EXPECT_EQ(first->noteOnStamp, 2u) << "the killed voice was free and started again";
    }
}

TEST_F(LayerFixture, MonoModeFadesOnlyTheFirstSoundingVoicePerNote)
{
    build(8);
    layer().setValueOf(Synth::PolyMode, 1, juce::dontSendNotification);
    // Note 64 fades 60, the first voice found sounding. Note 67 arrives at the same sample and
    // finds 60 again, because a fading voice still counts as sounding, so 64 is left alone.
    // Polyphony 8 keeps stealing out of the picture.
    rig->block({ { 0, on(60) }, { 0, on(64) }, { 0, on(67) } });
    ASSERT_EQ((std::vector<int> { 60, 64, 67 }), notes());
    EXPECT_EQ(Voice::Fade, rig->voiceOf(60)->state);
    EXPECT_EQ(0, rig->voiceOf(64)->state) << "60, still fading, was the first sounding voice";
    EXPECT_EQ(0, rig->voiceOf(67)->state);
}

TEST_F(LayerFixture, SustainPedal)
{
    // The pedal event comes before the note in the same block, so the voice has to pick up a pedal
    // that is already down.
    rig->block({ { 0, controller(64, 127) }, { 0, on(60) } });
    EXPECT_TRUE(rig->voiceOf(60)->sustainPedalDown) << "started while the pedal was down";
    rig->block({ { 0, off(60) } });
    EXPECT_EQ(0, rig->voiceOf(60)->state) << "the pedal holds it";
    rig->block({ { 0, controller(64, 0, 2) } });
    EXPECT_EQ(0, rig->voiceOf(60)->state) << "a pedal-up of channel 2 leaves channel 1";
    rig->block({ { 0, controller(64, 0) } });
    EXPECT_EQ(Voice::Fade, rig->voiceOf(60)->state);

    build();
    layer().setValueOf(Synth::NeglectSustain, 1, juce::dontSendNotification);
    rig->block({ { 0, controller(64, 127) }, { 0, on(60) } });
    // With this parameter set, the note-off releases the voice although the pedal is still down.
    rig->block({ { 0, off(60) } });
    EXPECT_EQ(Voice::Fade, rig->voiceOf(60)->state);
}

TEST_F(LayerFixture, PedalUpLeavesAFadingVoiceOnItsCourse)
{
    rig->block({ { 0, on(60) } });
    rig->block({ { 0, off(60) } });
    // The fade has already run its 239 samples in the block before. Had the pedal-up begun it
    // again, the voice would still be sounding after this block.
    rig->block({ { 0, controller(64, 127) }, { 0, controller(64, 0) } });
    EXPECT_EQ(nullptr, rig->voiceOf(60)) << "the fade was not started again from full level";
}

TEST_F(LayerFixture, PitchWheelRange)
{
    rig->block({ { 0, juce::MidiMessage::pitchWheel(1, 0) }, { 0, on(60) } });
    // Wheel value 0 is 8192 steps below the centre, a full -2 semitones at the default range, or a
    // ratio of about 0.891. The top value 16383 is only 8191 steps above the centre, so it stays
    // just short of +2.
    EXPECT_FLOAT_EQ(std::pow(2.0f, -2.0f / 12.0f), rig->voiceOf(60)->wheelRatio) << "a new voice takes the wheel";
    rig->block({ { 0, juce::MidiMessage::pitchWheel(1, 16383) } });
    EXPECT_FLOAT_EQ(std::pow(2.0f, (8191.0f / 8192.0f) * 2.0f / 12.0f), rig->voiceOf(60)->wheelRatio);
    rig->block({ { 0, juce::MidiMessage::pitchWheel(2, 0) } });
    EXPECT_FLOAT_EQ(std::pow(2.0f, (8191.0f / 8192.0f) * 2.0f / 12.0f), rig->voiceOf(60)->wheelRatio);
}

TEST_F(LayerFixture, AllSoundOffFadesItsChannelAndClearsEverySustain)
{
    rig->block(
        { { 0, controller(64, 127, 1) }, { 0, controller(64, 127, 3) }, { 0, on(60, 100, 3) }, { 0, on(62, 100, 1) } });
    // Controller 120 is MIDI's All Sound Off. On channel 3 it fades that channel's voice only,
    // while the pedal state is cleared as a whole, including channel 1, whose pedal was not
    // lifted.
    rig->block({ { 0, controller(120, 0, 3) } });
    EXPECT_EQ(Voice::Fade, rig->voiceOf(60)->state);
    EXPECT_EQ(0, rig->voiceOf(62)->state);
    EXPECT_EQ(0u, layer().sustainPedalsDown);
}

TEST_F(LayerFixture, OtherMessagesChangeNothing)
{
    rig->block({ { 0, on(60) } });
    const auto stamp = layer().noteOnCounter;
    // Controller 123, All Notes Off, is among the messages without effect here: note 60 plays on
    // and its state stays 0.
    rig->block({ { 0, juce::MidiMessage::programChange(1, 5) },
                 { 0, controller(123, 0) },
                 { 0, juce::MidiMessage::midiStart() },
                 { 0, juce::MidiMessage::allNotesOff(1) } });
    EXPECT_EQ(std::vector<int> { 60 }, notes());
    EXPECT_EQ(0, rig->voiceOf(60)->state);
    EXPECT_EQ(stamp, layer().noteOnCounter);
}

// ---------------------------------------------------------------------------------
// Layer

TEST_F(LayerFixture, PayloadVersionsTenAndThree)
{
    layer().setPolyphony(nullptr, 12);
    layer().bendDown = -7.0f;
    layer().bendUp = 5.0f;
    layer().sounds.selection = ombrix::Sounds::random;
    layer().linkedLayers = { 2, 5 };
    juce::MemoryOutputStream bytes;
    layer().write(bytes);

    Synth copy(false, 64);
    juce::MemoryInputStream in(bytes.getData(), bytes.getDataSize(), false);
    copy.read(in, 10);
    EXPECT_EQ(12, copy.polyphony());
    EXPECT_EQ(-7.0f, copy.bendDown);
    EXPECT_EQ(5.0f, copy.bendUp);
    EXPECT_EQ(std::uint32_t(ombrix::Sounds::random), copy.sounds.selection);
    EXPECT_EQ((std::vector<int> { 2, 5 }), copy.linkedLayers);
    // Reading has to consume exactly what was written; a field missing on either side would leave
    // bytes over or shift the values.
    EXPECT_TRUE(in.isExhausted());

    // What a version 3 writer wrote: four int parameters, no selection, no links.
    juce::MemoryOutputStream old;
    // Built by hand in the order the version 3 reader expects. After the parameter block come the
    // polyphony 6 and the two bend limits, and there the payload of that version ends.
    ombrix::payload::writeU32(old, 0);
    ombrix::payload::writeU32(old, 4);
    for (int v : { 1, 0, 0, 0 })
    {
        ombrix::payload::writeI32(old, v);
        ombrix::payload::writeI32(old, -1);
    }
    ombrix::payload::writeU32(old, 0);
    ombrix::payload::writeI32(old, 6);
    ombrix::payload::writeF32(old, -3.0f);
    ombrix::payload::writeF32(old, 3.0f);
    // One value more than version 3 has. If the reader took it, the selection could change and the
    // stream would be exhausted.
    ombrix::payload::writeU32(old, 2); // must stay unread
    Synth three(false, 64);
    juce::MemoryInputStream oldIn(old.getData(), old.getDataSize(), false);
    three.read(oldIn, 3);
    EXPECT_EQ(6, three.polyphony());
    EXPECT_EQ(-3.0f, three.bendDown);
    EXPECT_EQ(std::uint32_t(ombrix::Sounds::roundRobin), three.sounds.selection);
    EXPECT_TRUE(three.linkedLayers.empty());
    EXPECT_FALSE(oldIn.isExhausted());
}

TEST_F(LayerFixture, ADamagedLinkCountEndsWithTheStream)
{
    juce::MemoryOutputStream bytes;
    layer().write(bytes);
    // This layer has no links, so nothing follows the count and it occupies the last four bytes.
    juce::MemoryBlock data(bytes.getData(), bytes.getDataSize());
    // The link count is the last field: make it four billion.
    std::fill_n(static_cast<char*>(data.getData()) + data.getSize() - 4, 4, '\xFF');
    Synth copy(false, 64);
    juce::MemoryInputStream in(data, false);
    // The reader has to notice the end of the stream: a loop or an allocation trusting the count
    // alone would run to 4294967295 entries.
    copy.read(in, 10);
    EXPECT_TRUE(copy.linkedLayers.empty());
}

TEST_F(LayerFixture, PreparingAgainAndReleasing)
{
    // A per-note layer has a chain and an insert for each of the 128 MIDI notes. Sends exist on
    // its inserts but not on those of a single-chain layer, whose insert has a delay and whose
    // voice chain has none.
    Synth perNote(true, 4);
    EXPECT_EQ(128u, perNote.chains.size());
    EXPECT_EQ(128u, perNote.inserts.size());
    EXPECT_NE(nullptr, perNote.inserts[5]->sends());
    EXPECT_EQ(nullptr, layer().inserts[0]->sends());
    EXPECT_NE(nullptr, layer().inserts[0]->delay());
    EXPECT_EQ(nullptr, layer().chains[0]->delay());

    perNote.prepareToPlay(48000.0, 256);
    // The second call has a larger block, and every insert and voice buffer has to grow with it,
    // since a buffer left at 256 would be overrun by a block of 1024.
    perNote.prepareToPlay(48000.0, 1024);
    ASSERT_EQ(128u, perNote.insertBuffers.size());
    for (auto& b : perNote.insertBuffers)
    {
        EXPECT_EQ(10, b->getNumChannels());
        EXPECT_EQ(1024, b->getNumSamples());
    }
    for (auto* v : perNote.voices)
        EXPECT_EQ(1024, v->buffer.getNumSamples());

    rig->block({ { 0, on(60) }, { 0, on(64) } });
    // Sounding voices are dropped at once, without a fade: their notes read -1 right after the
    // call.
    layer().releaseResources();
    for (auto* v : layer().voices)
        EXPECT_EQ(-1, v->note);
    EXPECT_TRUE(layer().insertBuffers.empty());
    EXPECT_EQ(0, layer().blockSize);
    EXPECT_EQ("?", layer().intParameterToString(0, Synth::InterMode, 1));
}

TEST_F(LayerFixture, AVoiceAboveTheLastChainUsesEntryZero)
{
    EXPECT_EQ(layer().chains[0].get(), layer().chainFor(127));
    Synth perNote(true, 4);
    // Entry 200 is past the 128 chains, so the lookup falls back to the first one instead of
    // reading beyond the end.
    EXPECT_EQ(perNote.chains[0].get(), perNote.chainFor(200));
    EXPECT_EQ(perNote.chains[64].get(), perNote.chainFor(64));
}

TEST_F(LayerFixture, ABypassedInsertChainSilencesItsVoices)
{
    rig->block({ { 0, on(60) } });
    EXPECT_GT(rig->out.getMagnitude(0, 0, 512), 0.4f);
    layer().inserts[0]->setBypass(true, juce::dontSendNotification);
    rig->block();
    EXPECT_EQ(0.0f, rig->out.getMagnitude(0, 0, 512));
}

// A per-note layer mixes only the insert buffers its voices played into (or whose chains
// still sound, as a delay's tail): the others stay clear, and the block is what a layer of
// one chain gives for the same notes, to the bit.
TEST_F(LayerFixture, APerNoteLayerMixesOnlyTheBuffersThatSound)
{
    LayerRig perNote(4, true);
    perNote.prepare(48000.0, 512);
    perNote.addMap({ perNote.makeSound(s_file->getFile()) });
    for (int b = 0; b < 3; ++b)
    {
        // The second note starts at sample 100, so the first block is rendered in two parts. The
        // other two blocks have no events and only carry the notes on.
        std::vector<LayerRig::Event> const events =
            b == 0 ? std::vector<LayerRig::Event> { { 0, on(60) }, { 100, on(64) } } : std::vector<LayerRig::Event> {};
        ASSERT_TRUE(rig->block(events));
        ASSERT_TRUE(perNote.block(events));
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(std::vector<float>(perNote.out.getReadPointer(ch), perNote.out.getReadPointer(ch) + 512),
                      std::vector<float>(rig->out.getReadPointer(ch), rig->out.getReadPointer(ch) + 512))
                << "block " << b << ", channel " << ch;
        for (int n = 0; n < 128; ++n)
            if (n != 60 && n != 64)
            {
                // JUCE drops this flag as soon as a buffer's write pointer is requested, so the
                // check also finds a buffer that was processed but stayed at zero.
                ASSERT_TRUE(perNote.layer.insertBuffers[static_cast<size_t>(n)]->hasBeenCleared()) << "note " << n;
            }
    }

    // A chain whose delay holds audio sounds on after its voice has gone.
    LayerRig delayed(4, true);
    // 512 / 48000 s is exactly one block, so what note 70 plays in the first block comes out at
    // the same offset in the second. The time is set before prepare, and delaySamples confirms it.
    delayed.layer.inserts[70]->delay()->setValueOf(ombrix::Processor::Delay::Time, 512.0f / 48000.0f,
                                                   juce::dontSendNotification);
    delayed.prepare(48000.0, 512);
    delayed.addMap({ delayed.makeSound(s_file->getFile()) });
    ASSERT_EQ(delayed.layer.inserts[70]->delay()->delaySamples(), 512);
    ASSERT_TRUE(delayed.block({ { 0, on(60) }, { 0, on(70) } }));
    float const alone = delayed.out.getSample(0, 300); // note 70 is still in the delay
    ASSERT_GT(alone, 0.1f);
    // Note 70 is killed rather than released, so no fade of its own enters the next block.
    for (auto* v : delayed.sounding())
        if (v->note == 70)
            v->stopNote(Voice::Kill);
    ASSERT_TRUE(delayed.block()); // note 60 alone plays, note 70's block comes out of the delay
    EXPECT_FALSE(delayed.layer.insertBuffers[70]->hasBeenCleared()) << "processed: its delay sounds";
    // The file is 0.5 throughout, so notes 60 and 70 give the same level whatever their pitch: one
    // direct and one delayed copy add up to twice the level of one.
    EXPECT_FLOAT_EQ(delayed.out.getSample(0, 300), 2.0f * alone);
}

TEST_F(LayerFixture, SetBypassRaisesThePendingFlag)
{
    // Asking for the state the layer is already in leaves the flag down; only a change raises it.
    layer().setBypass(false, juce::dontSendNotification);
    EXPECT_FALSE(layer().bypassPending.load());
    layer().setBypass(true, juce::dontSendNotification);
    EXPECT_TRUE(layer().bypassPending.load());
}
} // namespace

// ---------------------------------------------------------------------------------
// Voices rendered in fours and pairs

/*  The layer hands its chain four or two voices at a time; the block must be what the
    voices give rendered one after the other, to the bit: voices starting inside the block,
    one-shot sounds ending part-way through a block (so the voices of a group produce
    different lengths), released voices sounding through their envelopes, stolen voices
    fading, and odd numbers of voices sounding. Offline, so the streams never fall
    behind in either layer. */
TEST(LayerVoiceGroups, TheBlockIsWhatTheVoicesGiveOneAtATime)
{
    juce::TemporaryFile file(".wav");
    juce::Random noise(11);
    std::vector<std::vector<float>> channels(2, std::vector<float>(12000));
    for (auto& c : channels)
        for (auto& x : c)
            x = noise.nextFloat() - 0.5f;
    testing_support::writeFloatWav(file.getFile(), 48000.0, channels);

    // Voices go through the chain in fours, then a pair, then alone: 7 voices give every mix.
    const int polyphony = 7;
    // Both rigs get the same chain: a filter swept by one envelope and a gain driven by another
    // envelope and the velocity. The voices therefore differ in their parameters at any moment,
    // which a group must not mix up. The release of 0.01 s is 480 samples, almost four blocks of
    // 128.
    auto build = [&](LayerRig& rig) {
        auto* filter = new ombrix::Processor::Filter::StateVariable();
        filter->setValueOf(ombrix::Processor::Filter::StateVariable::Decibels, 1, juce::dontSendNotification);
        auto* sweep = new ombrix::Modulator::AHDSR(
            filter, filter->floatParameter(ombrix::Processor::Filter::StateVariable::Frequency));
        sweep->setValueOf(ombrix::Modulator::AHDSR::Attack, 0.02f, juce::dontSendNotification);
        filter->addModulator(sweep);
        rig.layer.chains[0]->addProcessor(filter);
        auto* amp = new ombrix::Processor::AMP();
        auto* gain = amp->floatParameter(ombrix::Processor::AMP::Gain);
        auto* envelope = new ombrix::Modulator::AHDSR(amp, gain);
        envelope->setValueOf(ombrix::Modulator::AHDSR::Release, 0.01f, juce::dontSendNotification);
        amp->addModulator(envelope);
        amp->addModulator(new ombrix::Modulator::Velocity(amp, gain));
        rig.layer.chains[0]->addProcessor(amp);
        rig.prepare(48000.0, 128);
        rig.addMap({ rig.makeSound(file.getFile(), 0, 63), rig.makeSound(file.getFile(), 64, 127, 60, 100, 3000) });
    };
    LayerRig paired(polyphony), single(polyphony);
    build(paired);
    build(single);

    // The reference: the block loop of LayerRig::block, each voice rendered on its own.
    auto oneAtATime = [&single](const std::vector<LayerRig::Event>& events) {
        auto& layer = single.layer;
        single.out.clear();
        // All voices render into the same insert buffer, so it has to be empty before the first
        // one.
        for (auto& b : layer.insertBuffers)
            b->clear();
        auto render = [&layer](int start, int length) {
            bool rendered = false;
            // Walks the whole array, reserve included, so stolen voices still render their fade.
            // The order matters as well: float sums can differ in the last bit when their terms
            // change places.
            for (auto* v : layer.voices)
            {
                if (v->note == -1)
                    continue;
                auto& target = *layer.insertBuffers[0];
                // Refers to the first two channels of the insert buffer without copying, so the
                // voice writes into the buffer itself.
                juce::AudioBuffer<float> view(target.getArrayOfWritePointers(), 2, target.getNumSamples());
                v->renderNextBlock(view, start, length);
                rendered = true;
            }
            return rendered;
        };
        bool rendered = false;
        int pos = 0;
        for (const auto& [at, message] : events)
        {
            if (at > pos)
                rendered = render(pos, at - pos) || rendered;
            pos = std::max(pos, at);
            layer.handleMidiEvent(message);
        }
        if (pos < 128)
            rendered = render(pos, 128 - pos) || rendered;
        // As long as no voice has rendered, the output keeps the silence it was cleared to.
        if (rendered)
            layer.postProcess(single.out);
        // The rig's thread gets its turn before the next block, so the voices do not run ahead of
        // it.
        single.thread.wakeIfRequested();
        single.thread.waitUntilIdle(1000);
    };

    // A named object, so that it lives until the end of the test; a temporary would be gone before
    // the first block.
    const ombrix::OfflineRender offline(true);
    juce::Random random(5);
    std::vector<int> held;
    int sounding = 0, oddBlocks = 0, fourOrMore = 0;
    for (int b = 0; b < 200; ++b)
    {
        std::vector<LayerRig::Event> events;
        int at = 0;
        // The random count is drawn once, giving 0 to 3 events for a block.
        for (int e = random.nextInt(4); e > 0; --e)
        {
            // Times never decrease within a block, which the slicing loop above relies on. The
            // limit of 127 leaves at least one sample to render after the last event.
            at = std::min(127, at + random.nextInt(60));
            if (!held.empty() && random.nextInt(3) == 0)
            {
                events.emplace_back(at, off(held.front()));
                held.erase(held.begin());
            }
            else
            {
                const int note = 40 + random.nextInt(50);
                // Velocities start at 1, because a note-on with velocity 0 would act as a
                // note-off.
                events.emplace_back(at, on(note, 1 + random.nextInt(127)));
                held.push_back(note);
            }
        }
        // Both layers get the same events from the same starting state, so a difference in one
        // block would carry over into later ones; the assertion stops at the first.
        paired.block(events);
        oneAtATime(events);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(std::vector<float>(single.out.getReadPointer(ch), single.out.getReadPointer(ch) + 128),
                      std::vector<float>(paired.out.getReadPointer(ch), paired.out.getReadPointer(ch) + 128))
                << "polyphony " << polyphony << ", block " << b << " channel " << ch;
        const auto n = static_cast<int>(paired.sounding().size());
        sounding += n;
        oddBlocks += n % 2;
        fourOrMore += n >= 4 ? 1 : 0;
    }
    // These counts guard the comparison itself: with too few voices sounding together, the grouped
    // paths would hardly run and the blocks would match without proving anything.
    EXPECT_GT(oddBlocks, 10) << "odd numbers of voices sounded";
    EXPECT_GT(sounding, 400) << "voices sounded in pairs";
    EXPECT_GT(fourOrMore, 10) << "voices sounded in fours";
}
