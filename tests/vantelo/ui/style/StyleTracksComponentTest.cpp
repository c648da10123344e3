/*
 * Drives the style editor's tracks panel through its own handlers and checks that the style's
 * tracks, the headers, their lanes and the undo history stay in step. A test builds a style from a
 * list of names and hands it over with show(), which gives it to the history first and then to the
 * arranger, from where the panel picks it up. Message boxes, menus and dialogs are recorded by the
 * services object, so the tests compare what was asked and carry out the answers themselves. An
 * undo replaces the track objects, so the panel has to be re-bound before its headers are read
 * again. The pop-up tests reuse the same fixture and also share one remembered tab name that
 * outlives each pop-up.
 */
#include "vantelo/ui/style/StyleTracksComponent.h"

#include "kormi/ui/uidef.h"
#include "vantelo/arranger/ArrangerGroups.h"
#include "vantelo/style/Track.h"
#include "vantelo/ui/style/UndoStyle.h"
#include "vantelo/ui/style/MidiEventsComponent.h"
#include "vantelo/ui/style/StyleEditorCompanions.h"
#include "vantelo/ui/main/CommandTarget.h"
#include "vantelo/ui/style/TrackEditors.h"

#include "support/MessageLoop.h"
#include "support/MouseEvents.h"
#include "support/Snapshot.h"
#include "support/arranger/ArrangerRig.h"
#include "support/arranger/StyleBuilder.h"
#include "support/ui/RecordingServices.h"

#include <gtest/gtest.h>

