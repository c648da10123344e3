#include "SoundfontTestRig.h"

#include "support/audio/AllocationHook.h"

#include <fluidsynth.h>

#include <cmath>
#include <string>
#include <vector>

using soundfont_test::kBlock;
using soundfont_test::kRate;
using soundfont_test::Rig;

// A SoundFont node rebuilds its synthesiser when the first effect of a channel is switched
// on or the last one off. The controllers its channels received before must hold on the new
// one: a style's tracks send them once, at the start of a part.

namespace
{
juce::MidiMessage cc(int number, int value)
{
    return juce::MidiMessage::controllerEvent(1, number, value);
}

/** RPN 0 set to semitones, as a style's set-up sends it. */
std::vector<juce::MidiMessage> bendRange(int semitones)
{
    return { cc(101, 0), cc(100, 0), cc(6, semitones), cc(38, 0) };
}

/** What one track plays of a held note: its levels (RMS per side) and its pitch. */
struct Heard
{
    double left = 0.0;
    double right = 0.0;
    double frequency = 0.0;
};

double rms(std::vector<float> const& samples)
{
    double sum = 0.0;
    for (float v : samples)
        sum += (double) v * v;
    return samples.empty() ? 0.0 : std::sqrt(sum / (double) samples.size());
}

/*  Strikes key 69 on every track, as the arranger sends notes (Track::send), and listens to
    16 blocks once the attack is over; releaseFirst sends the note-off before listening
    (a held sustain pedal keeps it sounding). Renders on until the release is over.
*/
std::vector<Heard> listen(Rig& rig, bool releaseFirst = false)
{
    auto const tracks = rig.m_tracks.size();
    for (auto& track : rig.m_tracks)
        track->send(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
    for (int b = 0; b < 4; ++b)
        rig.render();
    if (releaseFirst)
        for (auto& track : rig.m_tracks)
            track->send(juce::MidiMessage::noteOff(1, 69, (juce::uint8) 0), 0);
    std::vector<std::vector<float>> left(tracks), right(tracks);
    for (int b = 0; b < 16; ++b)
    {
        rig.render();
        for (size_t t = 0; t < tracks; ++t)
        {
            auto const& buffer = rig.m_tracks[t]->getOutputBuffer();
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                left[t].push_back(buffer.hasBeenCleared() ? 0.0f : buffer.getSample(0, i));
                right[t].push_back(buffer.hasBeenCleared() ? 0.0f : buffer.getSample(1, i));
            }
        }
    }
    std::vector<Heard> heard(tracks);
    for (size_t t = 0; t < tracks; ++t)
    {
        heard[t].left = rms(left[t]);
        heard[t].right = rms(right[t]);
        auto const& louder = heard[t].left >= heard[t].right ? left[t] : right[t];
        heard[t].frequency = testing_support::estimateFrequency(louder.data(), (int) louder.size(), kRate);
    }
    for (auto& track : rig.m_tracks)
    {
        track->send(juce::MidiMessage::noteOff(1, 69, (juce::uint8) 0), 0);
        track->send(cc(64, 0), 0); // a held pedal lets go of the note too
    }
    for (int b = 0; b < 20; ++b)
        rig.render();
    return heard;
}

void expectSame(Heard const& before, Heard const& after, std::string const& what)
{
    EXPECT_NEAR(after.left, before.left, 0.02 * before.left + 1.0e-5) << what << ": left level";
    EXPECT_NEAR(after.right, before.right, 0.02 * before.right + 1.0e-5) << what << ": right level";
    EXPECT_NEAR(after.frequency, before.frequency, 0.005 * before.frequency + 0.5) << what << ": pitch";
}

/** Switches reverb on for the channel of instrument index: the node is built anew. */
void switchReverbOn(Rig& rig, size_t index)
{
    auto const& instrument = rig.m_instruments[index];
    auto const node = instrument->getSynth();
    ASSERT_FALSE(node->effectsMode());
    ASSERT_TRUE(node->setEffect(instrument->getChannel(), sf::Reverb { 1, 0.5f, 0.2f, 1.0f, 0.9f }, nullptr));
    ASSERT_TRUE(node->effectsMode()) << "the node was not rebuilt";
}
} // namespace

