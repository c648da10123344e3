/*
 * Turns selected MIDI events, sections, the style and tracks into nested juce::var values for the
 * properties tree. The three getProperties specialisations at the end are entry points: each
 * starts a captioned object or list and lets the helpers above build the nested values. Objects
 * from labelled have no owner yet, so the helpers wrap them in a juce::var, which keeps them alive
 * while properties are added; getSectionProperties instead hands the bare object to its caller. A
 * null selection, style or section gives just the caption, and MIDI bytes are read only within the
 * message's size.
 */
#include "vantelo/ui/browsers/PropertyInspector.h"

#include "kormi/midi/Events.h"
#include "vantelo/arranger/Arranger.h"
#include "vantelo/arranger/ArrangerEngine.h"
#include "vantelo/cta/CTAContainer.h"
#include "vantelo/midi/MidiInstrument.h"
#include "vantelo/music/Note.h"
#include "vantelo/plugins/FluidSynth.h"
#include "vantelo/plugins/MemoryPool.h"
#include "vantelo/plugins/SFInstrument.h"
#include "vantelo/style/Track.h"

#include <cmath>
#include <cstdint>

namespace vantelo::ui
{
namespace
{
namespace property_inspector
{
constexpr int MAX_LISTED_EVENTS = 8;
constexpr float MIN_VOLUME_DB = -144.5f;
constexpr int MAX_SHIFTED_DENOMINATOR = 30; // 2^31 no longer fits an int

/** A new object labelled caption, as the tree shows it. */
juce::DynamicObject* labelled(juce::String const& caption)
{
    // Starts with a reference count of 0: the first juce::var made from it takes ownership, and
    // the last one to go deletes it.
    auto* object = new juce::DynamicObject();
    object->setProperty(kormi::ui::PropertiesTree::CAPTION_PROPERTY, caption);
    return object;
}

juce::String truth(bool value)
{
    return value ? "true" : "false";
}

/** A track keeps the path of its program file: the program's name is the file's. */
juce::String programName(Track const& track)
{
    auto const& program = track.getProgram();
    // Only an absolute path goes through juce::File, which expects one: "/banks/Grand Piano.sf2"
    // gives "Grand Piano", while a plain name such as "Strings" comes back unchanged.
    return juce::File::isAbsolutePath(program) ? juce::File(program).getFileNameWithoutExtension() : program;
}

/** The payload of a meta event: the bytes after its length field, no more than it holds. */
struct Payload
{
    juce::uint8 const* data = nullptr;
    int size = 0;
};

// Skips FF, the type byte and the variable-length size to find the payload. In FF 51 03 07 A1 20
// the length byte at index 2 is 03, so data points at 07 and size is 3. A message that is no meta
// event, or whose length field does not end, gives a null pointer and size 0, so callers test size
// before reading.
Payload metaPayload(juce::MidiMessage const& message)
{
    auto const* raw = message.getRawData();
    int const total = message.getRawDataSize();
    if (total < 2 || raw[0] != 0xFF)
        return {};
    int pos = 2;
    std::uint32_t length = 0;
    // Seven bits come from each length byte, and a set top bit means another follows: 81 00 gives
    // (1 << 7) | 0 = 128. The loop gives up at a fifth byte or at the end of the data, which also
    // keeps length within 28 bits.
    for (int i = 0;; ++i)
    {
        if (i == 4 || pos >= total)
            return {};
        auto const b = raw[pos++];
        length = (length << 7) | (b & 0x7Fu);
        if ((b & 0x80u) == 0)
            break;
    }
    // A declared length beyond the held bytes is cut down: FF 51 03 07 A1 leaves 2 bytes, and the
    // tempo branch of addValue then sets no BPM.
    auto const available = static_cast<std::uint32_t>(total - pos);
    return { raw + pos, static_cast<int>(std::min(length, available)) };
}

juce::int64 timestampOf(kormi::midi::EventHolder const& event)
{
    return static_cast<juce::int64>(event.tick());
}

/** The value properties of an event that is neither an on nor an off event. */
void addValue(juce::DynamicObject& object, juce::MidiMessage const& message, int index)
{
    namespace id = kormi::midi::EventId;
    auto const* raw = message.getRawData();
    int const size = message.getRawDataSize();
    // Bytes past the end read as 0, so a short message still gives a value without reading outside
    // its data.
    auto const byte = [raw, size](int i) { return i < size ? static_cast<int>(raw[i]) : 0; };
    auto const status = byte(0);
    if (index == id::ProgramChange)
    {
        object.setProperty("Number", byte(1));
        return;
    }
    if (index == id::PitchWheel)
    {
        // The low seven bits come first: data bytes 00 40 give 0 + 128 * 64 = 8192, the wheel's
        // centre.
        object.setProperty("Value", byte(1) + 128 * byte(2));
        return;
    }
    if (status == 0xFF)
    {
        auto const payload = metaPayload(message);
        if (index == id::Tempo)
        {
            if (payload.size >= 3)
            {
                // Three big-endian bytes hold the microseconds per quarter note: 07 A1 20 is
                // 500000, and 60 / 0.5 gives 120. The cast drops any fraction, and a zero tempo is
                // shown as 0 instead of being divided by.
                auto const micros = (payload.data[0] << 16) | (payload.data[1] << 8) | payload.data[2];
                object.setProperty("BPM", micros == 0 ? 0 : static_cast<int>(60.0 / (micros / 1000000.0)));
            }
        }
        else if (index == id::TimeSig)
        {
            if (payload.size >= 2)
            {
                int const numerator = payload.data[0];
                // The second byte is the denominator's power of two: 06 03 gives 6/8. Shifting 1
                // by more than 30 would overflow an int, so such a byte shows "-".
                int const shift = payload.data[1];
                object.setProperty("Value", numerator == 0 || shift > MAX_SHIFTED_DENOMINATOR
                                                ? juce::String("-")
                                                : juce::String(numerator) + "/" + juce::String(1 << shift));
            }
        }
        else if (index == id::KeySignature)
        {
            // The byte is signed, negative for flats: FD becomes -3 through the int8_t cast and
            // would otherwise show as 253.
            if (payload.size >= 1)
                object.setProperty("Value", static_cast<int>(static_cast<std::int8_t>(payload.data[0])));
        }
        else
        {
            object.setProperty("Text", kormi::midi::textOfMetaEvent(message));
        }
        return;
    }
    // Controllers get their value here; the remaining channel messages and system exclusives leave
    // without one.
    if (status >= 0xB0 && status <= 0xBF)
        object.setProperty("Value", byte(2));
}

juce::var eventObject(kormi::midi::EventHolder const& event)
{
    auto const& message = event.m_message;
    int const index = kormi::midi::getEventIdx(message);
    auto const name = kormi::midi::eventIdToString(index);
    auto const* raw = message.getRawData();
    int const size = message.getRawDataSize();
    auto const byte = [raw, size](int i) { return i < size ? static_cast<int>(raw[i]) : 0; };
    int const status = byte(0);

    if (kormi::midi::isEventOn(message))
    {
        auto* object = labelled(name + " On");
        juce::var const result(object);
        // Indexes below 128 are shown as notes, with channel, key and velocity; other on events
        // show just the controller value. Velocity is taken from the third byte only if JUCE sees
        // a note message.
        if (index < 128)
        {
            object->setProperty("Channel", (status & 0x0F) + 1);
            object->setProperty("Note Number", byte(1));
            object->setProperty("Note", Note(byte(1)).toStringWithOctave());
            object->setProperty("Velocity", message.isNoteOnOrOff() ? byte(2) : 0);
        }
        else
        {
            object->setProperty("Controller Value", byte(2));
        }
        object->setProperty("Timestamp", timestampOf(event));
        auto* off = labelled(name + " Off");
        // An on event without a partner still gets an "EventOff", with a caption and no time
        // stamp.
        if (event.m_pMatched != nullptr)
            off->setProperty("Timestamp", timestampOf(*event.m_pMatched));
        object->setProperty("EventOff", juce::var(off));
        return result;
    }

    auto* object = labelled(name);
    juce::var const result(object);
    // Status bytes below F0 carry the channel in their low four bits, counted from 0: B3 is shown
    // as channel 4. System and meta events have none.
    if (status < 0xF0)
        object->setProperty("Channel", (status & 0x0F) + 1);
    addValue(*object, message, index);
    object->setProperty("Timestamp", timestampOf(event));
    return result;
}

/** A rule as its own object: type, sub-type, root chord, retrigger mode, keys. */
juce::var ruleObject(CTA const& rule, juce::String const& caption)
{
    auto* object = labelled(caption);
    juce::var const result(object);
    object->setProperty("Type", rule.name());
    juce::String kind;
    switch (rule.m_kind)
    {
        case 0: kind = "Chord"; break;
        case 1: kind = "Bass"; break;
        case 6: kind = "Incomplete"; break;
        case 7: kind = "Riff"; break;
        default: kind = "?"; break;
    }
    object->setProperty("Sub Type", kind);
    object->setProperty("Root Chord",
                        rule.m_spRoot != nullptr ? rule.m_spRoot->toString() : juce::String("Inherits Style"));
    static char const* const retriggers[] = { "Stop",           "Pitch Shift",    "Root Ptich Shift", "Soft Retrigger",
                                              "Root Retrigger", "Note Generator", "Hard Retrigger" };
    // The mode is checked against the seven names before the lookup, so one outside 0 to 6 shows
    // "?". A new name needs the bound raised with it.
    object->setProperty("Retrigger",
                        rule.m_rtr >= 0 && rule.m_rtr < 7 ? juce::String(retriggers[rule.m_rtr]) : juce::String("?"));
    object->setProperty("High Key", rule.m_limitKey.toString());
    object->setProperty("Low Key Number", rule.m_playableRange.m_start);
    object->setProperty("High Key Number", rule.m_playableRange.m_end);
    return result;
}

juce::var instrumentValue(Track const& track, VInstrument* instrument)
{
    if (instrument == nullptr)
        return "None";
    auto* object = labelled("Instrument");
    juce::var const result(object);
    juce::PluginDescription description;
    instrument->fillInPluginDescription(description);
    object->setProperty("Name", instrument->getName());
    // The program comes from the track, not from the instrument, so it can differ from the bank
    // and program numbers listed as applied below.
    if (auto const program = programName(track); program.isNotEmpty())
        object->setProperty("Program", program);
    if (auto const* midi = dynamic_cast<MidiInstrument const*>(instrument))
    {
        object->setProperty("Format", "Midi Output");
        object->setProperty("msb:lsb:pgm (Applied)", juce::String(midi->getBankMsb()) + ":"
                                                         + juce::String(midi->getBankLsb()) + ":"
                                                         + juce::String(midi->getProgram()));
    }
    else if (auto const* sf = dynamic_cast<SFInstrument const*>(instrument))
    {
        object->setProperty("Format", "Soundfont");
        object->setProperty("File",
                            sf->getSynth() != nullptr ? sf->getSynth()->getFile().getFileName() : juce::String());
        object->setProperty("msb:lsb:pgm (Applied)",
                            juce::String(sf->m_program.bank) + ":0:" + juce::String(sf->m_program.program));
    }
    else
    {
        object->setProperty("Format", description.pluginFormatName);
        auto const& where = description.fileOrIdentifier;
        if (where.startsWith("~") || where.startsWith("/"))
            object->setProperty("File", juce::File(where).getFileName());
        else
            object->setProperty("Identifier", where);
    }
    return result;
}

juce::var effectsValue(Track const& track)
{
    auto const& pre = track.getChain(AudioSource::chainPre);
    auto const& post = track.getChain(AudioSource::chainPost);
    if (pre.empty() && post.empty())
        return "None";
    juce::Array<juce::var> effects;
    effects.add("Effects");
    int number = 0;
    // Both chains are walked in one loop so that the numbering runs on from pre to post. It starts
    // at 0 and skips null entries: one pre effect, a null and one post effect give "Effect 0" and
    // "Effect 1". The chain's address tells which list an effect came from.
    for (auto const* chain : { &pre, &post })
        for (auto const& effect : *chain)
        {
            if (effect == nullptr)
                continue;
            auto* object = labelled("Effect " + juce::String(number++));
            juce::var const entry(object);
            auto const description = effect->getPluginDescription();
            object->setProperty("Name", effect->getName());
            object->setProperty("Format", description.pluginFormatName);
            // A uniqueId of 0 is taken as unset, and the older identifier is shown.
            object->setProperty("Id", description.uniqueId != 0 ? description.uniqueId : description.deprecatedUid);
            object->setProperty("Bypass", truth(effect->isBypassed()));
            object->setProperty("Processing", chain == &pre ? "Pre" : "Post");
            effects.add(entry);
        }
    return effects;
}

juce::var ctaValue(Track const& track)
{
    auto const* rule = track.getCTA(nullptr);
    if (rule == nullptr)
        return "None";
    // A plain rule is shown as one object; a container is shown with its middle range and a nested
    // object for each zone that exists.
    auto const* container = dynamic_cast<CTAContainer const*>(rule);
    if (container == nullptr)
        return ruleObject(*rule, "CTA");
    auto* object = labelled("CTA");
    juce::var const result(object);
    object->setProperty("Type", container->name());
    object->setProperty("Lowest Middle Note", container->m_middleStart);
    object->setProperty("Highest Middle Note", container->m_middleEnd);
    char const* const zones[] = { "Low", "Middle", "High" };
    for (int i = 0; i < 3; ++i)
        if (auto const* zone = container->child(i))
            object->setProperty(zones[i], ruleObject(*zone, zones[i]));
    return result;
}

juce::var trackObject(Track const& track)
{
    auto* object = labelled(track.getName());
    juce::var const result(object);
    auto const instrument = track.getInstrument();
    object->setProperty("Instrument", instrumentValue(track, instrument.get()));
    if (auto const* pooled = dynamic_cast<MemoryPool::Base::Instrument const*>(instrument.get()))
    {
        auto* source = labelled("MPSource");
        juce::var const entry(source);
        auto const prototype = pooled->getPrototype();
        source->setProperty("Tag", prototype != nullptr ? prototype->m_tag : juce::String());
        // Without an attached source the entry stays in the list with just its tag.
        if (auto const* attached = pooled->getSource())
        {
            source->setProperty("Name", attached->getName());
            if (auto const program = programName(track); program.isNotEmpty())
                source->setProperty("Program", program);
        }
        object->setProperty("MPSource", entry);
    }
    object->setProperty("Effects", effectsValue(track));
    auto* audio = labelled("Audio");
    juce::var const audioEntry(audio);
    audio->setProperty("Gain", juce::String(track.getGain(), 2));
    audio->setProperty("Volume", volumeText(track.getGain()));
    audio->setProperty("Solo", truth(track.isSoloed()));
    audio->setProperty("Mute", truth(track.isMuted()));
    audio->setProperty("Pan", juce::String(track.getPan(), 2));
    object->setProperty("Audio", audioEntry);
    object->setProperty("CTA", ctaValue(track));
    return result;
}
} // namespace property_inspector
} // namespace

juce::String volumeText(float gain)
{
    using namespace property_inspector;
    // A gain of 1 gives 0.00db, 0.5 gives -6.02db and 0 gives -144.50db. Zero and negative gains
    // skip log10, which has no finite result for them, and tiny gains are raised to the floor.
    auto const db = gain > 0.0f ? std::max(MIN_VOLUME_DB, 20.0f * std::log10(gain)) : MIN_VOLUME_DB;
    return juce::String(db, 2) + "db";
}

juce::DynamicObject* getSectionProperties(Style::Section const* section, juce::String const& title, bool hideName)
{
    auto* object = property_inspector::labelled(title);
    if (section == nullptr)
        return object;
    if (!hideName)
        object->setProperty("Name", section->m_name);
    object->setProperty("Timestamp Begin", static_cast<juce::int64>(section->m_start));
    object->setProperty("Timestamp End", static_cast<juce::int64>(section->m_end));
    object->setProperty("Measures", static_cast<int>(section->getMeasuresCount(false)));
    return object;
}
} // namespace vantelo::ui

