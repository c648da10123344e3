#include "vantelo/arranger/MidiTemplateProcessor.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using vantelo::MidiTemplateProcessor;

constexpr int kPpq = 96;
constexpr int kMidiTemplateProcessorBar = 4 * kPpq;
constexpr int kTemplateBlock = 480; // 100 blocks per second: 50 per beat at 120 bpm
constexpr double kTemplateRate = 48000.0;

struct TemplateNote
{
    int tick, length, key, velocity;
};

/** A template file: the notes on one track (or two), 4/4 at 120 bpm unless told. */
juce::MemoryBlock templateFile(std::vector<TemplateNote> const& notes, int signatures = 1, int tracks = 1)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote(kPpq);
    for (int t = 0; t < tracks; ++t)
    {
        juce::MidiMessageSequence sequence;
        for (int s = 0; s < signatures; ++s)
            sequence.addEvent(
                juce::MidiMessage::timeSignatureMetaEvent(4, 4).withTimeStamp(s * kMidiTemplateProcessorBar));
        sequence.addEvent(juce::MidiMessage::tempoMetaEvent(500000).withTimeStamp(0));
        for (auto const& n : notes)
        {
            sequence.addEvent(juce::MidiMessage::noteOn(1, n.key, (juce::uint8) n.velocity).withTimeStamp(n.tick));
            sequence.addEvent(juce::MidiMessage::noteOff(1, n.key, (juce::uint8) 0).withTimeStamp(n.tick + n.length));
        }
        sequence.updateMatchedPairs();
        file.addTrack(sequence);
    }
    juce::MemoryOutputStream out;
    file.writeTo(out);
    return out.getMemoryBlock();
}

/** Reference C4 for the bar; Template C4 E4 G4 on beats 1 to 3. */
std::vector<TemplateNote> arpeggio(int velocity = 100)
{
    return { { 0, kMidiTemplateProcessorBar, 60, 100 },
             { kMidiTemplateProcessorBar, kPpq, 60, velocity },
             { kMidiTemplateProcessorBar + kPpq, kPpq, 64, velocity },
             { kMidiTemplateProcessorBar + 2 * kPpq, kPpq, 67, velocity } };
}

/** A host play head that reports a position in quarters and whether it plays. */
class HostHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setPpqPosition(m_quarters);
        info.setIsPlaying(m_playing);
        return info;
    }
    double m_quarters = 0.0;
    bool m_playing = false;
};

/** A processor with a template, prepared at 48 kHz in blocks of 480. */
class TemplateFixture : public ::testing::Test
{
protected:
    void load(std::vector<TemplateNote> const& notes)
    {
        auto data = templateFile(notes);
        juce::MemoryInputStream stream(data, false);
        auto style = m_processor.createStyle(stream, nullptr);
        ASSERT_NE(style, nullptr);
        m_processor.setTemplate(style);
        m_processor.prepareToPlay(kTemplateRate, kTemplateBlock);
    }

    /** One block with the given input; returns the output. */
    juce::MidiBuffer block(std::vector<std::pair<juce::MidiMessage, int>> const& input = {})
    {
        juce::MidiBuffer midi;
        for (auto const& [message, sample] : input)
            midi.addEvent(message, sample);
        juce::AudioBuffer<float> audio(2, kTemplateBlock);
        audio.clear();
        m_processor.processBlock(audio, midi);
        return midi;
    }

    /** Runs blocks and collects the note-ons: block index → pitch → velocity. */
    std::vector<std::tuple<int, int, int>> noteOns(int blocks, std::vector<std::pair<juce::MidiMessage, int>> first)
    {
        std::vector<std::tuple<int, int, int>> ons;
        for (int b = 0; b < blocks; ++b)
        {
            auto const out = block(b == 0 ? first : std::vector<std::pair<juce::MidiMessage, int>> {});
            for (auto const m : out)
            {
                EXPECT_EQ(m.samplePosition, 0);
                if (m.getMessage().isNoteOn())
                    ons.emplace_back(b, m.getMessage().getNoteNumber(), m.getMessage().getVelocity());
            }
        }
        return ons;
    }

