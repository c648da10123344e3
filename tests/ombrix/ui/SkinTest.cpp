/*
 * Checks how a skin turns text into colours, how it applies an XML file to its colour and shade
 * members, and whom it tells afterwards. Apart from the colour table, the tests work on a skin
 * instance of their own and on files in a temporary home folder. Defaults serve as the sign that
 * nothing was applied: a key keeps its default colour when its entry is ignored or its file is not
 * read.
 */
#include "ombrix/ui/skin.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

namespace
{
namespace skin_test
{
using ombrix::ui::skin;

// The cases follow from a few steps: the first character is dropped whatever it is, "ff" goes in
// front if exactly six remain, then the hex digits are gathered and the last eight count. So
// "#zz12zz" becomes "ffzz12zz" and gives 0xFF12, while "1c1c1c" keeps five digits and no alpha. No
// text is refused; without digits the result is 0.
TEST(SkinColourText, Table)
{
    struct Case
    {
        char const* text;
        juce::uint32 argb;
    } const cases[] = {
        { "#1c1c1c", 0xFF1C1C1C }, // six digits: opaque
        { "#801c1c1c", 0x801C1C1C }, // eight digits: own alpha
        { "1c1c1c", 0x000C1C1C }, // first digit dropped, five left
        { "#fff", 0x00000FFF }, // bare value, transparent
        { "#1c 1c 1c", 0x001C1C1C }, // eight characters: no alpha added, spaces skipped
        { "#aabbccddee", 0xBBCCDDEE }, // high digits lost
        { "#", 0 },
        { "", 0 },
        { "#ABCDEF", 0xFFABCDEF },
        { "#zz12zz", 0x0000FF12 }, // six characters of any kind get "ff"; only digits count
    };
    for (auto const& c : cases)
        EXPECT_EQ(skin::parseColour(c.text), c.argb) << c.text;
}

/** A skin of its own and a folder for skin files. */
class SkinFile : public ::testing::Test
{
protected:
    // Wraps the entries in a complete document, so a test lists only the lines it is about. A
    // second call with the same name replaces the file.
    juce::File write(juce::String const& entries, juce::String const& name = "default.xml")
    {
        auto const file = m_home.folder().getChildFile(name);
        file.replaceWithText("<?xml version=\"1.0\"?>\n<skin>\n" + entries + "</skin>\n");
        return file;
    }

