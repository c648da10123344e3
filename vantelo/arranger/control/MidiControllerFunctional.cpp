#include "vantelo/arranger/control/MidiControllerFunctional.h"

#include "kormi/XmlHelpers.h"
#include "vantelo/arranger/control/MidiControllerOutput.h"
#include "vantelo/arranger/control/MidiControllers.h"
#include "vantelo/settings/Options.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <cstring>
#include <tuple>

namespace vantelo
{
namespace
{
using Functional = MidiController::Functional;
using Attributes = Functional::Attributes;

struct FixedName
{
    int id;
    char const* name;
};

constexpr FixedName fixedNames[] = {
    { 5, "play" },
    { 6, "toggle_play" },
    { 7, "syncro_play" },
    { 8, "syncro_stop" },
    { 9, "semi_bar" },
    { 10, "stop" },
    { 11, "fade_in" },
    { 12, "fade_out" },
    { 13, "tap_tempo" },
    { 14, "record" },
    { 15, "percussion_only" },
    { 16, "chords_locked" },
    { 17, "chords_seek_mode" },
    { 18, "chords_seek_locked" },
    { 19, "chords_bass" },
    { 20, "tempo" },
    { 21, "tempo_up" },
    { 22, "tempo_down" },
    { 23, "tempo_lock" },
    { 24, "transposition" },
    { 25, "transposition_up" },
    { 26, "transposition_down" },
    { 61, "encoder_nav_sel" },
    { 62, "encoder_nav_back" },
    { 80, "tree_file_back" },
    { 98, "tree_page_prev" },
    { 99, "tree_page_next" },
    { 100, "tree_page_prev_1" },
    { 101, "tree_page_next_1" },
    { 102, "lyrics_next" },
    { 103, "lyrics_prev" },
    { 124, "style_section_prev" },
    { 125, "style_section_next" },
    { 299, "memory_prev" },
    { 300, "memory_next" },
    { 318, "style_master_volume" },
    { 353, "melody_master_volume" },
    { 374, "physical_master_volume" },
    { 385, "pads_master_volume" },
    { 396, "mixer_master_volume" },
    { 397, "keyboard_split" },
    { 398, "keyboard_octave_up" },
    { 399, "keyboard_octave_down" },
    { 400, "midi_panic" },
};

/** A numbered family: prefix N [suffix], id = base + N for N in [first, last]. */
struct Family
{
    char const* prefix;
    char const* suffix;
    int base;
    int first;
    int last;
};

// In the order names are tested: "pad_syncro_" before "pad_", "melody_track_select_"
// before "melody_track".
constexpr Family families[] = {
    { "modifier_", "", 0, 0, 3 },
    { "view_set_", "", 26, 1, 16 },
    { "encoder_nav_", "", 43, 1, 16 },
    { "tree_file_set_", "", 62, 1, 16 },
    { "tree_page_set_", "", 80, 1, 16 },
    { "melody_track_select_", "", 103, 1, 4 },
    { "style_preset_", "", 108, 1, 4 },
    { "pad_syncro_", "", 118, 1, 4 },
    { "pad_", "", 113, 1, 4 },
    { "bank_memory_", "", 300, 1, 16 },
    { "style_section_", "", 125, 1, 128 },
    { "style_section_intro_", "", 254, 1, 8 },
    { "style_section_default_", "", 263, 1, 16 },
    { "style_section_bridge_", "", 280, 1, 8 },
    { "style_section_ending_", "", 289, 1, 8 },
    { "style_track", "_volume", 318, 1, 16 },
    { "style_track", "_mute", 335, 1, 16 },
    { "melody_track", "_volume", 353, 1, 4 },
    { "melody_track", "_mute", 358, 1, 4 },
    { "melody_track", "_octave_up", 363, 1, 4 },
    { "melody_track", "_octave_down", 368, 1, 4 },
    { "physical_track", "_volume", 374, 1, 4 },
    { "physical_track", "_mute", 379, 1, 4 },
    { "pads_track", "_volume", 385, 1, 4 },
    { "pads_track", "_mute", 390, 1, 4 },
};

/** The value of the leading decimal digits of text (0 without digits); the rest in *rest. */
int leadingNumber(juce::String const& text, juce::String* rest)
{
    int i = 0;
    int64_t number = 0;
    auto const length = text.length();
    while (i < length && juce::CharacterFunctions::isDigit(text[i]))
    {
        // Anything this large is outside the ids anyway; stop before it can overflow.
        if (number < 100000)
            number = number * 10 + (text[i] - '0');
        ++i;
    }
    if (rest != nullptr)
        *rest = text.substring(i);
    return (int) number;
}

int checked(int id)
{
    return id >= 0 && id < Functional::FUNCTIONS_COUNT ? id : -1;
}

bool inRange(int id, int first, int last)
{
    return id >= first && id <= last;
}

/*  The fixed capabilities and limits per id; every other field keeps its default. */
Attributes defaultAttributes(int id)
{
    Attributes a;
    constexpr uint32_t stateful = Attributes::CAP_STATE;
    if (id <= 3)
    {
        a.flags = Attributes::FLAG_CLEAR_MODIFIERS;
        a.capabilities = Attributes::CAP_HOLD | Attributes::CAP_STATE;
    }
    else if (id == 9 || id == 23)
        a.capabilities = Attributes::CAP_HOLD | Attributes::CAP_STATE;
    else if (id == 20 || id == 24)
    {
        a.capabilities = Attributes::CAP_CONTINUOUS | Attributes::CAP_RANGE;
        auto const low = id == 20 ? 40.0f : -48.0f;
        auto const high = id == 20 ? 240.0f : 48.0f;
        a.limits[0] = a.range[0] = low;
        a.limits[1] = a.range[1] = high;
    }
    else if (inRange(id, 44, 59) || id == 397)
        a.capabilities = Attributes::CAP_CONTINUOUS;
    else if (inRange(id, 318, 334) || inRange(id, 353, 357) || inRange(id, 374, 378) || inRange(id, 385, 389)
             || id == 396)
    {
        // Volumes: up to a linear gain of +12 dB.
        a.capabilities = Attributes::CAP_CONTINUOUS;
        a.limits[0] = a.range[0] = 0.0f;
        a.limits[1] = a.range[1] = std::pow(10.0f, 0.6f);
    }
    else if (inRange(id, 4, 8) || id == 11 || id == 12 || inRange(id, 14, 19) || id == 25 || id == 26 || id == 43
             || inRange(id, 60, 62) || id == 79 || id == 80 || id == 97 || inRange(id, 108, 123)
             || inRange(id, 126, 298) || inRange(id, 301, 317) || id == 335 || id == 352 || inRange(id, 358, 363)
             || id == 368 || id == 373 || inRange(id, 379, 384) || id == 390 || id == 395 || id == 398 || id == 399)
        a.capabilities = stateful;
    return a;
}

juce::String toHex(juce::MidiMessage const& message)
{
    return juce::String::toHexString(message.getRawData(), message.getRawDataSize(), 1);
}

/** The length a message needs by its status byte; 0 for a system-exclusive message (ends at F7), -1 for no status. */
int expectedLength(int status)
{
    if (status < 0x80)
        return -1;
    if (status < 0xF0)
        return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
    switch (status)
    {
        case 0xF0: return 0;
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        case 0xF6:
        case 0xF8:
        case 0xF9:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFD:
        case 0xFE:
        case 0xFF: return 1;
        default: return -1; // F4, F5 undefined; F7 only ends a system-exclusive message
    }
}

/*  Parses an LED message written as hexadecimal bytes ("b0 10 7f"): one or two hex
    digits per byte, a status byte first, the length its status needs, data bytes
    below 0x80, a system-exclusive message from F0 to F7. False for anything else.
*/
bool parseLedMessage(juce::String const& text, juce::MidiMessage& out)
{
    juce::StringArray tokens;
    tokens.addTokens(text, " \t\r\n", "");
    tokens.removeEmptyStrings();
    if (tokens.isEmpty())
        return false;
    std::vector<uint8_t> bytes;
    bytes.reserve((size_t) tokens.size());
    for (auto const& token : tokens)
    {
        if (token.length() > 2 || !token.containsOnly("0123456789abcdefABCDEF"))
            return false;
        bytes.push_back((uint8_t) token.getHexValue32());
    }
    auto const status = (int) bytes[0];
    auto const length = expectedLength(status);
    if (length < 0)
        return false;
    if (length == 0)
    {
        if (bytes.size() < 2 || bytes.back() != 0xF7)
            return false;
        for (size_t i = 1; i + 1 < bytes.size(); ++i)
            if (bytes[i] >= 0x80)
                return false;
    }
    else
    {
        if ((int) bytes.size() != length)
            return false;
        for (size_t i = 1; i < bytes.size(); ++i)
            if (bytes[i] >= 0x80)
                return false;
    }
    out = juce::MidiMessage(bytes.data(), (int) bytes.size(), 0.0);
    return true;
}

/** The message's channel for a key: low nibble + 1 below 0xF0, else 0. */
int channelOfMessage(juce::MidiMessage const& message)
{
    auto const status = (int) message.getRawData()[0];
    return status < 0xF0 ? (status & 0x0F) + 1 : 0;
}
} // namespace

bool MidiController::Functional::Key::operator<(Key const& other) const noexcept
{
    return std::tie(number, value, channel, modifiers)
           < std::tie(other.number, other.value, other.channel, other.modifiers);
}

MidiController::Functional::Functional(MidiController* owner)
    : m_pOwner(owner), m_doubleClicks((size_t) FUNCTIONS_COUNT)
{
    auto initial = std::make_shared<Maps>();
    initial->attributes.reserve((size_t) FUNCTIONS_COUNT);
    for (int id = 0; id < FUNCTIONS_COUNT; ++id)
        initial->attributes.push_back(defaultAttributes(id));
    publish(std::move(initial));
    resetDoubleClicks();
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->addListener(this);
}

MidiController::Functional::~Functional()
{
    if (auto* arranger = Highlander<Arranger>::instance())
        arranger->removeListener(this);
}

// ---------------------------------------------------------------------------------
// Names

juce::String MidiController::Functional::funcToString(int id)
{
    if (id < 0 || id >= FUNCTIONS_COUNT)
        return {};
    for (auto const& fixed : fixedNames)
        if (fixed.id == id)
            return fixed.name;
    for (auto const& family : families)
        if (inRange(id - family.base, family.first, family.last))
            return juce::String(family.prefix) + juce::String(id - family.base) + family.suffix;
    return {};
}

int MidiController::Functional::funcFromString(juce::String const& name)
{
    for (auto const& fixed : fixedNames)
        if (name == fixed.name && fixed.id != style_section_prev && fixed.id != style_section_next)
            return fixed.id;

    static char const* const prefixes[] = { "modifier_",      "view_set_",      "encoder_nav_",
                                            "tree_file_set_", "tree_page_set_", "melody_track_select_",
                                            "style_preset_",  "pad_syncro_",    "pad_",
                                            "bank_memory_",   "style_section_", "style_track",
                                            "melody_track",   "physical_track", "pads_track" };
    for (auto const* prefix : prefixes)
    {
        if (!name.startsWith(prefix))
            continue;
        auto const tail = name.substring((int) std::strlen(prefix));
        juce::String rest;

        if (juce::String(prefix) == "style_section_")
        {
            if (tail == "prev")
                return style_section_prev;
            if (tail == "next")
                return style_section_next;
            static FixedName const kinds[] = { { style_section_intro_base, "intro_" },
                                               { style_section_default_base, "default_" },
                                               { style_section_bridge_base, "bridge_" },
                                               { style_section_ending_base, "ending_" } };
            for (auto const& kind : kinds)
                if (tail.startsWith(kind.name))
                    return checked(kind.id + leadingNumber(tail.substring((int) std::strlen(kind.name)), nullptr));
            return checked(style_section_base + leadingNumber(tail, nullptr));
        }

        auto const number = leadingNumber(tail, &rest);
        bool suffixed = false;
        for (auto const& family : families)
        {
            if (juce::String(family.prefix) != prefix)
                continue;
            if (family.suffix[0] == 0)
                return checked(family.base + number);
            suffixed = true;
            if (rest == family.suffix)
                return checked(family.base + number);
        }
        if (suffixed)
            return -1; // a missing suffix, or one the group does not have
    }
    return -1;
}

// ---------------------------------------------------------------------------------
// Assignments

std::shared_ptr<Attributes const> MidiController::Functional::attributes(int id) const
{
    auto set = maps();
    auto const* a = set->attributesOf(id);
    if (a == nullptr)
        return nullptr;
    return std::shared_ptr<Attributes const>(std::move(set), a);
}

void MidiController::Functional::editAttributes(int id, std::function<void(Attributes&)> const& edit)
{
    if (id < 0 || id >= FUNCTIONS_COUNT)
        return;
    auto edited = std::make_shared<Maps>(*maps());
    edit(edited->attributes[(size_t) id]);
    publish(std::move(edited));
}

MidiController::Functional::DoubleClick* MidiController::Functional::doubleClick(int id) const noexcept
{
    return id >= 0 && id < (int) m_doubleClicks.size() ? m_doubleClicks[(size_t) id].get() : nullptr;
}

namespace
{
/** The first entry (in key order) of the id whose off mark is `off`; end() when none. */
Functional::Assignments::iterator firstOf(Functional::Assignments& entries, int id, bool off)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->second == id && it->first.off == off)
            return it;
    return entries.end();
}

