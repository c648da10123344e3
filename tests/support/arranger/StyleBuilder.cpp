/*
 * Assembles a Style in memory for tests. The constructor sets tempo, time signature and the source
 * chord C; section() lays out bars along one running tick position, m_next, and track() adds
 * tracks whose notes are placed by absolute tick. build() then finishes the style for playback.
 * Tracks transpose by NearestRootRule, whose result a test can compute itself through expected().
 */
#include "support/arranger/StyleBuilder.h"

#include "kormi/midi/EventHolder.h"
#include "vantelo/music/Scale.h"

#include <gtest/gtest.h>

namespace testing_support
{
using namespace vantelo;

NearestRootRule::NearestRootRule(int rtr, int type) : m_type(type)
{
    m_rtr = rtr;
    m_flags = 0;
}

std::unique_ptr<CTA> NearestRootRule::clone() const
{
    return std::make_unique<NearestRootRule>(*this);
}

int NearestRootRule::processNote(int note, Chord const& source, KeyNote const&, Chord const* chord,
                                 int transposition) const
{
    return expected(note, source, chord, transposition);
}

int NearestRootRule::expected(int note, Chord const& source, Chord const* chord, int transposition)
{
    if (chord == nullptr || !chord->isChord())
        return note + transposition;
    // From C to G the shift of 7 folds to -5, so key 60 becomes 55 before the transposition is
    // added.
    return note + CTA::foldNear(chord->m_root.pitchClass() - source.m_root.pitchClass()) + transposition;
}

StyleBuilder::StyleBuilder(unsigned ppq, int numerator, int denominator, int tempo)
    : m_ownsScales(Scale::m_pScales == nullptr), m_spStyle(std::make_shared<Style>()), m_ppq(ppq),
      m_numerator(numerator), m_denominator(denominator)
{
    // The builder that finds no table creates it and later frees it; one made meanwhile only uses
    // it. The creating builder must therefore be destroyed last.
    if (m_ownsScales)
        Scale::createScales();
    m_spStyle->m_ppq = ppq;
    m_spStyle->m_tempo = tempo;
    m_spStyle->m_chord = chord("C");
    auto signature = juce::MidiMessage::timeSignatureMetaEvent(numerator, denominator);
    signature.setTimeStamp(0);
    m_spStyle->m_events.addEvent(signature);
    // Microseconds per quarter note, in whole numbers: 120 bpm gives 500000. The tempo must not be
    // 0.
    auto tempoEvent = juce::MidiMessage::tempoMetaEvent(60000000 / tempo);
    tempoEvent.setTimeStamp(0);
    m_spStyle->m_events.addEvent(tempoEvent);
}

StyleBuilder::~StyleBuilder()
{
    m_spStyle.reset();
    if (m_ownsScales)
        Scale::deleteScales();
}

Style::Section& StyleBuilder::section(juce::String const& name, int kind, int bars, int echoBars)
{
    auto* section = new Style::Section(m_spStyle.get(), nullptr);
    section->m_name = name;
    section->m_kind = kind;
    section->m_start = m_next;
    // The end is also the next start. At PPQ 768 in 4/4 a bar is 3072 ticks: two bars from 0 end
    // at 6144, a one-bar echo ends at 9216, and the next section begins there.
    section->m_end = m_next + (unsigned) bars * barTicks();
    m_next = section->m_end;
    if (echoBars > 0)
    {
        // The echo is reached through its section only; it gets no entry of its own in m_sections.
        section->m_pEcho = std::make_unique<Style::Section>(m_spStyle.get(), section);
        section->m_pEcho->m_name = name + " echo";
        section->m_pEcho->m_kind = kind;
        section->m_pEcho->m_start = m_next;
        section->m_pEcho->m_end = m_next + (unsigned) echoBars * barTicks();
        m_next = section->m_pEcho->m_end;
    }
    m_spStyle->m_sections.push_back(section);
    return *section;
}

Track& StyleBuilder::track(juce::String const& name, int rtr, Track* parent)
{
    auto* track = new Track();
    track->setName(name);
    track->m_pParentTrack = parent;
    track->m_pCTA = std::make_unique<NearestRootRule>(rtr);
    m_spStyle->addTrack(track, true);
    return *track;
}

void StyleBuilder::note(Track& track, double tick, double length, int key, int velocity)
{
    // The channel is read now, so changing it on the track later does not move notes already
    // added.
    track.m_events.addEvent(
        juce::MidiMessage::noteOn(track.m_channel, key, (juce::uint8) velocity).withTimeStamp(tick));
    track.m_events.addEvent(
        juce::MidiMessage::noteOff(track.m_channel, key, (juce::uint8) 0).withTimeStamp(tick + length));
}

void StyleBuilder::controller(Track& track, double tick, int number, int value)
{
    track.m_events.addEvent(juce::MidiMessage::controllerEvent(track.m_channel, number, value).withTimeStamp(tick));
}

void StyleBuilder::program(Track& track, double tick, int program)
{
    track.m_events.addEvent(juce::MidiMessage::programChange(track.m_channel, program).withTimeStamp(tick));
}

std::shared_ptr<Style> StyleBuilder::build()
{
    for (auto* track : m_spStyle->m_tracks)
        track->m_events.updateMatchedPairs();
    m_spStyle->createInstructions();
    m_spStyle->updateSectionIterators(nullptr);
    // This is the builder's own style, not a copy: later calls on the builder change it without
    // repeating the steps above.
    return m_spStyle;
}

Chord chord(juce::String const& symbol)
{
    Chord result;
    // A symbol that does not parse fails the test, but the chord is still returned.
    EXPECT_TRUE(result.parse(symbol)) << symbol;
    return result;
}
void addEightBars(StyleBuilder& builder)
{
    char const* names[] = { "Intro A", "Main A", "Main B", "Fill A", "Ending A" };
    int const kinds[] = { 0, 100, 100, 200, 300 };
    int const bars[] = { 1, 2, 2, 1, 1 };
    auto const beat = builder.beatTicks();
    auto& bass = builder.track("Bass");
    for (int s = 0; s < 5; ++s)
    {
        auto& section = builder.section(names[s], kinds[s], bars[s]);
        // Counts four beats to a bar, so the builder must be in 4/4; in 3/4 the notes would run
        // past the section's end.
        for (unsigned b = 0; b < (unsigned) bars[s] * 4; ++b)
            builder.note(bass, section.m_start + b * beat, beat / 2, 36 + s);
    }
}
OneMainStyle::OneMainStyle()
{
    // Must equal the default PPQ of StyleBuilder. The last of the eight notes starts at 5376 and
    // ends at 5760, inside the section's 6144 ticks.
    constexpr unsigned beat = 768;
    auto& bass = builder.track("Bass");
    auto& main = builder.section("Main A", 100, 2);
    for (unsigned b = 0; b < 8; ++b)
        builder.note(bass, main.m_start + b * beat, beat / 2, 40);
}
} // namespace testing_support
