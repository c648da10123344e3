/*
 * Edits the set of event ids and carries it to and from XML. Words 0 and 1 hold the notes and word
 * 2 the ids from 128 up. Writer and reader take their attribute names from the same constants and
 * from attributeName, so they must change together.
 */
#include "kormi/midi/EventsFilter.h"

namespace kormi::midi
{
namespace
{
char const* const notesAttribute_S = "Notes";
char const* const noteMaskAttribute_S = "NoteMask";

juce::String toHex64(std::uint64_t value)
{
    // The fixed 16 digits let two words be joined and later split in the middle; the value 1
    // becomes fifteen zeros and a 1.
    return juce::String::toHexString((juce::int64) value).paddedLeft('0', 16);
}

bool fromHex64(juce::String const& text, std::uint64_t& value)
{
    if (text.isEmpty() || text.length() > 16)
        return false;
    std::uint64_t result = 0;
    for (auto c : text)
    {
        auto const digit = juce::CharacterFunctions::getHexDigitValue(c);
        if (digit < 0)
            return false;
        result = (result << 4) | (std::uint64_t) digit;
    }
    // Assigned only after every digit was valid, so a failed parse leaves value alone.
    value = result;
    return true;
}
} // namespace

EventsFilter EventsFilter::all() noexcept
{
    EventsFilter filter;
    filter.setAll(true);
    return filter;
}

void EventsFilter::set(unsigned id, bool pass) noexcept
{
    if (id >= (unsigned) EventId::Count)
        return;
    // Id 135 is bit 7 of word 2: 135 >> 6 is 2 and 135 & 63 is 7.
    auto const bit = std::uint64_t(1) << (id & 63);
    if (pass)
        m_bits[id >> 6] |= bit;
    else
        m_bits[id >> 6] &= ~bit;
}

void EventsFilter::setNotes(bool pass) noexcept
{
    m_bits[0] = m_bits[1] = pass ? ~std::uint64_t(0) : 0;
}

void EventsFilter::setAll(bool pass) noexcept
{
    setNotes(pass);
    // Sets the 27 low bits for ids 128..154. The bits above stay 0, because operator== compares
    // whole words.
    m_bits[2] = pass ? (std::uint64_t(1) << (EventId::Count - 128)) - 1 : 0;
}

juce::String EventsFilter::attributeName(int id)
{
    if (id < 128 || id >= EventId::Count)
        return {};
    return eventIdToString(id).retainCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
}

std::unique_ptr<juce::XmlElement> EventsFilter::toXmlElement(juce::String const& tag) const
{
    auto element = std::make_unique<juce::XmlElement>(tag);
    auto const allNotes = m_bits[0] == ~std::uint64_t(0) && m_bits[1] == ~std::uint64_t(0);
    if (allNotes)
        element->setAttribute(notesAttribute_S, 1);
    else if (m_bits[0] != 0 || m_bits[1] != 0)
        element->setAttribute(noteMaskAttribute_S, toHex64(m_bits[1]) + toHex64(m_bits[0]));

    for (int id = 128; id < EventId::Count; ++id)
        if (is((unsigned) id))
            element->setAttribute(attributeName(id), 1);
    return element;
}

bool EventsFilter::fromXmlElement(juce::XmlElement const* element, juce::String const& tag)
{
    if (element == nullptr || !element->getTagName().equalsIgnoreCase(tag))
        return false;

    // Reading into an empty filter makes ids the element does not name end up cleared.
    EventsFilter read;
    if (element->getBoolAttribute(notesAttribute_S))
        read.setNotes(true);
    else
    {
        auto const mask = element->getStringAttribute(noteMaskAttribute_S).trim();
        std::uint64_t high = 0, low = 0;
        // A mask of another length or with a bad digit leaves the notes cleared; the other ids are
        // still read.
        if (mask.length() == 32 && fromHex64(mask.substring(0, 16), high) && fromHex64(mask.substring(16), low))
        {
            read.m_bits[1] = high;
            read.m_bits[0] = low;
        }
    }

    for (int id = 128; id < EventId::Count; ++id)
        if (element->getBoolAttribute(attributeName(id)))
            read.set((unsigned) id);

    *this = read;
    return true;
}
} // namespace kormi::midi
