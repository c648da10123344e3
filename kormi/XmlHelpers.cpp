/*
 * Stores lists of texts as XML and reads them back, and guards the XML parser against input from
 * outside. The two parse functions form a chain: parseBinaryXml cuts the text out of its block and
 * hands it to parseXml, which repairs the encoding, asks isXmlSafeToParse and then calls JUCE.
 * Failures come back as null or nullopt, not as exceptions.
 */
#include "kormi/XmlHelpers.h"

#include "kormi/Strings.h"

#include <algorithm>
#include <cstring>

namespace kormi
{
namespace
{
// Written by toXmlElement and read by fromXmlElement: with another name, lists stored earlier
// would read back as empty texts.
constexpr char const* valueAttribute = "val";

// Each level keeps its own sawText. "<a>x<b/></a>" gives true, while "<a><b>x</b><c/></a>" gives
// false, since the text is inside b and no element follows it there.
bool holdsTextBeforeAnElement(juce::XmlElement const& element)
{
    bool sawText = false;
    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
    {
        if (child->isTextElement())
            sawText = true;
        else if (sawText || holdsTextBeforeAnElement(*child))
            return true;
    }
    return false;
}
} // namespace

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
    if (!element.getTagName().equalsIgnoreCase(name))
        return;
    // Text nodes, such as stray characters between the children, carry no attributes and would
    // otherwise add empty values.
    for (auto* child : element.getChildIterator())
        if (!child->isTextElement())
            values.push_back(child->getStringAttribute(valueAttribute));
}

double doubleAttribute(juce::XmlElement const& element, juce::StringRef name, double fallback)
{
    return element.hasAttribute(name) ? toDouble(element.getStringAttribute(name)) : fallback;
}

int intAttribute(juce::XmlElement const& element, juce::StringRef name, int fallback)
{
    return element.hasAttribute(name) ? toInt(element.getStringAttribute(name), fallback) : fallback;
}

std::optional<juce::String> oneLineText(juce::XmlElement const& element)
{
    if (holdsTextBeforeAnElement(element))
        return std::nullopt;
    return element.toString(juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

bool isXmlSafeToParse(juce::String const& text)
{
    if (!isWellFormed(text))
        return false;
    auto p = text.getCharPointer();
    if (*p == 0xfeff)
        ++p;
    p.incrementToEndOfWhitespace();
    // The header, as JUCE recognises it (case-sensitive, at the start).
    if (p.compareUpTo(juce::CharPointer_ASCII("<?xml"), 5) == 0)
    {
        auto const end = p.indexOf(juce::CharPointer_ASCII("?>"));
        if (end < 0)
            return true; // JUCE refuses a header without its end
        p += end + 2;
    }
    // This is a plain search from behind the header, so a "<?" inside a comment or a CDATA section
    // is refused too.
    if (p.indexOf(juce::CharPointer_ASCII("<?")) >= 0)
        return false;
    return juce::String(p).indexOfIgnoreCase("<!DOCTYPE") < 0;
}

std::unique_ptr<juce::XmlElement> parseXml(juce::String const& given)
{
    // Repaired first, so that the text checked is exactly the text parsed.
    auto const text = wellFormed(given);
    if (!isXmlSafeToParse(text))
        return nullptr;
    return juce::parseXML(text);
}

std::unique_ptr<juce::XmlElement> parseBinaryXml(void const* data, size_t size)
{
    constexpr uint32_t kMagic = 0x21324356; // "VC2!" read as a little-endian word
    if (data == nullptr || size <= 8)
        return nullptr;
    auto const* bytes = static_cast<char const*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != kMagic)
        return nullptr;
    size_t const declared = juce::ByteOrder::littleEndianInt(bytes + 4);
    // Both limits count: a block of 20 bytes that declares 1000 is searched for its zero byte over
    // 12 bytes at most.
    size_t const length = strnlen(bytes + 8, std::min(declared, size - 8));
    if (length == 0)
        return nullptr;
    return parseXml(textFromBytes(bytes + 8, length));
}
} // namespace kormi