Functional::Assignments::const_iterator firstOf(Functional::Assignments const& entries, int id, bool off)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->second == id && it->first.off == off)
            return it;
    return entries.end();
}

/** The first entry of the id whatever its off mark; end() when none. */
Functional::Assignments::iterator firstAny(Functional::Assignments& entries, int id)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->second == id)
            return it;
    return entries.end();
}
} // namespace

bool MidiController::Functional::assign(int id, juce::MidiMessage const* message, unsigned int modifiers)
{
    auto eraseFirst = [](Assignments& entries, Assignments::iterator it) {
        if (it != entries.end())
            entries.erase(it);
    };
    auto edited = std::make_shared<Maps>(*maps());
    auto& controls = edited->controls;
    eraseFirst(controls, firstOf(controls, id, false));
    eraseFirst(controls, firstOf(controls, id, true));
    eraseFirst(edited->notes, firstAny(edited->notes, id));
    eraseFirst(edited->programs, firstAny(edited->programs, id));
    struct Publish
    {
        ~Publish() { self.publish(std::move(maps)); }
        Functional& self;
        std::shared_ptr<Maps> maps;
    } publishOnReturn { *this, edited };

    if (message == nullptr)
        return true;
    if (message->getRawDataSize() < 2)
        return true;

    Key key;
    key.number = message->getRawData()[1];
    key.channel = channelOfMessage(*message);
    key.modifiers = (int) modifiers;
    Map map;
    if (message->isController())
    {
        auto const* a = edited->attributesOf(id);
        key.value = a != nullptr && a->can(Attributes::CAP_CONTINUOUS) ? 127 : message->getControllerValue();
        map = Map::control;
    }
    else if (message->isNoteOnOrOff())
        map = Map::note;
    else if (message->isProgramChange())
        map = Map::program;
    else
        return true;

    auto& entries = edited->of(map);
    auto const existing = entries.find(key);
    if (existing != entries.end())
    {
        // The message belonged to another function: it is handed over, as assigned now.
        entries.erase(existing);
        entries.emplace(key, id);
        return false;
    }
    entries.emplace(key, id);
    return true;
}

