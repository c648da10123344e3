/*
 * Builds the block of eight view buttons over an offline arranger and checks its captions, grid,
 * refreshed texts, click routing and painting. The navigation is constructed without arguments, so
 * it finds the arranger, browsers, chord seeker, playback source, lyrics viewer and song editor by
 * itself; the rig has to have them in place first. The tests change the state of those objects,
 * call timerCallback() by hand and read the button texts back, so no test waits for a real timer.
 * Clicks take another path: from the button to whichever ISelection object is current, here a
 * recorder.
 */
#include "vantelo/ui/arranger/ArrangerNavigation.h"

#include "kormi/ui/TabsComponent.h"
#include "kormi/ui/uidef.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/arranger/PresetFiles.h"
#include "vantelo/arranger/ArrangerInstructions.h"
#include "vantelo/arranger/ChordSeeker.h"
#include "vantelo/audio/PlaybackAudioSource.h"
#include "vantelo/arranger/control/MidiControllerFunctional.h"
#include "vantelo/music/Pattern.h"
#include "vantelo/ui/main/CommandTestKit.h"
#include "vantelo/ui/viewers/LyricsViewer.h"
#include "vantelo/ui/browsers/AudioTreeComponent.h"
#include "vantelo/ui/browsers/BankTreeComponent.h"
#include "vantelo/ui/browsers/LyricsTreeComponent.h"
#include "vantelo/ui/browsers/PadTreeComponent.h"
#include "vantelo/ui/browsers/PatternTreeComponent.h"
#include "vantelo/ui/browsers/PresetTreeComponent.h"
#include "vantelo/ui/browsers/SongTreeComponent.h"
#include "vantelo/ui/browsers/StyleTreeComponent.h"
#include "vantelo/ui/song/SongEditorComponent.h"

#include <gtest/gtest.h>

namespace
{
namespace arranger_navigation_test
{
using Navigation = vantelo::ui::ArrangerComponent::Console::Navigation;
using namespace vantelo::ui;

/** The page's view selection, as the navigation reaches it. */
struct RecordedSelection : vantelo::MidiController::Functional::ISelection
{
    // The one request the navigation tests look at; the other overrides are empty because the
    // interface requires them. Views are kept in click order, so a missing or an extra request
    // shows in the comparison.
    void selectView(int view) override { views.push_back(view); }
    void encoderNavigation(int, int) override {}
    void selectFile(int) override {}
    void selectPage(int) override {}
    void selectMelodyTrack(int) override {}
    void selectStylePreset(int) override {}
    void selectPad(int, bool) override {}
    void scrollLyrics(bool) override {}
    std::vector<int> views;
};

/*  The block over the real arranger offline (its engine prepared), the eight real
    browsers, a chord seeker, the playback source and the lyrics viewer.
*/
struct NavigationRig : testing_support::ArrangerAtHome
{
    // The ArrangerAtHome base is built before the members, and the members before this body, so
    // the real arranger already exists when the browsers are constructed.
    NavigationRig() : ArrangerAtHome(1)
    {
        // The casts give the braced list a single element type. Without them the eight pointers
        // have different types and the loop's list cannot be deduced.
        for (FileTreeComponentBase* b : { (FileTreeComponentBase*) &m_styles, (FileTreeComponentBase*) &m_presets,
                                          (FileTreeComponentBase*) &m_banks, (FileTreeComponentBase*) &m_pads,
                                          (FileTreeComponentBase*) &m_songs, (FileTreeComponentBase*) &m_audio,
                                          (FileTreeComponentBase*) &m_lyrics, (FileTreeComponentBase*) &m_patterns })
            b->initialise();
        // Made only after the browsers are initialised, as the buttons hand out pointers to them
        // through browser().
        m_navigation = std::make_unique<Navigation>();
        // This size divides without remainder: 3 + 100 + 7 + 100 + 3 = 213 across and 3 + 4 * 40 +
        // 3 * 7 + 3 = 187 down. Another size could bring rounding into the exact bounds that
        // ButtonsAndGrid expects.
        m_navigation->setSize(213, 187);
    }
    ~NavigationRig()
    {
        // The navigation goes first, while the objects it reads are still alive.
        m_navigation.reset();
        // The song editor is the first member declared, so without this line it would be destroyed
        // after the browsers, the playback source and the viewer.
        m_songEditor.reset();
        // Done while the base still holds the arranger, because the base is destroyed only after
        // the members.
        m_playback.setAudioParent(nullptr, -1);
    }

