// An events filter in its XML form, as the settings hold the style default (option
// "style events filter") and style tracks store it: parsed strictly
// (Settings::parseXmlDocument), read by EventsFilter::fromXmlElement, and written
// back to the same set.
#include "FuzzSupport.h"

#include "kormi/midi/EventsFilter.h"
#include "vantelo/settings/Options.h"

namespace
{
juce::String line(juce::XmlElement const& element)
{
    return element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}
} // namespace

void fuzz::writeSeeds(Seeds& seeds)
{
    using kormi::midi::EventsFilter;
    namespace EventId = kormi::midi::EventId;
    auto all = EventsFilter::all();
    seeds.add("all", line(*all.toXmlElement("EventsFilter")));
    seeds.add("none", line(*EventsFilter().toXmlElement("EventsFilter")));
    auto some = EventsFilter::all();
    some.clear(EventId::Volume);
    for (unsigned note = 0; note < 128; note += 3)
        some.clear(note);
    seeds.add("some", line(*some.toXmlElement("style_events_filter")));
}

void fuzz::testOneInput(uint8_t const* data, size_t size)
{
    auto const text = textOf(data, size);
    auto const element = vantelo::Settings::parseXmlDocument(text);
    if (element == nullptr)
        return;
    kormi::midi::EventsFilter filter;
    if (!filter.fromXmlElement(element.get(), element->getTagName()))
        return;
    auto const written = filter.toXmlElement(element->getTagName());
    check(written != nullptr, "a filter that was read cannot be written");
    auto const reparsed = vantelo::Settings::parseXmlDocument(line(*written));
    kormi::midi::EventsFilter again;
    check(reparsed != nullptr && again.fromXmlElement(reparsed.get(), element->getTagName()),
          "a written filter does not parse");
    check(again == filter, "a written filter reads back different");
}