bool MidiController::Functional::assignOff(int id, Key key)
{
    auto edited = std::make_shared<Maps>(*maps());
    auto& controls = edited->controls;
    auto const existing = controls.find(key);
    bool const fresh = existing == controls.end();
    if (fresh)
    {
        key.off = true;
        controls.emplace(key, id);
    }
    else
        existing->second = id;
    publish(std::move(edited));
    return fresh;
}

// ---------------------------------------------------------------------------------
// XML

std::unique_ptr<juce::XmlElement> MidiController::Functional::toXmlElement(juce::String const& tag) const
{
    auto element = std::make_unique<juce::XmlElement>(tag);
    juce::String outputId = "None";
    if (m_pOwner != nullptr)
        if (auto output = m_pOwner->output(); output != nullptr && output->m_pDevice != nullptr)
            outputId = output->m_pDevice->output->getIdentifier();
    element->setAttribute("leds_output_id", outputId);

    auto writeAttributes = [](juce::XmlElement& child, Attributes const& a, bool ledsOnly) {
        auto* x = child.createNewChildElement("attributes");
        x->setAttribute("flags", (int) a.flags);
        if (!ledsOnly && a.can(Attributes::CAP_RANGE))
        {
            x->setAttribute("range_min", (double) a.range[0]);
            x->setAttribute("range_max", (double) a.range[1]);
            x->setAttribute("sync_muliplier", (double) a.syncMultiplier);
        }
        if (!ledsOnly && a.has(Attributes::FLAG_ENCODER))
        {
            x->setAttribute("encoder_down", a.encoder.down);
            x->setAttribute("encoder_down_direction", a.encoder.downDirection);
            x->setAttribute("encoder_up", a.encoder.up);
            x->setAttribute("encoder_up_direction", a.encoder.upDirection);
            x->setAttribute("encoder_speed", (double) a.encoder.speed);
        }
        if (a.has(Attributes::FLAG_LED))
        {
            x->setAttribute("leds_null", toHex(a.ledsNull));
            if (a.can(Attributes::CAP_STATE))
                x->setAttribute("leds_on", toHex(a.ledsOn));
            x->setAttribute("leds_off", toHex(a.ledsOff));
        }
    };

    auto const snapshot = maps();
    auto const& controls = snapshot->controls;
    auto const& notes = snapshot->notes;
    auto const& programs = snapshot->programs;
    for (int id = 0; id < FUNCTIONS_COUNT; ++id)
    {
        auto const name = funcToString(id);
        // An unnamed id cannot be read back (and makes no element name): not written.
        if (name.isEmpty())
            continue;
        auto const& a = snapshot->attributes[(size_t) id];

        char const* type = nullptr;
        auto it = firstOf(controls, id, false);
        Key key;
        if (it != controls.end() && it->first.number != -1)
        {
            type = "control";
            key = it->first;
        }
        else if (auto n = firstOf(notes, id, false); n != notes.end() && n->first.number != -1)
        {
            type = "note";
            key = n->first;
        }
        else if (auto p = firstOf(programs, id, false); p != programs.end() && p->first.number != -1)
        {
            type = "pc";
            key = p->first;
        }

        if (type != nullptr)
        {
            auto* child = element->createNewChildElement(name);
            child->setAttribute(type, key.number);
            if (juce::String(type) == "control")
                child->setAttribute("value", key.value);
            child->setAttribute("channel", key.channel);
            child->setAttribute("modifiers", key.modifiers);
            writeAttributes(*child, a, false);
        }
        else if (a.has(Attributes::FLAG_LED))
        {
            writeAttributes(*element->createNewChildElement(name), a, true);
        }

        if (auto off = firstOf(controls, id, true); off != controls.end())
        {
            auto* child = element->createNewChildElement(name);
            child->setAttribute("control", off->first.number);
            child->setAttribute("value", off->first.value);
            child->setAttribute("is_off", 1);
            child->setAttribute("channel", off->first.channel);
            child->setAttribute("modifiers", off->first.modifiers);
        }
    }
    return element;
}