    MidiTemplateProcessor m_processor;
};

juce::MidiMessage on(int key, int velocity = 100)
{
    return juce::MidiMessage::noteOn(1, key, (juce::uint8) velocity);
}
juce::MidiMessage off(int key)
{
    return juce::MidiMessage::noteOff(1, key, (juce::uint8) 0);
}
juce::MidiMessage pedal(bool down)
{
    return juce::MidiMessage::controllerEvent(1, 64, down ? 127 : 0);
}
} // namespace

// Holding D4 over a C4 reference plays D4 F#4 A4 in the template's rhythm; the
// player's own note is consumed.
TEST_F(TemplateFixture, AHeldKeyMovesThePattern)
{
    load(arpeggio());
    auto const ons = noteOns(210, { { on(62, 80), 17 } });
    ASSERT_EQ(ons.size(), 4u);
    std::vector<int> pitches;
    for (auto const& [b, pitch, velocity] : ons)
    {
        pitches.push_back(pitch);
        EXPECT_EQ(velocity, 80);
    }
    EXPECT_EQ(pitches, (std::vector<int> { 62, 66, 69, 62 }));
    // One beat (50 blocks) apart, within a block; the bar loops after four beats.
    EXPECT_EQ(std::get<0>(ons[0]), 0);
    EXPECT_NEAR(std::get<0>(ons[1]), 50, 1);
    EXPECT_NEAR(std::get<0>(ons[2]), 100, 1);
    EXPECT_NEAR(std::get<0>(ons[3]), 200, 1);
}

// Two keys double the pattern; a pitch both want sounds once with the louder velocity.
TEST_F(TemplateFixture, TwoKeysAndCoincidingPitches)
{
    load(arpeggio());
    auto ons = noteOns(1, { { on(62, 80), 0 }, { on(67, 90), 0 } });
    EXPECT_EQ(ons, (std::vector<std::tuple<int, int, int>> { { 0, 62, 80 }, { 0, 67, 90 } }));

    load({ { 0, kMidiTemplateProcessorBar, 60, 100 },
           { kMidiTemplateProcessorBar, kPpq, 60, 100 },
           { kMidiTemplateProcessorBar, kPpq, 64, 100 } });
    ons = noteOns(1, { { on(60, 50), 0 }, { on(56, 100), 0 } });
    // Key 60 wants 60 and 64 at 50; key 56 wants 56 and 60 at 100.
    EXPECT_EQ(ons, (std::vector<std::tuple<int, int, int>> { { 0, 56, 100 }, { 0, 60, 100 }, { 0, 64, 50 } }));
}

TEST_F(TemplateFixture, TemplateVelocityScalesThePlayedOne)
{
    for (auto [templateVelocity, played, expected] :
         { std::tuple { 50, 100, 50 }, { 127, 100, 127 }, { 127, 127, 127 }, { 100, 64, 64 } })
    {
        SCOPED_TRACE(templateVelocity);
        load(arpeggio(templateVelocity));
        auto const ons = noteOns(1, { { on(60, played), 0 } });
        ASSERT_EQ(ons.size(), 1u);
        EXPECT_EQ(std::get<2>(ons[0]), expected);
        block({ { off(60), 0 } });
    }
}