namespace kormi::ui
{
template <>
juce::var PropertiesTree::getProperties(juce::SelectedItemSet<kormi::midi::EventHolder const*> const* events) const
{
    using namespace vantelo::ui::property_inspector;
    juce::Array<juce::var> list;
    list.add("Midi Events");
    if (events == nullptr)
        return list;
    int listed = 0;
    int const count = events->getNumSelected();
    for (int i = 0; i < count; ++i)
    {
        auto const* event = events->getSelectedItem(i);
        if (event == nullptr || kormi::midi::isEventOff(event->m_message))
            continue;
        // Tested before adding and after off events are skipped: eight notes followed by their off
        // events end without "(More)", while a ninth note adds it and stops the loop.
        if (listed == MAX_LISTED_EVENTS)
        {
            // Only when an event would be left out.
            list.add("(More)");
            break;
        }
        list.add(eventObject(*event));
        ++listed;
    }
    return list;
}

template <>
juce::var PropertiesTree::getProperties(vantelo::Style const* style) const
{
    using namespace vantelo::ui::property_inspector;
    auto* object = labelled("Style");
    juce::var const result(object);
    if (style == nullptr)
        return result;
    kormi::midi::TimeSignature signature;
    int tempo = kormi::midi::InstructionsIterator::DEFAULT_TEMPO;
    // Both values come from what the arranger's engine is playing, not from the style passed in;
    // without an engine the defaults above stay.
    if (auto* arranger = Highlander<vantelo::Arranger>::instance();
        arranger != nullptr && arranger->m_pEngine != nullptr)
    {
        auto const& played = arranger->m_pEngine->m_cursor.m_instructions;
        signature = played.m_timeSignature;
        tempo = played.m_tempo;
    }
    object->setProperty("File", style->m_file.getFileName());
    object->setProperty("Root Chord", style->m_chord.toString());
    object->setProperty("Time Signature",
                        signature.m_numerator == 0 || signature.m_denominator == 0
                            ? juce::String("-")
                            : juce::String(signature.m_numerator) + "/" + juce::String(signature.m_denominator));
    object->setProperty("Tempo", tempo);
    object->setProperty("PPQ", static_cast<int>(style->m_ppq));
    object->setProperty("Tracks No", static_cast<int>(style->m_tracks.size()));
    object->setProperty("Sections No", static_cast<int>(style->m_sections.size()));
    return result;
}

template <>
juce::var PropertiesTree::getProperties(std::vector<vantelo::Track const*> const* tracks) const
{
    juce::Array<juce::var> list;
    list.add("Tracks");
    if (tracks != nullptr)
        for (auto const* track : *tracks)
            if (track != nullptr)
                list.add(vantelo::ui::property_inspector::trackObject(*track));
    return list;
}
} // namespace kormi::ui