TEST(SFChannelState, TracksPlayAsBeforeWhenAnotherChannelSwitchesReverbOn)
{
    Rig rig;
    for (int i = 0; i < 3; ++i)
        rig.addInstrument(rig.m_tiny);
    ASSERT_EQ(rig.m_instruments[0]->getSynth(), rig.m_instruments[2]->getSynth());

    // The style's set-up: a quieter track panned left, a track bent an octave up, and the
    // track that will get the reverb at full volume.
    for (auto const& m : { cc(7, 50), cc(10, 16), cc(11, 100) })
        rig.m_tracks[0]->send(m, 0);
    for (auto const& m : bendRange(12))
        rig.m_tracks[1]->send(m, 0);
    rig.m_tracks[1]->send(juce::MidiMessage::pitchWheel(1, 16383), 0);
    rig.m_tracks[1]->send(cc(10, 110), 0);
    rig.m_tracks[2]->send(cc(7, 127), 0);
    rig.render();

    auto const before = listen(rig);
    ASSERT_GT(before[0].left, 2.0 * before[0].right) << "the first track is panned left";
    ASSERT_GT(before[1].frequency, 1.9 * before[0].frequency) << "the second track is bent an octave up";

    switchReverbOn(rig, 2);
    auto const after = listen(rig);
    for (size_t t = 0; t < before.size(); ++t)
        expectSame(before[t], after[t], "track " + std::to_string(t + 1));
}

TEST(SFChannelState, EachControllerSurvivesARebuild)
{
    struct Case
    {
        const char* name;
        std::vector<juce::MidiMessage> messages;
        bool releaseFirst = false;
    };
    auto bent = bendRange(7);
    bent.push_back(juce::MidiMessage::pitchWheel(1, 0));
    std::vector<Case> const cases {
        { "volume", { cc(7, 40) } },
        { "pan", { cc(10, 10) } },
        { "expression", { cc(11, 60) } },
        { "pitch bend, range 7 semitones", bent },
        { "sustain held", { cc(64, 127) }, true },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.addInstrument(rig.m_tiny); // plays the case
        rig.addInstrument(rig.m_tiny); // plays nothing but defaults
        rig.addInstrument(rig.m_tiny); // gets the reverb
        for (auto const& m : c.messages)
            rig.m_tracks[0]->send(m, 0);
        rig.render();
        auto const before = listen(rig, c.releaseFirst);

        // The case changes what the channel plays, so that the comparison below means something.
        auto const& plain = before[1];
        bool const differs = std::abs(before[0].left - plain.left) > 0.1 * plain.left
                             || std::abs(before[0].right - plain.right) > 0.1 * plain.right
                             || std::abs(before[0].frequency - plain.frequency) > 0.05 * plain.frequency;
        ASSERT_TRUE(differs) << "the controllers make no difference";

        // The pedal was released at the end of the listening; the case holds it again.
        for (auto const& m : c.messages)
            if (m.isSustainPedalOn())
                rig.m_tracks[0]->send(m, 0);
        rig.render();
        switchReverbOn(rig, 2);
        auto const after = listen(rig, c.releaseFirst);
        expectSame(before[0], after[0], c.name);
        expectSame(before[1], after[1], std::string(c.name) + ", the channel left alone");
    }
}