namespace
{
namespace style_tracks_test
{
using vantelo::AudioSource;
using vantelo::Style;
using vantelo::Track;
using vantelo::ui::MidiEventsComponent;
using vantelo::ui::MidiEventsContainerComponent;
using vantelo::ui::StyleEditorMemory;
using vantelo::ui::StyleEditorOperator;
using vantelo::ui::StyleTracksComponent;
using vantelo::ui::TrackComponent;
using vantelo::ui::UndoStyle;
using testing_support::RecordingServices;

/*  Tracks named by the list, "name>parent" for a variation of parent; one bar of 4/4 per
    section "Main A", "Main B"; every track plays one note at beat 1 of each bar.
*/
std::shared_ptr<Style> styleOf(std::vector<juce::String> const& names, int kind = Style::KIND_DEFAULT)
{
    testing_support::StyleBuilder builder;
    builder.section("Main A", 100, 1);
    builder.section("Main B", 101, 1);
    // Finds the parent of a variation by name. A parent has to stand before its variations in the
    // list: operator[] on a name not made yet gives null, and the variation would become a plain
    // track.
    std::map<juce::String, Track*> made;
    for (auto const& entry : names)
    {
        // "Bass 2>Bass" gives the name "Bass 2" and the parent "Bass". Without a ">" the name is
        // the whole entry and the parent is empty, which makes a track of its own.
        auto const name = entry.upToFirstOccurrenceOf(">", false, false);
        auto const parent = entry.fromFirstOccurrenceOf(">", false, false);
        auto& track = builder.track(name, vantelo::CTA::RTR_PITCH_SHIFT, parent.isEmpty() ? nullptr : made[parent]);
        builder.note(track, 768, 768, 60);
        made[name] = &track;
    }
    auto style = builder.build();
    style->m_kind = kind;
    style->m_file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("Tracks.sty");
    return style;
}

// Keeps the order of the tracks, so one comparison checks which tracks are there and where they
// stand.
std::vector<juce::String> namesOf(std::vector<Track*> const& tracks)
{
    std::vector<juce::String> names;
    for (auto* t : tracks)
        names.push_back(t->getName());
    return names;
}

std::vector<juce::String> captionsOf(TrackComponent const& header)
{
    std::vector<juce::String> captions;
    for (auto* tab : header.m_tabs.getTabs())
        captions.push_back(tab->getButtonText());
    return captions;
}

// Every item of a menu, submenus included, by id.
std::map<int, juce::PopupMenu::Item> itemsOf(juce::PopupMenu const& menu)
{
    // Holds copies, because callers pass a menu that is gone after the call. The map sorts by id,
    // so ids collected from it come out in ascending order; if two items share an id, the later
    // one wins.
    std::map<int, juce::PopupMenu::Item> items;
    // The second argument makes the iterator descend into submenus. Items with id 0, such as
    // separators and headings, cannot be chosen and are left out.
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().itemID != 0)
            items[it.getItem().itemID] = it.getItem();
    return items;
}

// Gives the first item with this text, searching submenus too, or null when there is none. The
// pointer leads into the menu itself, so a caller that keeps it must keep the menu as well.
juce::PopupMenu::Item const* itemNamed(juce::PopupMenu const& menu, juce::String const& text)
{
    for (juce::PopupMenu::MenuItemIterator it(menu, true); it.next();)
        if (it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// Sets up a panel with a real arranger, history and copy memory, with the desktop replaced by a
// recorder. The order of the members matters: the panel holds bare pointers to the operator, the
// memory and the scroll area, so these are declared before it and outlive it.
class TracksPanelTest : public ::testing::Test
{
protected:
    TracksPanelTest()
    {
        // Stores a box as its title and its flags in hex, for example "Arranger is playing|10001",
        // so that one string comparison covers both.
        m_services.onTell = [this](RecordingServices::Told& told) {
            m_told.push_back(told.title + "|" + juce::String::toHexString(told.box.flags));
        };
        // Keeps a copy of the menu and answers nothing, so opening a menu changes no track by
        // itself.
        m_services.onMenu = [this](RecordingServices::Menu& shown) {
            m_menus.push_back(shown.menu);
            m_menuDone = shown.done;
        };
        m_scroll.setSize(600, 300);
        m_panel = std::make_unique<StyleTracksComponent>(&m_operator, &m_memory, &m_scroll);
        // Reads m_shown at the time of the call, so a test can hide the page after the panel has
        // been built.
        m_panel->m_pageShown = [this] { return m_shown; };
        m_panel->setSize(268, 600);
        m_services.hold(*m_panel);
    }

    ~TracksPanelTest() override
    {
        // The order is deliberate. The panel goes while the objects it points to still live. Then
        // the history lets go of the style: m_style is destroyed before m_undo, which would
        // otherwise be left with the bare pointer it was given in show(). A panel already dropped
        // by a test is fine here, as resetting an empty pointer does nothing.
        m_panel.reset();
        m_undo.resetObject(nullptr);
        m_rig.arranger().setStyle(nullptr);
    }

    void show(std::shared_ptr<Style> style)
    {
        // Held here first because the history gets only a bare pointer. Resetting the history
        // makes each shown style start at zero steps, which the tests count on when they compare
        // m_undo.size().
        m_style = style;
        m_undo.resetObject(style.get());
        m_rig.arranger().setStyle(style);
        // Runs messages that the change of style may have posted, so that the headers are up to
        // date when show() returns.
        testing_support::pumpMessages(0);
    }

    MidiEventsContainerComponent& container() { return *MidiEventsContainerComponent::instance(); }
    // The checked at() turns a missing header into an exception, and so a failed test, instead of
    // a read past the end.
    TrackComponent& header(size_t i) { return *m_panel->m_headers.at(i); }

    /** The header i's track after an undo: the panel has been re-bound. */
    void undo()
    {
        // The order matters: updatePointers() has to see the tracks that the undo brought back,
        // not those it replaced.
        m_undo.undo();
        m_panel->updatePointers();
    }

    testing_support::OneMainStyle m_one;
    // Built from m_one's builder, so m_one has to be declared before it.
    testing_support::ArrangerRig m_rig { m_one.builder };
    UndoStyle m_undo;
    StyleEditorOperator m_operator;
    StyleEditorMemory m_memory;
    kormi::ui::ScrollableComponent m_scroll { new MidiEventsContainerComponent() };
    RecordingServices m_services; // what the panel and its headers ask of the desktop
    // Held by pointer so that a test can destroy the panel early and check what still works
    // without it.
    std::unique_ptr<StyleTracksComponent> m_panel;
    std::shared_ptr<Style> m_style;
    std::vector<juce::String> m_told;
    std::vector<juce::PopupMenu> m_menus;
    std::function<void(int)> m_menuDone;
    // The answer to the panel's question whether its page is in front; while it is false, a new
    // style gets no headers.
    bool m_shown = true;
};

// Checks the geometry that headers and lanes have in common. A row takes 142 pixels, 135 for the
// header and 7 for the gap, so header i and lane i start at 142 * i in the lanes' own coordinates.
TEST_F(TracksPanelTest, HeadersAndLanesShareOneGrid)
{
    show(styleOf({ "Bass", "Bass 2>Bass", "Drums" }));
    ASSERT_EQ(m_panel->m_headers.size(), 3u);
    ASSERT_EQ(container().m_lanes.size(), 3u);
    int const lane = MidiEventsComponent::laneWidth();
    EXPECT_EQ(lane, 64 * 8) << "two bars of 4/4 at 64 pixels a quarter";
    EXPECT_EQ(container().getFixedWidth(), lane + 14);
    EXPECT_EQ(container().getFixedHeight(), 7 + 142 * 3);
    // The margin adds to the height: 7 + 29 = 36 above the three rows. It is put back to 0 so that
    // the positions below are measured with the plain layout.
    container().m_margin = 29;
    EXPECT_EQ(container().getFixedHeight(), 36 + 142 * 3);
    container().m_margin = 0;

    struct Row
    {
        int scroll;
    } const rows[] = { { 0 }, { 100 } };
    for (auto const& row : rows)
    {
        m_scroll.getViewport().setViewPosition(0, row.scroll);
        // Reads the position back instead of using the requested one, because a viewport limits it
        // to the range its content allows.
        int const y0 = -m_scroll.getViewport().getViewPositionY();
        SCOPED_TRACE(row.scroll);
        EXPECT_EQ(header(0).getBounds(), juce::Rectangle<int>(7, y0, 254, 135));
        // The indent moves the left edge by 20, from 7 to 27, and takes the same 20 off the width.
        // Both kinds of header therefore end at 261, which is 7 pixels short of the panel's width
        // of 268.
        EXPECT_EQ(header(1).getBounds(), juce::Rectangle<int>(27, y0 + 142, 234, 135)) << "a variation is indented";
        EXPECT_EQ(header(2).getBounds(), juce::Rectangle<int>(7, y0 + 284, 254, 135));
        // The add button follows the last header: 3 * 142 = 426 below the scrolled origin.
        EXPECT_EQ(m_panel->m_add.getBounds(), juce::Rectangle<int>(240, y0 + 426, 18, 18));
        EXPECT_TRUE(m_panel->m_add.isVisible());
        // Lanes are children of the scrolled content, so their bounds stay the same in both rows
        // while the headers move by y0.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(container().m_lanes[i]->getBounds(), juce::Rectangle<int>(0, 142 * (int) i, lane, 135));
    }
    EXPECT_NE(-m_scroll.getViewport().getViewPositionY(), 0) << "the second row really scrolled";

    // Deleting the middle header closes the gap in the lanes.
    m_panel->removeTrack(&header(1));
    EXPECT_EQ(container().m_lanes.size(), 2u);
    // The lane of "Drums" moves up from 284 to 142.
    EXPECT_EQ(container().m_lanes[1]->getY(), 142);
}

TEST_F(TracksPanelTest, NoTracksOrPageHiddenMeansNoHeaders)
{
    show(styleOf({ "Bass" }));
    ASSERT_EQ(m_panel->m_headers.size(), 1u);
    // Shown after a style that did have a header, so the test proves that old headers are taken
    // away and not just that none are made.
    auto empty = styleOf({});
    show(empty);
    EXPECT_TRUE(m_panel->m_headers.empty());
    EXPECT_FALSE(m_panel->m_add.isVisible()) << "a style without tracks is no style";
    EXPECT_EQ(m_panel->m_spStyle, nullptr);

    // Has to be set before show(), because the panel asks for it while it takes over the style.
    m_shown = false;
    show(styleOf({ "Bass", "Drums" }));
    EXPECT_TRUE(m_panel->m_headers.empty());
    EXPECT_EQ(m_panel->m_spStyle, nullptr);
    EXPECT_TRUE(container().m_lanes.empty());
}

// What the panel's page mask builds, and what a header of another owner builds.
class MaskOwner : public TrackComponent::IParent
{
public:
    // This owner answers null or false to nearly everything, so a header built on it must manage
    // without a track list, a mixer, a selection and a lanes container. Only the page mask varies.
    std::vector<Track*> const* tracks() const override { return nullptr; }
    vantelo::ui::MixerComponent::Operator* mixerOperator() override { return nullptr; }
    AudioSource::MultiSet* audioSourceMultiSet() override { return nullptr; }
    juce::SelectedItemSet<TrackComponent*>* selectedItemSet() override { return nullptr; }
    MidiEventsContainerComponent* midiEventsContainer() override { return nullptr; }
    juce::Button::Listener* removeTrackListener() override { return nullptr; }
    // Gives the same mask for a track and for a bus, so differences between the tabs of the two
    // come from the header itself.
    int trackPages(AudioSource*) override { return m_mask; }
    void snapshot() override {}
    int getSelectInstrumentFlags() override { return 0; }
    bool prepareSelectInstrument(TrackComponent*, juce::String const&, PluginId const&) override { return true; }
    bool prepareRemoveInstrument(TrackComponent*, vantelo::VInstrument*) override { return true; }
    bool showHeader() const override { return false; }
    // Set before the header is built, since the tabs are made in its constructor.
    int m_mask = 0;
};

TEST_F(TracksPanelTest, PageMaskGivesTheTabs)
{
    show(styleOf({ "Bass", "Bass 2>Bass" }));
    EXPECT_EQ(captionsOf(header(0)), (std::vector<juce::String> { "Input", "CTA", "Fx Insert", "Fx Send" }));
    EXPECT_EQ(captionsOf(header(1)), (std::vector<juce::String> { "CTA" }));
    EXPECT_TRUE(header(0).m_leds.isVisible());
    EXPECT_TRUE(header(0).m_program.isVisible());
    EXPECT_FALSE(header(1).m_leds.isVisible()) << "a variation has no LEDs";
    EXPECT_FALSE(header(1).m_program.isVisible()) << "nor a program button";
    EXPECT_TRUE(header(1).m_remove.isVisible());

    // Read together, the rows separate the bits. 0x08 alone gives "CTA" and 0x10 alone "Fx
    // Insert". 0x39 and 0x35 differ only in 0x08 against 0x04, which swaps "CTA" for "Midi". On a
    // bus, 0x39 loses "Input" and "CTA", while 0x32 does show an "Input", so the two kinds of
    // input page have bits of their own, 0x01 and 0x02.
    struct Row
    {
        int mask;
        bool track;
        std::vector<juce::String> captions;
    } const rows[] = {
        { 0x08, true, { "CTA" } },
        { 0x39, true, { "Input", "CTA", "Fx Insert", "Fx Send" } },
        { 0x35, true, { "Input", "Midi", "Fx Insert", "Fx Send" } },
        { 0x32, false, { "Input", "Fx Insert", "Fx Send" } },
        { 0x10, false, { "Fx Insert" } },
        { 0x39, false, { "Fx Insert", "Fx Send" } }, // the track pages need a track
    };
    for (auto const& row : rows)
    {
        // The owner, the track and the bus are declared before the header because it points to
        // them and has to be destroyed first.
        MaskOwner owner;
        owner.m_mask = row.mask;
        Track track;
        AudioSource bus;
        TrackComponent built(&owner, row.track ? static_cast<AudioSource*>(&track) : &bus, -1);
        SCOPED_TRACE(juce::String::toHexString(row.mask) + (row.track ? " track" : " bus"));
        EXPECT_EQ(captionsOf(built), row.captions);
        EXPECT_EQ(built.m_pLane, nullptr) << "no container, no lane";
        EXPECT_FALSE(built.m_remove.isVisible());
        ASSERT_NE(built.m_tabs.getSelected(), nullptr);
        // A newly built header opens on its first tab, whichever page that is.
        EXPECT_EQ(built.m_tabs.getSelected(), built.m_tabs.getTabs().front());
    }
}

TEST_F(TracksPanelTest, MouseSelectsHeaders)
{
    show(styleOf({ "A", "B", "C" }));
    juce::ModifierKeys const left(juce::ModifierKeys::leftButtonModifier);
    // In JUCE the command modifier is Ctrl on Windows and Linux and Cmd on macOS, so the row tests
    // the usual "add to selection" click on each platform.
    juce::ModifierKeys const ctrl(juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    juce::ModifierKeys const right(juce::ModifierKeys::rightButtonModifier);
    enum Target
    {
        onHeader,
        onLane,
        onPage
    };
    // The rows build on each other and must stay in this order. A left click gives {0}, Ctrl on
    // header 1 adds it, Ctrl on a page of the same header takes it out again, a right click leaves
    // {0} alone, and the last two left clicks replace the selection with {2} and then {1}.
    struct Row
    {
        size_t header;
        Target target;
        juce::ModifierKeys mods;
        std::vector<size_t> selected;
    } const rows[] = {
        { 0, onHeader, left, { 0 } },  { 1, onHeader, ctrl, { 0, 1 } }, { 1, onPage, ctrl, { 0 } },
        { 2, onHeader, right, { 0 } }, { 2, onLane, left, { 2 } },      { 1, onPage, left, { 1 } },
    };
    int step = 0;
    for (auto const& row : rows)
    {
        auto& h = header(row.header);
        juce::Component* target = &h;
        if (row.target == onLane)
            target = h.m_pLane.get();
        else if (row.target == onPage)
            target = h.pages().front();
        // The event names the lane or the page as its component, but it is the header's handler
        // that is called. This is how the header hears of clicks on its parts, and such a click
        // must select just like one on the header.
        h.mouseDown(testing_support::mouseAt(*target, { 5.0f, 5.0f }, row.mods));
        std::vector<size_t> selected;
        for (size_t i = 0; i < 3; ++i)
            if (m_panel->isSelected(&header(i)))
                selected.push_back(i);
        EXPECT_EQ(selected, row.selected) << "step " << step;
        // Checks the deselected lanes too, so a lane that stays highlighted after losing its
        // selection is caught.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(header(i).m_pLane->m_selected, m_panel->isSelected(&header(i))) << "step " << step;
        ++step;
    }
}

TEST_F(TracksPanelTest, RenameTakesASnapshotOnlyForANewName)
{
    show(styleOf({ "Bass", "Drums" }));
    auto& name = header(0).m_name;
    // The synchronous notification runs the rename inside setText(), so the history can be checked
    // on the next line without pumping messages.
    name.setText("Bass", juce::sendNotificationSync);
    EXPECT_EQ(m_undo.size(), 0u) << "an unchanged name takes no snapshot";

    name.setText("Low End", juce::sendNotificationSync);
    ASSERT_EQ(m_undo.size(), 1u);
    EXPECT_EQ(m_undo.entry(0)->m_tracks[0]->getName(), "Bass") << "the snapshot holds the name before the edit";
    EXPECT_EQ(m_style->m_tracks[0]->getName(), "Low End");

    name.setText("", juce::sendNotificationSync);
    EXPECT_EQ(m_style->m_tracks[0]->getName(), "") << "an empty name is stored as it is";

    // A rename elsewhere (the mixer, the pop-up) reaches the header's label.
    m_style->m_tracks[1]->setName("Kit");
    EXPECT_EQ(header(1).m_name.getText(), "Kit");
}

TEST_F(TracksPanelTest, UndoRebindsTheHeadersToTheRestoredTracks)
{
    show(styleOf({ "Bass", "Bass 2>Bass", "Drums" }));
    // Kept only to compare addresses: if the lane is the same object after the undo, the header
    // was re-bound and not rebuilt.
    auto* before = header(0).m_pLane.get();
    // Taken by hand, because the setName() below goes straight to the track and not through the
    // header that would take the snapshot.
    m_undo.snapshot();
    m_style->m_tracks[0]->setName("Edited");
    undo();
    ASSERT_EQ(m_panel->m_headers.size(), 3u);
    EXPECT_EQ(header(0).m_pLane.get(), before) << "same count and layout: the headers are kept";
    for (size_t i = 0; i < 3; ++i)
    {
        // The header, its lane and its LEDs each hold a track pointer of their own, and all three
        // must move to the restored object. One left behind would point to a track that the undo
        // has replaced.
        EXPECT_EQ(header(i).m_pTrack, m_style->m_tracks[i]);
        EXPECT_EQ(header(i).m_pLane->m_pTrack, m_style->m_tracks[i]);
        EXPECT_EQ(header(i).m_leds.m_pSource, m_style->m_tracks[i]);
    }
    EXPECT_EQ(header(0).m_name.getText(), "Bass");
    // The restored tracks tell the headers about changes (they listen to the new objects).
    m_style->m_tracks[2]->setName("Kit");
    EXPECT_EQ(header(2).m_name.getText(), "Kit");

    // An undo that changes the number of tracks rebuilds the headers.
    m_panel->addTrack(nullptr, nullptr);
    // Adding a track is a history step of its own, so the undo that follows goes from four tracks
    // to three and the headers no longer match by count.
    ASSERT_EQ(m_panel->m_headers.size(), 4u);
    undo();
    EXPECT_EQ(m_panel->m_headers.size(), 3u);
    EXPECT_EQ(container().m_lanes.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(header(i).m_pTrack, m_style->m_tracks[i]);
}

TEST_F(TracksPanelTest, MultiSetReachesTheSelectedTracksOnly)
{
    show(styleOf({ "A", "B", "C" }));
    // Selects tracks 0 and 2 and leaves out 1, so a change that hits a range, or everything, would
    // show up in the middle track.
    m_panel->selectOnly(&header(0));
    m_panel->addToSelection(&header(2));
    // The inner lambda copies the gain, as it is called after the outer one has returned.
    auto const setGain = [](float gain) { return [gain](AudioSource* s) { s->setGain(gain, false); }; };
    // Track 0 is in the selection, so the change goes to the whole selection: 0.5 for tracks 0 and
    // 2, while 1 keeps 1.0.
    m_panel->process(m_style->m_tracks[0], setGain(0.5f));
    EXPECT_FLOAT_EQ(m_style->m_tracks[0]->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(m_style->m_tracks[1]->getGain(), 1.0f);
    EXPECT_FLOAT_EQ(m_style->m_tracks[2]->getGain(), 0.5f);
    m_panel->process(m_style->m_tracks[1], setGain(0.25f));
    EXPECT_FLOAT_EQ(m_style->m_tracks[0]->getGain(), 0.5f);
    EXPECT_FLOAT_EQ(m_style->m_tracks[1]->getGain(), 0.25f) << "an unselected track changes alone";
    EXPECT_FLOAT_EQ(m_style->m_tracks[2]->getGain(), 0.5f);
}

TEST_F(TracksPanelTest, AddingIsRefusedWhilePlayingAndBeyondTheLimits)
{
    // The MIDI rows fix the limit from both sides: a style with 14 tracks may still grow, one with
    // 15 or 16 may not. A pad style refuses with a single track already.
    struct Row
    {
        int tracks;
        int kind;
        uint32_t flags;
        bool playing;
        juce::String told;
    } const rows[] = {
        { 1, Style::KIND_DEFAULT, 0, true, "Arranger is playing|10001" },
        { 15, Style::KIND_MIDI, 0, false, "Midi Limitation|20001" },
        { 16, Style::KIND_MIDI, 0, false, "Midi Limitation|20001" },
        { 1, Style::KIND_DEFAULT, Style::FLAG_PAD, false, "Pads Limitation|20001" },
        { 14, Style::KIND_MIDI, 0, false, "" },
    };
    for (auto const& row : rows)
    {
        std::vector<juce::String> names;
        for (int i = 0; i < row.tracks; ++i)
            names.push_back("T" + juce::String(i));
        auto style = styleOf(names, row.kind);
        style->m_flags = row.flags;
        show(style);
        m_told.clear();
        m_menus.clear();
        // Sets the state directly, 2 for playing and 1 for stopped, so no audio has to run. It is
        // put back right after the click, before the next row shows a new style.
        m_rig.arranger().m_state = row.playing ? 2 : 1;
        m_panel->buttonClicked(&m_panel->m_add);
        m_rig.arranger().m_state = 1;
        SCOPED_TRACE(row.tracks);
        EXPECT_EQ(m_told, row.told.isEmpty() ? std::vector<juce::String>() : std::vector<juce::String> { row.told });
        EXPECT_EQ(m_menus.size(), row.told.isEmpty() ? 1u : 0u) << "the add menu opens only when nothing refuses";
        EXPECT_EQ((int) style->m_tracks.size(), row.tracks);
        // Opening the menu is not an edit: even in the row that is allowed, there is no new track
        // and no history step until an item is chosen.
        EXPECT_EQ(m_undo.size(), 0u);
    }
}

TEST_F(TracksPanelTest, CloneInOneStyleGivesNewIdentitiesAndOneUndoStep)
{
    show(styleOf({ "Bass", "Bass 2>Bass", "Drums" }));
    auto* bass = m_style->m_tracks[0];
    // Cloning a parent takes its variation along, and both copies go to the end of the list, at 3
    // and 4.
    m_panel->cloneTrack(bass);
    ASSERT_EQ(namesOf(m_style->m_tracks), (std::vector<juce::String> { "Bass", "Bass 2", "Drums", "Bass", "Bass 2" }));
    auto* copy = m_style->m_tracks[3];
    auto* variation = m_style->m_tracks[4];
    EXPECT_NE(copy->getIdentity(), bass->getIdentity()) << "a clone in the same style gets its own Uuid";
    EXPECT_NE(variation->getIdentity(), m_style->m_tracks[1]->getIdentity());
    // The copied variation must belong to the copied parent. If it still pointed to the old
    // "Bass", removing that one would take a track of the clone with it.
    EXPECT_EQ(variation->m_pParentTrack, copy);
    EXPECT_EQ(copy->m_events.size(), bass->m_events.size());
    EXPECT_EQ(m_panel->m_headers.size(), 5u);
    // Two tracks were added, but one undo has to remove both.
    EXPECT_EQ(m_undo.size(), 1u);
    undo();
    EXPECT_EQ(namesOf(m_style->m_tracks), (std::vector<juce::String> { "Bass", "Bass 2", "Drums" }));
    EXPECT_EQ(m_panel->m_headers.size(), 3u);
}

TEST_F(TracksPanelTest, PasteFollowsTheCopyMemory)
{
    show(styleOf({ "Bass", "Drums" }));
    EXPECT_FALSE(itemNamed(m_panel->makeAddMenu(), "Paste")->isEnabled);
    m_memory.copy(m_style->m_sections[0]);
    EXPECT_FALSE(itemNamed(m_panel->makeAddMenu(), "Paste")->isEnabled) << "a section is no track";
    m_panel->inputMenuResult(m_style->m_tracks[1], StyleTracksComponent::MENU_COPY);
    // Kept in a variable because paste points into it and its actions are run further down.
    auto menu = m_panel->makeAddMenu();
    auto const* paste = itemNamed(menu, "Paste");
    ASSERT_TRUE(paste->isEnabled);
    paste->action();
    EXPECT_EQ(namesOf(m_style->m_tracks), (std::vector<juce::String> { "Bass", "Drums", "Drums" }));
    // Taken from the menu built before the paste, so its action has to work on the tracks as they
    // are now: three after the paste, four after this.
    itemNamed(menu, "New")->action();
    EXPECT_EQ(m_style->m_tracks.size(), 4u);
    EXPECT_EQ(m_panel->m_headers.size(), 4u);
}

TEST_F(TracksPanelTest, RemoveTakesTheVariationsAndOneUndoBringsThemBack)
{
    show(styleOf({ "Bass", "Bass 2>Bass", "Bass 3>Bass", "Drums" }));
    // The panel is given the header's own remove button and finds out from it which track to
    // remove. The two variations go with the parent, so four tracks become one.
    m_panel->buttonClicked(&header(0).m_remove);
    EXPECT_EQ(namesOf(m_style->m_tracks), (std::vector<juce::String> { "Drums" }));
    EXPECT_EQ(m_panel->m_headers.size(), 1u);
    EXPECT_EQ(container().m_lanes.size(), 1u);
    EXPECT_EQ(m_undo.size(), 1u);
    undo();
    EXPECT_EQ(namesOf(m_style->m_tracks), (std::vector<juce::String> { "Bass", "Bass 2", "Bass 3", "Drums" }));
    EXPECT_EQ(m_panel->m_headers.size(), 4u);

    // A removal is refused when no track would be left. Removing "Bass" would also take its only
    // variation, so it is refused, while removing the variation leaves "Bass" and is allowed.
    // While playing, even a removal that leaves a track is refused.
    struct Row
    {
        std::vector<juce::String> tracks;
        size_t removed;
        bool playing;
        juce::String told;
        std::vector<juce::String> left;
    } const rows[] = {
        { { "Bass", "Bass 2>Bass" }, 0, false, "Style Validation|10001", { "Bass", "Bass 2" } },
        { { "Bass", "Bass 2>Bass" }, 1, false, "", { "Bass" } },
        { { "Bass" }, 0, false, "Style Validation|10001", { "Bass" } },
        { { "Bass", "Drums" }, 1, true, "Arranger is playing|10001", { "Bass", "Drums" } },
    };
    for (auto const& row : rows)
    {
        show(styleOf(row.tracks));
        m_told.clear();
        m_rig.arranger().m_state = row.playing ? 2 : 1;
        m_panel->buttonClicked(&header(row.removed).m_remove);
        m_rig.arranger().m_state = 1;
        SCOPED_TRACE(row.told);
        EXPECT_EQ(m_told, row.told.isEmpty() ? std::vector<juce::String>() : std::vector<juce::String> { row.told });
        EXPECT_EQ(namesOf(m_style->m_tracks), row.left);
        EXPECT_EQ(m_panel->m_headers.size(), row.left.size());
    }
}

TEST_F(TracksPanelTest, MovesKeepAParentWithItsVariations)
{
    // The menu result is a base id plus the index of the target before the move. In the first row
    // "A" and "A1" go after index 2, "B"; since "B1" stays with its parent, they land behind it:
    // B, B1, A, A1, C.
    struct Row
    {
        size_t source;
        int result;
        std::vector<juce::String> order;
    } const rows[] = {
        { 0, StyleTracksComponent::MENU_MOVE_AFTER + 2, { "B", "B1", "A", "A1", "C" } }, // after B's variation
        { 4, StyleTracksComponent::MENU_MOVE_BEFORE + 0, { "C", "A", "A1", "B", "B1" } },
        { 2, StyleTracksComponent::MENU_MOVE_AFTER + 4, { "A", "A1", "C", "B", "B1" } },
        { 2, StyleTracksComponent::MENU_MOVE_BEFORE + 2, { "A", "A1", "B", "B1", "C" } }, // onto itself: nothing
    };
    for (auto const& row : rows)
    {
        // Each row starts from a fresh style, because the indices in the table refer to this
        // order.
        show(styleOf({ "A", "A1>A", "B", "B1>B", "C" }));
        m_panel->inputMenuResult(m_style->m_tracks[row.source], row.result);
        SCOPED_TRACE(row.result);
        EXPECT_EQ(namesOf(m_style->m_tracks), row.order);
        for (size_t i = 0; i < row.order.size(); ++i)
        {
            EXPECT_EQ(header(i).m_pTrack, m_style->m_tracks[i]);
            // The stored index has to be renumbered along with the list, and the lanes have to
            // change places with their headers, or a row would show the notes of another track.
            EXPECT_EQ(m_style->m_tracks[i]->m_index, (int) i);
            EXPECT_EQ(container().m_lanes[i], header(i).m_pLane.get());
            EXPECT_EQ(container().m_lanes[i]->getY(), 142 * (int) i);
        }
    }
}

TEST_F(TracksPanelTest, InputMenuEntriesAndRefusalsWhilePlaying)
{
    show(styleOf({ "A", "A1>A", "B", "C" }));
    auto items = itemsOf(m_panel->makeInputMenu(m_style->m_tracks[2]));
    // Collects both kinds of move, before and after, in ascending order. 501 is the "before" base
    // plus index 0 of "A", and 1504 the "after" base plus index 3 of "C".
    std::vector<int> moves;
    for (auto const& [id, item] : items)
        if (id >= StyleTracksComponent::MENU_MOVE_BEFORE && id < StyleTracksComponent::MENU_CHANNEL)
            moves.push_back(id);
    // B at 2: before A, not before C (B is right before it); after C, not after A (B already
    // follows A's variation).
    EXPECT_EQ(moves, (std::vector<int> { 501, 1504 }));
    // Channel items lie at the base id plus the channel counted from 1. The variation "A1" takes
    // up a channel too, so "B" at index 2 is on 3 and "C" at index 3 on 4.
    EXPECT_TRUE(items.at(StyleTracksComponent::MENU_CHANNEL + 3).isTicked) << "B plays on channel 3";
    EXPECT_TRUE(items.at(StyleTracksComponent::MENU_CHANNEL + 1).isEnabled);
    m_style->m_spCASM = std::make_shared<vantelo::CASM>();
    // The menu has to be built again, since the items fetched before are copies from the time
    // without a CASM. An empty one is enough to disable all 16 channels.
    items = itemsOf(m_panel->makeInputMenu(m_style->m_tracks[2]));
    for (int c = 1; c <= 16; ++c)
        EXPECT_FALSE(items.at(StyleTracksComponent::MENU_CHANNEL + c).isEnabled) << "CASM ties channels: " << c;
    // Removed again so that the channel change at the end of the test runs on a style without a
    // CASM.
    m_style->m_spCASM.reset();

    // Each of these results would change "C" or the list if it were carried out: a new variation,
    // channel 9 instead of 4, or a move in front of "A".
    struct Row
    {
        int result;
    } const refused[] = { { StyleTracksComponent::MENU_ADD_VARIATION },
                          { StyleTracksComponent::MENU_CHANNEL + 9 },
                          { StyleTracksComponent::MENU_MOVE_BEFORE } };
    for (auto const& row : refused)
    {
        m_told.clear();
        m_rig.arranger().m_state = 2;
        m_panel->inputMenuResult(m_style->m_tracks[3], row.result);
        m_rig.arranger().m_state = 1;
        SCOPED_TRACE(row.result);
        ASSERT_EQ(m_told.size(), 1u);
        // Compares the title only and leaves the flags of the box open.
        EXPECT_TRUE(m_told[0].startsWith("Arranger is playing|"));
        EXPECT_EQ(namesOf(m_style->m_tracks), (std::vector<juce::String> { "A", "A1", "B", "C" }));
        EXPECT_EQ(m_style->m_tracks[3]->m_channel, 4);
        EXPECT_EQ(m_undo.size(), 0u);
    }

    m_panel->inputMenuResult(m_style->m_tracks[0], StyleTracksComponent::MENU_ADD_VARIATION);
    // The new variation goes behind the existing ones of its parent and is numbered after them:
    // "A1" is the first, so this one is 2 and stands at index 2.
    EXPECT_EQ(namesOf(m_style->m_tracks), (std::vector<juce::String> { "A", "A1", "A (Variation 2)", "B", "C" }));
    EXPECT_EQ(m_style->m_tracks[2]->m_pParentTrack, m_style->m_tracks[0]);
    EXPECT_EQ(captionsOf(header(2)), (std::vector<juce::String> { "CTA" }));
    ASSERT_NE(m_style->m_tracks[2]->m_pCTA, nullptr);
    EXPECT_EQ(m_style->m_tracks[2]->m_pCTA->type(), m_style->m_tracks[0]->m_pCTA->type());

    // "C" was at index 3 and is now at 4, because the new variation was inserted before it.
    m_panel->inputMenuResult(m_style->m_tracks[4], StyleTracksComponent::MENU_CHANNEL + 9);
    EXPECT_EQ(m_style->m_tracks[4]->m_channel, 9);
    // The channel is also stored in each event's message, so changing only the track's number
    // would leave its notes on channel 4.
    for (auto const* event : m_style->m_tracks[4]->m_events)
        EXPECT_EQ(event->m_message.getChannel(), 9);
}

TEST_F(TracksPanelTest, DragInterestProgramSaveAndWheel)
{
    show(styleOf({ "A", "B", "C", "D" }));
    struct Drag
    {
        char const* id;
        bool directory;
        bool interested;
    } const drags[] = { { "program", false, true }, { "instrument", false, true }, { "sf", false, true },
                        { "program", true, false }, { "style", false, false },     { "", false, false } };
    for (auto const& d : drags)
    {
        // The object is reference counted and the var below takes it over, so it needs no delete.
        auto* object = new juce::DynamicObject();
        // The row with the empty id leaves the property out altogether, so it tests a drag without
        // any id.
        if (*d.id != 0)
            object->setProperty("id", d.id);
        if (d.directory)
            object->setProperty("directory", true);
        juce::DragAndDropTarget::SourceDetails details(juce::var(object), nullptr, {});
        EXPECT_EQ(header(0).isInterestedInDragSource(details), d.interested) << d.id << d.directory;
    }

    // No plug-ins: the box; with an effect: the program dialog on the programs folder.
    {
        // The command target's new-program handler, the one the main window fills.
        std::vector<juce::File> saved;
        // Lives only inside this block, like the list its handler writes to, so the handler cannot
        // be called after that list has gone.
        vantelo::ui::CommandTarget target;
        target.m_handlers.newProgram = [&](juce::File const& folder) { saved.push_back(folder); };
        m_services.told.clear();
        header(0).buttonClicked(&header(0).m_program);
        EXPECT_EQ(m_services.titles(), (std::vector<juce::String> { "No Plug-ins" }));
        EXPECT_TRUE(saved.empty());
    }

    // The wheel over the panel moves the lanes one step, the headers follow; Shift does nothing.
    m_scroll.setSize(600, 200);
    auto& bar = m_scroll.getViewport().getVerticalScrollBar();
    // Calls the panel's handler directly, with the mouse over the headers and not over the lanes.
    // A negative delta scrolls down.
    auto const wheel = [this](float deltaY, juce::ModifierKeys mods) {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        m_panel->mouseWheelMove(testing_support::mouseAt(*m_panel, { 10.0f, 10.0f }, mods), details);
    };
    wheel(-1.0f, {});
    // The size of a step is not fixed here; the test only needs it to be above 0 and the headers
    // to move up by the same amount.
    auto const down = m_scroll.getViewport().getViewPositionY();
    EXPECT_GT(down, 0);
    EXPECT_EQ(header(0).getY(), -down);
    wheel(-1.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ(m_scroll.getViewport().getViewPositionY(), down);
    wheel(1.0f, {});
    EXPECT_EQ(m_scroll.getViewport().getViewPositionY(), 0);
    EXPECT_EQ(header(0).getY(), 0);
    juce::ignoreUnused(bar);
}

// Adds helpers that open a track's pop-up and read or switch its tab.
class TrackPopUpTest : public TracksPanelTest
{
protected:
    using PopUp = TrackComponent::PopUpChild;
    // The remembered tab name is static, so it is cleared before and after each test; otherwise a
    // pop-up could open on a tab chosen in another test.
    TrackPopUpTest() { PopUp::m_selectedTabName = {}; }
    ~TrackPopUpTest() override { PopUp::m_selectedTabName = {}; }

    std::unique_ptr<PopUp> open(AudioSource* source)
    {
        return std::make_unique<PopUp>(source, juce::Colour(0xFF2F5570), juce::Colour(0xFF26445A),
                                       juce::Colour(0xFF284860));
    }
    // Needs a pop-up with a selected tab, as the selection is used without a check.
    static juce::String shown(PopUp const& popUp) { return popUp.m_header.m_tabs.getSelected()->getButtonText(); }
    // Does nothing when no tab has this caption, so a misspelt one shows only in the checks that
    // follow.
    static void choose(PopUp& popUp, juce::String const& caption)
    {
        for (auto* tab : popUp.m_header.m_tabs.getTabs())
            if (tab->getButtonText() == caption)
                popUp.m_header.m_tabs.setSelected(tab);
    }
};

TEST_F(TrackPopUpTest, PagesByPlaceInTheTreeAndTheRememberedTab)
{
    show(styleOf({ "Bass", "Drums" }));
    auto* melody = m_rig.preset().m_pMelody->track(0);
    auto* physical = m_rig.preset().m_pPhysical->track(0);
    AudioSource bus;
    // The pages depend on where the source belongs: a melody part gets "Midi" where a style track
    // gets "CTA", and a bus of no group gets only its insert effects. The flags of the first and
    // third row differ in the single bit 0x10.
    struct Row
    {
        AudioSource* source;
        std::vector<juce::String> captions;
        int flags;
    } const rows[] = {
        { melody, { "Input", "Midi", "Fx Insert", "Fx Send" }, 0x3EF },
        { physical, { "Input", "Fx Insert", "Fx Send" }, 0 },
        { m_style->m_tracks[0], { "Input", "CTA", "Fx Insert", "Fx Send" }, 0x3FF },
        { &bus, { "Fx Insert" }, 0 },
    };
    for (auto const& row : rows)
    {
        auto popUp = open(row.source);
        SCOPED_TRACE(row.source->getName());
        EXPECT_EQ(captionsOf(popUp->m_header), row.captions);
        EXPECT_EQ(popUp->getSelectInstrumentFlags(), row.flags);
        EXPECT_EQ(popUp->m_header.m_pLane, nullptr);
        EXPECT_FALSE(popUp->m_header.m_name.isVisible());
        EXPECT_FALSE(popUp->m_header.m_leds.isVisible());
        EXPECT_FALSE(popUp->m_header.m_remove.isVisible());
    }

    // Melody on "Fx Send"; a style track opens there; a bus has one tab and leaves the memory.
    {
        // The inner block destroys the pop-up before the next one opens, so what carries over can
        // only be the static name.
        auto popUp = open(melody);
        choose(*popUp, "Fx Send");
    }
    EXPECT_EQ(PopUp::m_selectedTabName, "Fx Send");
    EXPECT_EQ(shown(*open(m_style->m_tracks[0])), "Fx Send");
    {
        auto popUp = open(&bus);
        // A bus has no "Fx Send", so it falls back to its only tab. That forced choice must not
        // replace the name the user picked, which the check after the block confirms.
        EXPECT_EQ(shown(*popUp), "Fx Insert");
    }
    EXPECT_EQ(PopUp::m_selectedTabName, "Fx Send");
    // Captions compare exactly: "Input" of a melody part opens the physical-input page.
    {
        auto popUp = open(melody);
        choose(*popUp, "Input");
    }
    EXPECT_EQ(shown(*open(physical)), "Input");
}

TEST_F(TrackPopUpTest, RenameAndLayout)
{
    show(styleOf({ "Bass", "Drums" }));
    auto* bass = m_style->m_tracks[0];
    auto popUp = open(bass);
    EXPECT_EQ(popUp->getBounds().getWidth(), 242);
    EXPECT_EQ(popUp->getBounds().getHeight(), 164);
    popUp->resized();
    // The parts fit the 242 by 164 window with a margin of 7: the header spans 7 + 228 + 7 = 242
    // across and 40 + 117 + 7 = 164 down. The title ends at 213, just before the close button at
    // 216.
    EXPECT_EQ(popUp->m_title.getBounds(), juce::Rectangle<int>(7, 7, 206, 26));
    EXPECT_EQ(popUp->m_close.getBounds(), juce::Rectangle<int>(216, 12, 12, 12));
    EXPECT_EQ(popUp->m_header.getBounds(), juce::Rectangle<int>(7, 40, 228, 117));
    testing_support::snapshotOn(*popUp, kormi::ui::Constants::Color::BACKGROUND_WINDOW, "style-editor/track-popup.png");

    popUp->m_title.setText("Bass", juce::sendNotificationSync);
    EXPECT_EQ(m_undo.size(), 0u);
    popUp->m_title.setText("Low End", juce::sendNotificationSync);
    EXPECT_EQ(bass->getName(), "Low End");
    // The pop-up and the panel do not know each other; the new name travels through the track, to
    // which the header listens.
    EXPECT_EQ(header(0).m_name.getText(), "Low End") << "the header of the track hears of it";
    ASSERT_EQ(m_undo.size(), 1u) << "a style track's rename is a step of the style history";
    EXPECT_EQ(m_undo.entry(0)->m_tracks[0]->getName(), "Bass");

    // A source of no style: renamed without a history step; once gone, a rename does nothing.
    auto bus = std::make_unique<AudioSource>();
    // The source is held by a unique_ptr so that it can be destroyed further down while its pop-up
    // stays open.
    auto busPopUp = open(bus.get());
    busPopUp->m_title.setText("FX", juce::sendNotificationSync);
    EXPECT_EQ(bus->getName(), "FX");
    EXPECT_EQ(m_undo.size(), 1u);
    bus.reset();
    busPopUp->m_title.setText("Gone", juce::sendNotificationSync);
    // The header's pointer has become null with the end of the source, which is why the rename
    // before this line had nothing to write to.
    EXPECT_EQ(busPopUp->m_header.m_pSource, nullptr);
}
// "Midi Events Received..." opens the track's events-filter dialog (resizable); after OK its
// choice reaches the selected headers' tracks, and only the track itself once the panel has gone.
TEST_F(TracksPanelTest, EventsFilterItemOpensTheDialog)
{
    using Filter = vantelo::ui::TrackMidiEventsFilterComponent;
    show(styleOf({ "A", "B", "C" }));
    EXPECT_TRUE(itemsOf(m_panel->makeInputMenu(m_style->m_tracks[1])).at(StyleTracksComponent::MENU_EVENTS).isEnabled);
    // Selects the headers on either side of "B" but not "B" itself, for which the dialog is
    // opened. This tells apart the tracks reached through the selection from the one the dialog
    // belongs to.
    m_panel->selectOnly(&header(0));
    m_panel->addToSelection(&header(2));
    m_rig.arranger().m_state = 2; // playing: the filter is swapped under the block lock, so it is offered
    // Opened twice on purpose: the first dialog is answered while the panel exists, the second
    // after it has been destroyed.
    m_panel->inputMenuResult(m_style->m_tracks[1], StyleTracksComponent::MENU_EVENTS);
    m_panel->inputMenuResult(m_style->m_tracks[1], StyleTracksComponent::MENU_EVENTS);
    m_rig.arranger().m_state = 1;
    ASSERT_EQ(m_services.dialogs.size(), 2u);
    EXPECT_TRUE(m_told.empty());
    // OK on a dialog through its own controls: the mode given, for all selected tracks.
    auto answer = [this](size_t index, int mode) {
        // The ASSERT macros return from the lambda only, which is why it returns nothing. The
        // caller's checks on the tracks then fail as well.
        auto const& shown = m_services.dialogs.at(index);
        EXPECT_TRUE(shown.resizable);
        auto* dialog = RecordingServices::content<Filter>(shown);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->m_pStyle, m_style.get());
        EXPECT_EQ(dialog->m_pTrack, m_style->m_tracks[1]);
        dialog->m_mode.setSelectedId(mode, juce::sendNotificationSync);
        dialog->m_allSelected.setToggleState(true, juce::dontSendNotification);
        ASSERT_TRUE(dialog->onOK());
        // Reports the dialog as closed with OK, after onOK() has accepted the input.
        shown.done(1);
    };
    // Lists for each track whether it has a filter of its own; a track without one has a null
    // pointer.
    auto owns = [this] {
        std::vector<bool> out;
        for (auto* track : m_style->m_tracks)
            out.push_back(track->m_pEventsFilter != nullptr);
        return out;
    };
    answer(0, Filter::OVERRIDES);
    EXPECT_EQ(owns(), (std::vector<bool> { true, true, true })) << "the track and the selected headers' tracks";
    // Destroys the panel, and with it the selection, while the second dialog is still waiting for
    // its answer.
    m_panel.reset();
    answer(1, Filter::INHERITS);
    // "All selected" was ticked again, but only the dialog's own track at index 1 goes back to
    // inheriting; tracks 0 and 2 keep the filters from the first answer.
    EXPECT_EQ(owns(), (std::vector<bool> { true, false, true })) << "no selection once the panel has gone";
}

} // namespace style_tracks_test
} // namespace
