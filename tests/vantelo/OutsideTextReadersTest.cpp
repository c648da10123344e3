// Every XML and JSON reader in the sources and the guard in front of it. JUCE 7's XML
// parser never returns on some texts and its JSON parser recurses without bound, so
// text from a file, a state block or a peer reaches XML only through a checked path
// (kormi::parseXml / kormi::parseBinaryXml / Settings::parseXmlDocument), and JSON only
// through the project's own reader (kormi::parseJSON / kormi::readJSON): JUCE's JSON
// parser is called nowhere. A new call of a JUCE reader fails this test until it is
// listed here with the guard that covers it.

#include "support/BuildPaths.h"
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <map>
#include <cctype>
#include <set>
#include <string>

namespace
{
namespace outside_readers_test
{
/** The JUCE readers of XML and JSON text, and the JUCE helpers that call them unguarded. */
char const* const readers[] = {
    "XmlDocument",      "parseXML",    "parseXMLIfTagMatches", "PropertiesFile",
    "getXmlFromBinary", "JSON::parse", "JSON::fromString",
};

bool isIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

/** Whether the code names the reader as a whole word ("parseXmlDocument" is not "XmlDocument"). */
bool names(std::string const& code, std::string const& reader)
{
    for (auto at = code.find(reader); at != std::string::npos; at = code.find(reader, at + 1))
    {
        auto const end = at + reader.size();
        if ((at == 0 || !isIdentifierChar(code[at - 1])) && (end == code.size() || !isIdentifierChar(code[end])))
            return true;
    }
    return false;
}

/** Each use, by file and reader, and what guards it. */
std::map<std::pair<std::string, std::string>, std::string> const guarded = {
    { { "kormi/XmlHelpers.cpp", "parseXML" },
      "kormi::parseXml: isXmlSafeToParse refuses the texts JUCE never returns on" },
    { { "vantelo/settings/Options.cpp", "XmlDocument" },
      "Settings::parseXmlDocument: a whole document and isXmlSafeToParse first" },
    { { "vantelo/settings/Manager.cpp", "PropertiesFile" },
      "the options type only: Manager::load reads the file with readPropertiesFile (Settings::parseXmlDocument)" },
    { { "vantelo/settings/Manager.h", "PropertiesFile" }, "the options type only" },
    { { "ombrix/Settings.h", "PropertiesFile" },
      "the options type only: the sampler's settings are read by its own reader" },
    { { "ombrix/Settings.cpp", "PropertiesFile" },
      "the options type only: the sampler's settings are read by its own reader" },
};

/** The text without comments and string literals, so that only code is searched. */
std::string codeOnly(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text.compare(i, 2, "//") == 0)
        {
            i = text.find('\n', i);
            if (i == std::string::npos)
                break;
            out += '\n';
        }
        else if (text.compare(i, 2, "/*") == 0)
        {
            i = text.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            ++i;
        }
        else if (text[i] == '"' && (i == 0 || text[i - 1] != '\''))
        {
            // Raw strings hold no reader calls here; skip an ordinary literal.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
        }
        else
        {
            out += text[i];
        }
    }
    return out;
}
} // namespace outside_readers_test
} // namespace

TEST(OutsideTextReaders, EveryJuceReaderOfOutsideTextIsListedWithItsGuard)
{
    using namespace outside_readers_test;
    juce::File const root(testing_support::build::sourceFolder());
    std::set<std::pair<std::string, std::string>> found;
    for (auto const* folder : { "vantelo", "kormi", "aloop", "vxc", "ombrix", "vapi" })
        for (auto const& file : root.getChildFile(folder).findChildFiles(juce::File::findFiles, true, "*.cpp;*.h"))
        {
            auto const code = codeOnly(file.loadFileAsString().toStdString());
            auto const path = file.getRelativePathFrom(root).toStdString();
            for (auto const* reader : readers)
                if (names(code, reader))
                    found.insert({ path, reader });
        }

    for (auto const& use : found)
        EXPECT_TRUE(guarded.count(use) == 1)
            << use.first << " calls JUCE's " << use.second
            << " unguarded: route the text through kormi::parseXml, kormi::parseBinaryXml, "
               "Settings::parseXmlDocument or kormi::parseJSON, or list it here with its guard";
    for (auto const& [use, guard] : guarded)
        EXPECT_TRUE(found.count(use) == 1)
            << use.first << " no longer calls " << use.second << ": drop it from the list";
}
