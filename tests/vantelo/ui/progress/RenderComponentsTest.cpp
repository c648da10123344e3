/*
 * Drives the render settings window without a pointer: each test builds an Opener, puts a
 * RenderInstructionsComponent on its renderer and calls the callbacks that menus and buttons would
 * trigger. Choices live in the window's own fields until onOK copies them to the renderer, so the
 * checks read the window first and the renderer afterwards. The tests for boxes and for pixels run
 * inside withDesktopWindows, and the overwrite question is replaced by a lambda so that no dialog
 * has to be answered.
 */
#include "vantelo/ui/progress/RenderComponents.h"

#include "kormi/ui/MsgBox.h"
#include "kormi/ui/uidef.h"
#include "vantelo/ui/main/ConfirmFileOverwrite.h"
#include "vantelo/arranger/AudioRenderer.h"
#include "vantelo/audio/AudioEngine.h"
#include "vantelo/settings/AutoReinstate.h"
#include "vantelo/settings/Options.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace render_window_test
{
using vantelo::AudioRenderer;
using vantelo::ui::RenderInstructionsComponent;
namespace Id = vantelo::Settings::Id;

// Null both when nothing is modal and when the modal component is of another type, so a test can
// poll this to see the box appear and then disappear.
kormi::ui::MsgBox* openBox()
{
    return dynamic_cast<kormi::ui::MsgBox*>(juce::Component::getCurrentlyModalComponent());
}

/** A renderer on "My Song.wav" in a temporary audio folder, with no audio engine (its rate reads 0). */
struct Opener
{
    // The members are already built when this body runs. The file is named but not created on
    // disk, so accepting it raises no overwrite question.
    Opener()
    {
        juce::MessageManager::getInstance();
        m_audio.createDirectory();
        m_renderer->m_file = m_audio.getChildFile("My Song.wav");
    }
    // The question hook is global to the program; left set, a later test would call a lambda whose
    // captured locals are gone.
    ~Opener() { vantelo::setOverwriteQuestion(nullptr); }

    // Must stay the first member: m_audio is derived from it, and reverse destruction ends the
    // temporary home last.
    testing_support::TempHome m_home;
    juce::File m_audio = m_home.folder().getChildFile("audio");
    vantelo::Settings::AutoReinstate m_format { Id::recordings_audio_format, ".wav" };
    // Shared with the window, so the renderer can still be examined after the window is destroyed.
    std::shared_ptr<AudioRenderer> m_renderer = std::make_shared<AudioRenderer>();
};

/*  The window starts on the renderer's file, WAV and 48000 Hz; FLAC replaces the
    extension keeping folder and name; Cancel leaves the renderer as the opener made it;
    OK copies format, rate and file; the rows sit where the layout puts them.
*/
TEST(RenderWindow, ChoicesReachTheRendererOnlyThroughOK)
{
    Opener opener;
    auto const wav = opener.m_renderer->m_file;
    {
        // This window lives in an inner scope, so it is gone before the renderer is checked and
        // before a second window opens on the same renderer.
        RenderInstructionsComponent window("Render Song", opener.m_renderer);
        EXPECT_EQ(window.getName(), "Render Song");
        EXPECT_EQ(window.getWidth(), 480);
        EXPECT_EQ(window.getHeight(), 180);
        EXPECT_EQ(window.m_file.getText(), wav.getFullPathName());
        // m_selected counts from 0 while the menu's result ids count from 1: OGG, FLAC, WAV and
        // AIFF are ids 1 to 4, so WAV is id 3 and index 2.
        EXPECT_EQ(window.m_format.m_selected, 2);
        EXPECT_EQ(window.m_format.m_textButton.getButtonText(), "WAV file");
        EXPECT_EQ(window.m_rate.m_sampleRate, 48000.0) << "no engine rate";
        EXPECT_EQ(window.m_rate.m_textButton.getButtonText(), "48000 Hz");
        EXPECT_EQ(window.browseFolder(), opener.m_audio.getFullPathName());
        EXPECT_EQ(window.browsePattern(), "*.wav");

        struct Rect
        {
            juce::Component const* component;
            juce::Rectangle<int> bounds;
        };
        // The numbers follow from margins and gaps of 7 and rows of 26 in a 480 by 180 window.
        // Rows start at 7, 7+26+7 = 40 and 40+26+7 = 73; fields end at 480-7 = 473; the file box
        // gives up 26+7 for the browse button, 346-33 = 313. The buttons end at 180-7 = 173.
        for (auto const& [component, bounds] :
             { Rect { &window.m_file, { 127, 7, 313, 26 } }, Rect { &window.m_browse, { 447, 7, 26, 26 } },
               Rect { &window.m_format, { 127, 40, 346, 26 } }, Rect { &window.m_rate, { 127, 73, 346, 26 } },
               Rect { &window.m_cancel, { 373, 147, 100, 26 } }, Rect { &window.m_ok, { 266, 147, 100, 26 } } })
            EXPECT_EQ(component->getBounds(), bounds) << component->getName();
        // Labels end exactly where the fields begin, at x = 127, and may not reach into the left
        // margin of 7.
        for (auto* label : { &window.m_fileLabel, &window.m_formatLabel, &window.m_rateLabel })
        {
            EXPECT_EQ(label->getJustificationType(), juce::Justification::centredRight);
            EXPECT_EQ(label->getBounds().getRight(), 127) << label->getText();
            EXPECT_GE(label->getX(), 7) << label->getText();
        }

        window.m_format.m_onResult(2); // FLAC
        EXPECT_EQ(window.m_file.getText(), opener.m_audio.getChildFile("My Song.flac").getFullPathName());
        EXPECT_EQ(window.m_format.m_textButton.getButtonText(), "FLAC file");
        EXPECT_EQ(window.browsePattern(), "*.flac");
        // A JUCE menu reports 0 when it is closed without a choice; taken as an id it would become
        // index -1.
        window.m_format.m_onResult(0);
        EXPECT_EQ(window.m_format.m_selected, 1) << "a dismissed menu changes nothing";
        // The rate menu's result is the rate itself, not a position in the list.
        window.m_rate.m_onResult(44100);
        EXPECT_EQ(window.m_rate.m_textButton.getButtonText(), "44100 Hz");
        EXPECT_TRUE(window.onCancel());
    }
    // A null format marks a renderer that OK has not written to; 44100 and the .flac name were
    // chosen above, and neither may show here.
    EXPECT_EQ(opener.m_renderer->m_spFormat, nullptr) << "Cancel: nothing stored";
    EXPECT_EQ(opener.m_renderer->m_sampleRate, 48000.0);
    EXPECT_EQ(opener.m_renderer->m_file, wav);

    RenderInstructionsComponent window("Render Song", opener.m_renderer);
    window.m_format.m_onResult(4); // AIFF
    window.m_rate.m_onResult(44100);
    ASSERT_TRUE(window.onOK());
    ASSERT_NE(opener.m_renderer->m_spFormat, nullptr);
    EXPECT_EQ(opener.m_renderer->m_spFormat->getFormatName(), "AIFF file");
    EXPECT_EQ(opener.m_renderer->m_sampleRate, 44100.0);
    EXPECT_EQ(opener.m_renderer->m_file, opener.m_audio.getChildFile("My Song.aiff"));
}

// A format change keeps what the text names: a path without a slash, a name without an extension.
TEST(RenderWindow, FormatChangeOnOddPaths)
{
    Opener opener;
    RenderInstructionsComponent window("Render Song", opener.m_renderer);
    struct Case
    {
        // The ids are menu ids, so 1 gives .ogg. Only a dot inside the last name starts an
        // extension: the one in "b.c" belongs to a folder, and the leading one in ".hidden" is
        // part of the name, so both gain an extension instead of losing text.
        char const* before;
        int id;
        char const* after;
    };
    for (auto const& c :
         { Case { "/a/b/My Song.wav", 1, "/a/b/My Song.ogg" }, Case { "/a/b/Take", 2, "/a/b/Take.flac" },
           Case { "/a/b.c/Take", 3, "/a/b.c/Take.wav" }, Case { "Take.wav", 4, "Take.aiff" }, Case { "", 2, ".flac" },
           Case { "/a/.hidden", 3, "/a/.hidden.wav" } })
    {
        // Passing false sends no change message; onFormatChanged works from whatever the box holds
        // at that moment.
        window.m_file.setText(c.before, false);
        window.onFormatChanged(c.id);
        EXPECT_EQ(window.m_file.getText(), c.after) << c.before;
    }
    // The starting format follows the offered file's extension: ".bwf" is WAV, ".aif" AIFF.
    for (auto const& [name, index] :
         std::vector<std::pair<char const*, int>> { { "x.bwf", 2 }, { "x.aif", 3 }, { "x.FLAC", 1 } })
    {
        // The format is picked while the window is constructed, hence a fresh one per name.
        // "x.FLAC" shows that letter case is ignored.
        opener.m_renderer->m_file = opener.m_audio.getChildFile(name);
        RenderInstructionsComponent fresh("Render Song", opener.m_renderer);
        EXPECT_EQ(fresh.m_format.m_selected, index) << name;
    }
}

/*  OK refuses an empty or relative path with a box and keeps the window; a file that
    exists is replaced only after a yes.
*/
TEST(RenderWindow, OKRefusesUnusablePathsAndAsksBeforeReplacing)
{
    testing_support::withDesktopWindows([] {
        Opener opener;
        RenderInstructionsComponent window("Render Song", opener.m_renderer);
        for (auto const* text : { "", "   ", "My Song.wav", "audio/My Song.wav" })
        {
            window.m_file.setText(text, false);
            EXPECT_FALSE(window.onOK()) << text;
            // The box appears after onOK has returned, so the loop is pumped. This has to be an
            // ASSERT because the next line dereferences the box.
            ASSERT_TRUE(testing_support::pumpUntil([] { return openBox() != nullptr; }, 2000)) << text;
            EXPECT_EQ(openBox()->m_child->m_text.getText(), "Please give the full path of the output file.");
            // Each box is closed before the next text is tried; otherwise openBox() would find the
            // old one and prove nothing.
            openBox()->m_child->m_button1.triggerClick();
            testing_support::pumpUntil([] { return openBox() == nullptr; }, 2000);
            EXPECT_EQ(opener.m_renderer->m_spFormat, nullptr) << text;
        }

        auto const existing = opener.m_audio.getChildFile("Old.wav");
        ASSERT_TRUE(existing.replaceWithText("x"));
        std::vector<std::string> asked;
        bool answer = false;
        // Captures by reference, so setting the local answer to true further down changes the
        // reply without installing a new lambda.
        vantelo::setOverwriteQuestion([&](juce::String const& title, juce::String const& text) {
            asked.push_back((title + "|" + text).toStdString());
            return answer;
        });
        window.m_file.setText(existing.getFullPathName(), false);
        EXPECT_FALSE(window.onOK());
        EXPECT_EQ(opener.m_renderer->m_file, opener.m_audio.getChildFile("My Song.wav")) << "No: nothing stored";
        answer = true;
        EXPECT_TRUE(window.onOK());
        EXPECT_EQ(opener.m_renderer->m_file, existing);
        // Two equal entries: one question for the refused OK and one for the accepted OK, since a
        // refusal is not remembered.
        EXPECT_EQ(asked,
                  std::vector<std::string>(
                      2, ("File Already Exists|Overwrite file " + existing.getFullPathName() + "?").toStdString()));
    });
}

/** The window as a performer sees it: "My Song.wav", "WAV file", "48000 Hz", ink in each row. */
TEST(RenderWindow, Snapshot)
{
    testing_support::withDesktopWindows([] {
        Opener opener;
        RenderInstructionsComponent window("Render Song", opener.m_renderer);
        // A fixed path keeps the temporary folder's name out of the picture.
        window.m_file.setText("/home/performer/Music/My Song.wav", false);
        // On the dialog's background, as its host window shows it.
        auto const background = kormi::ui::Constants::Color::BACKGROUND_WINDOW;
        auto const image = testing_support::snapshotOn(window, background, "vantelo/ui/render_window.png");
        for (auto const* row :
             { static_cast<juce::Component*>(&window.m_file), static_cast<juce::Component*>(&window.m_format),
               static_cast<juce::Component*>(&window.m_rate) })
        {
            // Shrinking by 4 on each side leaves the frame out, so the ink counted is text and not
            // border.
            auto const area = row->getBounds().reduced(4);
            EXPECT_GT(testing_support::countWhere(image, area,
                                                  [&](juce::Colour c) {
                                                      return testing_support::isInk(
                                                          c, row->findColour(juce::TextEditor::backgroundColourId));
                                                  }),
                      20)
                << row->getName();
        }
        for (auto* label : { &window.m_fileLabel, &window.m_formatLabel, &window.m_rateLabel })
            EXPECT_GT(
                testing_support::countWhere(image, label->getBounds(),
                                            [&](juce::Colour c) { return testing_support::isInk(c, background); }),
                20)
                << label->getText();
        EXPECT_EQ(window.m_format.m_textButton.getButtonText(), "WAV file");
        EXPECT_EQ(window.m_rate.m_textButton.getButtonText(), "48000 Hz");
    });
}
} // namespace render_window_test
} // namespace