void MidiController::Functional::readAttributes(int id, Attributes& a, juce::XmlElement const& x)
{
    a.flags = (uint32_t) x.getIntAttribute("flags", 0);
    if (a.can(Attributes::CAP_RANGE))
    {
        auto const low = (float) kormi::doubleAttribute(x, "range_min", a.limits[0]);
        auto const high = (float) kormi::doubleAttribute(x, "range_max", a.limits[1]);
        a.range[0] = low;
        a.range[1] = juce::jmax(low, high);
        a.syncMultiplier = (float) kormi::doubleAttribute(x, "sync_muliplier", 1.0);
    }
    if (a.has(Attributes::FLAG_ENCODER))
    {
        a.encoder.down = x.getIntAttribute("encoder_down", a.encoder.down);
        a.encoder.downDirection = x.getIntAttribute("encoder_down_direction", a.encoder.downDirection);
        a.encoder.up = x.getIntAttribute("encoder_up", a.encoder.up);
        a.encoder.upDirection = x.getIntAttribute("encoder_up_direction", a.encoder.upDirection);
        a.encoder.speed = (float) kormi::doubleAttribute(x, "encoder_speed", a.encoder.speed);
    }
    if (!a.has(Attributes::FLAG_LED))
        return;

    // A half-configured LED never sends: any message missing or malformed turns the
    // function's LED feedback off.
    auto const refuse = [&](char const* which, juce::String const& text) {
        spdlog::warn("Midi controls map: {0} of {1} is not a MIDI message: \"{2}\"", which,
                     funcToString(id).toStdString(), text.toStdString());
        a.flags &= ~Attributes::FLAG_LED;
    };
    auto const ledsNullText = x.getStringAttribute("leds_null");
    if (ledsNullText.isNotEmpty())
    {
        juce::MidiMessage parsed;
        if (!parseLedMessage(ledsNullText, parsed))
            return refuse("leds_null", ledsNullText);
        a.ledsNull = parsed;
    }
    if (a.can(Attributes::CAP_STATE))
    {
        auto const onText = x.getStringAttribute("leds_on");
        if (onText.isEmpty())
        {
            a.flags &= ~Attributes::FLAG_LED;
            return;
        }
        juce::MidiMessage parsed;
        if (!parseLedMessage(onText, parsed))
            return refuse("leds_on", onText);
        a.ledsOn = parsed;
    }
    auto const offText = x.getStringAttribute("leds_off");
    if (offText.isEmpty())
    {
        a.flags &= ~Attributes::FLAG_LED;
        return;
    }
    juce::MidiMessage parsed;
    if (!parseLedMessage(offText, parsed))
        return refuse("leds_off", offText);
    a.ledsOff = parsed;
    if (ledsNullText.isEmpty())
        a.ledsNull = a.ledsOff;
}