TEST(SFChannelState, TheLibraryHoldsTheSameChannelStateAfterARebuild)
{
    Rig rig;
    for (int i = 0; i < 5; ++i)
        rig.addInstrument(rig.m_tiny);
    auto const node = rig.m_instruments[0]->getSynth();

    // Per channel what the library is sent: plain controllers, parameter numbers with data
    // entry, a reset of all controllers in between, and a selection left open at the end.
    std::vector<std::vector<juce::MidiMessage>> const sent {
        { cc(1, 90), cc(7, 70), cc(10, 30), cc(11, 80), cc(64, 127), cc(71, 20), cc(74, 100), cc(91, 40), cc(93, 10),
          cc(5, 33), cc(65, 127), cc(32, 3), juce::MidiMessage::pitchWheel(1, 12000) },
        { cc(101, 0), cc(100, 0), cc(6, 5), cc(38, 0), juce::MidiMessage::pitchWheel(1, 1000), cc(101, 0), cc(100, 1),
          cc(38, 100), cc(6, 70), cc(101, 0), cc(100, 2), cc(6, 66) },
        { cc(7, 20), cc(1, 127), cc(64, 127), cc(11, 50), cc(91, 70), juce::MidiMessage::pitchWheel(1, 3000),
          cc(121, 0), cc(2, 40) },
        { cc(99, 120), cc(98, 8), cc(38, 0), cc(6, 40), cc(99, 120), cc(98, 51), cc(6, 66), cc(101, 0), cc(100, 0),
          cc(99, 120), cc(98, 9) },
        { cc(101, 0), cc(100, 0), cc(6, 24), cc(66, 127), cc(67, 127), cc(68, 127), cc(101, 0), cc(100, 1) },
    };
    for (size_t i = 0; i < sent.size(); ++i)
        for (auto const& m : sent[i])
            rig.m_instruments[i]->send(m, 0, 0, nullptr);
    rig.render();

    struct State
    {
        std::vector<int> values;
        std::vector<float> generators;
    };
    auto stateOf = [&](int channel) {
        State state;
        auto* synth = node->synth();
        for (int n = 0; n < 120; ++n)
        {
            int value = -1;
            fluid_synth_get_cc(synth, channel, n, &value);
            state.values.push_back(value);
        }
        int bend = -1, range = -1;
        fluid_synth_get_pitch_bend(synth, channel, &bend);
        fluid_synth_get_pitch_wheel_sens(synth, channel, &range);
        state.values.push_back(bend);
        state.values.push_back(range);
        for (int g = 0; g < GEN_LAST; ++g)
            state.generators.push_back(fluid_synth_get_gen(synth, channel, g));
        return state;
    };
    std::vector<State> before;
    for (size_t i = 0; i < sent.size(); ++i)
        before.push_back(stateOf(rig.m_instruments[i]->getChannel() - 1));
    EXPECT_EQ(before[1].values[121], 5) << "RPN 0 set the bend range";
    EXPECT_NE(before[3].generators[8], 0.0f) << "the NRPN set the filter cut-off";

    switchReverbOn(rig, 4);
    for (size_t i = 0; i < sent.size(); ++i)
    {
        SCOPED_TRACE("channel " + std::to_string(i + 1));
        auto const after = stateOf(rig.m_instruments[i]->getChannel() - 1);
        for (size_t n = 0; n < after.values.size(); ++n)
            EXPECT_EQ(after.values[n], before[i].values[n]) << (n < 120    ? "controller " + std::to_string(n)
                                                                : n == 120 ? "pitch bend"
                                                                           : "bend range");
        for (size_t g = 0; g < after.generators.size(); ++g)
            EXPECT_FLOAT_EQ(after.generators[g], before[i].generators[g]) << "generator " << g;
    }

    // Data entry still acts on the parameter selected last: the fifth channel's fine tune.
    rig.m_instruments[4]->send(cc(6, 80), 0, 0, nullptr);
    rig.render();
    EXPECT_GT(fluid_synth_get_gen(node->synth(), rig.m_instruments[4]->getChannel() - 1, GEN_FINETUNE), 10.0f);
}

TEST(SFChannelState, KeepingTheStateAllocatesNothingInARender)
{
    Rig rig;
    auto a = rig.addInstrument(rig.m_tiny);
    rig.render();
    std::vector<juce::MidiMessage> messages;
    for (int n = 1; n < 120; ++n)
        messages.push_back(cc(n, (n * 37) % 128));
    for (auto const& m : bendRange(3))
        messages.push_back(m);
    for (auto const& m : { cc(99, 120), cc(98, 8), cc(6, 50), juce::MidiMessage::pitchWheel(1, 5000) })
        messages.push_back(m);
    for (auto const& m : messages)
        a->send(m, 0, 0, nullptr);
    size_t allocations = 0, frees = 0;
    {
        // No note: the library is not asked to render, so every allocation would be the node's.
        testing_support::ScopedAllocationCheck check;
        rig.render();
        allocations = check.count();
        frees = check.frees();
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(frees, 0u);
}
