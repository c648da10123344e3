/*
 * Builds two fixtures in memory: a native style that fills many optional fields with values a
 * reader can tell apart, and a small MIDI file laid out in sections by marker events. The style is
 * assembled in dependency order: sections first, then the tracks whose rules point at those
 * sections, then presets and pads. Its derived data is made at the end, once everything it could
 * draw on is in place.
 */
#include "support/style/RoundTripStyle.h"

#include "kormi/midi/EventsFilter.h"
#include "vantelo/cta/CTAContainer.h"

namespace testing_support
{
using vantelo::CTA;
using vantelo::Style;
using vantelo::Track;

// The channel is read at the call, so set the track's channel first. Note-ons and note-offs are
// not linked here; call updateMatchedPairs() after the last note.
void addNote(Track& t, int key, double start, double length, int velocity)
{
    auto on = juce::MidiMessage::noteOn(t.m_channel, key, (juce::uint8) velocity);
    on.setTimeStamp(start);
    auto off = juce::MidiMessage::noteOff(t.m_channel, key);
    off.setTimeStamp(start + length);
    t.m_events.addEvent(on);
    t.m_events.addEvent(off);
}

juce::var presetObject(juce::String const& name)
{
    // The returned var takes a counted reference to the object, so nothing has to delete it.
    auto* o = new juce::DynamicObject();
    o->setProperty("name", name);
    o->setProperty("tempo", 96);
    return juce::var(o);
}

std::unique_ptr<Style> buildStyle()
{
    auto s = std::make_unique<Style>();
    s->m_kind = Style::KIND_MIDI;
    s->m_flags = Style::FLAG_ONE_SHOT | Style::FLAG_START_ON_MEASURE;
    s->m_structureFlags = Style::STRUCTURE_EVENTS_BASE;
    s->m_baseLastTick = 3071;
    s->setName("Round Trip");
    s->m_chord.parse("Cm7");

    // Microseconds per quarter note: 60,000,000 / 600,000 = 100 BPM, distinct from the presets'
    // 96.
    auto tempo = juce::MidiMessage::tempoMetaEvent(600000);
    tempo.setTimeStamp(0);
    s->m_events.addEvent(tempo);
    auto ts = juce::MidiMessage::timeSignatureMetaEvent(4, 4);
    ts.setTimeStamp(0);
    s->m_events.addEvent(ts);
    // Three flats, minor: C minor, in keeping with the Cm7 chord above.
    auto key = juce::MidiMessage::keySignatureMetaEvent(-3, true);
    key.setTimeStamp(0);
    s->m_events.addEvent(key);
    uint8_t const sysex[] = { 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00 };
    // JUCE adds the F0 and F7 framing bytes itself, so the array holds just the 7 bytes between
    // them.
    auto sx = juce::MidiMessage::createSysExMessage(sysex, (int) sizeof(sysex));
    sx.setTimeStamp(10);
    s->m_events.addEvent(sx);

    auto* base = s->addSection("SInt", 1, 1, { 4, 4 });
    auto* intro = s->addSection("Intro A", 2, 2, { 4, 4 });
    auto* main = s->addSection("Main A", 4, 4, { 4, 4 });
    auto* ending = s->addSection("Ending A", 8, 2, { 4, 4 });
    jassert(base != nullptr);
    juce::ignoreUnused(base);
    intro->m_kind = 0;
    intro->m_pSuccessor = main;
    intro->m_preset = 2;
    main->m_flags = Style::Section::FLAG_FILL;
    ending->m_kind = 300;
    ending->m_flags = Style::Section::FLAG_STOP | Style::Section::FLAG_PREVIOUS;
    // Must come before the rules are set: the last one below dereferences the ending's echo.
    s->ensureLastSectionEcho();

    auto* bass = new Track();
    bass->setName("Bass");
    s->addTrack(bass, true);
    // Tick 3072 is the first after m_baseLastTick (3071), so the bass notes start just outside the
    // base range.
    addNote(*bass, 36, 3072, 384);
    addNote(*bass, 43, 3456, 384, 90);
    auto program = juce::MidiMessage::programChange(bass->m_channel, 33);
    program.setTimeStamp(3072);
    bass->m_events.addEvent(program);
    bass->m_events.updateMatchedPairs();
    bass->m_midiRange = Track::MIDI_RANGE_CHORDS;
    bass->m_midiVelocity = 64;
    bass->setMidiOutputTransposition(-12);
    // Edits the entry a new track already has; the second input is then appended behind it.
    bass->m_midiInputs.edit([](auto& list) { list[0].channel = 3; });
    Track::MidiInput second;
    second.id = "usb-keys";
    second.name = "USB Keys";
    second.flags = Track::MidiInput::FLAG_NOTES;
    bass->m_midiInputs.push_back(second);
    auto filter = std::make_unique<kormi::midi::EventsFilter>(kormi::midi::EventsFilter::all());
    filter->clear(kormi::midi::EventId::Volume);
    bass->m_pEventsFilter = std::move(filter);
    auto container = std::make_unique<vantelo::CTAContainer>();
    container->m_middleStart = 40;
    // The section argument selects where a rule applies; the null passed for the variation below
    // makes that one the default.
    bass->setCTA(container.release(), main);
    bass->setCTA(CTA::create(CTA::TYPE_FIXED).release(), ending->m_pEcho.get());

    auto* variation = new Track();
    variation->setName("Bass B");
    variation->m_pParentTrack = bass;
    s->addTrack(variation, true);
    addNote(*variation, 38, 9216, 768);
    variation->m_events.updateMatchedPairs();
    variation->m_midiRange = { 30, 60 };
    variation->setCTA(CTA::create(CTA::TYPE_NULL).release(), nullptr);

    // Slot 1 is left untouched, so the presets have a gap between them.
    s->m_presets[0] = presetObject("Soft");
    s->m_presets[2] = presetObject("Loud");
    auto* pads = new juce::DynamicObject();
    pads->setProperty("pads", juce::Array<juce::var> { presetObject("Pad 1") });
    pads->setProperty("mixer", presetObject("Mix"));
    s->m_pads = juce::var(pads);
    s->createInstructions();
    s->updateSectionIterators(nullptr);
    return s;
}

vantelo::MidiFile foreignFile()
{
    vantelo::MidiFile f;
    f.m_ppq = 480;
    f.m_tracks.resize(2);
    // Ticks per 4/4 bar: 480 * 4 = 1920.
    int const bar = 480 * 4;
    struct Marker
    {
        char const* text;
        int bar;
    };
    Marker const markers[] = { { "SFF1", 0 },   { "SInt", 0 },       { "Intro A", 1 },
                               { "Main A", 3 }, { "Fill In AA", 5 }, { "Ending A", 6 } };
    f.m_tracks[0].addEvent(juce::MidiMessage::timeSignatureMetaEvent(4, 4));
    for (auto const& m : markers)
    {
        // Meta event type 6 is the standard MIDI marker.
        auto e = juce::MidiMessage::textMetaEvent(6, m.text);
        // Bar index times bar length: "Main A" falls at 3 * 1920 = 5760.
        e.setTimeStamp(m.bar * bar);
        f.m_tracks[0].addEvent(e);
    }
    for (int channel : { 1, 3, 9, 10 })
    {
        // The key follows the channel, so each note is traceable: channel 9 plays key 49, from
        // tick 5760 to 6000.
        auto on = juce::MidiMessage::noteOn(channel, 40 + channel, (juce::uint8) 90);
        on.setTimeStamp(bar * 3);
        auto off = juce::MidiMessage::noteOff(channel, 40 + channel);
        off.setTimeStamp(bar * 3 + 240);
        f.m_tracks[channel < 5 ? 0 : 1].addEvent(on);
        f.m_tracks[channel < 5 ? 0 : 1].addEvent(off);
    }
    // One end per track, in track order: 8 * 1920 = 15360, well past the last event.
    f.m_trackEnds = { double(bar * 8), double(bar * 8) };
    return f;
}
} // namespace testing_support