void MidiController::Functional::fromXmlElement(juce::XmlElement const* element, juce::String const& tag)
{
    if (element == nullptr || !element->getTagName().equalsIgnoreCase(tag))
        return;

    if (element->hasAttribute("leds_output_id") && m_pOwner != nullptr)
    {
        auto const id = element->getStringAttribute("leds_output_id");
        MidiEngine::Device* device = nullptr;
        if (id != "None")
            if (auto* engine = MidiEngine::m_pInstance.load())
                device = engine->findDevice(id);
        m_pOwner->bindOutput(device);
        m_pOwner->m_pairOutput = false;
    }

    // A new set: the assignments read afresh, the attributes of functions the element does
    // not name kept as they were.
    auto read = std::make_shared<Maps>();
    read->attributes = maps()->attributes;

    for (auto* child : element->getChildIterator())
    {
        auto const id = funcFromString(child->getTagName());
        if (id < 0)
            continue;
        auto const modifiers = child->getIntAttribute("modifiers", 0);
        auto& attributes = read->attributes[(size_t) id];
        attributes.ledLayer = modifiers;

        Key key;
        key.modifiers = modifiers;
        key.channel = child->getIntAttribute("channel", -1);
        Assignments* map = nullptr;
        if (child->hasAttribute("control"))
        {
            key.number = child->getIntAttribute("control");
            key.value = child->getIntAttribute("value", 127);
            key.off = child->getBoolAttribute("is_off", false);
            map = &read->controls;
        }
        else if (child->hasAttribute("note"))
        {
            key.number = child->getIntAttribute("note");
            map = &read->notes;
        }
        else if (child->hasAttribute("pc"))
        {
            key.number = child->getIntAttribute("pc");
            map = &read->programs;
        }
        if (map != nullptr)
            map->emplace(key, id); // the first element wins

        for (auto* x : child->getChildIterator())
            if (x->getTagName().equalsIgnoreCase("attributes"))
            {
                readAttributes(id, attributes, *x);
                break;
            }
    }

    applyLayerMarks(*read);
    publish(std::move(read));

    if (m_pOwner != nullptr)
        if (auto output = m_pOwner->output())
            output->reset();
    resetDoubleClicks();
}

