#include "vantelo/ui/viewers/LyricsViewer.h"

#include "kormi/ui/ModalWindow.h"
#include "kormi/ui/uidef.h"
#include "support/ui/RecordingServices.h"
#include "support/LogCapture.h"
#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"
#include "support/XServer.h"

#include <gtest/gtest.h>

namespace
{
namespace lyrics_viewer_test
{
using vantelo::ui::FileViewer;
using vantelo::ui::LyricsViewer;
using State = FileViewer::State;

/** A web view that records what it was asked to show. */
struct FakeWebView : FileViewer::IWebView
{
    explicit FakeWebView(juce::StringArray& opened) : m_opened(opened) {}
    juce::Component& component() override { return m_component; }
    void open(juce::String const& fullPath) override { m_opened.add(fullPath); }
    juce::Component m_component;
    juce::StringArray& m_opened;
};

struct FakeSettings : kormi::PropertySetEx
{
    bool save() override { return true; }
};

/** A folder of the test's own with a few lyrics files, and the fake web view installed. */
class LyricsFiles : public ::testing::Test
{
protected:
    LyricsFiles() : m_folder(testing_support::makeTempFolder("lyrics_viewer"))
    {
        m_services.onWebView = [this] { return std::make_unique<FakeWebView>(m_opened); };
    }
    ~LyricsFiles() override { m_folder.deleteRecursively(false); }
    void SetUp() override { ASSERT_TRUE(m_folder.isDirectory()); }

    juce::File write(juce::String const& name, juce::String const& text)
    {
        auto const file = m_folder.getChildFile(name);
        file.replaceWithText(text, false, false, "\n");
        return file;
    }
    /** The file's bytes as text, line endings and all. */
    static std::string bytesOf(juce::File const& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData(block);
        return block.toString().toStdString();
    }
    /** Typing as the editor sees it: an insertion, then the posted change message. */
    static void type(FileViewer& viewer, juce::String const& text)
    {
        viewer.getEditor().moveCaretToEnd();
        viewer.getEditor().insertTextAtCaret(text);
        testing_support::pumpMessages(20);
    }

