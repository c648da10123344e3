#include "kormi/XmlHelpers.h"

namespace kormi
{
namespace
{
constexpr char const* valueAttribute = "val";
}

std::unique_ptr<juce::XmlElement> toXmlElement(juce::String const& name, juce::String const& childName,
                                               std::vector<juce::String> const& values)
{
    auto element = std::make_unique<juce::XmlElement>(name);
    for (auto const& value : values)
        element->createNewChildElement(childName)->setAttribute(valueAttribute, value);
    return element;
}

void fromXmlElement(juce::XmlElement const& element, juce::String const& name, std::vector<juce::String>& values)
{
    if (! element.getTagName().equalsIgnoreCase(name))
        return;
    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            values.push_back(child->getStringAttribute(valueAttribute));
}
} // namespace kormi
