#include "StyleEditorPageFixture.h"
#include "vantelo/ui/style/CloneInfoComponent.h"

#include "vantelo/style/Track.h"
#include "vantelo/ui/midieditor/MidiEditorParts.h"
#include "vantelo/ui/style/StyleDefinitionComponent.h"
#include "vantelo/ui/style/StyleTracksComponent.h"
#include "vantelo/ui/style/TrackComponent.h"

#include "support/MessageLoop.h"
#include "support/Snapshot.h"
#include "support/XServer.h"

#include <functional>

namespace
{
namespace style_editor_ruler_test
{
using testing_support::style_editor::enabledIn;
using testing_support::style_editor::StyleEditorPageTest;
using testing_support::style_editor::twoSections;
using vantelo::Style;
using vantelo::Track;
using vantelo::ui::StyleEditorComponent;
using vantelo::ui::StyleSectionDefinitionComponent;
using Upper = vantelo::ui::MidiEditorComponent::Upper;

juce::String namesOf(Style const& style)
{
    juce::StringArray names;
    for (auto const* s : style.m_sections)
        names.add(
            s->m_name + ":" + juce::String(s->m_start) + "-" + juce::String(s->m_end)
            + (s->m_pEcho != nullptr ? "+" + juce::String(s->m_pEcho->m_end - s->m_pEcho->m_start) : juce::String()));
    return names.joinIntoString(" ");
}

// The ticks of the note-ons of the track named name.
juce::String notesOf(Style const& style, juce::String const& name)
{
    juce::StringArray ticks;
    for (auto const* track : style.m_tracks)
        if (track->getName() == name)
            for (auto const* e : track->m_events)
                if (e->m_message.isNoteOn(false))
                    ticks.add(juce::String((int) e->tick()));
    return ticks.joinIntoString(" ");
}

StyleSectionDefinitionComponent* openDialog()
{
    auto open = [] {
        auto* host = dynamic_cast<kormi::ui::ModalWindow::Parent*>(juce::Component::getCurrentlyModalComponent());
        return host != nullptr ? dynamic_cast<StyleSectionDefinitionComponent*>(host->m_pWindow) : nullptr;
    };
    testing_support::pumpUntil([&] { return open() != nullptr; }, 2000);
    return open();
}

class StyleEditorRulerTest : public StyleEditorPageTest
{
public:
    StyleEditorRulerTest()
    {
        enter();
        m_edited = twoSections(m_home.folder().getChildFile("Edited.sty"));
        m_page->openStyle(m_edited);
    }
    ~StyleEditorRulerTest() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        testing_support::pumpMessages(20);
    }
    Upper& upper() const { return m_page->m_pMidiEditor->upper(); }