    juce::File m_folder;
    juce::StringArray m_opened;
    testing_support::RecordingServices m_services; // the web view of the viewers it holds
};

// What each kind of path shows.
TEST_F(LyricsFiles, StateByFileKind)
{
    auto const text = write("a.TXT", "First line\nSecond line");
    auto const pdf = write("Song.pdf", "%PDF-1.4");
    auto const html = write("page.html", "<p>words</p>");
    auto const folder = m_folder.getChildFile("Verses");
    folder.createDirectory();
    auto const missing = m_folder.getChildFile("gone.txt");

    FileViewer viewer;
    m_services.hold(viewer);
    viewer.setSize(300, 200);
    EXPECT_EQ(viewer.getState(), State::none);
    EXPECT_EQ(viewer.getFile(), nullptr);

    struct Case
    {
        juce::File file;
        State state;
        bool message;
    };
    for (auto const& c : { Case { text, State::text, false }, Case { pdf, State::web, false },
                           Case { html, State::missing, true }, Case { folder, State::missing, true },
                           Case { missing, State::missing, true }, Case { text, State::text, false } })
    {
        SCOPED_TRACE(c.file.getFullPathName());
        viewer.setFile(c.file, true);
        EXPECT_EQ(viewer.getState(), c.state);
        ASSERT_NE(viewer.getFile(), nullptr);
        EXPECT_EQ(*viewer.getFile(), c.file);
        EXPECT_EQ(viewer.getEditor().isVisible(), c.state == State::text);
        EXPECT_EQ(viewer.getMessage(),
                  c.message ? "File " + c.file.getFullPathName() + " does not exist" : juce::String());
    }
    EXPECT_EQ(viewer.getEditor().getText(), "First line\nSecond line");
    EXPECT_EQ(m_opened, juce::StringArray(pdf.getFullPathName())) << "the web view opens the pdf by its path";

    viewer.setFile(juce::File(), true);
    EXPECT_EQ(viewer.getState(), State::missing);
    EXPECT_EQ(viewer.getMessage(), "File  does not exist");
    EXPECT_TRUE(viewer.getEditor().getText().isEmpty());

    // Without a web view (the services of no host, as in any process but the application's), a pdf says it cannot be shown.
    FileViewer plain;
    plain.setFile(pdf, true);
    EXPECT_EQ(plain.getState(), State::missing);
    EXPECT_EQ(plain.getMessage(), "File " + pdf.getFullPathName() + " cannot be shown");
}

// Edits are written as UTF-8 without a byte-order mark, with "\r\n" line endings: on a
// loss of focus, before another file replaces the shown one, and when the viewer goes.
TEST_F(LyricsFiles, EditsAreWrittenBack)
{
    auto const verse = write("verse.txt", "Line one\nLine two");
    auto const chorus = write("chorus.txt", "Chorus");
    testing_support::LogCapture log;
    {
        FileViewer viewer;
        viewer.setFile(verse, true);
        viewer.textEditorFocusLost(viewer.getEditor());
        EXPECT_EQ(bytesOf(verse), "Line one\nLine two") << "no typing: nothing written";
        EXPECT_TRUE(log.texts().empty());

        type(viewer, juce::String::fromUTF8("\nL\xc3\xa4st"));
        viewer.textEditorFocusLost(viewer.getEditor());
        EXPECT_EQ(bytesOf(verse), "Line one\r\nLine two\r\nL\xc3\xa4st");
        EXPECT_TRUE(
            log.contains("Lyrics file " + verse.getFullPathName().toStdString() + " has been written successfully",
                         spdlog::level::warn));

        // Typed, then another file: the typing goes to the first file.
        type(viewer, "!");
        viewer.setFile(chorus, true);
        EXPECT_EQ(bytesOf(verse), "Line one\r\nLine two\r\nL\xc3\xa4st!");
        EXPECT_EQ(viewer.getEditor().getText(), "Chorus");

        // A renamed file: the editor keeps its text and edits go to the new name.
        type(viewer, " again");
        auto const renamed = m_folder.getChildFile("refrain.txt");
        ASSERT_TRUE(chorus.moveFileTo(renamed));
        viewer.setFile(renamed, false);
        EXPECT_EQ(viewer.getEditor().getText(), "Chorus again");
        type(viewer, "!"); // left for the viewer's end
        viewer.setFile(renamed, false);
    }
    EXPECT_EQ(bytesOf(m_folder.getChildFile("refrain.txt")), "Chorus again!") << "written when the viewer goes";
    EXPECT_FALSE(chorus.exists());
}

// A write that cannot happen (the file's folder has gone, which no user may write into)
// is logged and tried again at the next loss of focus.
TEST_F(LyricsFiles, FailedWriteIsLoggedAndTriedAgain)
{
    auto const folder = m_folder.getChildFile("Set");
    folder.createDirectory();
    auto const file = folder.getChildFile("gone.txt");
    file.replaceWithText("Old", false, false, "\n");
    testing_support::LogCapture log;
    FileViewer viewer;
    viewer.setFile(file, true);
    type(viewer, " new");
    ASSERT_TRUE(folder.deleteRecursively());
    viewer.textEditorFocusLost(viewer.getEditor());
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(
        log.contains("Failed to write Lyrics file " + file.getFullPathName().toStdString(), spdlog::level::critical));
    folder.createDirectory();
    viewer.textEditorFocusLost(viewer.getEditor());
    EXPECT_EQ(bytesOf(file), "Old new") << "the next loss of focus tries again";
}

TEST(LyricsViewerSettings, FontAndJustification)
{
    FakeSettings settings;
    FileViewer viewer;
    viewer.getEditor().setJustification(juce::Justification::centred);
    viewer.applySettings(settings, "ui::lyrics_view_text");
    EXPECT_EQ(viewer.getEditor().getJustificationType().getFlags(), 9) << "no element: top-left";
    auto const defaultHeight = juce::Font().getHeight();
    EXPECT_EQ(viewer.getEditor().getFont().getHeight(), defaultHeight);

    struct Case
    {
        char const* xml;
        int justification;
        float height;
    };
    for (auto const& c :
         { Case { R"(<ui::lyrics_view_text justification="36" fontSize="28.5"/>)", 36, 28.5f },
           Case { R"(<ui::lyrics_view_text fontSize="0"/>)", 9, defaultHeight },
           Case { R"(<ui::lyrics_view_text fontSize="-3" justification="20"/>)", 20, defaultHeight },
           Case { "<broken", 9, defaultHeight },
           // Numbers JUCE reads wrapped or with an overflowing exponent, and heights no font has.
           Case { R"(<ui::lyrics_view_text justification="-2147483648" fontSize="1e99999999999"/>)", INT_MIN,
                  defaultHeight },
           Case { R"(<ui::lyrics_view_text justification="4294967332" fontSize="inf"/>)", 9, defaultHeight },
           Case { R"(<ui::lyrics_view_text fontSize="nan"/>)", 9, defaultHeight },
           Case { R"(<ui::lyrics_view_text fontSize="1000.5"/>)", 9, defaultHeight },
           Case { R"(<ui::lyrics_view_text fontSize="1000"/>)", 9, 1000.0f } })
    {
        SCOPED_TRACE(c.xml);
        settings.setValue("ui::lyrics_view_text", juce::String(c.xml));
        viewer.applySettings(settings, "ui::lyrics_view_text");
        EXPECT_EQ(viewer.getEditor().getJustificationType().getFlags(), c.justification);
        EXPECT_FLOAT_EQ(viewer.getEditor().getFont().getHeight(), c.height);
    }
    settings.setValue("ui::lyrics_view_text", juce::String(R"(<ui::lyrics_view_text fontStyle="Bold"/>)"));
    viewer.applySettings(settings, "ui::lyrics_view_text");
    EXPECT_TRUE(viewer.getEditor().getFont().isBold());
}

// Typing and moving the keyboard focus away, as the performer does.
TEST_F(LyricsFiles, TypingThenFocusLossWritesTheFile)
{
    auto const file = write("live.txt", "Verse");
    testing_support::withPrivateDisplay([&file] {
        juce::Component window;
        FileViewer viewer;
        juce::TextButton other("other");
        other.setWantsKeyboardFocus(true);
        window.setSize(400, 300);
        viewer.setBounds(0, 0, 400, 260);
        other.setBounds(0, 260, 100, 40);
        window.addAndMakeVisible(viewer);
        window.addAndMakeVisible(other);
        window.addToDesktop(0);
        window.setVisible(true);
        viewer.setFile(file, true);
        viewer.getEditor().moveCaretToEnd();
        viewer.getEditor().grabKeyboardFocus();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return viewer.getEditor().hasKeyboardFocus(false); }, 1000));
        auto* peer = window.getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey, {}, '\n'));
        peer->handleKeyPress(juce::KeyPress('x', {}, 'x'));
        testing_support::pumpMessages(30);
        other.grabKeyboardFocus();
        // The editor tells its listeners of the loss through a posted message.
        auto const bytes = [&file] {
            juce::MemoryBlock block;
            file.loadFileAsData(block);
            return block.toString();
        };
        EXPECT_TRUE(testing_support::pumpUntil([&] { return bytes() != "Verse"; }, 1000));
        EXPECT_EQ(bytes(), "Verse\r\nx");
        window.removeFromDesktop();
    });
}

