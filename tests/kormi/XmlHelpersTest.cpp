/*
 * Checks the XML helpers: lists of strings stored as child elements, a parser that refuses certain
 * texts beforehand, the binary form that JUCE uses for plug-in state, and writing an element on
 * one line. The list tests go through JUCE's own parser, so they depend only on the conversion.
 * The later ones use the guarded kormi parsers and expect null, or an empty optional, where an
 * input is refused.
 */
#include "kormi/XmlHelpers.h"

#include "support/Watchdog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

TEST(XmlHelpers, ToXmlElementRoundTripsThroughFromXmlElement)
{
    std::vector<juce::String> const folders { "/Library/Audio/Plug-Ins/VST3", "", "~/a \"quoted\" <path>" };
    auto element = kormi::toXmlElement("lib::vst3_directories", "directory", folders);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->toString(juce::XmlElement::TextFormat().singleLine().withoutHeader()),
              "<lib::vst3_directories><directory val=\"/Library/Audio/Plug-Ins/VST3\"/><directory val=\"\"/>"
              "<directory val=\"~/a &quot;quoted&quot; &lt;path&gt;\"/></lib::vst3_directories>");

    // Through text, as the settings store it, and with the tag in another case.
    auto const parsed = juce::parseXML(element->toString());
    ASSERT_NE(parsed, nullptr);
    // Begins with an entry, because fromXmlElement appends to the list and does not replace it.
    std::vector<juce::String> back { "kept" };
    kormi::fromXmlElement(*parsed, "LIB::VST3_Directories", back);
    EXPECT_EQ(back, (std::vector<juce::String> { "kept", folders[0], folders[1], folders[2] }));

    // An empty list still yields an element, one without children.
    auto const empty = kormi::toXmlElement("none", "x", {});
    EXPECT_EQ(empty->getNumChildElements(), 0);
}

TEST(XmlHelpers, FromXmlElementTable)
{
    struct Case
    {
        char const* xml;
        char const* tag;
        std::vector<juce::String> expected;
    };
    // The children's tag names play no part. A child without val gives an empty string, text
    // between elements is skipped, and an element with another tag adds nothing.
    Case const cases[] = {
        { "<list><a val=\"1\"/><b val=\"2\"/><c/></list>", "list", { "1", "2", "" } },
        { "<list>text<a val=\"1\"/></list>", "LIST", { "1" } },
        { "<other><a val=\"1\"/></other>", "list", {} },
        { "<list/>", "list", {} },
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.xml);
        auto const element = juce::parseXML(c.xml);
        ASSERT_NE(element, nullptr);
        std::vector<juce::String> values;
        kormi::fromXmlElement(*element, c.tag, values);
        EXPECT_EQ(values, c.expected);
    }
}

TEST(XmlHelpers, TextsJuceWouldNotReturnFromAreRefused)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool parses;
    };
    // In the document type row the entity refers to itself, so expanding it has no end. In the
    // header row the instruction inside the attribute is escaped and therefore plain text, which
    // must still parse.
    Case const cases[] = {
        { "instruction followed by text in an element", "<S>a<?x?> b/>", false },
        { "the same inside a settings document", "<PROPERTIES><VALUE name=\"a\"><S>a<?x?> b/></VALUE></PROPERTIES>",
          false },
        { "instruction, blank and entity", "<S> <?x?> &amp;</S>", false },
        { "instruction before the root", "<?x?><a/>", false },
        { "document type", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>", false },
        { "plain element", "<a b=\"1\"/>", true },
        { "header", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a><b val=\"&lt;?x?&gt;\"/></a>", true },
        { "header after a blank", "  <?xml version=\"1.0\"?><a/>", true },
        { "comment followed by text", "<a><!-- c --> b</a>", true },
    };
    for (auto const& c : cases)
    {
        // An expectation cannot fail while the call under test is still running, so each row is
        // watched by name in case the parser does not return.
        testing_support::Watchdog watchdog(c.what, 2000);
        EXPECT_EQ(kormi::isXmlSafeToParse(c.text), c.parses) << c.what;
        // The parser must accept exactly the texts that the check lets through.
        EXPECT_EQ(kormi::parseXml(c.text) != nullptr, c.parses) << c.what;
    }
}

