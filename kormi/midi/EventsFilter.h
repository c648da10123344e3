#pragma once

#include "kormi/midi/Events.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>

namespace kormi::midi
{
/** Tells whether events of an id (see EventId) pass. */
class IEventsFilter
{
public:
    virtual ~IEventsFilter() = default;
    virtual bool allows(int id) const noexcept = 0;

protected:
    IEventsFilter() = default;
    IEventsFilter(IEventsFilter const&) = default;
    IEventsFilter& operator=(IEventsFilter const&) = default;
};

/*  A set of event ids, one bit per id 0..154 in three 64-bit words. A new filter lets
    nothing pass. Copyable; reading is safe from any thread while nobody writes.

    XML form (an element of a given tag): "Notes"="1" when all 128 note ids pass,
    else "NoteMask" with the note bits as 32 hexadecimal digits (key 127 first) when
    some pass; then one attribute ="1" per other id that passes, named after its label
    with everything but letters and digits left out ("BankSelectMSB", "PitchWheel").
*/
class EventsFilter : public IEventsFilter
{
public:
    EventsFilter() = default;

    /** A filter that lets every event id pass. */
    static EventsFilter all() noexcept;

    bool allows(int id) const noexcept override { return id >= 0 && is((unsigned) id); }

    bool is(unsigned id) const noexcept
    {
        return id < (unsigned) EventId::Count && ((m_bits[id >> 6] >> (id & 63)) & 1) != 0;
    }
    /** Ids outside 0..154 are ignored. */
    void set(unsigned id, bool pass = true) noexcept;
    void clear(unsigned id) noexcept { set(id, false); }
    /** Sets or clears the bits of all 128 notes together. */
    void setNotes(bool pass) noexcept;
    void setAll(bool pass) noexcept;

    bool operator==(EventsFilter const& other) const noexcept { return m_bits == other.m_bits; }

    /** A new element named tag that carries the set; owned by the caller. */
    std::unique_ptr<juce::XmlElement> toXmlElement(juce::String const& tag) const;

    /*  Replaces the set from an element that toXmlElement wrote. Does nothing and
        returns false when the element is null or its tag differs from tag (ignoring
        case). Unknown attributes are ignored.
    */
    bool fromXmlElement(juce::XmlElement const* element, juce::String const& tag);

    /** The XML attribute name of an id of 128..154, empty for other ids. */
    static juce::String attributeName(int id);

    std::array<std::uint64_t, 3> m_bits {};
};
} // namespace kormi::midi