    // Reads the texts in button index order, so an expected list runs style, preset, bank, pad,
    // song, audio, lyrics, pattern.
    juce::StringArray texts()
    {
        juce::StringArray out;
        for (int i = 0; i < m_navigation->buttons(); ++i)
            out.add(m_navigation->button(i).getButtonText());
        return out;
    }
    // Only forms a path in the temporary home and creates nothing. That is enough for buttons
    // whose text is made from the file's name.
    juce::File file(char const* name) const { return m_home.folder().getChildFile(name); }
    /** Writes a song file and opens it in the song editor. */
    juce::File song(char const* name)
    {
        // Unlike the other names, a song is really written, since the editor opens it. The check
        // is an EXPECT because a fatal gtest assertion cannot be used in a function that returns a
        // value.
        auto const f = file(name);
        EXPECT_TRUE(f.replaceWithText("song:\n  segments: [intro]\n"));
        m_songEditor->setFile(&f);
        return f;
    }
    std::unique_ptr<vantelo::ui::SongEditorComponent> m_songEditor =
        std::make_unique<vantelo::ui::SongEditorComponent>();

    StyleTreeComponent m_styles;
    PresetTreeComponent m_presets;
    BankTreeComponent m_banks;
    PadTreeComponent m_pads;
    SongTreeComponent m_songs;
    AudioTreeComponent m_audio;
    LyricsTreeComponent m_lyrics;
    PatternTreeComponent m_patterns;
    vantelo::ChordSeeker m_seeker;
    vantelo::PlaybackAudioSource m_playback;
    LyricsViewer m_viewer;
    // Held by pointer so that the constructor can create it after the browsers are initialised and
    // the destructor can drop it ahead of them.
    std::unique_ptr<Navigation> m_navigation;
};

// The eight buttons: captions from their browsers, the views their clicks select, and a
// 2 x 4 grid inside a 3-pixel inset with 7-pixel gaps.
TEST(ArrangerNavigationTest, ButtonsAndGrid)
{
    NavigationRig rig;
    // One row for each button, in index order. The browser is compared by address, so a button
    // tied to another instance of the right type would fail too.
    struct Expected
    {
        char const* caption;
        int view;
        FileTreeComponentBase* browser;
    };
    // The view number is not the button's index: PRESET is button 1 with view 2, and PAD is button
    // 3 with view 11. The table therefore states each number instead of computing it.
    Expected const expected[] = { { "STYLE", 0, &rig.m_styles },  { "PRESET", 2, &rig.m_presets },
                                  { "BANK", 3, &rig.m_banks },    { "PAD", 11, &rig.m_pads },
                                  { "SONG", 4, &rig.m_songs },    { "AUDIO", 5, &rig.m_audio },
                                  { "LYRICS", 6, &rig.m_lyrics }, { "PATTERN", 7, &rig.m_patterns } };
    // Fatal, because the loop below indexes eight buttons.
    ASSERT_EQ(rig.m_navigation->buttons(), 8);
    for (int i = 0; i < 8; ++i)
    {
        auto& b = rig.m_navigation->button(i);
        SCOPED_TRACE(expected[i].caption);
        // The caption is the component's name, while the button text is reserved for the current
        // file.
        EXPECT_EQ(b.getName(), expected[i].caption);
        EXPECT_EQ(b.view(), expected[i].view);
        EXPECT_EQ(b.browser(), expected[i].browser);
        EXPECT_TRUE(b.isVisible());
        // No tick has run yet, so no file name has been fetched.
        EXPECT_EQ(b.getButtonText(), "");
        // 213 x 187: two columns of 100 and four rows of 40 between the gaps.
        EXPECT_EQ(b.getBounds(), juce::Rectangle<int>(3 + (i / 4) * 107, 3 + (i % 4) * 47, 100, 40));
    }
}

// What each button shows after a tick, and when it shows a file again.
TEST(ArrangerNavigationTest, TextsFollowTheCurrentFiles)
{
    NavigationRig rig;
    // A reference to the running preset, so the changes made through it further down are what the
    // next tick sees.
    auto& preset = rig.m_rig->preset();
    preset.m_pStyle->m_file = rig.file("Pop Ballad.sty");
    // The number in brackets is left out of the shown text: "(12) Strings.prs" becomes "Strings".
    preset.m_pFile = std::make_unique<juce::File>(rig.file("(12) Strings.prs"));
    auto pattern = std::make_shared<vantelo::Pattern>();
    pattern->m_file = rig.file("Jazz Minor.pat");
    rig.m_seeker.setPattern(pattern);
    rig.m_viewer.setFile(rig.file("Song Words.txt"), false);
    // The song editor's file counts while the arranger has a song.
    auto const song = rig.song("Encore.yaml");
    auto& arranger = rig.m_rig->arranger();
    // An empty Instructions object is enough to count as a song; passing nullptr, as a later row
    // does, ends it.
    arranger.setInstructions(std::make_shared<vantelo::Arranger::Instructions>());
    auto const take = rig.file("Take 1.wav");
    // The take has to be a real file, because load() must succeed before the AUDIO button has
    // anything to show.
    testing_support::writeWav(take, 4800, 0.1f);
    ASSERT_TRUE(rig.m_playback.load(take));

    rig.m_navigation->timerCallback();
    // BANK and PAD stay empty here, as nothing above gives them a current file.
    EXPECT_EQ(rig.texts(),
              juce::StringArray({ "Pop Ballad", "Strings", "", "", "Encore", "Take 1", "Song Words", "Jazz Minor" }));

    // This copy keeps the first style alive while the rows below replace it, so that it can be put
    // back at the end.
    auto const original = preset.m_pStyle;
    // A text the refresh did not write stays while the objects and paths stay.
    auto& style = rig.m_navigation->button(0);
    // A marker that no file name could produce. Had the tick read the style again, it would have
    // overwritten this with "Pop Ballad".
    style.setButtonText("kept");
    rig.m_navigation->timerCallback();
    EXPECT_EQ(style.getButtonText(), "kept") << "an unchanged file is not read again";

    // One change to the watched state, the button it concerns and the text expected after the
    // following tick.
    struct Change
    {
        char const* what;
        std::function<void()> change;
        int button;
        char const* text;
    };
    // The rows share one rig and build on each other, so their order matters: "playing again"
    // undoes the mute of the row before, and the song has to be replaced in the editor before the
    // arranger's song ends.
    Change const changes[] = {
        { "another style object at the same path",
          [&] {
              auto next = std::make_shared<vantelo::Style>();
              // The path is deliberately the same. Only the object differs, so this row passes
              // only if the refresh also compares the style object and not just its path.
              next->m_file = preset.m_pStyle->m_file;
              preset.m_pStyle = next;
          },
          0, "Pop Ballad" },
        { "the style's file renamed in place", [&] { preset.m_pStyle->m_file = rig.file("Bossa.sty"); }, 0, "Bossa" },
        { "another preset file", [&] { preset.m_pFile = std::make_unique<juce::File>(rig.file("Live Set.prs")); }, 1,
          "Live Set" },
        { "no preset file", [&] { preset.m_pFile.reset(); }, 1, "" },
        { "playback muted", [&] { rig.m_playback.setMute(true); }, 5, "" },
        { "playing again", [&] { rig.m_playback.setMute(false); }, 5, "Take 1" },
        { "playback ended", [&] { rig.m_playback.releaseResources(); }, 5, "" },
        { "another song in the editor", [&] { rig.song("Finale.yaml"); }, 4, "Finale" },
        { "the arranger's song over", [&] { arranger.setInstructions(nullptr); }, 4, "" },
        { "another pattern",
          [&] {
              auto next = std::make_shared<vantelo::Pattern>();
              // The bracketed number is dropped for patterns as it is for presets, giving "Latin".
              next->m_file = rig.file("(3) Latin.pat");
              rig.m_seeker.setPattern(next);
          },
          7, "Latin" },
        { "no pattern", [&] { rig.m_seeker.setPattern(nullptr); }, 7, "" },
        { "the lyrics renamed", [&] { rig.m_viewer.setFile(rig.file("Chorus.txt"), false); }, 6, "Chorus" },
    };
    for (auto const& c : changes)
    {
        SCOPED_TRACE(c.what);
        // Planted before the change, so the tick has to write the button again. Rows that expect
        // an empty text need this as well: they show that the old text was cleared and not merely
        // never set.
        rig.m_navigation->button(c.button).setButtonText("stale");
        c.change();
        rig.m_navigation->timerCallback();
        EXPECT_EQ(rig.m_navigation->button(c.button).getButtonText(), c.text);
    }
    EXPECT_EQ(rig.m_navigation->button(3).getButtonText(), "") << "PAD is never refreshed";
    preset.m_pStyle = original;
}

// The console holds the block in its navigation panel and refreshes it on its own tick.
TEST(ArrangerNavigationTest, TheConsoleHostsAndTicksTheBlock)
{
    NavigationRig rig;
    rig.m_rig->preset().m_pStyle->m_file = rig.file("Pop Ballad.sty");
    // Declared after the rig, so the console is destroyed while the arranger it works with still
    // exists. It brings its own navigation block; the rig's block plays no part in this test.
    vantelo::ui::ArrangerComponent::Console console;
    console.setSize(400, 500);
    auto& navigation = console.navigation();
    EXPECT_EQ(navigation.getParentComponent(), &console.navigationPanel());
    EXPECT_TRUE(navigation.isVisible());
    // Construction and layout leave the text empty, although the style already has a file.
    EXPECT_EQ(navigation.button(0).getButtonText(), "");
    // Ticks the console and not the block, so the text can only arrive if the console passes its
    // tick on.
    console.timerCallback();
    EXPECT_EQ(navigation.button(0).getButtonText(), "Pop Ballad");
}

// A click selects the button's view, but only when its browser sits in the page's tabs.
TEST(ArrangerNavigationTest, ClicksSelectTheViewOfABrowserInTheTabs)
{
    NavigationRig rig;
    // Never handed to the navigation: having been constructed is enough for the clicks to reach
    // it.
    RecordedSelection page;
    kormi::ui::TabsComponent tabs;
    // Only the song and pad browsers get a tab; the style browser is left out for the third click
    // below.
    tabs.addTab(new kormi::ui::TabsComponent::Tab("SONGS", &rig.m_songs, false));
    tabs.addTab(new kormi::ui::TabsComponent::Tab("PADS", &rig.m_pads, false));
    auto click = [&](int index) {
        // Taken as a plain Component because juce::Button declares its mouse handlers protected.
        juce::Component& b = rig.m_navigation->button(index);
        auto const centre = b.getLocalBounds().getCentre().toFloat();
        // Press and release both at the centre: a JUCE button by default counts a click on
        // release, and only while the mouse is still over it.
        b.mouseDown(testing_support::mouseAt(b, centre));
        b.mouseUp(testing_support::mouseAt(b, centre));
    };
    // The order differs from the button order on purpose of the comparison: SONG gives 4, PAD
    // gives 11 and STYLE adds nothing.
    click(4);
    click(3);
    click(0);
    EXPECT_EQ(page.views, std::vector<int>({ 4, 11 })) << "STYLE's browser is in no tabs: its click does nothing";
    // The browsers belong to the rig, so they are taken out before the tabs go out of scope.
    tabs.removeChildComponent(&rig.m_songs);
    tabs.removeChildComponent(&rig.m_pads);
}

// The painted button: the frame, the body's gradient (brighter under the mouse, shifted by a
// pixel while pressed), the caption and the name; a snapshot of the block.
TEST(ArrangerNavigationTest, Painting)
{
    NavigationRig rig;
    rig.m_rig->preset().m_pStyle->m_file = rig.file("Pop Ballad.sty");
    rig.m_rig->preset().m_pFile = std::make_unique<juce::File>(rig.file("(12) Strings.prs"));
    auto pattern = std::make_shared<vantelo::Pattern>();
    // A name long enough to put the text fitting into the snapshot.
    pattern->m_file = rig.file("Jazz Minor With A Long Name.pat");
    rig.m_seeker.setPattern(pattern);
    rig.m_navigation->setSize(480, 260);
    rig.m_navigation->timerCallback();

    auto& b = rig.m_navigation->button(0);
    // Calls paintButton directly with the wanted state, so no mouse or focus is involved. The
    // image starts out transparent, and only what the button draws ends up in it.
    auto const paint = [&b](bool highlighted, bool down) {
        juce::Image image(juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        juce::Graphics g(image);
        b.paintButton(g, highlighted, down);
        return image;
    };
    auto const normal = paint(false, false);
    auto const hover = paint(true, false);
    auto const down = paint(false, true);
    int const h = b.getHeight();
    // Sampling points scaled from the button's height: with h = 40, bodyX is 1 + 34 + 2 = 37 and
    // lowY is 32. They follow the layout if the block is given another size.
    int const bodyX = 1 + (int) (0.85f * (float) h) + 2;
    int const lowY = (int) (0.8f * (float) h);
    // Alpha is forced to opaque on both sides, so only the red, green and blue parts of the frame
    // are compared.
    EXPECT_EQ(normal.getPixelAt(b.getWidth() / 2, 0).withAlpha(1.0f).getARGB(),
              Navigation::Button::FRAME_COLOUR | 0xFF000000u);
    // Both images are sampled at the same pixel, so the gradient's own change from top to bottom
    // cannot decide the result.
    EXPECT_GT(hover.getPixelAt(bodyX, lowY).getBrightness(), normal.getPixelAt(bodyX, lowY).getBrightness());
    // Pressed, the body starts a pixel lower: its top row shows the frame.
    EXPECT_NE(down.getPixelAt(b.getWidth() - 20, 1), normal.getPixelAt(b.getWidth() - 20, 1));
    EXPECT_EQ(down.getPixelAt(b.getWidth() - 20, 1).withAlpha(1.0f).getARGB(),
              Navigation::Button::FRAME_COLOUR | 0xFF000000u);
    // The name in white in the lower part of the body.
    EXPECT_GT(testing_support::countWhere(
                  normal, { bodyX, h / 2, b.getWidth() - bodyX, h / 2 - 3 },
                  [](juce::Colour c) { return c.getBrightness() > 0.9f && c.getSaturation() < 0.1f; }),
              20);

    testing_support::snapshotOn(*rig.m_navigation, juce::Colour(vantelo::ui::ArrangerComponent::BACKGROUND),
                                "vantelo/ui/arranger/navigation.png");
}
} // namespace arranger_navigation_test
} // namespace