TEST(XmlHelpers, BinaryXmlIsReadOnlyInsideTheBlock)
{
    juce::XmlElement element("STATE");
    element.setAttribute("name", juce::String::fromUTF8("caf\xc3\xa9"));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(element, block);
    // Points into block, which must stay unchanged as long as bytes is in use.
    auto const* bytes = static_cast<uint8_t const*>(block.getData());

    auto read = kormi::parseBinaryXml(bytes, block.getSize());
    ASSERT_NE(read, nullptr);
    // With false, the attributes must also be in the same order.
    EXPECT_TRUE(read->isEquivalentTo(&element, false));

    // Each case in a buffer of exactly its size, so that the sanitizer sees a read past it.
    std::vector<uint8_t> longer(bytes, bytes + block.getSize());
    // The block is four bytes of magic, four of length with the lowest first, then the text and a
    // zero byte. 0xFF in the lowest length byte claims at least 255 bytes, more than this short
    // element takes.
    longer[4] = 0xFF; // a length beyond the data, the zero byte cut off
    longer.pop_back();
    EXPECT_NE(kormi::parseBinaryXml(longer.data(), longer.size()), nullptr);
    std::vector<uint8_t> broken(bytes, bytes + block.getSize() - 1);
    broken[20] = 0xFD; // not UTF-8 inside a tag
    broken.back() = 0xC3; // and a sequence cut short at the end
    // Whether this parses is left open. What matters is that the call returns without reading
    // outside the buffer.
    kormi::parseBinaryXml(broken.data(), broken.size());
    std::vector<uint8_t> wrongMagic(bytes, bytes + block.getSize());
    wrongMagic[0] = 'X';
    EXPECT_EQ(kormi::parseBinaryXml(wrongMagic.data(), wrongMagic.size()), nullptr);
    // Eight bytes hold just the magic and the length, with no text to read.
    EXPECT_EQ(kormi::parseBinaryXml(bytes, 8), nullptr);
}

// JUCE's one-line writer writes an element that follows text with line breaks, which the
// format has none of: it dereferences a null one as soon as such an element writes one.
TEST(XmlHelpers, OneLineTextRefusesTextBeforeAnElement)
{
    struct OneLine
    {
        char const* xml;
        char const* text; // null: nothing
    };
    // Text after the last child element is fine, but text before one is refused at any depth. The
    // row with five attributes is long enough for the writer to want a break between them.
    OneLine const oneLines[] = {
        { "<a b=\"1\"><c/><d e=\"&lt;\"/></a>", "<a b=\"1\"><c/><d e=\"&lt;\"/></a>" },
        { "<a><c/>text</a>", "<a><c/>text</a>" },
        { "<a>text</a>", "<a>text</a>" },
        { "<a>t<b><c/></b></a>", nullptr },
        { "<a>t<b x1=\"0123456789\" x2=\"0123456789\" x3=\"0123456789\" x4=\"0123456789\" x5=\"0\"/></a>", nullptr },
        { "<a><b>t<c/></b></a>", nullptr },
    };
    for (auto const& row : oneLines)
    {
        SCOPED_TRACE(row.xml);
        auto const element = kormi::parseXml(row.xml);
        ASSERT_NE(element, nullptr);
        auto const text = kormi::oneLineText(*element);
        // An empty optional and an empty string are different results, so a refusal is checked
        // through has_value.
        if (row.text == nullptr)
            EXPECT_FALSE(text.has_value());
        else
            EXPECT_EQ(text, juce::String(row.text));
    }
}