void MidiController::Functional::applyLayerMarks(Maps& maps) const
{
    // The marks follow the assignments just read: a function shares its message with a
    // layered assignment only while that one exists.
    for (auto& a : maps.attributes)
        a.shownInEveryLayer = true;
    for (auto const* entries : { &maps.controls, &maps.notes, &maps.programs })
        for (auto const& [key, id] : *entries)
        {
            if (key.modifiers == 0)
                continue;
            Key plain = key;
            plain.modifiers = 0;
            if (auto const it = entries->find(plain); it != entries->end())
                if (it->second >= 0 && it->second < FUNCTIONS_COUNT)
                    maps.attributes[(size_t) it->second].shownInEveryLayer = false;
        }
}

// ---------------------------------------------------------------------------------
// Double clicks and arranger notifications

MidiController::Functional::DoubleClick::DoubleClick(Functional& map, int id, bool deferred)
    : kormi::IDoubleClick(deferred), m_map(map), m_id(id)
{
}

void MidiController::Functional::DoubleClick::doubleClickCallback()
{
    m_map.process(m_id, 127);
}

void MidiController::Functional::resetDoubleClicks()
{
    m_doubleClicks.resize((size_t) FUNCTIONS_COUNT);
    auto const autoFill = Settings::getInt(Settings::Id::section_auto_fill);
    auto const waitForMain = (autoFill & 2) != 0;

    auto ensure = [this](int id, bool deferred) -> DoubleClick& {
        auto& slot = m_doubleClicks[(size_t) id];
        if (slot == nullptr)
            slot = std::make_unique<DoubleClick>(*this, id, deferred);
        return *slot;
    };

    if (auto* controllers = MidiControllers::m_pInstance.load())
    {
        auto const sections = controllers->sections();
        for (size_t k = 0; k < sections->list.size() && 126 + (int) k <= 254; ++k)
        {
            auto& detector = ensure(126 + (int) k, false);
            detector.setDeferred(waitForMain && sections->list[k]->m_kind == 100);
            detector.resetCount();
        }
    }
    for (int id = 255; id <= 298; ++id)
        if (m_doubleClicks[(size_t) id] == nullptr)
            ensure(id, waitForMain && id >= 264 && id <= 280);
    for (int id = pad_base + 1; id <= pad_base + 4; ++id)
        ensure(id, true);
}

void MidiController::Functional::onTempoChanged(int const&)
{
    if (auto const a = attributes(tempo))
        a->caught = false;
}

void MidiController::Functional::onTranspositionChanged(int const&)
{
    if (auto const a = attributes(transposition))
        a->caught = false;
}
} // namespace vantelo