    // Declared before the skin, so the temporary home exists when the skin is built and goes away
    // after it.
    testing_support::TempHome m_home;
    skin m_skin;
};

TEST_F(SkinFile, HundredAndEightyFourKeysWithTheirDefaults)
{
    EXPECT_EQ(m_skin.keys().size(), 184u);
    EXPECT_EQ(m_skin.window_background.getARGB(), 0xFF191A1Cu);
    EXPECT_EQ(m_skin.generic_scrollbar_thummp.getARGB(), 0xFF404040u);
    EXPECT_EQ(m_skin.fm_param_thump.getARGB(), 0xFF42A2C8u);
    EXPECT_EQ(m_skin.entity_param_bypassed.getARGB(), 0xFF454545u);
    // Shades only on the modulators' track and thumb.
    int shaded = 0;
    // Each name leads to a pair of pointers, one to the colour and one to its optional shade.
    // Hence the two stars below: one for the pointer, one for the optional.
    for (auto const& [name, entry] : m_skin.keys())
        if (entry.second->has_value())
        {
            ++shaded;
            EXPECT_EQ(**entry.second, -0.15f) << name;
            EXPECT_TRUE(name.endsWith("param_track") || name.endsWith("param_thump")) << name;
        }
    EXPECT_EQ(shaded, 16);
    EXPECT_FALSE(m_skin.amp_param_track_shade.has_value());
    // The map points at the members themselves, so a value written through it is what a reader of
    // the member sees.
    EXPECT_EQ(m_skin.keys().at("velocity_param_track").first, &m_skin.velocity_param_track);
}

TEST_F(SkinFile, RulesOfAFile)
{
    // One file holds all the rules, with entries taken from top to bottom; the order of the lines
    // is part of the test.
    auto const file = write("  <c id=\"window_background\" value=\"$late\"/>\n" // used before defined: ignored
                            "  <c id=\"accent\" value=\"#ff0000\"/>\n" // a variable
                            "  <c id=\"accent\" value=\"#00ff00\"/>\n" // defined again: the first wins
                            "  <c id=\"late\" value=\"#0000ff\"/>\n"
                            "  <c id=\"foreground_font\" value=\"$accent\"/>\n"
                            "  <c id=\"layers_panel_font\" value=\"$window_background\"/>\n" // keys are no variables
                            "  <c id=\"amp_param_track\" value=\":D20\"/>\n"
                            "  <c id=\"amp_param_thump\" value=\":B15\"/>\n"
                            "  <c id=\"pitch_param_track\" value=\":D\"/>\n"
                            "  <c id=\"pitch_param_thump\" value=\":d20\"/>\n" // lower case: colour text
                            "  <c id=\"velocity_param_track\" value=\"#ff0000\"/>\n" // colour keeps its shade
                            "  <c id=\"Window_Background\" value=\"#123456\"/>\n" // case matters: a variable
                            "  <c id=\"generic_menu_font\" value=\"#111111\"/>\n"
                            "  <c id=\"generic_menu_font\" value=\"#222222\"/>\n" // key twice: the later
                            "  <c value=\"#333333\"/>\n"
                            "  <c id=\"generic_tooltip_font\"/>\n"
                            "  <c id=\"sampling_waveform\" value=\"$Window_Background\"/>\n");
    m_skin.read(file);

    EXPECT_EQ(m_skin.lastPath(), file.getFullPathName());
    EXPECT_EQ(m_skin.window_background.getARGB(), 0xFF191A1Cu);
    EXPECT_EQ(m_skin.foreground_font.getARGB(), 0xFFFF0000u);
    EXPECT_EQ(m_skin.layers_panel_font.getARGB(), 0xFFADADADu);
    // ":D20" gives a shade of +0.2 and ":B15" one of -0.15: the letter sets the sign, the number
    // is in hundredths. A bare ":D" counts as 0.0, which is still a shade that has been set.
    EXPECT_EQ(m_skin.amp_param_track_shade, std::optional<float>(0.2f));
    EXPECT_EQ(m_skin.amp_param_thump_shade, std::optional<float>(-0.15f));
    // An entry with only a shade leaves the colour at its default.
    EXPECT_EQ(m_skin.amp_param_track.getARGB(), 0xFF822325u);
    EXPECT_EQ(m_skin.pitch_param_track_shade, std::optional<float>(0.0f));
    // As colour text ":d20" loses its first character, and the digits d20 give a bare value with
    // alpha 0.
    EXPECT_EQ(m_skin.pitch_param_thump.getARGB(), 0x00000D20u);
    EXPECT_FALSE(m_skin.pitch_param_thump_shade.has_value());
    EXPECT_EQ(m_skin.velocity_param_track.getARGB(), 0xFFFF0000u);
    EXPECT_EQ(m_skin.velocity_param_track_shade, std::optional<float>(-0.15f));
    EXPECT_EQ(m_skin.generic_menu_font.getARGB(), 0xFF222222u);
    // An entry without a value is passed over and the default stays.
    EXPECT_EQ(m_skin.generic_tooltip_font.getARGB(), 0xFFADADADu);
    EXPECT_EQ(m_skin.sampling_waveform.getARGB(), 0xFF123456u);
}

TEST_F(SkinFile, BrokenOrMissingFilesChangeNothing)
{
    m_skin.read(m_home.folder().getChildFile("none.xml"));
    // A file that does not exist leaves no path behind, unlike the broken one and the pipe below.
    EXPECT_TRUE(m_skin.lastPath().isEmpty());

    auto const broken = m_home.folder().getChildFile("broken.xml");
    broken.replaceWithText("<skin><c id=\"window_background\" value=\"#ff0000\"/>"); // unclosed root
    m_skin.read(broken);
    EXPECT_EQ(m_skin.lastPath(), broken.getFullPathName()); // remembered, not tried again
    EXPECT_EQ(m_skin.window_background.getARGB(), 0xFF191A1Cu);

    // A pipe (no writer: reading it would wait for ever) and an oversized file are not
    // read; a big skin within the bound is.
    auto const pipe = m_home.folder().getChildFile("pipe.xml");
    // Opening a pipe for reading blocks until a writer comes, so a read() that tried would hang
    // this test instead of failing it.
    ASSERT_EQ(::mkfifo(pipe.getFullPathName().toRawUTF8(), 0600), 0);
    m_skin.read(pipe);
    EXPECT_EQ(m_skin.lastPath(), pipe.getFullPathName());
    auto const entry = juce::String("<c id=\"window_background\" value=\"#ff0000\"/>");
    auto const padding = juce::String("<c id=\"padding\" value=\"#000000\"/>");
    auto const huge = m_home.folder().getChildFile("huge.xml");
    // One copy more than fits into the bound, so the padding alone exceeds it. The red entry
    // stands at the front, so even a read cut off at the bound could be noticed.
    ASSERT_TRUE(huge.replaceWithText(
        "<skin>" + entry + juce::String::repeatedString(padding, (int) (skin::MAX_FILE_BYTES / padding.length()) + 1)
        + "</skin>"));
    m_skin.read(huge);
    EXPECT_EQ(m_skin.window_background.getARGB(), 0xFF191A1Cu);
    auto const large = m_home.folder().getChildFile("large.xml");
    // 10000 comments of eight characters make a file of some 80000 bytes that still holds just one
    // entry.
    ASSERT_TRUE(large.replaceWithText("<skin>" + entry + juce::String::repeatedString("<!-- -->", 10000) + "</skin>"));
    m_skin.read(large);
    EXPECT_EQ(m_skin.window_background.getARGB(), 0xFFFF0000u);
}

// Writes its id into a list shared with the test, so one list shows who was called, how often and
// in which order. The list must outlive the listener, which holds a reference to it. No skin is
// named here, yet a read by the fixture's skin is reported.
struct RecordingListener : skin::Listener
{
    RecordingListener(std::vector<int>& calls, int id) : skin::Listener(nullptr), m_calls(calls), m_id(id) {}
    void onSkinChanged() override { m_calls.push_back(m_id); }
    std::vector<int>& m_calls;
    int m_id;
};

TEST_F(SkinFile, ListenersAreToldOnceEachInOrder)
{
    std::vector<int> calls;
    auto const file = write("  <c id=\"window_background\" value=\"#202020\"/>\n");
    {
        // The one with id 2 is built first, so { 2, 1 } below is the order of construction and not
        // that of the ids.
        RecordingListener second(calls, 2);
        RecordingListener first(calls, 1);
        {
            // Destroyed before the read, so its id must not turn up; its destructor has to take it
            // off the list.
            RecordingListener gone(calls, 3);
        }
        m_skin.read(file);
        EXPECT_EQ(calls, (std::vector<int> { 2, 1 }));
    }
    // Emptied so that the second read starts from nothing; both listeners ended with the block
    // above.
    calls.clear();
    m_skin.read(file); // both unregistered
    EXPECT_TRUE(calls.empty());
}
} // namespace skin_test
} // namespace
