#include "kormi/XmlHelpers.h"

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
    std::vector<juce::String> back { "kept" };
    kormi::fromXmlElement(*parsed, "LIB::VST3_Directories", back);
    EXPECT_EQ(back, (std::vector<juce::String> { "kept", folders[0], folders[1], folders[2] }));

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