// With "Apply On Sustain" and the pedal up the player's notes pass unchanged and the
// pedal is dropped; the pattern plays while the pedal is down and its notes end when
// the pedal goes up.
TEST_F(TemplateFixture, ApplyOnSustain)
{
    load(arpeggio());
    m_processor.applyOnSustain().setValueNotifyingHost(1.0f);

    auto out = block({ { on(62), 5 }, { pedal(false), 6 } });
    std::vector<std::pair<int, int>> got;
    for (auto const m : out)
        got.emplace_back(m.getMessage().getRawData()[0], m.samplePosition);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>> { { 0x90, 5 } }));

    out = block({ { pedal(true), 3 } });
    got.clear();
    for (auto const m : out)
        got.emplace_back(m.getMessage().getNoteNumber(), m.getMessage().isNoteOn() ? 1 : 0);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>> { { 62, 1 } }));

    out = block({ { pedal(false), 3 } });
    got.clear();
    for (auto const m : out)
        if (m.getMessage().isNoteOnOrOff())
            got.emplace_back(m.getMessage().getNoteNumber(), m.getMessage().isNoteOn() ? 1 : 0);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>> { { 62, 0 } }));
}

// A replaced template ends what the old one had sounding.
TEST_F(TemplateFixture, ReplacingTheTemplateEndsItsNotes)
{
    load(arpeggio());
    ASSERT_EQ(noteOns(1, { { on(62), 0 } }).size(), 1u);
    auto data = templateFile(arpeggio());
    juce::MemoryInputStream stream(data, false);
    m_processor.setTemplate(m_processor.createStyle(stream, nullptr));
    auto const out = block();
    int offs = 0;
    for (auto const m : out)
        offs += m.getMessage().isNoteOff() && m.getMessage().getNoteNumber() == 62 ? 1 : 0;
    EXPECT_EQ(offs, 1);
}

// Blocks that cross a beat are two cursor steps: free-running playback keeps the tempo.
TEST_F(TemplateFixture, FreeRunningBlocksKeepTheTempo)
{
    load(arpeggio());
    m_processor.prepareToPlay(kTemplateRate, 512); // 46.875 blocks per beat: most beats end inside a block
    juce::MidiBuffer midi;
    midi.addEvent(on(62), 0);
    juce::AudioBuffer<float> audio(2, 512);
    for (int b = 0; b < 1000; ++b)
    {
        m_processor.processBlock(audio, midi);
        midi.clear();
    }
    auto const& cursor = m_processor.cursor();
    double const expected = 1000.0 * cursor.getIncrement();
    EXPECT_NEAR(cursor.m_totalTicks, expected, cursor.getIncrement());
}

// With host sync the host's position picks the place in the Template bar, wrapped by
// the bar's length.
TEST_F(TemplateFixture, HostSyncWrapsByTheTemplateLength)
{
    load(arpeggio());
    HostHead head;
    head.m_playing = true;
    m_processor.setPlayHead(&head);
    struct Case
    {
        double quarters;
        int pitch;
    };
    for (auto const& c :
         { Case { 0.0, 62 }, Case { 1.0, 66 }, Case { 5.25, 66 }, Case { 10.0, 69 }, Case { 400.5, 62 } })
    {
        SCOPED_TRACE(c.quarters);
        head.m_quarters = c.quarters;
        auto const out = block({ { on(62), 0 } });
        std::vector<int> pitches;
        for (auto const m : out)
            if (m.getMessage().isNoteOn())
                pitches.push_back(m.getMessage().getNoteNumber());
        EXPECT_EQ(pitches, std::vector<int> { c.pitch });
        block({ { off(62), 0 } });
    }
    m_processor.setPlayHead(nullptr);
}