    std::shared_ptr<Style> m_edited;
};

// A new track of style named name (a variation of parent when given), with a note of key
// at tick unless the tick is negative.
Track& addTrackWithNote(Style& style, juce::String const& name, Track* parent, double tick, int key)
{
    auto* track = new Track();
    track->setName(name);
    track->m_pParentTrack = parent;
    style.addTrack(track, true);
    if (tick < 0)
        return *track;
    track->m_events.addEvent(juce::MidiMessage::noteOn(track->m_channel, key, (juce::uint8) 90).withTimeStamp(tick));
    track->m_events.addEvent(juce::MidiMessage::noteOff(track->m_channel, key).withTimeStamp(tick + 384));
    track->m_events.updateMatchedPairs();
    return *track;
}

// The names of the tracks panel's headers, in order.
juce::String headersOf(StyleEditorComponent const& page)
{
    juce::StringArray names;
    if (auto const* panel = dynamic_cast<vantelo::ui::StyleTracksComponent const*>(page.m_pTracks.get()))
        for (auto const* header : panel->m_headers)
            names.add(header->m_pSource != nullptr ? header->m_pSource->getName() : "?");
    return names.joinIntoString(" ");
}

// Each section dialog command, answered through the dialog itself: what the sections
// are afterwards (name:start-end, +echo length), where the bass and strings notes are,
// and how many undo steps it took. Main A and Main B are one 4/4 bar (3072 ticks) each;
// another style's Main B brings its "Strings", which the edited style lacks.
TEST_F(StyleEditorRulerTest, TheSectionDialogCommands)
{
    struct Case
    {
        char const* what;
        int command;
        unsigned index;
        std::function<void(StyleSectionDefinitionComponent&)> fill;
        bool ok;
        char const* sections;
        char const* bass;
        char const* strings;
        size_t steps;
    };
    auto other = twoSections(m_home.folder().getChildFile("Other.sty"));
    addTrackWithNote(*other, "Strings", nullptr, 3840, 60);
    // The clone-definition window answers OK with the map as offered.
    m_services.onDialog = [](testing_support::RecordingServices::Dialog& shown) { // the clone definition: OK
        if (testing_support::RecordingServices::content<vantelo::ui::CloneInfoComponent>(shown) != nullptr)
            shown.done(1);
    };
    auto named = [](char const* name, char const* measures, char const* echoes) {
        return [=](StyleSectionDefinitionComponent& d) {
            d.m_name.setText(name, false);
            d.m_measures.setText(measures, false);
            d.m_echoes.setText(echoes, false);
        };
    };
    std::vector<Case> const cases {
        { "append after Main A", Upper::CMD_APPEND_SECTION, 0, named("Fill", "2", "0"), true,
          "Main A:0-3072 Fill:3072-9216 Main B:9216-12288", "0", "", 1 },
        { "insert before Main B with an echo", Upper::CMD_INSERT_SECTION, 1, named("Intro", "1", "1"), true,
          "Main A:0-3072 Intro:3072-6144+3072 Main B:9216-12288", "0", "", 1 },
        { "edit renames", Upper::CMD_EDIT_SECTION, 1, named("Ending", "1", "0"), true, "Main A:0-3072 Ending:3072-6144",
          "0", "", 1 },
        { "clone of Main A after itself", Upper::CMD_APPEND_SECTION, 0,
          [this](StyleSectionDefinitionComponent& d) {
              d.m_name.setText("Main A2", false);
              d.m_pCloneStyle = m_edited.get();
              d.m_pCloneSection = m_edited->m_sections[0];
          },
          true, "Main A:0-3072 Main A2:3072-6144 Main B:6144-9216", "0 3072", "", 1 },
        { "clone of another style's Main B", Upper::CMD_APPEND_SECTION, 0,
          [&other](StyleSectionDefinitionComponent& d) {
              d.m_name.setText("Strings B", false);
              d.m_pCloneStyle = other.get();
              d.m_pCloneSection = other->m_sections[1];
          },
          true, "Main A:0-3072 Strings B:3072-6144 Main B:6144-9216", "0", "3840", 1 },
        { "cancel", Upper::CMD_APPEND_SECTION, 0, named("Fill", "2", "0"), false, "Main A:0-3072 Main B:3072-6144", "0",
          "", 0 },
    };
    // The dialog is a desktop window.
    testing_support::withDesktopWindows([&] {
        for (auto const& c : cases)
        {
            SCOPED_TRACE(c.what);
            m_edited = twoSections(m_home.folder().getChildFile(juce::String("Edited ") + c.what + ".sty"));
            m_page->openStyle(m_edited);
            ASSERT_EQ(m_rig.preset().m_pStyle, m_edited);
            ASSERT_EQ(namesOf(*m_edited), "Main A:0-3072 Main B:3072-6144");
            // The section under the click, as a click on its name band selects it.
            upper().m_selectionKind = 1;
            upper().m_selectedBegin = m_edited->m_sections[c.index]->m_start;
            upper().m_selectedEnd = m_edited->m_sections[c.index]->m_end;
            upper().m_sectionIndex = c.index;
            for (int id : { Upper::CMD_APPEND_SECTION, Upper::CMD_INSERT_SECTION, Upper::CMD_EDIT_SECTION })
                EXPECT_TRUE(enabledIn(upper().buildMenu(upper().m_selectedBegin), id)) << id;

            upper().onMenuCommand(c.command);
            auto* dialog = openDialog();
            ASSERT_NE(dialog, nullptr);
            if (c.command == Upper::CMD_EDIT_SECTION)
            {
                EXPECT_EQ(dialog->m_name.getText(), m_edited->m_sections[c.index]->m_name)
                    << "edit starts from the section";
            }
            c.fill(*dialog);
            dialog->buttonClicked(c.ok ? &dialog->m_ok : &dialog->m_cancel);
            testing_support::pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 2000);
            testing_support::pumpMessages(20);

            EXPECT_EQ(namesOf(*m_edited), c.sections);
            EXPECT_EQ(notesOf(*m_edited, "Bass"), c.bass);
            EXPECT_EQ(notesOf(*m_edited, "Strings"), c.strings);
            EXPECT_EQ(m_undo.size(), c.steps);
        }
    });
}

// A section dialog answered after playback started, or after its section went, changes nothing.
TEST_F(StyleEditorRulerTest, ALateAnswerChangesNothing)
{
    upper().m_sectionIndex = 1;
    auto result = upper().sectionDefinition(Upper::CMD_EDIT_SECTION, 1);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->name, "Main B");
    result->name = "Ending";
    m_edited->removeSection(m_edited->m_sections[1]);
    m_edited->insertSection(0, "Intro", 1, 0, false);
    auto const before = namesOf(*m_edited);
    upper().defineSection(1, 1, *result);
    EXPECT_EQ(namesOf(*m_edited), before) << "the section at the index is another one now";
    EXPECT_EQ(m_undo.size(), 0u);
}