/** The arranger page's right-hand pane as the viewer's home. */
struct Home : LyricsViewer::Home
{
    Home()
    {
        for (auto const* caption : { "MELODY", "PHYSICAL", "INSTRUMENTS" })
            tabs.addTab(new kormi::ui::TabsComponent::Tab(caption, new juce::Component(), true));
        tabs.addTab(new kormi::ui::TabsComponent::Tab("LYRICS", &host, false));
        tabs.setSize(400, 300);
    }
    ~Home() override { host.attach(nullptr); }
    kormi::ui::TabsComponent& lyricsTabs() override { return tabs; }
    kormi::ui::HostComponent& lyricsHost() override { return host; }
    kormi::ui::HostComponent host;
    kormi::ui::TabsComponent tabs;
};

// Detaching hides the LYRICS tab (selecting the first tab when it was selected); closing
// the window shows it again with the viewer back and unchanged.
TEST_F(LyricsFiles, DetachAndAttachAgain)
{
    auto const file = write("detached.txt", "Words");
    testing_support::withDesktopWindows([&file] {
        LyricsViewer viewer;
        Home home;
        home.host.attach(&viewer);
        home.tabs.setSelected(home.tabs.getTabs()[3]);
        viewer.setFile(file, true);

        LyricsViewer::toggleWindow();
        auto* window = LyricsViewer::Window::instance();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->getName(), "Lyrics");
        EXPECT_EQ(window->getContentComponent()->getBounds().getWidth(), 640);
        EXPECT_EQ(window->getContentComponent()->getBounds().getHeight(), 480);
        EXPECT_EQ(viewer.getParentComponent(), window->m_pHost);
        EXPECT_EQ(home.host.m_pHosted, nullptr);
        EXPECT_FALSE(home.tabs.getTabs()[3]->isVisible());
        EXPECT_EQ(home.tabs.getSelected(), home.tabs.getTabs()[0]) << "the first visible tab";
        EXPECT_TRUE(window->isAlwaysOnTop());
        kormi::ui::onApplicationActivityChanged(false);
        EXPECT_FALSE(window->isVisible()) << "hidden while the application is inactive";
        kormi::ui::onApplicationActivityChanged(true);
        EXPECT_TRUE(window->isVisible());

        window->closeButtonPressed();
        EXPECT_EQ(LyricsViewer::Window::instance(), nullptr);
        EXPECT_TRUE(home.tabs.getTabs()[3]->isVisible());
        EXPECT_EQ(home.tabs.getSelected(), home.tabs.getTabs()[0]) << "shown, not selected";
        EXPECT_EQ(home.host.m_pHosted, &viewer);
        EXPECT_EQ(viewer.getEditor().getText(), "Words");
        EXPECT_EQ(viewer.getState(), FileViewer::State::text);

        LyricsViewer::toggleWindow();
        LyricsViewer::toggleWindow(); // the command again deletes the window
        EXPECT_EQ(LyricsViewer::Window::instance(), nullptr);
        EXPECT_EQ(home.host.m_pHosted, &viewer);
    });
}

// The missing-file state as the performer sees it: red words in the middle.
TEST(LyricsViewerSnapshot, MissingFileInRed)
{
    FileViewer viewer;
    viewer.setSize(480, 200);
    viewer.setFile(juce::File("/no/such/folder/Autumn Leaves.txt"), true);
    juce::Image image(juce::Image::ARGB, 480, 200, true);
    {
        juce::Graphics g(image);
        g.fillAll(kormi::ui::Constants::Color::BACKGROUND_TEXT_EDITOR);
        viewer.paintEntireComponent(g, false);
    }
    testing_support::saveSnapshot(image, "vantelo/ui/lyrics_missing.png");
    auto const red = [](juce::Colour c) { return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; };
    auto const ink = testing_support::boundsWhere(image, image.getBounds(), red);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.getCentreX(), 240, 12) << "centred across";
    EXPECT_NEAR(ink.getCentreY(), 100, 12) << "and down";
    EXPECT_GT(testing_support::countWhere(image, ink, red), 100);
}
} // namespace lyrics_viewer_test
} // namespace