TEST(MidiTemplateProcessor, FilesThatAreNoTemplate)
{
    MidiTemplateProcessor processor;
    for (auto [signatures, tracks] : { std::pair { 2, 1 }, { 1, 2 } })
    {
        auto data = templateFile(arpeggio(), signatures, tracks);
        juce::MemoryInputStream stream(data, false);
        EXPECT_EQ(processor.createStyle(stream, nullptr), nullptr);
    }
    juce::MemoryInputStream garbage("not a midi file", 15, false);
    EXPECT_EQ(processor.createStyle(garbage, nullptr), nullptr);

    auto data = templateFile(arpeggio());
    juce::MemoryInputStream stream(data, false);
    auto const style = processor.createStyle(stream, nullptr);
    ASSERT_NE(style, nullptr);
    ASSERT_EQ(style->m_sections.size(), 2u);
    EXPECT_EQ(style->m_sections[0]->m_name, "Reference");
    EXPECT_EQ(style->m_sections[0]->m_start, 0u);
    EXPECT_EQ(style->m_sections[1]->m_name, "Template");
    EXPECT_EQ(style->m_sections[1]->m_start, (unsigned) kMidiTemplateProcessorBar);
    EXPECT_EQ(style->m_sections[1]->m_end, (unsigned) (2 * kMidiTemplateProcessorBar));
    EXPECT_EQ(style->m_ppq, (unsigned) kPpq);

    EXPECT_EQ(MidiTemplateProcessor::extractName(juce::File("/x/t01.Arpeggio.mid")), "Arpeggio");
    EXPECT_EQ(MidiTemplateProcessor::extractName(juce::File("/x/Arpeggio.mid")), "");
    EXPECT_EQ(MidiTemplateProcessor::extractName(juce::File("/x/t.mid")), "");

    juce::PluginDescription description;
    processor.fillInPluginDescription(description);
    EXPECT_EQ(description.name, "VEMP");
    EXPECT_EQ(description.descriptiveName, "Vantelo Enhanced Midi Play");
    EXPECT_EQ(description.pluginFormatName, "VEMP");
    EXPECT_EQ(processor.getName(), "VEMP");
}

// The state keeps a non-ASCII name, both switches and the template; a block cut
// anywhere, or of another version, changes nothing.
TEST(MidiTemplateProcessor, StateRoundTrip)
{
    MidiTemplateProcessor processor;
    auto data = templateFile(arpeggio());
    juce::MemoryInputStream stream(data, false);
    juce::File const file("/templates/t07." + juce::String::fromUTF8("\xc3\x84rpeggio \xe2\x99\xaa") + ".mid");
    processor.setTemplate(processor.createStyle(stream, &file));
    EXPECT_EQ(processor.getTemplateName(), juce::String::fromUTF8("\xc3\x84rpeggio \xe2\x99\xaa"));
    processor.syncToHost().setValueNotifyingHost(0.0f);
    processor.applyOnSustain().setValueNotifyingHost(1.0f);

    juce::MemoryBlock state;
    processor.getStateInformation(state);

    MidiTemplateProcessor copy;
    copy.setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_EQ(copy.getTemplateName(), processor.getTemplateName());
    EXPECT_FALSE(copy.syncToHost().get());
    EXPECT_TRUE(copy.applyOnSustain().get());
    ASSERT_NE(copy.getTemplate(), nullptr);
    juce::MemoryBlock again;
    copy.getStateInformation(again);
    EXPECT_EQ(again, state);

    testing_support::LogCapture log;
    for (size_t cut = 0; cut < state.getSize(); cut += (cut < 64 ? 1 : 97))
    {
        MidiTemplateProcessor partial;
        partial.setStateInformation(state.getData(), (int) cut);
        EXPECT_EQ(partial.getTemplate(), nullptr) << cut;
        EXPECT_TRUE(partial.getTemplateName().isEmpty()) << cut;
        EXPECT_TRUE(partial.syncToHost().get()) << cut;
    }
    juce::MemoryBlock other(state);
    static_cast<uint8_t*>(other.getData())[0] = 2;
    MidiTemplateProcessor versioned;
    versioned.setStateInformation(other.getData(), (int) other.getSize());
    EXPECT_EQ(versioned.getTemplate(), nullptr);
    EXPECT_TRUE(log.contains("Failed to read the midi template state: unknown version", spdlog::level::err));

    // No data: no template.
    MidiTemplateProcessor empty;
    juce::MemoryBlock none;
    empty.getStateInformation(none);
    MidiTemplateProcessor fromNone;
    fromNone.setStateInformation(none.getData(), (int) none.getSize());
    EXPECT_EQ(fromNone.getTemplate(), nullptr);
}
