#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace kormi
{
/*  A list of texts stored as XML, as the settings keep folder lists:

        <name><childName val="first"/><childName val="second"/></name>
*/

/** A new element named `name` with one child `childName` per value, in order, the value in attribute "val". */
std::unique_ptr<juce::XmlElement> toXmlElement(juce::String const& name, juce::String const& childName,
                                               std::vector<juce::String> const& values);

/** When the element's tag equals `name` ignoring case, appends every child's "val" (empty when missing), in
    document order and whatever the child's tag; otherwise appends nothing. */
void fromXmlElement(juce::XmlElement const& element, juce::String const& name, std::vector<juce::String>& values);
} // namespace kormi
