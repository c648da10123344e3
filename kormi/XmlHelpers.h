#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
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

/*  Whether JUCE 7's XmlDocument can be given the text. Its parser never returns when a
    processing instruction inside an element is followed by text ("<S>a<?x?> b/>": the
    character-data reader rolls back to the instruction, which it does not consume), and
    a DTD lets entity definitions expand without bound. Text that comes from a file or a
    peer holds neither, so the check refuses every "<?" but a leading "<?xml ...?>"
    header, and every "<!DOCTYPE", and text whose bytes are not UTF-8. Any thread.
*/
bool isXmlSafeToParse(juce::String const& text);

/*  juce::parseXML for text from a file or a peer: null when isXmlSafeToParse() refuses
    it, otherwise what JUCE returns. Every such text reaches the parser through here.
    Bytes of the text that are not UTF-8 are read as U+FFFD (kormi::wellFormed).
*/
std::unique_ptr<juce::XmlElement> parseXml(juce::String const& text);

/** juce::XmlElement::getDoubleAttribute for an element read from outside: the value read
    by kormi::toDouble, which no exponent of many digits overflows; fallback when the
    attribute is missing. */
double doubleAttribute(juce::XmlElement const& element, juce::StringRef name, double fallback = 0.0);

/** juce::XmlElement::getIntAttribute for an element read from outside: the value read by
    kormi::toInt; fallback when the attribute is missing or its number does not fit an int. */
int intAttribute(juce::XmlElement const& element, juce::StringRef name, int fallback = 0);

/*  The element as juce::XmlElement writes it on one line without a header
    (TextFormat().singleLine().withoutHeader()), or nothing when the element holds text
    followed by an element anywhere inside: JUCE writes what follows text with line
    breaks, and on one line it has none to write (it dereferences a null one). Text from
    a file or a peer can hold such mixed content; what the project writes never does.
    Every one-line text of an element read from outside is made here.
*/
std::optional<juce::String> oneLineText(juce::XmlElement const& element);

/*  juce::AudioProcessor::getXmlFromBinary for bytes from a file or a peer: the same
    block (magic "VC2!", a 32-bit length, the text) decoded with textFromBytes up to its
    first zero byte and parsed through parseXml, never reading past size. JUCE's own
    reads the text as trusted UTF-8 and can run past a malformed block's end.
*/
std::unique_ptr<juce::XmlElement> parseBinaryXml(void const* data, size_t size);
} // namespace kormi