// A section of another open style goes through the clone-definition window: its map
// names the edited style's track of the same name and none (a new track) for "Strings",
// which the edited style lacks; OK copies the section after the selected one under a
// free name, pairs the Bass variations, and makes "Strings" in the style and on the
// tracks panel, as one undo step that undo takes back; Cancel leaves everything.
TEST_F(StyleEditorRulerTest, PastingASectionOfAnotherStyle)
{
    struct Case
    {
        char const* what;
        bool ok;
        char const* sections;
        char const* bass;
        char const* variation;
        char const* strings;
        char const* headers;
        size_t steps;
    };
    for (auto const& c : { Case { "ok", true, "Main A:0-3072 Main B - Copy:3072-6144 Main B:6144-9216", "0 3072",
                                  "3072", "3840", "Bass Bass X Strings", 1 },
                           Case { "cancel", false, "Main A:0-3072 Main B:3072-6144", "0", "", "", "Bass Bass X", 0 } })
    {
        SCOPED_TRACE(c.what);
        auto other = twoSections(m_home.folder().getChildFile(juce::String("Other ") + c.what + ".sty"));
        // The other style's Main B holds a note at its start on Bass and on its variation,
        // and one a beat in on Strings.
        auto* bass = other->m_tracks[0];
        bass->m_events.addEvent(juce::MidiMessage::noteOn(bass->m_channel, 45, (juce::uint8) 90).withTimeStamp(3072));
        bass->m_events.addEvent(juce::MidiMessage::noteOff(bass->m_channel, 45).withTimeStamp(3456));
        bass->m_events.updateMatchedPairs();
        addTrackWithNote(*other, "Bass 1", bass, 3072, 47);
        addTrackWithNote(*other, "Strings", nullptr, 3840, 60);
        m_page->openStyle(other);
        ASSERT_EQ(m_rig.preset().m_pStyle, other);
        upper().m_sectionIndex = 1;
        upper().onMenuCommand(Upper::CMD_COPY);

        m_edited = twoSections(m_home.folder().getChildFile(juce::String("Edited ") + c.what + ".sty"));
        addTrackWithNote(*m_edited, "Bass X", m_edited->m_tracks[0], -1, 0);
        m_page->openStyle(m_edited);
        ASSERT_EQ(m_rig.preset().m_pStyle, m_edited);
        ASSERT_EQ(headersOf(*m_page), "Bass Bass X");
        std::function<void(bool)> answer;
        Style::CloneInfo<Track>* map = nullptr;
        m_services.onDialog = [&](testing_support::RecordingServices::Dialog& shown) {
            auto* info = testing_support::RecordingServices::content<vantelo::ui::CloneInfoComponent>(shown);
            ASSERT_NE(info, nullptr);
            map = info->m_pTracks;
            answer = [done = shown.done](bool ok) { done(ok ? 1 : 0); };
        };
        upper().m_sectionIndex = 0;
        upper().onMenuCommand(Upper::CMD_PASTE);
        ASSERT_TRUE(answer != nullptr) << "the clone-definition window opened";
        std::map<Track*, Track*> const offered { { bass, m_edited->m_tracks[0] }, { other->m_tracks[2], nullptr } };
        EXPECT_EQ(map->m_map, offered) << "variations are paired only on OK";
        EXPECT_EQ(namesOf(*m_edited), "Main A:0-3072 Main B:3072-6144") << "nothing before the answer";

        answer(c.ok);
        EXPECT_EQ(namesOf(*m_edited), c.sections);
        EXPECT_EQ(notesOf(*m_edited, "Bass"), c.bass);
        EXPECT_EQ(notesOf(*m_edited, "Bass X"), c.variation);
        EXPECT_EQ(notesOf(*m_edited, "Strings"), c.strings);
        EXPECT_EQ(headersOf(*m_page), c.headers);
        EXPECT_EQ(m_undo.size(), c.steps);
        if (!c.ok)
            continue;
        // The new header shows below the others.
        auto* panel = dynamic_cast<vantelo::ui::StyleTracksComponent*>(m_page->m_pTracks.get());
        ASSERT_NE(panel, nullptr);
        auto const& headers = panel->m_headers;
        ASSERT_EQ(headers.size(), 3u);
        EXPECT_TRUE(headers[2]->isVisible());
        EXPECT_FALSE(headers[2]->getBounds().isEmpty());
        EXPECT_GE(headers[2]->getY(), headers[1]->getBottom());
        testing_support::snapshotOf(*panel, "style/pasted-section-tracks.png");
        m_undo.undo();
        EXPECT_EQ(namesOf(*m_edited), "Main A:0-3072 Main B:3072-6144");
        EXPECT_EQ(notesOf(*m_edited, "Strings"), "");
        EXPECT_EQ(headersOf(*m_page), "Bass Bass X");
    }
}
} // namespace style_editor_ruler_test
} // namespace
